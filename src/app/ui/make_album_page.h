#pragma once
// Tab "&4. Make Album" / "&4. Upload": the album folder, the build commands
// (Build Album, Quick Build, Preview, Calculate Size, Delete Local Album,
// View Remote Album), the progress box, and the upload panel (pnlFtp) with
// its profile box. The page runs the core's build (TAlbumBuilder) and upload
// (TUploadJob); the window around it keeps the tab lock, the menus and the
// commands that must rest while work runs.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pictavo {

class TAlbumBuilder;
class TAlbumList;
class TPictureCollection;
class TPictureGrid;
class TProgressBox;
class TRegOrIni;
class TStateBinder;
class TUploadJob;
class TUserInterface;
struct TProgramFolders;
struct TWindowState;

class TMakeAlbumPage : public QWidget {
  Q_OBJECT
 public:
  struct TDeps {
    TWindowState& state;
    TStateBinder& binder;
    TRegOrIni& store;
    TUserInterface& ui;
    TPictureGrid& grid;
    TPictureCollection& collection;
    // Known once the window has started up.
    std::function<const TProgramFolders&()> folders;
    std::function<TAlbumList*()> album_list;
    // Runs a command; an error it raises is shown.
    std::function<void(const std::function<void()>&)> run;
    // Opens a page or address in the browser (new window).
    std::function<void(const std::string&)> preview;
    // A build (busy) or transfer starts or ends.
    std::function<void(bool busy, bool transfer_running)> work_running;
    // The upload panel opens or closes: the window locks its tabs and menus.
    std::function<void(bool on)> upload_mode;
    // The build put its snapshot back into the window state.
    std::function<void()> refresh_window;
    // Before a build: the picture list is read again when its folder,
    // filters or mode changed since it was last read.
    std::function<void()> update_pictures;
    // The window was asked to close while work ran.
    std::function<bool()> closing;
    // Album settings change tracking of the window.
    std::function<bool()> settings_changed;
    std::function<void(bool)> set_settings_changed;
    std::function<void(bool)> suspend_tracking;
    // The album list changed (a build registered or removed an album).
    std::function<void()> albums_changed;
    // The progress bar of the status bar.
    QProgressBar* progress_bar = nullptr;
    // The template editor's unsaved text when it holds the template built.
    std::function<std::optional<std::string>(const std::string&)> editor_text;
  };
  TMakeAlbumPage(TDeps deps, QWidget* parent = nullptr);
  ~TMakeAlbumPage() override;

  // ---- build side
  // "&Build Album"; Quick Build is the same with the automatic preview.
  // True when the build finished.
  bool BuildAlbum(bool quick);
  void PreviewAlbum();
  void CalculateSize();
  void DeleteLocalAlbum();
  void ViewRemoteAlbum();
  // Build buttons from the last build and the running work (the window puts
  // the template's locks on top).
  void UpdateButtons();
  // The page's own rule for one of its buttons (true for other controls).
  bool ButtonRule(std::string_view control) const;

  // ---- upload panel
  bool UploadMode() const { return upload_mode_; }
  void ShowUploadPanel(bool show);
  // "Upload" / "Resume".
  void StartTransfer();
  // "Cancel" / Escape.
  void CancelTransfer();
  // "&Resume Upload..." with the chosen (or dropped) resume log.
  void ResumeUpload(const std::string& log_path);
  // Puts the profile list into the profile box.
  void RefreshProfiles();

  bool Busy() const { return busy_; }
  bool TransferRunning() const;
  TProgressBox& Progress() const { return *progress_; }
  TAlbumBuilder* Builder() const { return builder_.get(); }

  // The folder chooser of the browse buttons (tests replace it).
  std::function<std::string(const std::string& title, const std::string& start)> choose_folder;

 private:
  class THost;
  TAlbumBuilder& EnsureBuilder();
  TUploadJob& EnsureJob();
  void HostChanged();
  void LockUploadFields(bool lock);
  void ProfileMenu(const QPoint& where);
  void SetResumeMode(bool resume);
  // After an upload: asks whether the files it sent before that the album
  // no longer has are deleted from the server.
  void OfferOrphanRemoval(TUploadJob& job, const std::string& page_path);

  TDeps d_;
  std::unique_ptr<THost> host_;
  std::unique_ptr<TAlbumBuilder> builder_;
  std::unique_ptr<TUploadJob> job_;
  bool busy_ = false;
  bool upload_mode_ = false;
  bool fields_locked_ = false;
  bool built_ = false;  // the last build finished

  TProgressBox* progress_ = nullptr;
  QWidget* panel_ = nullptr;
  QComboBox* profiles_ = nullptr;
  QMenu* profile_menu_ = nullptr;
  QPushButton* upload_now_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLineEdit* host_name_ = nullptr;
};

}  // namespace pictavo
