/*
 * Moves an album's settings between the main window's boxes and a TAlbumFields record.
 * TakeAlbumFields copies the boxes and the build host's order, exclusion and sort state;
 * RestoreAlbumFields writes them back after a build. It assigns only values that differ and tells
 * the host about a changed picture folder or manual picking. The picture list is then refilled
 * from the saved order, or rebuilt only when folder, filter or exclusions changed.
 */
#include "builder/album_fields.h"

#include <exception>

#include "builder/build_host.h"
#include "platform/case_fold.h"
#include "platform/paths.h"
#include "settings/window_state.h"

namespace pictavo {

namespace {

// A file name or folder as the lower-case URLs option writes it: only the
// last part of a path is lower-cased, the folders above it keep their case
// (Linux names are case-sensitive).
std::string LowerName(const std::string& text) {
  // Example: "Albums/My.HTM" becomes "Albums/my.htm"; a text without "/" is lower-cased whole.
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) return LowerAscii(text);
  return text.substr(0, slash + 1) + LowerAscii(text.substr(slash + 1));
}

}  // namespace

TAlbumFields TakeAlbumFields(const TWindowState& window, const TBuildHost& host) {
  TAlbumFields f;
  f.Ftp.PassiveMode = window.cbxPassiveMode;
  f.Ftp.Host = window.edtHostName;
  f.Ftp.UserId = window.edtUserId;
  f.Ftp.Password = window.edtPassword;
  f.Ftp.HtmlDir = window.edtHtmlFolder;
  f.Ftp.ImageDir = window.edtMediaFolder;
  f.IncludeSubFolders = window.cbxIncludeSubFolders;
  f.PickManually = window.cbxPickManually;
  f.PictureFolder = window.vclShellTree;
  f.PictureFilter = window.cmbFileFilters;
  f.ExclusionFilter = window.edtExclusionFilters;
  // An order is kept only for custom order or manual picking, and only when non-empty; otherwise
  // PictureOrder stays unset and restoring does not refill the list from it.
  if (host.CustomOrderFlag() || window.cbxPickManually) {
    std::vector<std::string> order = host.PictureOrder();
    if (!order.empty()) f.PictureOrder = std::move(order);
  }
  // Taken also when empty: an "exclude" album option excludes pictures by
  // name during the build, and those must be included again afterwards.
  f.ExcludedNames = host.HandExcludedNames();
  f.SortIndex = host.SortEntryIndex();
  f.CustomOrder = host.CustomOrderFlag();
  f.MaxImages = window.edtMaxImages;
  // Lower-cased here when that option is on; restoring compares these two case-insensitively, so a
  // name that differs only in case is not written back.
  f.OutputName = window.cbxLowercaseURLs ? LowerName(window.edtOutputName) : window.edtOutputName;
  f.OutputDir = window.cbxLowercaseURLs ? LowerName(window.edtOutputDir) : window.edtOutputDir;
  return f;
}

// Any exception ends the restore at that point; boxes already assigned keep their new values.
void RestoreAlbumFields(const TAlbumFields& f, TWindowState& window, TBuildHost& host) {
  try {
    if (window.cbxPassiveMode != f.Ftp.PassiveMode) window.cbxPassiveMode = f.Ftp.PassiveMode;
    if (window.edtHostName != f.Ftp.Host) window.edtHostName = f.Ftp.Host;
    if (window.edtUserId != f.Ftp.UserId) window.edtUserId = f.Ftp.UserId;
    if (window.edtPassword != f.Ftp.Password) window.edtPassword = f.Ftp.Password;
    if (window.edtHtmlFolder != f.Ftp.HtmlDir) window.edtHtmlFolder = f.Ftp.HtmlDir;
    if (window.edtMediaFolder != f.Ftp.ImageDir) window.edtMediaFolder = f.Ftp.ImageDir;
    if (window.cbxIncludeSubFolders != f.IncludeSubFolders) {
      window.cbxIncludeSubFolders = f.IncludeSubFolders;
    }
    if (window.cbxPickManually != f.PickManually) {
      window.cbxPickManually = f.PickManually;
      // The host hears of the manual-pick change only when the value actually changes.
      host.SetPickManually(f.PickManually);
    }

    // Set by a change in folder, filter or exclusions, the inputs a list rebuild depends on.
    bool changed = false;
    if (window.vclShellTree != f.PictureFolder) {
      window.vclShellTree = f.PictureFolder;
      host.FolderShown(f.PictureFolder);
      host.RememberPictureFolder(false);
      changed = true;
    }
    if (window.cmbFileFilters != f.PictureFilter) {
      window.cmbFileFilters = f.PictureFilter;
      changed = true;
    }
    if (window.edtExclusionFilters != f.ExclusionFilter) {
      window.edtExclusionFilters = f.ExclusionFilter;
      changed = true;
    }
    if (f.ExcludedNames) host.SetHandExcludedNames(*f.ExcludedNames);
    // A negative sort index means none was taken, and the host's selection is left as it is.
    if (f.SortIndex >= 0 && host.SortEntryIndex() != f.SortIndex) {
      host.SelectSortEntryIndex(f.SortIndex);
    }
    if (host.CustomOrderFlag() != f.CustomOrder) host.SetCustomOrderFlag(f.CustomOrder);
    // A saved order takes precedence over a rebuild; the rebuild reads the window's folder, filter
    // and exclusions, so it must come after they are restored above.
    if (f.PictureOrder) {
      host.FillPictureList(*f.PictureOrder);
    } else if (changed) {
      host.RebuildPictureList(window.vclShellTree, window.cmbFileFilters,
                              window.edtExclusionFilters);
    }
    if (window.edtMaxImages != f.MaxImages) window.edtMaxImages = f.MaxImages;
    if (!EqualsNoCase(window.edtOutputName, f.OutputName)) window.edtOutputName = f.OutputName;
    if (!EqualsNoCase(window.edtOutputDir, f.OutputDir)) window.edtOutputDir = f.OutputDir;
  } catch (const std::exception&) {
    // The build has ended; a box that cannot be put back stays as it is.
  }
}

}  // namespace pictavo
