#pragma once
// An album built by the real build driver for the upload tests: three
// gradient pictures and one large noise picture (so that a cut in its data
// connection happens part-way), two pictures per page.
#include <memory>
#include <string>

#include "builder/build_album.h"
#include "builder/progress_log.h"
#include "pictures/descriptions.h"
#include "settings/program_folders.h"
#include "settings/window_state.h"
#include "support/test_support.h"

namespace pictavo {
class TPictureGrid;
class TPictureCollection;
class TGridBuildHost;
struct TUploadSource;
}  // namespace pictavo

namespace pictavo::test {

// A gallery page per two pictures: each picture's link and thumbnail.
extern const char kGalleryTemplate[];

class TBuiltAlbum {
 public:
  // extra_pictures more noise pictures ("extra_<n>.jpg", 200x150) are added.
  explicit TBuiltAlbum(const std::string& template_text = kGalleryTemplate, int extra_pictures = 0);
  ~TBuiltAlbum();

  TUploadSource Source() const;
  std::string BuildLog() const { return log_.Text(); }
  // Builds the album again (after a picture changed).
  bool Rebuild();
  std::string Picture(const std::string& name) const { return dir.file("pics/" + name); }

  TTempDir dir;
  bool ok = true;

 private:
  TProgramFolders folders_;
  TWindowState window_;
  TScriptedUserInterface ui_;
  TFileDescriptions descriptions_;
  std::unique_ptr<TPictureGrid> grid_;
  std::unique_ptr<TPictureCollection> collection_;
  std::unique_ptr<TGridBuildHost> host_;
  TMemoryProgressLog log_;

 public:
  std::unique_ptr<TAlbumBuilder> builder;
};

}  // namespace pictavo::test
