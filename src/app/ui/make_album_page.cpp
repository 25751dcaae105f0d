/*
 * Builds the album from the window's pictures and uploads it to a server or a local folder. The
 * constructor lays out the album folder row, the hidden upload panel, the progress box and a
 * column of command buttons, and routes each command through d_.run. The builder and the upload
 * job are created on first use by EnsureBuilder and EnsureJob, and THost passes the build's window
 * calls on to the TDeps callbacks. The flags busy_, upload_mode_ and fields_locked_, together with
 * the job's TransferRunning, decide which commands run and which controls ButtonRule enables. An
 * upload goes ShowUploadPanel(true), then StartTransfer, and then either closes the panel or
 * leaves it open in Resume mode.
 */
#include "app/ui/make_album_page.h"

#include <QApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/completion_wizard.h"
#include "app/ui/progress_box.h"
#include "app/ui/state_binding.h"
#include "builder/album_fields.h"
#include "builder/build_album.h"
#include "builder/grid_build_host.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "publish/album_list.h"
#include "publish/folder_fields.h"
#include "publish/ftp_profiles.h"
#include "publish/local_album.h"
#include "publish/publish_manifest.h"
#include "publish/resume_log.h"
#include "publish/upload_job.h"
#include "settings/program_folders.h"
#include "settings/reg_or_ini.h"
#include "settings/window_state.h"

namespace pictavo {

// The build's window operations over the window's grid and collection, with
// the window's change tracking, album list and browser.
class TMakeAlbumPage::THost : public TGridBuildHost {
 public:
  // page_ is a reference, so the host must not outlive the page. The page owns it through host_.
  THost(TMakeAlbumPage& page, std::string backgrounds_folder)
      : TGridBuildHost(page.d_.state, page.d_.grid, page.d_.collection,
                       std::move(backgrounds_folder), page.d_.ui),
        page_(page) {}

  // The window keeps change tracking. These three calls only forward to the TDeps callbacks and
  // keep no flag of their own.
  bool SettingsChanged() const override { return page_.d_.settings_changed(); }
  void SetSettingsChanged(bool value) override { page_.d_.set_settings_changed(value); }
  void SuspendChangeTracking(bool suspend) override { page_.d_.suspend_tracking(suspend); }
  // albums_changed fires only when album_list returns a list and the registration reports a
  // change. A null list, or a registration that changed nothing, leaves the window untouched.
  void RegisterBuiltAlbum(const std::string& title, const std::string& contents_page) override {
    if (TAlbumList* list = page_.d_.album_list();
        list && list->RegisterBuiltAlbum(title, contents_page))
      page_.d_.albums_changed();
  }
  // Same rule as registration: no list, or nothing removed, means the window is not told.
  void RemoveAlbumListEntries(const std::vector<std::string>& pages) override {
    if (TAlbumList* list = page_.d_.album_list(); list && list->RemoveAlbumPages(pages))
      page_.d_.albums_changed();
  }
  void PreviewAlbum(const std::string& contents_page) override { page_.d_.preview(contents_page); }
  // editor_text is optional in TDeps. When it is unset, the answer is nullopt, the same as an
  // editor holding no text for that template.
  std::optional<std::string> EditorTemplateText(const std::string& template_path) override {
    return page_.d_.editor_text ? page_.d_.editor_text(template_path) : std::nullopt;
  }

 private:
  TMakeAlbumPage& page_;
};

namespace {

// A line edit with a browse button beside it.
QWidget* WithBrowse(QLineEdit* edit, QToolButton*& button, QWidget* parent) {
  // The returned box owns both widgets through its layout. Zero margins keep the row aligned with
  // plain fields in the same form. The button goes back through the reference so the caller can
  // name and connect it.
  auto* box = new QWidget(parent);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit, 1);
  button = new QToolButton(box);
  button->setText(QStringLiteral("..."));
  button->setAccessibleName(QObject::tr("Browse"));
  layout->addWidget(button);
  return box;
}

}  // namespace

TMakeAlbumPage::TMakeAlbumPage(TDeps deps, QWidget* parent) : QWidget(parent), d_(std::move(deps)) {
  // This is the default chooser. The directory dialog returns an empty string when cancelled, and
  // every browse handler treats that as "leave the field alone".
  choose_folder = [this](const std::string& title, const std::string& start) {
    return FromQt(QFileDialog::getExistingDirectory(this, ToQt(title), ToQt(start)));
  };
  auto* layout = new QGridLayout(this);

  // The album folder with its browse button.
  auto* folder = new QLineEdit(this);
  d_.binder.Bind(folder, "edtOutputDir", d_.state.edtOutputDir, true);
  folder->setAccessibleName(tr("Album folder"));
  // The album folder refuses " * < > ? |.
  folder->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\"*<>?|]*")), folder));
  SetHint(folder, "Album folder|Folder the album is built in (e.g. Summer99)");
  QToolButton* browse_folder = nullptr;
  auto* folder_row = WithBrowse(folder, browse_folder, this);
  browse_folder->setObjectName(QStringLiteral("btnBrowseOutputDir"));
  // The dialog starts from the folder the field names. Its absolute result passes through
  // FolderFieldValue with the albums folder before it is shown.
  connect(browse_folder, &QToolButton::clicked, this, [this, folder] {
    const std::string albums = d_.folders().AlbumsFolder;
    const std::string chosen =
        choose_folder("Album folder", FolderFieldStartFolder(d_.state.edtOutputDir, albums));
    // An empty result means the dialog was cancelled, so neither the text nor the change flag is
    // touched.
    if (chosen.empty()) return;
    folder->setText(ToQt(FolderFieldValue(chosen, albums)));
    // The handler copies the text into the state and marks the settings changed itself after
    // setting the text.
    d_.state.edtOutputDir = FromQt(folder->text());
    d_.set_settings_changed(true);
  });
  auto* folder_label = new QLabel(tr("&Album folder (optional):"), this);
  folder_label->setBuddy(folder);
  auto* folder_form = new QHBoxLayout;
  folder_form->addWidget(folder_label);
  folder_form->addWidget(folder_row, 1);
  // Row 0 spans both columns. The panel takes row 1 and the progress box and buttons start at row
  // 2.
  layout->addLayout(folder_form, 0, 0, 1, 2);

  // The upload panel lies over the build side while it is shown.
  panel_ = new QGroupBox(tr("Upload"), this);
  panel_->setObjectName(QStringLiteral("pnlFtp"));
  // The panel stays hidden until ShowUploadPanel(true).
  panel_->hide();
  auto* panel_layout = new QFormLayout(panel_);
  profiles_ = new QComboBox(panel_);
  // The box is editable with NoInsert, so a typed name never becomes a list item. The list changes
  // only through RefreshProfiles, from cmbProfileNameItems.
  profiles_->setEditable(true);
  profiles_->setMaxVisibleItems(15);
  profiles_->setInsertPolicy(QComboBox::NoInsert);
  d_.binder.Bind(profiles_, "cmbProfileName", d_.state.cmbProfileName, false);
  SetHint(profiles_,
          "Profile|Pick or enter a name of the session profile (the collection of information "
          "about the site)");
  // Qt emits activated only for a user's choice. The index and name go into the state before
  // LoadProfile reads them. The binder refresh then shows the loaded fields, and HostChanged
  // re-evaluates the new host.
  connect(profiles_, &QComboBox::activated, this, [this](int index) {
    d_.run([this, index] {
      d_.state.cmbProfileNameIndex = index;
      d_.state.cmbProfileName = FromQt(profiles_->itemText(index));
      LoadProfile(d_.state, d_.store);
      d_.binder.Refresh();
      HostChanged();
    });
  });
  profiles_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(profiles_, &QWidget::customContextMenuRequested, this, &TMakeAlbumPage::ProfileMenu);
  panel_layout->addRow(tr("&Profile:"), profiles_);

  host_name_ = new QLineEdit(panel_);
  d_.binder.Bind(host_name_, "edtHostName", d_.state.edtHostName, false);
  host_name_->setAccessibleName(tr("Host name or local folder"));
  // The Upload button and the login fields follow the host while it is typed, not only when a
  // profile loads.
  connect(host_name_, &QLineEdit::textChanged, this, [this] { HostChanged(); });
  QToolButton* browse_host = nullptr;
  auto* host_row = WithBrowse(host_name_, browse_host, panel_);
  browse_host->setObjectName(QStringLiteral("btnBrowseHost"));
  // setText raises textChanged, so HostChanged runs for a chosen folder just as for typed text.
  connect(browse_host, &QToolButton::clicked, this, [this] {
    const std::string chosen = choose_folder("Local folder", d_.state.edtHostName);
    if (!chosen.empty()) host_name_->setText(ToQt(chosen));
  });
  auto* host_label = new QLabel(tr("H&ost name/local folder:"), panel_);
  host_label->setBuddy(host_name_);
  panel_layout->addRow(host_label, host_row);
  // HostChanged and LockUploadFields later look these edits up by the names passed to Bind.
  const struct {
    const char* name;
    const char* caption;
    std::string* field;
  } edits[] = {
      {"edtUserId", "&User ID:", &d_.state.edtUserId},
      {"edtPassword", "&Password:", &d_.state.edtPassword},
      {"edtHtmlFolder", "H&TML folder:", &d_.state.edtHtmlFolder},
      {"edtMediaFolder", "&Media folder:", &d_.state.edtMediaFolder},
  };
  for (const auto& e : edits) {
    auto* edit = new QLineEdit(panel_);
    d_.binder.Bind(edit, e.name, *e.field, false);
    if (e.field == &d_.state.edtPassword) edit->setEchoMode(QLineEdit::Password);
    panel_layout->addRow(tr(e.caption), edit);
  }
  auto* passive = new QCheckBox(tr("P&assive mode"), panel_);
  d_.binder.Bind(passive, "cbxPassiveMode", d_.state.cbxPassiveMode, false);
  auto* new_only = new QCheckBox(tr("Upload new &media files only"), panel_);
  d_.binder.Bind(new_only, "cbxUploadNewOnly", d_.state.cbxUploadNewOnly, false);
  panel_layout->addRow(passive);
  panel_layout->addRow(new_only);
  // Upload starts disabled. HostChanged enables it once the host field is non-empty and no
  // transfer runs.
  upload_now_ = NamedButton(panel_, "btnUploadNow", "Upload", nullptr);
  upload_now_->setDefault(true);
  upload_now_->setEnabled(false);
  connect(upload_now_, &QPushButton::clicked, this,
          [this] { d_.run([this] { StartTransfer(); }); });
  cancel_ = NamedButton(panel_, "btnCancel", "Cancel", nullptr);
  connect(cancel_, &QPushButton::clicked, this, [this] { d_.run([this] { CancelTransfer(); }); });
  // WidgetWithChildrenShortcut limits Escape to focus inside the panel. It takes the same path as
  // Cancel.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), panel_);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] { d_.run([this] { CancelTransfer(); }); });
  auto* panel_buttons = new QHBoxLayout;
  panel_buttons->addStretch(1);
  panel_buttons->addWidget(upload_now_);
  panel_buttons->addWidget(cancel_);
  panel_layout->addRow(panel_buttons);
  layout->addWidget(panel_, 1, 0, 1, 2);

  // The progress box spans rows 2–9 of column 0, beside the button column.
  progress_ = new TProgressBox(d_.ui, this);
  layout->addWidget(progress_, 2, 0, 8, 1);
  // The commands run through d_.run, so an error they raise is shown rather than escaping the
  // click handler.
  const struct {
    const char* name;
    const char* caption;
    const char* hint;
    std::function<void()> command;
  } buttons[] = {
      {"btnBuildPages", "&Build Album", "Build Album|Build the album pages and pictures",
       [this] { BuildAlbum(false); }},
      {"btnPreviewLocal", "&Preview Album", "Preview|Show the built album in the browser",
       [this] { PreviewAlbum(); }},
      {"btnUpload", "&Upload Album...", "Upload|Publish the album on a Web server or in a folder",
       [this] { ShowUploadPanel(true); }},
      {"btnDeletePages", "&Delete Local Album", "Delete|Delete the built album",
       [this] { DeleteLocalAlbum(); }},
      {"btnPreviewWeb", "&View Remote Album", "View remote|Show the published album",
       [this] { ViewRemoteAlbum(); }},
      {"btnCalculateSize", "&Calculate Album Size",
       "Size|Calculate the album size (useful to know if it fits on your remote server)",
       [this] { CalculateSize(); }},
  };
  // Buttons start under the folder row (0) and the panel (1). After six buttons row is 8, and the
  // stretch there packs them at the top.
  int row = 2;
  for (const auto& b : buttons) {
    auto* button = NamedButton(this, b.name, b.caption, b.hint);
    // Each command is copied into its lambda because the table is a local array that is gone when
    // the constructor returns.
    const std::function<void()> command = b.command;
    connect(button, &QPushButton::clicked, this, [this, command] { d_.run(command); });
    layout->addWidget(button, row++, 1);
  }
  layout->setRowStretch(row, 1);
  layout->setColumnStretch(0, 1);
}

TMakeAlbumPage::~TMakeAlbumPage() = default;

// The host is created first because the builder holds *host_. Since host_ is declared before
// builder_, the builder is destroyed first.
TAlbumBuilder& TMakeAlbumPage::EnsureBuilder() {
  if (!builder_) {
    const TProgramFolders& folders = d_.folders();
    host_ = std::make_unique<THost>(*this, folders.BackgroundsFolder);
    builder_ = std::make_unique<TAlbumBuilder>(d_.state, *host_, d_.ui, *progress_, folders);
    builder_->IsClosing = [this] { return d_.closing(); };
    builder_->CompleteFields = [this](std::string& text) { return CompleteFields(text, d_.ui); };
    // With total 0 the range becomes 0..1, because a 0..0 range would show the busy animation. For
    // example, done 3 and total 40 shows "3 of 40 pictures".
    builder_->OnPictureProgress = [this](int done, int total) {
      if (!d_.progress_bar) return;
      d_.progress_bar->setRange(0, std::max(total, 1));
      d_.progress_bar->setValue(done);
      d_.progress_bar->setFormat(tr("%1 of %2 pictures").arg(done).arg(total));
    };
  }
  return *builder_;
}

// This is false until the first transfer creates the job.
bool TMakeAlbumPage::TransferRunning() const {
  return job_ && job_->TransferRunning;
}

// A build is refused while another build or a transfer runs. update_pictures runs first so the
// builder sees the current picture list.
bool TMakeAlbumPage::BuildAlbum(bool quick) {
  if (busy_ || TransferRunning()) return false;
  TAlbumBuilder& builder = EnsureBuilder();
  d_.update_pictures();
  busy_ = true;
  built_ = false;
  d_.work_running(true, false);
  if (d_.progress_bar) {
    // A 0..0 range shows the busy animation until OnPictureProgress sets a real range.
    d_.progress_bar->setRange(0, 0);
    d_.progress_bar->show();
  }
  bool finished = false;
  try {
    finished = quick ? builder.QuickBuildCommand() : builder.BuildAlbumCommand();
  } catch (...) {
    busy_ = false;
    if (d_.progress_bar) d_.progress_bar->hide();
    d_.work_running(false, false);
    d_.refresh_window();
    throw;
  }
  busy_ = false;
  built_ = finished;
  if (d_.progress_bar) d_.progress_bar->hide();
  d_.work_running(false, false);
  d_.refresh_window();
  // The preview button takes the focus after a build that has a page to show.
  if (auto* preview = findChild<QPushButton*>(QStringLiteral("btnPreviewLocal"));
      preview && preview->isEnabled())
    preview->setFocus();
  return finished;
}

// Before the first build, the flags come from a default-constructed TBuildCommands. In upload
// mode, every build-side control is false whatever the flags say.
bool TMakeAlbumPage::ButtonRule(std::string_view control) const {
  const TBuildCommands none;
  const TBuildCommands& c = builder_ ? builder_->Commands : none;
  // The build side lies under the upload panel while it is shown.
  const bool idle = !busy_ && !TransferRunning() && !upload_mode_;
  if (control == "edtOutputDir" || control == "btnBrowseOutputDir") return idle;
  if (control == "btnBuildPages") return idle;
  if (control == "btnPreviewLocal") return idle && c.btnPreviewLocalEnabled;
  if (control == "btnCalculateSize") return idle && c.btnCalculateSizeEnabled;
  if (control == "btnUpload") return idle && c.btnUploadEnabled;
  if (control == "btnDeletePages") return idle && c.btnDeletePagesEnabled;
  // View Remote needs an address left by the last transfer. A resumed log or an empty corrected
  // URL clears it and disables the button.
  if (control == "btnPreviewWeb") return idle && job_ && !job_->RemoteAlbumUrl.empty();
  // The upload panel: a running or resumable transfer locks its fields; the
  // login fields serve FTP hosts only.
  if (control == "cmbProfileName" || control == "edtHostName" || control == "edtHtmlFolder" ||
      control == "edtMediaFolder")
    return !fields_locked_;
  // A host that IsLocalTarget accepts disables the user ID and password. An empty host keeps them
  // enabled. Any control not named here returns true, leaving the decision to the window's own
  // locks.
  if (control == "edtUserId" || control == "edtPassword")
    return !fields_locked_ &&
           (d_.state.edtHostName.empty() || !IsLocalTarget(d_.state.edtHostName));
  return true;
}

// Only these seven controls are set here. A name findChild does not find is skipped.
void TMakeAlbumPage::UpdateButtons() {
  for (const char* name : {"btnBuildPages", "btnPreviewLocal", "btnCalculateSize", "btnUpload",
                           "btnDeletePages", "btnPreviewWeb", "btnBrowseOutputDir"}) {
    if (auto* button = findChild<QWidget*>(QString::fromLatin1(name)))
      button->setEnabled(ButtonRule(name));
  }
}

// Before a build that produced a contents page, there is nothing to show. Afterwards, focus moves
// to Upload when it is enabled.
void TMakeAlbumPage::PreviewAlbum() {
  if (!builder_ || builder_->ContentsPage.empty()) return;
  d_.preview(builder_->ContentsPage);
  if (auto* upload = findChild<QPushButton*>(QStringLiteral("btnUpload"));
      upload && upload->isEnabled())
    upload->setFocus();
}

// Before the first build there is no builder, and the command does nothing.
void TMakeAlbumPage::CalculateSize() {
  if (builder_) CalculateAlbumSize(*builder_, d_.ui);
}

// Deletion needs a builder and no running work. After it, the progress box is cleared and the
// window re-reads the album list.
void TMakeAlbumPage::DeleteLocalAlbum() {
  if (!builder_ || busy_ || TransferRunning()) return;
  // Deleting the pages cannot be undone: ask first.
  if (d_.ui.Ask("Do you want to delete the pages of the album built last?", false) != TAnswer::Yes)
    return;
  pictavo::DeleteLocalAlbum(*builder_, d_.album_list());
  progress_->Clear();
  d_.albums_changed();
}

// When UrlToCheck is set, the user confirms or edits the address first. Cancelling returns with
// nothing changed. An empty answer is stored and the browser is not opened.
void TMakeAlbumPage::ViewRemoteAlbum() {
  if (!job_ || job_->RemoteAlbumUrl.empty()) return;
  if (job_->UrlToCheck) {
    const auto answer =
        d_.ui.InputText("Check URL",
                        "Please correct the URL if the host address is different from your Web "
                        "address",
                        job_->RemoteAlbumUrl);
    if (!answer) return;
    job_->RemoteAlbumUrl = *answer;
    if (answer->empty()) return;
    // The flag clears only for a non-empty answer, so the question comes once per address.
    job_->UrlToCheck = false;
  }
  d_.preview(job_->RemoteAlbumUrl);
}

// ---------------------------------------------------------------------------
// Upload panel

TUploadJob& TMakeAlbumPage::EnsureJob() {
  // The callbacks are wired once, at creation. Login, fingerprint and key file lookups go by host
  // to the profile store through the window state.
  if (job_) return *job_;
  job_ = std::make_unique<TUploadJob>(*progress_, d_.ui);
  TUploadJob& job = *job_;
  job.OnLockFields = [this](bool lock) { LockUploadFields(lock); };
  job.StoredLoginFor = [this](const std::string& host) -> std::optional<TUploadJob::TLogin> {
    if (auto login = StoredLoginForHost(d_.state, d_.store, host))
      return TUploadJob::TLogin{login->user_id, login->password};
    return std::nullopt;
  };
  job.FingerprintFor = [this](const std::string& host) {
    return StoredFingerprintForHost(d_.state, d_.store, host);
  };
  job.OnFingerprintAccepted = [this](const std::string& host, const std::string& fingerprint) {
    StoreFingerprintForHost(d_.state, d_.store, host, fingerprint);
  };
  job.KeyFileFor = [this](const std::string& host) {
    return StoredKeyFileForHost(d_.state, d_.store, host);
  };
  job.OnProgress = [this](const TTransferProgress& p) {
    QProgressBar* bar = d_.progress_bar;
    if (!bar) return;
    // Bytes in KB keep the range inside an int.
    const auto kb = [](int64_t bytes) { return static_cast<int>((bytes + 1023) / 1024); };
    bar->setRange(0, std::max(kb(p.bytes_total), 1));
    bar->setValue(kb(p.bytes_done));
    bar->setFormat(tr("%1 of %2 files, %3 of %4 KB")
                       .arg(p.files_done)
                       .arg(p.files_total)
                       .arg(kb(p.bytes_done))
                       .arg(kb(p.bytes_total)));
    bar->show();
  };
  const TProgramFolders& folders = d_.folders();
  job.ResumeFolders = {folders.TemplatesFolder, folders.BackgroundsFolder};
  return job;
}

// Calling this with the current mode does nothing. The panel cannot open during a build.
void TMakeAlbumPage::ShowUploadPanel(bool show) {
  if (show == upload_mode_) return;
  if (show && busy_) return;
  upload_mode_ = show;
  if (show) {
    // The profile list and the button states are set before the panel appears. The window then
    // locks its tabs and menus.
    RefreshProfiles();
    HostChanged();
    panel_->show();
    d_.upload_mode(true);
    profiles_->setFocus();
  } else {
    panel_->hide();
    d_.upload_mode(false);
    // Closing unlocks the fields and recomputes the build buttons, which upload_mode_ had
    // disabled. Focus then goes to the first enabled of View Remote and Upload.
    LockUploadFields(false);
    UpdateButtons();
    for (const char* name : {"btnPreviewWeb", "btnUpload"}) {
      auto* button = findChild<QPushButton*>(QString::fromLatin1(name));
      if (button && button->isEnabled()) {
        button->setFocus();
        break;
      }
    }
  }
}

// This reads the edit's text, not the state, so it reflects each keystroke. A name listed in
// DisabledControls keeps its edit disabled whatever the host is.
void TMakeAlbumPage::HostChanged() {
  const std::string host = FromQt(host_name_->text());
  const bool running = TransferRunning();
  upload_now_->setEnabled(!running && !host.empty());
  const bool login = !fields_locked_ && (host.empty() || !IsLocalTarget(host));
  for (const char* name : {"edtUserId", "edtPassword"}) {
    if (auto* edit = panel_->findChild<QLineEdit*>(QString::fromLatin1(name)))
      edit->setEnabled(login && d_.state.DisabledControls.count(name) == 0);
  }
}

// HostChanged runs last because the login fields depend on fields_locked_ as well as the host.
void TMakeAlbumPage::LockUploadFields(bool lock) {
  if (lock == fields_locked_) return;
  fields_locked_ = lock;
  profiles_->setEnabled(!lock);
  for (const char* name : {"edtHostName", "edtHtmlFolder", "edtMediaFolder"}) {
    if (auto* edit = panel_->findChild<QLineEdit*>(QString::fromLatin1(name)))
      edit->setEnabled(!lock && d_.state.DisabledControls.count(name) == 0);
  }
  HostChanged();
}

// Only the caption changes when no job exists yet.
void TMakeAlbumPage::SetResumeMode(bool resume) {
  if (job_) job_->ResumeMode = resume;
  upload_now_->setText(resume ? tr("Resume") : tr("Upload"));
}

// SaveProfile stores the panel's values before the transfer. The profile box is reloaded only when
// it reports true.
void TMakeAlbumPage::StartTransfer() {
  // One transfer at a time: a second one would share the session and the resume log.
  if (busy_ || TransferRunning()) return;
  TUploadJob& job = EnsureJob();
  TAlbumBuilder& builder = EnsureBuilder();
  d_.binder.Refresh();
  if (SaveProfile(d_.state, d_.store)) RefreshProfiles();
  TUploadTarget panel{d_.state.edtHostName,   d_.state.edtUserId,      d_.state.edtPassword,
                      d_.state.edtHtmlFolder, d_.state.edtMediaFolder, d_.state.cbxPassiveMode};
  job.Log().AddPassword(panel.password);
  // Upload new media only, lower-case names, only what changed, connections.
  job.TakeOptions(d_.state);
  const std::string page_path =
      AlbumPagePath(d_.state.edtOutputName, d_.state.edtOutputDir, builder.AlbumFolder,
                    builder.ContentsPage, d_.folders().AlbumsFolder);
  const TUploadSource source{&builder.AlbumFiles, &builder.Options.FtpInfos, builder.ContentsPage,
                             page_path, builder.AlbumOwnFolders};
  // From here until the job returns, TransferRunning makes ButtonRule, HostChanged and a second
  // StartTransfer see a running transfer.
  job.TransferRunning = true;
  upload_now_->setEnabled(false);
  cancel_->setFocus();
  d_.work_running(false, true);
  // A resumed transfer sends the same album: the address the first attempt
  // made stays valid for "&View Remote Album".
  const std::string address = job.ResumeMode ? job.RemoteAlbumUrl : std::string();
  const bool address_to_check = job.UrlToCheck;
  TTransferResult result;
  try {
    result = job.StartTransfer(&panel, source);
    // When a successful resume leaves no address, the one from the first attempt and its check
    // flag are restored.
    if (result.success && job.RemoteAlbumUrl.empty() && !address.empty()) {
      job.RemoteAlbumUrl = address;
      job.UrlToCheck = address_to_check;
    }
  } catch (...) {
    // On an error, the running flag, the window, the bar and the Upload button are reset before
    // the error is rethrown.
    job.TransferRunning = false;
    d_.work_running(false, false);
    if (d_.progress_bar) d_.progress_bar->hide();
    HostChanged();
    throw;
  }
  d_.work_running(false, false);
  if (d_.progress_bar) d_.progress_bar->hide();
  // Orphans are offered only after a successful upload to a server, never to a local folder.
  if (result.success && !result.local) OfferOrphanRemoval(job, page_path);
  // Success closes the panel in Upload mode. A failure keeps the panel open, with Resume shown
  // when the job set ResumeMode.
  if (result.success) {
    SetResumeMode(false);
    ShowUploadPanel(false);
  } else {
    SetResumeMode(job.ResumeMode);
  }
  HostChanged();
  UpdateButtons();
}

void TMakeAlbumPage::OfferOrphanRemoval(TUploadJob& job, const std::string& page_path) {
  // Files an earlier upload sent that the album no longer has stay on the
  // server unless the user says otherwise.
  const std::string manifest = PublishManifestPath(page_path);
  const std::vector<TPublishedFile> orphans = job.ListOrphans(job.Transfer, manifest);
  if (orphans.empty()) return;
  // For example, 12 orphans gives "12 files ..." with the first 10 paths and a "..." line. A
  // single orphan gives "1 file".
  std::string question = std::to_string(orphans.size()) +
                         (orphans.size() == 1 ? " file" : " files") +
                         " on the server no longer belong to the album:";
  const size_t shown = std::min<size_t>(orphans.size(), 10);
  for (size_t i = 0; i < shown; ++i) question += "\r\n" + orphans[i].remote_path;
  if (orphans.size() > shown) question += "\r\n...";
  question += "\r\n\r\nDo you want to delete them from the server?";
  if (d_.ui.Ask(question, false) != TAnswer::Yes) return;
  d_.work_running(false, true);
  // TransferRunning is raised around the deletion so the page reports running work while it lasts.
  job.TransferRunning = true;
  job.DeleteOrphans(job.Transfer, manifest);
  job.TransferRunning = false;
  d_.work_running(false, false);
}

// While a transfer runs, Cancel only asks the job to stop. StartTransfer's own ending then resets
// the panel.
void TMakeAlbumPage::CancelTransfer() {
  if (TransferRunning()) {
    job_->Cancel();
    return;
  }
  if (job_) job_->Cancel();  // leaves resume mode
  SetResumeMode(false);
  ShowUploadPanel(false);
}

// The panel opens in Upload mode, and the resume log decides what is sent. The panel closes
// whether the resume succeeds or fails.
void TMakeAlbumPage::ResumeUpload(const std::string& log_path) {
  if (busy_ || TransferRunning()) return;
  TUploadJob& job = EnsureJob();
  ShowUploadPanel(true);
  SetResumeMode(false);
  upload_now_->setEnabled(false);
  cancel_->setFocus();
  d_.work_running(false, true);
  try {
    job.TakeOptions(d_.state);
    job.ResumeUpload(log_path);
  } catch (...) {
    job.TransferRunning = false;
    d_.work_running(false, false);
    if (d_.progress_bar) d_.progress_bar->hide();
    ShowUploadPanel(false);
    throw;
  }
  job.TransferRunning = false;
  // A resume from a log leaves no remote address, so View Remote Album stays disabled after it.
  job.RemoteAlbumUrl.clear();
  d_.work_running(false, false);
  if (d_.progress_bar) d_.progress_bar->hide();
  ShowUploadPanel(false);
  HostChanged();
}

void TMakeAlbumPage::RefreshProfiles() {
  // The blocker keeps the clear and refill from reaching handlers connected to the box. The edit
  // text is set last, so a typed name that is not in the list stays shown.
  const QSignalBlocker block(profiles_);
  profiles_->clear();
  for (const std::string& name : d_.state.cmbProfileNameItems) profiles_->addItem(ToQt(name));
  profiles_->setCurrentIndex(d_.state.cmbProfileNameIndex);
  profiles_->setEditText(ToQt(d_.state.cmbProfileName));
}

void TMakeAlbumPage::ProfileMenu(const QPoint& where) {
  // The menu is built once and reused. Its actions keep the order they were added, Save, Rename,
  // Delete, and the indexes below rely on that order.
  if (!profile_menu_) {
    profile_menu_ = new QMenu(this);
    profile_menu_->setObjectName(QStringLiteral("pmnProfileList"));
    QAction* save = profile_menu_->addAction(tr("&Save"), this, [this] {
      d_.run([this] {
        d_.state.cmbProfileName = FromQt(profiles_->currentText());
        SaveProfile(d_.state, d_.store);
        RefreshProfiles();
      });
    });
    save->setObjectName(QStringLiteral("smnSaveProfile"));
    save->setStatusTip(tr("Saves the current profile"));
    QAction* rename = profile_menu_->addAction(tr("&Rename..."), this, [this] {
      d_.run([this] {
        RenameProfile(d_.state, d_.store, d_.ui);
        RefreshProfiles();
      });
    });
    rename->setObjectName(QStringLiteral("smnRenameProfile"));
    rename->setStatusTip(tr("Lets you rename the current profile"));
    QAction* remove = profile_menu_->addAction(tr("&Delete..."), this, [this] {
      d_.run([this] {
        DeleteProfile(d_.state, d_.store, d_.ui);
        RefreshProfiles();
      });
    });
    remove->setObjectName(QStringLiteral("smnDeleteProfile"));
    remove->setStatusTip(tr("Deletes the profile from the list"));
  }
  // The typed name goes into the state first, so ProfileMenuState judges what the box shows now.
  d_.state.cmbProfileName = FromQt(profiles_->currentText());
  const TProfileMenuState s = ProfileMenuState(d_.state);
  const QList<QAction*> actions = profile_menu_->actions();
  actions[0]->setEnabled(s.save);
  actions[1]->setEnabled(s.rename);
  actions[2]->setEnabled(s.remove);
  profile_menu_->popup(profiles_->mapToGlobal(where));
}

}  // namespace pictavo
