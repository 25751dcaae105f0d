/*
 * Moves album settings between the window state, the picture collection, the picture grid and
 * settings files with the "alb" extension. Loading resolves a name to a path and hands its INI
 * data to ApplyAlbumSettingsFile, which raises the loading flags on the session and the grid while
 * it pushes values into the collection and grid, then restores a picture order from the picture
 * list file beside the settings. Saving runs the other way: AlbumSettingsFromWindow gathers the
 * window, grid and collection into one record, the settings file is written, and the list file
 * after it. The session's current file and changed flag feed the window caption, which is left
 * alone while a build runs.
 */
#include "app/album_settings.h"

#include "pictures/picture_collection.h"
#include "pictures/picture_grid.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "settings/program_folders.h"
#include "settings/window_state.h"
#include "template/compile_template.h"

namespace pictavo {

namespace {

// The extension without its dot, shared by the dialog filter, the dialog's default extension and
// ResolveSettingsPath.
const char kExt[] = "alb";

// Two "label|pattern" pairs for the file dialog: "Album settings (*.alb)|*.alb|All files
// (*.*)|*.*".
std::string SettingsFilter() {
  return std::string("Album settings (*.") + kExt + ")|*." + kExt + "|All files (*.*)|*.*";
}

void RefreshCaption(TAlbumSettingsContext& ctx) {
  // During a build the caption is not touched; a later call rebuilds it from the session's values
  // as they stand then.
  if (ctx.session.BuildRunning) return;
  ctx.session.Caption = SettingsCaption(ctx.session.CurrentSettingsFile,
                                        ctx.session.SettingsChanged, ctx.product_name);
}

}  // namespace

std::string SettingsCaption(const std::string& settings_file, bool changed,
                            const std::string& product_name) {
  // An empty path shows as "Untitled"; a changed album is wrapped in asterisks, so a name "Trip"
  // with product "P" gives "*Trip* - P".
  std::string name = settings_file.empty() ? "Untitled" : NameWithoutExt(settings_file);
  return (changed ? "*" + name + "*" : name) + " - " + product_name;
}

TPathMacroFolders PathMacroFoldersOf(const TProgramFolders& folders) {
  // The four folders in this order (albums, main, samples, temp), each without a trailing slash,
  // are what ExpandPathMacros replaces macros with.
  return {ExcludeTrailingSlash(folders.AlbumsFolder), ExcludeTrailingSlash(folders.MainDirectory),
          ExcludeTrailingSlash(folders.SamplesFolder), ExcludeTrailingSlash(TempFolder())};
}

std::string AlbumPictureFolder(const std::string& stored, const TProgramFolders& folders) {
  std::string folder = stored;
  // Only a value that begins with "{" is treated as macro text; whatever results, if relative, is
  // made absolute against BaseFolder. An empty value passes through both steps empty.
  if (!folder.empty() && folder.front() == '{')
    folder = ExpandPathMacros(folder, PathMacroFoldersOf(folders));
  if (!folder.empty() && !IsAbsolutePath(folder)) folder = AbsolutePath(folder, folders.BaseFolder);
  return ExcludeTrailingSlash(folder);
}

void PutAlbumPageSettings(const TAlbumSettings& s, TWindowState& w) {
  w.edtOutputName = s.OutputName;
  w.edtOutputDir = s.OutputDir;
  w.cmbCharSet = s.CharSet;
  w.cmbBackgroundImage = s.BackgroundImage;
  w.btnBackgroundColor = s.BackgroundColor;
  w.btnTextColor = s.TextColor;
  w.btnLinkColor = s.LinkColor;
  w.btnVLinkColor = s.VLinkColor;
  w.edtPageTitle = s.PageTitle;
  w.edtPageDescription = s.PageDescription;
  w.edtKeywords = s.PageKeywords;
  w.cmbBaseUrl = s.BaseUrl;
  // A limit of zero or less shows as an empty field, which AlbumSettingsFromWindow reads back as
  // 0.
  w.edtMaxImages = s.MaxImages > 0 ? std::to_string(s.MaxImages) : "";
}

TAlbumSettings AlbumSettingsFromWindow(TAlbumSettingsContext& ctx) {
  const TWindowState& w = ctx.state;
  TAlbumSettings s;
  s.PickManual = w.cbxPickManually;
  s.PictureFilter = w.cmbFileFilters;
  s.ExclusionFilters = w.edtExclusionFilters;
  // Sub-folders only count for a folder album; a hand-picked album always stores false.
  s.IncludeSubFolders = !w.cbxPickManually && w.cbxIncludeSubFolders;
  // A hand-picked album stores the folder its pictures were added from, not the folder tree's
  // selection.
  s.PictureFolder = w.cbxPickManually ? ctx.collection.AddImagesFolder() : w.vclShellTree;
  s.SortColumn = ctx.grid.SortingChoiceText();
  // A custom order is saved only when one exists and custom sorting is the active sort.
  s.CustomOrder = ctx.grid.CustomOrderExists() && ctx.grid.CustomSortingActive();
  s.Template = w.cmbTemplate;
  s.OutputName = w.edtOutputName;
  s.OutputDir = w.edtOutputDir;
  s.CharSet = w.cmbCharSet;
  s.BackgroundImage = w.cmbBackgroundImage;
  s.BackgroundColor = w.btnBackgroundColor;
  s.TextColor = w.btnTextColor;
  s.LinkColor = w.btnLinkColor;
  s.VLinkColor = w.btnVLinkColor;
  s.PageTitle = w.edtPageTitle;
  s.PageDescription = w.edtPageDescription;
  s.PageKeywords = w.edtKeywords;
  s.BaseUrl = w.cmbBaseUrl;
  char* end = nullptr;
  // The whole field must be a number: "12" gives 12, while "", "12a", "0", "-3" and anything at or
  // above INT32_MAX give 0, so the cast to int cannot overflow.
  long n = std::strtol(w.edtMaxImages.c_str(), &end, 10);
  s.MaxImages =
      !w.edtMaxImages.empty() && *end == '\0' && n > 0 && n < INT32_MAX ? static_cast<int>(n) : 0;
  s.IgnoreImages = ctx.grid.IgnoredNames().Names();
  return s;
}

void LoadAlbumSettings(TAlbumSettingsContext& ctx, const std::string& name) {
  // No name means "Default" in the settings folder. If that default file is missing the path is
  // cleared and an empty INI applied, so the window gets the plain defaults and the album becomes
  // "Untitled".
  std::string path = ResolveSettingsPath(name.empty() ? "Default" : name,
                                         ctx.folders.SettingsFolder, kExt, !name.empty());
  if (name.empty() && !FileExists(path)) path.clear();
  ApplyAlbumSettingsFile(ctx, path, path.empty() ? TIniData{} : ReadAlbumSettingsIni(path));
}

void ApplyAlbumSettingsFile(TAlbumSettingsContext& ctx, const std::string& path,
                            const TIniData& ini) {
  TWindowState& w = ctx.state;
  TPictureGrid& grid = ctx.grid;
  TPictureCollection& collection = ctx.collection;
  // Each optional callback in the context is checked before it is called.
  if (ctx.forget_build_folder) ctx.forget_build_folder();

  TAlbumSettings defaults;
  // These defaults fill every key the INI lacks: the samples folder and the "[Omit]" character
  // set.
  defaults.PictureFolder = ctx.folders.SamplesFolder;
  defaults.CharSet = "[Omit]";
  TAlbumSettings s = AlbumSettingsFromIni(ini, defaults);

  // Both loading flags stay raised while the collection and grid change. Every exit lowers them:
  // the catch below lowers them and rethrows, the normal path lowers them after the try.
  ctx.session.SettingsLoading = true;
  grid.SettingsLoading = true;
  // A custom order from earlier settings is dropped before the new settings apply.
  grid.SetCustomOrderList(std::nullopt);
  try {
    collection.PickManuallyClicked(s.PickManual);
    if (!s.PickManual) {
      // Each value is written and its collection notice sent only when it differs, so unchanged
      // filters do not mark the picture list out of date.
      if (s.ExclusionFilters != w.edtExclusionFilters) {
        w.edtExclusionFilters = s.ExclusionFilters;
        collection.MarkPictureListOutOfDate();
      }
      if (s.PictureFilter != w.cmbFileFilters) {
        w.cmbFileFilters = s.PictureFilter;
        collection.FiltersChanged();
      }
      if (s.IncludeSubFolders != w.cbxIncludeSubFolders) {
        w.cbxIncludeSubFolders = s.IncludeSubFolders;
        collection.IncludeSubFoldersToggled();
      }
      // Without a settings file the folder selection is left as it is.
      if (!path.empty()) {
        w.vclShellTree = AlbumPictureFolder(s.PictureFolder, ctx.folders);
        collection.FolderSelected(w.vclShellTree);
        collection.RememberPictureFolder(true);
      }
    } else {
      // A hand-picked album never includes sub-folders, and its stored folder becomes the folder
      // pictures are added from.
      w.cbxIncludeSubFolders = false;
      collection.SetAddImagesFolder(s.PictureFolder);
    }

    try {
      // Only std::exception is swallowed here; any other exception reaches the outer catch.
      grid.RestoreSortChoice(s.SortColumn);
    } catch (const std::exception&) {
      // A sort that cannot be applied leaves the previous order.
    }
    // The custom order counts only if the grid's custom sorting is active after the sort restore
    // and the settings asked for it.
    grid.SetCustomOrderExists(grid.CustomSortingActive() && s.CustomOrder);

    PutAlbumPageSettings(s, w);

    bool had_ignored = !grid.IgnoredNames().Empty();
    grid.IgnoredNames().Assign(s.IgnoreImages);
    // Marked out of date when the old or the new ignore list is non-empty, so clearing a list of
    // ignored names also rebuilds the pictures; both empty skips it.
    if (had_ignored || !grid.IgnoredNames().Empty()) collection.MarkPictureListOutOfDate();

    w.cmbTemplate = s.Template;
    if (ctx.select_template) ctx.select_template(s.Template);
    // Pending events run while the loading flags are still raised.
    ctx.ui.ProcessEvents();
  } catch (...) {
    ctx.session.SettingsLoading = false;
    grid.SettingsLoading = false;
    throw;
  }

  ctx.session.SettingsLoading = false;
  grid.SettingsLoading = false;
  // The list file beside the settings is read only for a custom order or a hand-picked album. When
  // it is missing (or there is no settings path) the custom order flag is cleared and no order is
  // restored.
  if (grid.CustomOrderExists() || s.PickManual) {
    auto list = path.empty() ? std::nullopt : ReadPictureListFile(PictureListFileName(path));
    if (list) {
      collection.RestorePictureOrder(*list, grid.CustomOrderExists());
    } else {
      grid.SetCustomOrderExists(false);
    }
  }
  // The applied path becomes current even when empty, and the changed flag is cleared so the
  // caption has no asterisks.
  ctx.session.CurrentSettingsFile = path;
  ctx.session.SettingsChanged = false;
  RefreshCaption(ctx);
}

void SaveAlbumSettings(TAlbumSettingsContext& ctx, const std::string& name) {
  // Unlike loading, an empty name is passed on unchanged; the settings are gathered from the
  // window before anything is written.
  std::string path = ResolveSettingsPath(name, ctx.folders.SettingsFolder, kExt, true);
  TAlbumSettings s = AlbumSettingsFromWindow(ctx);
  // Deferred until the settings file and the session are updated.
  auto write_list = [&] {
    std::vector<std::string> order;
    // A list is written only for a hand-picked album or a custom order; otherwise a null list is
    // passed.
    bool wanted = s.PickManual || s.CustomOrder;
    if (wanted) order = ctx.grid.StoreCustomOrder();
    WritePictureListFile(PictureListFileName(path), wanted ? &order : nullptr);
  };
  // When the settings file cannot be written, the picture list beside it stays as it
  // was: it still belongs to the old settings (a hand-picked album keeps its pictures).
  WriteAlbumSettingsFile(path, s);
  // The session changes only after WriteAlbumSettingsFile returns.
  ctx.session.CurrentSettingsFile = path;
  ctx.session.SettingsChanged = false;
  RefreshCaption(ctx);
  ctx.ui.ShowStatus("Settings \"" + NameWithoutExt(path) + "\" saved");
  write_list();
}

bool SaveAlbumSettingsAs(TAlbumSettingsContext& ctx, const std::string& proposed) {
  // Cancelling the dialog returns false with nothing written; the proposed name and the settings
  // folder only seed the dialog.
  TFileDialog dialog;
  dialog.title = "Save Album Settings";
  dialog.filter = SettingsFilter();
  dialog.default_ext = kExt;
  dialog.folder = ctx.folders.SettingsFolder;
  dialog.file_name = proposed;
  dialog.save = true;
  auto chosen = ctx.ui.ChooseFile(dialog);
  if (!chosen) return false;
  SaveAlbumSettings(ctx, *chosen);
  return true;
}

bool PromptSaveAlbumSettings(TAlbumSettingsContext& ctx) {
  // True means the caller may go on: the prompt option is off, nothing changed, the answer is No,
  // or Save As completed. Cancel, or cancelling the Save As dialog, gives false.
  if (!ctx.state.cbxPromptSaveAlbum || !ctx.session.SettingsChanged) return true;
  switch (
      ctx.ui.Ask("Your album settings have changed (i.e. picture selections, type of "
                 "template, page details).\r\n\r\nWould you like to save them for reuse "
                 "later?",
                 true)) {
    case TAnswer::Cancel:
      return false;
    case TAnswer::No:
      return true;
    case TAnswer::Yes:
      return SaveAlbumSettingsAs(ctx, ctx.session.CurrentSettingsFile);
  }
  // Reached only by an answer outside the three cases.
  return true;
}

void MarkSettingsChanged(TAlbumSettingsContext& ctx, bool changed) {
  // Every report of a change forgets the build folder, even when already marked changed, except
  // during a build; the caption is refreshed only when the flag actually flips.
  if (changed && !ctx.session.BuildRunning && ctx.forget_build_folder) ctx.forget_build_folder();
  if (changed == ctx.session.SettingsChanged) return;
  ctx.session.SettingsChanged = changed;
  RefreshCaption(ctx);
}

}  // namespace pictavo
