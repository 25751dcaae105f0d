#pragma once
// The main window TfrmAlbum: information panel, the eight tabs, menus and
// status bar around the core's objects (settings store, folders, window
// state, picture grid and collection, album list, album settings). Widgets
// bind to TWindowState fields and call core functions; everything a person
// must answer goes through the TUserInterface the window is given.
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>

#include "app/album_settings.h"
#include "app/command_line.h"
#include "app/launch.h"
#include "app/main_window_model.h"
#include "pictures/descriptions.h"
#include "settings/program_folders.h"
#include "settings/window_state.h"

namespace pictavo {

class TAlbumList;
class TAlbumsListPage;
class TMakeAlbumPage;
class TOptionsPage;
class TPageDetailsPage;
class TPictureCollection;
class TPictureGrid;
class TPictureListOptionsWindow;
class TPictureListPage;
class TfrmImagePreview;
class TRegOrIni;
class TStateBinder;
class TTemplateEditorPage;
class TUserInterface;

class TfrmAlbum : public QMainWindow {
  Q_OBJECT
 public:
  // The store exists before the window (the INI switch chooses it); ui
  // answers every question. Both outlive the window.
  TfrmAlbum(TRegOrIni& store, TCommandLine command_line, TUserInterface& ui,
            std::string product_name = "Pictavo");
  ~TfrmAlbum() override;

  // The start-up once the event loop runs: folders, lists, options, the
  // files of the command line, the window shown, the first album settings
  // and the news question.
  void StartUp();

  // A file dropped on the window or named on the command line; true when it
  // was used.
  bool OpenDroppedFile(const std::string& path);

  // File menu commands on album settings.
  void FileNew();
  void FileOpen();
  void FileSave();
  void FileSaveAs();

  TTabTag ActiveTab() const;
  void SetActiveTab(TTabTag tag);
  // The tabs menu as it opens over the tab at index (which becomes active).
  QMenu* TabsMenu(int index);
  // 1 or 2: the options tab's page.
  void SetOptionsPage(int page);

  // Browser and program launching (the default starts programs and the
  // desktop's opener; tests record instead).
  void SetLauncher(std::function<bool(const TLaunch&)> launcher) {
    launcher_ = std::move(launcher);
  }
  // Opens a page or file in the browser the options name; false for "".
  bool PreviewInBrowser(const std::string& path);
  // Help (F1): the help page of the program folder in the browser.
  void ShowHelp();
  // File, "&Thumbnails..." (no paths) and the grid's "&Make Thumbnails..."
  // (the pictures chosen there): the thumbnail generator.
  void ShowThumbnailGenerator(const std::vector<std::string>& paths);
  // The background box's "Preview": a sample page with the chosen picture
  // and background colour, written to a private temporary folder that goes
  // away with the window.
  void ShowBackground();

  // A build (busy) or an upload (transfer_running) starts or ends: while
  // either runs, the commands and controls that would start another one or
  // change the album's template, folder or pictures are disabled, and a close
  // request is refused but remembered (IsClosing) so that the work stops; the
  // window closes when it has ended.
  void SetWorkRunning(bool busy, bool transfer_running);
  bool IsClosing() const { return close_requested_; }
  // Quick Build (tab 1 button, File menu): the make album tab and a build
  // with the automatic preview.
  void QuickBuild();
  // File, "&Resume Upload...": a resume log chosen in "Choose FTP Script".
  void ResumeUploadCommand();
  TMakeAlbumPage& MakeAlbum() { return *make_album_; }
  TPictureListPage& PictureList() { return *picture_list_; }

  TWindowState& State() { return state_; }
  const TAlbumSettingsState& Session() const { return session_; }
  const TProgramFolders& Folders() const { return folders_; }
  TCommandEnabling Enabling() const;
  // Puts the window state into the widgets and refreshes caption and menus.
  void RefreshWidgets();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void BuildTabs();
  QWidget* BuildMainSettingsTab();
  QWidget* BuildNewsTab();
  void TabChanged(int index);
  void ShowTabHelp(TTabTag tag);
  void UpdateCaption();
  void UpdateCommands();
  void UpdateTabCaptions();
  void EditMenuAboutToShow();
  void EditCommand(int command);
  void BoxChanged(bool tracked);
  void ShowReady();
  void SelectTemplate(const std::string& name);
  // Reads the chosen template's album options into the window.
  void ApplyTemplate();
  // A template saved in the editor: its album options go into the window,
  // the settings' changed mark stays as it was.
  void ApplySavedTemplateOptions(const std::string& text);
  // "Pick images &manually" clicked: the mode switch, then in manual mode
  // the picture list tab and "Add Images".
  void PickManuallyClicked(bool manual);
  // A picture of the grid shown: the preview window for the picture types
  // it shows, the desktop's viewer for other files.
  void ShowFile(const std::string& path);
  // The grid's current picture changed: an open preview window follows.
  void PreviewFollows(const std::string& path);
  // The folder tree or "Reuse fol&der:" chose the picture folder.
  void PictureFolderChosen(const std::string& folder);
  void PreviousFolderPicked(int index);
  // Entering the picture page: the list is read again when out of date.
  void RebuildPictureListIfOutOfDate();
  // The upload panel opens or closes: the other tabs are locked and grey,
  // "&Options" rests.
  void SetUploadMode(bool on);
  // A build or the albums tab changed the album list.
  void AlbumsChanged();
  void RestorePlacement();
  void StorePlacement();
  bool CloseQuery();
  void SaveOnClose();
  // Runs a command; an error it raises is shown in the error box.
  void Run(const std::function<void()>& command);
  TTabView View() const;

  TRegOrIni& store_;
  TCommandLine command_line_;
  TUserInterface& ui_;
  std::string product_name_;

  TProgramFolders folders_;
  TWindowState state_;
  TFileDescriptions descriptions_;
  std::unique_ptr<TPictureGrid> grid_;
  std::unique_ptr<TPictureCollection> collection_;
  std::unique_ptr<TAlbumList> album_list_;
  TAlbumSettingsState session_;
  std::unique_ptr<TAlbumSettingsContext> ctx_;
  std::unique_ptr<TPictureListOptionsWindow> options_window_;
  std::unique_ptr<TStateBinder> binder_;
  std::unique_ptr<TfrmImagePreview> preview_;  // created when first shown

  std::function<bool(const TLaunch&)> launcher_;
  std::string preview_folder_;  // private folder of the background preview pages
  bool store_in_registry_ = false;
  bool busy_ = false;
  bool transfer_running_ = false;
  bool upload_mode_ = false;
  bool tracking_suspended_ = false;
  bool fill_cancelled_ = false;
  bool edit_html_visible_ = false;  // the default editor names a program that exists  // Escape while the picture list is read  // a build runs: its
                                 // changes are not the user's
  bool closing_ = false;
  bool close_requested_ = false;  // closing was asked for while work ran
  bool showing_folder_ = false;   // the tree is being moved to vclShellTree

  QWidget* pnl_info_ = nullptr;
  QLabel* lbl_info_ = nullptr;
  QTabWidget* pages_ = nullptr;
  TPageDetailsPage* page_details_ = nullptr;
  TOptionsPage* options_ = nullptr;
  QMenu* tabs_menu_ = nullptr;
  TPictureListPage* picture_list_ = nullptr;
  TMakeAlbumPage* make_album_ = nullptr;
  QWidget* albums_tab_ = nullptr;
  TAlbumsListPage* albums_page_ = nullptr;
  TTemplateEditorPage* template_editor_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;
  struct TActions;
  std::unique_ptr<TActions> actions_;
};

}  // namespace pictavo
