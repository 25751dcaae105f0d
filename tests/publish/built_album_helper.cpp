/*
 * Builds a small picture album in a temporary folder tree for the upload tests, using the real
 * album builder. The constructor lays out the program folders, writes the template and makes the
 * pictures with ImageMagick's convert. It then wires the window state, grid, collection, build
 * host and builder together and runs one build. Each step is chained into ok, so one failed
 * command skips the later commands and the build.
 */
#include "publish/built_album_helper.h"

#include "builder/grid_build_host.h"
#include "pictures/picture_collection.h"
#include "pictures/picture_grid.h"
#include "platform/file_system.h"
#include "publish/upload_job.h"

namespace pictavo::test {

// The text between body_start and body_end holds one picture's link and thumbnail.
const char kGalleryTemplate[] =
    "<!--album-options\n"
    "thumbmaxsize=100x100\n"
    "-->\n"
    "<html><head><title>{PageTitle}</title></head><body>\n"
    "<!--body_start-->\n"
    "<a href=\"{FileUrl}\"><img src=\"{ThumbUrl}\"></a>\n"
    "<!--body_end-->\n"
    "</body></html>\n";

// The builder is created before the early return, so Source() and Rebuild() can still dereference
// it when setup failed.
TBuiltAlbum::TBuiltAlbum(const std::string& template_text, int extra_pictures) {
  folders_.MainDirectory = dir.path();
  folders_.BaseFolder = dir.path() + "/";
  folders_.AlbumsFolder = dir.file("Albums");
  folders_.TemplatesFolder = dir.file("Templates") + "/";
  folders_.SamplesFolder = dir.file("Samples");
  folders_.SettingsFolder = dir.file("Settings");
  folders_.BackgroundsFolder = dir.file("Backgrounds");
  ForceFolders(folders_.AlbumsFolder);
  ForceFolders(dir.file("pics"));
  WriteFile(folders_.TemplatesFolder + "Gallery.html", template_text);
  // Short-circuiting on ok means a convert call that fails stops all later ones.
  for (const char* name : {"beach", "dunes", "sunset"}) {
    ok = ok && RunCommand("convert -size 320x240 gradient:red-blue '" +
                          Picture(std::string(name) + ".jpg") + "'") == 0;
  }
  ok = ok && RunCommand("convert -size 640x480 xc: +noise Random -quality 95 '" +
                        Picture("Big Wave.jpg") + "'") == 0;
  if (extra_pictures > 0) {
    ok = ok && RunCommand("convert -size 200x150 xc: +noise Random -quality 90 '" +
                          Picture("extra.jpg") + "'") == 0;
    const std::string bytes = ReadFile(Picture("extra.jpg"));
    DeleteFile(Picture("extra.jpg"));
    // Copies that differ in a comment segment: distinct files, one conversion.
    for (int i = 0; i < extra_pictures && ok; ++i) {
      // For i = 0 the payload is "n10000": 6 bytes, so the length byte is 8, because a JPEG
      // segment length counts its own two bytes.
      const std::string payload = "n" + std::to_string(10000 + i);
      std::string segment = "\xFF\xFE";
      segment += '\0';
      segment += static_cast<char>(payload.size() + 2);
      std::string copy = bytes;
      // Offset 2 puts the segment right after the JPEG start marker, so the file stays a valid
      // JPEG.
      copy.insert(2, segment + payload);
      WriteFile(Picture("extra_" + std::to_string(10000 + i) + ".jpg"), copy);
    }
  }
  window_.vclShellTree = dir.file("pics");
  window_.edtPageTitle = "Holiday";
  window_.edtMaxImages = "2";
  grid_ = std::make_unique<TPictureGrid>(window_, descriptions_);
  collection_ = std::make_unique<TPictureCollection>(*grid_, window_, ui_);
  host_ = std::make_unique<TGridBuildHost>(window_, *grid_, *collection_);
  builder = std::make_unique<TAlbumBuilder>(window_, *host_, ui_, log_, folders_);
  // The build is skipped when setup failed, and ok stays false.
  if (!ok) return;
  // The build sees only pictures found by this scan, so the folder must be listed first.
  collection_->RefreshPictureList(window_.vclShellTree, window_.cmbFileFilters,
                                  window_.edtExclusionFilters);
  // This selects the Gallery.html written above.
  window_.cmbTemplate = "Gallery";
  ok = builder->BuildAlbumCommand();
}

TBuiltAlbum::~TBuiltAlbum() = default;

TUploadSource TBuiltAlbum::Source() const {
  // These are pointers into builder, so the returned source is valid only while this object lives.
  return {&builder->AlbumFiles, &builder->Options.FtpInfos, builder->ContentsPage,
          builder->ContentsPage, builder->AlbumOwnFolders};
}

// The picture list is rescanned so that files changed on disk since the last build are picked up.
bool TBuiltAlbum::Rebuild() {
  collection_->RefreshPictureList(window_.vclShellTree, window_.cmbFileFilters,
                                  window_.edtExclusionFilters);
  return builder->BuildAlbumCommand();
}

}  // namespace pictavo::test
