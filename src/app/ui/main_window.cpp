/*
 * The program's main window holds the tabs, the menus and the information panel, and keeps the
 * window's state (state_, session_) in step with its widgets through binder_. Most user commands
 * pass through Run. Run turns an escaping exception into an error message and then refreshes the
 * caption and the enabled commands. The constructor only builds widgets. StartUp runs later from
 * the event loop: it loads folders, lists and options, handles the command line's files, and only
 * then sets WindowReady, which the change handlers check before acting. The busy_,
 * transfer_running_ and upload_mode_ flags hold back commands and tabs while work runs. A close
 * asked for during work waits in close_requested_ until SetWorkRunning sees the work end.
 */
#include "app/ui/main_window.h"

#include <stdlib.h>

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "app/completion_wizard.h"
#include "app/preview_size.h"
#include "app/startup.h"
#include "app/store_switch.h"
#include "app/template_pick.h"
#include "app/ui/albums_list_page.h"
#include "app/ui/folder_tree_menu.h"
#include "app/ui/history_box_menu.h"
#include "app/ui/launcher.h"
#include "app/ui/make_album_page.h"
#include "app/ui/options_page.h"
#include "app/ui/page_details_page.h"
#include "app/ui/picture_list_page.h"
#include "app/ui/preview_window.h"
#include "app/ui/progress_box.h"
#include "app/ui/state_binding.h"
#include "app/ui/template_editor_page.h"
#include "app/ui/thumbnails_window.h"
#include "app/window_lists.h"
#include "builder/build_album.h"
#include "pictures/picture_collection.h"
#include "pictures/picture_grid.h"
#include "platform/case_fold.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "publish/album_list.h"
#include "publish/ftp_profiles.h"
#include "settings/album_settings_file.h"
#include "settings/program_options.h"
#include "settings/reg_or_ini.h"
#include "template/album_options.h"
#include "template/ignore_fields.h"
#include "template/picture_list_options_window.h"

namespace pictavo {

namespace {

// Indices into TActions::edit. Their order must match edit_captions and edit_keys in BuildMenus
// and the cases of EditCommand.
enum TEditCommand { kUndo, kCut, kCopy, kPaste, kSelectAll };

// The product's home page, opened by "&Visit Homepage".
const char kHomepage[] = "https://pictavo.example.org/";

// Description and pattern pairs joined by bars, in the same form as the other dialog filters in
// this file.
const char kSettingsFilter[] = "Album settings (*.alb)|*.alb|All files (*.*)|*.*";

// The template editor when it, or its viewport, has the focus.
QsciScintilla* TemplateEditorOf(QWidget* focus) {
  // A QsciScintilla may pass the focus to its viewport child, so the focus widget's parent is
  // tried too. A null focus gives null.
  if (auto* editor = qobject_cast<QsciScintilla*>(focus)) return editor;
  return focus ? qobject_cast<QsciScintilla*>(focus->parentWidget()) : nullptr;
}

}  // namespace

// Pointers to the window's menu actions, filled in BuildMenus. The menus they were added to own
// them; UpdateCommands and EditMenuAboutToShow enable them.
struct TfrmAlbum::TActions {
  QAction *file_new, *file_open, *file_save, *file_save_as, *thumbnails, *quick_build,
      *resume_upload, *exit;
  // Indexed by TEditCommand.
  QAction* edit[5];
  QAction *refresh_descriptions, *options;
  QAction *help_topics, *help_search, *homepage, *about;
  QAction *close_page, *tabs_save;
};

// Builds the layout, tabs and menus only. Folders, options and lists load later in StartUp, so
// WindowReady stays false until then and the handlers that check it ignore the changes made while
// widgets are filled.
TfrmAlbum::TfrmAlbum(TRegOrIni& store, TCommandLine command_line, TUserInterface& ui,
                     std::string product_name)
    : store_(store),
      command_line_(std::move(command_line)),
      ui_(ui),
      product_name_(std::move(product_name)),
      actions_(std::make_unique<TActions>()) {
  // Every launch in this file goes through launcher_. By default it runs RunLaunch without a
  // working folder.
  launcher_ = [](const TLaunch& launch) { return RunLaunch(launch); };
  setWindowTitle(QString::fromLatin1(kLoadingCaption));
  session_.WindowReady = false;
  // grid_ must exist before collection_, which takes it by reference, and both must exist before
  // ctx_, which refers to them.
  grid_ = std::make_unique<TPictureGrid>(state_, descriptions_);
  collection_ = std::make_unique<TPictureCollection>(*grid_, state_, ui_);
  // The settings context bundles references to the window's state with two callbacks: one picks a
  // template by name, the other makes the builder forget its album folder.
  ctx_ = std::make_unique<TAlbumSettingsContext>(
      TAlbumSettingsContext{state_, *grid_, *collection_, folders_, ui_, session_,
                            [this](const std::string& name) { SelectTemplate(name); },
                            [this] {
                              // make_album_ is only created later in BuildTabs, and Builder() may
                              // return null, so both are checked before use.
                              if (make_album_ && make_album_->Builder())
                                make_album_->Builder()->ForgetAlbumFolder();
                            },
                            product_name_});
  // Bound widgets report their edits here. The flag tells BoxChanged whether the edit counts as a
  // settings change.
  binder_ = std::make_unique<TStateBinder>([this](bool tracked) { BoxChanged(tracked); });
  // Grid changes mark the settings changed only after start-up and outside a build, when
  // tracking_suspended_ is set.
  grid_->OnSettingsChanged = [this] {
    if (session_.WindowReady && !tracking_suspended_) MarkSettingsChanged(*ctx_, true);
  };

  // Information panel over the tabs, in the colours of tips.
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  pnl_info_ = new QWidget(central);
  pnl_info_->setObjectName(QStringLiteral("pnlInfo"));
  pnl_info_->setAutoFillBackground(true);
  // The tooltip palette roles give the panel the colours of tips in whatever theme the desktop
  // uses.
  pnl_info_->setBackgroundRole(QPalette::ToolTipBase);
  pnl_info_->setForegroundRole(QPalette::ToolTipText);
  // At least 60 pixels; more when the desktop's font needs them for the text.
  pnl_info_->setMinimumHeight(60);
  // The Minimum vertical policy lets the panel grow above 60 pixels when the wrapped text needs
  // more height, but not shrink below its size hint.
  pnl_info_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  auto* info_layout = new QHBoxLayout(pnl_info_);
  lbl_info_ = new QLabel(pnl_info_);
  lbl_info_->setObjectName(QStringLiteral("lblInfo"));
  // Wrapping lets a long help text make the panel taller instead of the window wider.
  lbl_info_->setWordWrap(true);
  lbl_info_->setForegroundRole(QPalette::ToolTipText);
  info_layout->addWidget(lbl_info_);
  layout->addWidget(pnl_info_);

  // Tabs are added in TTabTag order, so the page at index i has the tag i + 1. ActiveTab,
  // SetActiveTab, TabChanged and SetUploadMode all rely on this.
  pages_ = new QTabWidget(central);
  pages_->setObjectName(QStringLiteral("vclPageControl"));
  // A stretch of 1 gives the tabs all the spare height, and the info panel keeps its own.
  layout->addWidget(pages_, 1);
  setCentralWidget(central);
  statusBar()->setObjectName(QStringLiteral("pnlStatusBar"));

  BuildTabs();
  BuildMenus();
  // Connected only after the tabs and menus exist. Adding the first tab changes the current index,
  // and TabChanged would then reach UpdateCommands, whose actions do not exist before BuildMenus.
  connect(pages_, &QTabWidget::currentChanged, this, &TfrmAlbum::TabChanged);

  // The window can shrink to 580 by 420 but starts at no less than 800 by 600.
  setMinimumSize(580, 420);
  // Room for every tab and the longest help text in the desktop's font.
  resize(QSize(800, 600).expandedTo(sizeHint()));
}

// Removes the private folder that ShowBackground created, together with its pages. The error_code
// overload keeps a failed removal from throwing out of the destructor.
TfrmAlbum::~TfrmAlbum() {
  if (!preview_folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(preview_folder_, ec);
  }
}

// An empty path does nothing and returns false. Any other path goes to the browser chosen in
// cmbPreviewBrowser, and true only means a launch was asked for, not that one started.
bool TfrmAlbum::PreviewInBrowser(const std::string& path) {
  if (path.empty()) return false;
  launcher_(BrowserLaunch(path, state_.cmbPreviewBrowser, true));
  return true;
}

// Shows the chosen background through a generated page. When the picture file is missing, the page
// still carries the background colour.
void TfrmAlbum::ShowBackground() {
  const std::string name = state_.cmbBackgroundImage;
  if (name.empty()) return;
  const std::string picture =
      ResolveSettingsPath(name, ExcludeTrailingSlash(folders_.BackgroundsFolder), "gif", false);
  const bool exists = FileExists(picture);
  const std::string page_text =
      BackgroundPageText(exists ? picture : "", state_.btnBackgroundColor);
  try {
    // A private folder: a page of the same name beside the picture may be the user's.
    if (preview_folder_.empty()) {
      // mkdtemp replaces the six trailing X characters with a unique name, creates the folder with
      // owner-only access, and writes the final name into the buffer in place.
      std::string folder = JoinPath(TempFolder(), "pictavo-preview-XXXXXX");
      if (!mkdtemp(folder.data())) throw EPictavo("Cannot create a temporary folder");
      // Made once per window and reused by later previews; the destructor removes it.
      preview_folder_ = folder;
    }
    // The page takes the picture's name with an html extension: a picture Sky.gif gives the page
    // Sky.html inside the preview folder.
    const std::string page = JoinPath(preview_folder_, ChangeFileExt(NamePart(picture), "html"));
    WriteFileAtomic(page, page_text);
    PreviewInBrowser(page);
  } catch (const std::exception&) {
    // When the folder or the page cannot be made, the picture itself, if it exists, opens in the
    // default browser, and the error is not shown.
    if (exists) launcher_(BrowserLaunch(picture, "", false));
  }
}

// ---------------------------------------------------------------------------
// Layout

void TfrmAlbum::BuildTabs() {
  // Captions stay empty here; UpdateTabCaptions sets them all at the end.
  pages_->addTab(BuildMainSettingsTab(), QString());
  // The page's commands go through Run, so their errors become messages and the window's commands
  // refresh after each one.
  picture_list_ = new TPictureListPage(
      {state_, *grid_, *collection_, ui_, [this](const std::function<void()>& f) { Run(f); },
       [this] { UpdateCommands(); }, [this](const std::string& path) { ShowFile(path); },
       [this](const std::vector<std::string>& paths) {
         // The paths are copied into the command because it runs later, inside Run, after this
         // callback's arguments are gone.
         Run([this, paths] { ShowThumbnailGenerator(paths); });
       },
       [this](const std::string& path) { PreviewFollows(path); },
       [this] { MarkSettingsChanged(*ctx_, true); }},
      pages_);
  pages_->addTab(picture_list_, QString());
  page_details_ =
      new TPageDetailsPage({state_, *binder_, ui_, [this] { return folders_.BackgroundsFolder; },
                            [this] { BoxChanged(true); },
                            [this](const std::string&) { Run([this] { ShowBackground(); }); }},
                           pages_);
  pages_->addTab(page_details_, QString());
  // One progress bar in the status bar, hidden when idle. The make-album page receives it for
  // builds, and RebuildPictureListIfOutOfDate uses it while reading picture headers.
  progress_bar_ = new QProgressBar(this);
  progress_bar_->setObjectName(QStringLiteral("prgBuild"));
  progress_bar_->setMaximumWidth(240);
  progress_bar_->setTextVisible(true);
  progress_bar_->hide();
  statusBar()->addPermanentWidget(progress_bar_);
  make_album_ = new TMakeAlbumPage(
      {state_,
       *binder_,
       store_,
       ui_,
       *grid_,
       *collection_,
       [this]() -> const TProgramFolders& { return folders_; },
       [this] { return album_list_.get(); },
       [this](const std::function<void()>& f) { Run(f); },
       [this](const std::string& page) { PreviewInBrowser(page); },
       [this](bool busy, bool transfer) { SetWorkRunning(busy, transfer); },
       [this](bool on) { SetUploadMode(on); },
       [this] { RefreshWidgets(); },
       [this] { RebuildPictureListIfOutOfDate(); },
       [this] { return close_requested_; },
       [this] { return session_.SettingsChanged; },
       [this](bool changed) {
         // The caption text stored in session_ is recomputed from the settings file and the new
         // flag before the title is set.
         session_.SettingsChanged = changed;
         session_.Caption = SettingsCaption(session_.CurrentSettingsFile, changed, product_name_);
         UpdateCaption();
       },
       [this](bool suspend) {
         // While a build runs, tracking is suspended, so the build's own state writes do not mark
         // the settings changed through BoxChanged or the grid. BuildRunning records the same flag
         // in the session.
         tracking_suspended_ = suspend;
         session_.BuildRunning = suspend;
       },
       [this] { AlbumsChanged(); },
       progress_bar_,
       [this](const std::string& path) -> std::optional<std::string> {
         // Without the editor, nullopt; otherwise the editor decides whether it supplies text for
         // that template path.
         return template_editor_ ? template_editor_->TextForBuild(path) : std::nullopt;
       }},
      pages_);
  pages_->addTab(make_album_, QString());
  // The album list exists once the window has started up; its page comes then.
  albums_tab_ = new QWidget(pages_);
  (new QVBoxLayout(albums_tab_))->setContentsMargins(0, 0, 0, 0);
  // An empty page with a margin-free layout. StartUp adds the albums list page to it once the
  // album list exists.
  pages_->addTab(albums_tab_, QString());
  // The page receives store_in_registry_, which SaveOnClose compares with the store's present mode
  // to decide whether to switch stores.
  options_ = new TOptionsPage(state_, *binder_, store_in_registry_, ui_, pages_);
  // The options page number feeds View's options_page_two, so the tab captions and the options
  // help change with it.
  connect(options_, &TOptionsPage::PageChanged, this, [this](int) {
    UpdateTabCaptions();
    ShowTabHelp(TTabTag::Options);
  });
  // The options' info panel setting shows or hides the panel at once.
  connect(options_, &TOptionsPage::ShowInfoPanelToggled, pnl_info_, &QWidget::setVisible);
  pages_->addTab(options_, QString());
  // A default editor that exists shows "E&dit HTML"; the built-in editor's
  // page then closes (templates open in that editor from now on).
  if (auto* editor = options_->findChild<QLineEdit*>(QStringLiteral("edtDefaultEditor"))) {
    // Fires on every keystroke, but acts only when EditHtmlVisible flips for the new text.
    connect(editor, &QLineEdit::textChanged, this, [this](const QString& text) {
      state_.edtDefaultEditor = FromQt(text);
      const bool visible = EditHtmlVisible(state_.edtDefaultEditor);
      if (visible == edit_html_visible_) return;
      edit_html_visible_ = visible;
      // The albums page shows its edit command by this flag, so it is refreshed on each flip.
      if (albums_page_) albums_page_->Refresh();
      // The built-in editor's page is closed only if it is shown. The close goes through Run, so
      // an error during it becomes a message.
      if (visible && template_editor_ &&
          pages_->isTabVisible(static_cast<int>(TTabTag::TemplateEditor) - 1))
        Run([this] { template_editor_->CloseTemplatePage(); });
    });
  }
  // Tab indices are TTabTag values minus one.
  const int editor_index = static_cast<int>(TTabTag::TemplateEditor) - 1;
  template_editor_ = new TTemplateEditorPage(
      {state_, ui_, [this]() -> const TProgramFolders& { return folders_; },
       [this](const std::function<void()>& f) { Run(f); },
       [this](const TLaunch& launch) { return launcher_(launch); },
       [this](const std::string& page) { PreviewInBrowser(page); },
       [this] { return findChild<QComboBox*>(QStringLiteral("cmbTemplate")); },
       [this] {
         // The list shows the editor's template without applying it.
         auto* list = findChild<QComboBox*>(QStringLiteral("cmbTemplate"));
         // With no current item in the list, its placeholder text is read instead.
         state_.cmbTemplate =
             FromQt(list->currentIndex() >= 0 ? list->currentText() : list->placeholderText());
       },
       [this](const std::string& hint) {
         // Puts the button back to "&Edit..." with the hint the editor passes. This is the state
         // ApplyTemplate chooses when the template file exists.
         if (auto* button = findChild<QPushButton*>(QStringLiteral("btnEditTemplate"))) {
           button->setText(tr("&Edit..."));
           SetHint(button, hint);
         }
       },
       [this, editor_index] { return pages_->isTabVisible(editor_index); },
       [this, editor_index] {
         // The active tab may not be left while the upload panel is open.
         if (upload_mode_) return false;
         // Returns true once the tab is shown, and false while the upload panel keeps the tabs
         // fixed.
         pages_->setTabVisible(editor_index, true);
         return true;
       },
       // Hiding the active tab makes another one active (TabChanged runs).
       [this, editor_index] { pages_->setTabVisible(editor_index, false); },
       [this] { SetActiveTab(TTabTag::TemplateEditor); },
       [this](const std::string& text) { ApplySavedTemplateOptions(text); },
       [this] { UpdateCommands(); },
       [this] { return JoinPath(FolderPart(store_.IniFileName), "Template.opt"); },
       [this] { return grid_->SortingChoiceText(); }},
      pages_);
  // Added before the news tab so that the indices keep TTabTag order.
  pages_->addTab(template_editor_, QString());
  pages_->addTab(BuildNewsTab(), QString());
  // The template editor's tab appears when a template is opened for editing.
  pages_->setTabVisible(static_cast<int>(TTabTag::TemplateEditor) - 1, false);
  // The object names must follow TTabTag order by index, and kTabCount must not exceed these eight
  // entries.
  const char* const names[] = {"tabMainSettings",   "tabPictureList", "tabPageDetails",
                               "tabMakeAlbum",      "tabAlbumsList",  "tabOptions",
                               "tabTemplateEditor", "tabNews"};
  for (int i = 0; i < kTabCount; ++i)
    pages_->widget(i)->setObjectName(QString::fromLatin1(names[i]));
  UpdateTabCaptions();

  // The history boxes' shared shortcut menu.
  const struct {
    const char* name;
    THistoryBox kind;
    std::vector<std::string>* items;
  } histories[] = {
      {"cmbName", THistoryBox::Other, &state_.cmbNameItems},
      {"cmbEMail", THistoryBox::Other, &state_.cmbEMailItems},
      {"cmbHomepage", THistoryBox::Other, &state_.cmbHomepageItems},
      {"cmbCopyright", THistoryBox::Other, &state_.cmbCopyrightItems},
      {"cmbDateFormat", THistoryBox::Other, &state_.cmbDateFormatItems},
      {"cmbFileFilters", THistoryBox::PictureFilter, &state_.cmbFileFiltersItems},
      {"cmbPreviousFolders", THistoryBox::ReuseFolder, &state_.cmbPreviousFoldersItems},
      {"cmbBaseUrl", THistoryBox::Other, &state_.cmbBaseUrlItems},
  };
  // Boxes not found by name get no menu. Each box found gets a menu bound to its history list in
  // state_.
  for (const auto& h : histories) {
    if (auto* box = findChild<QComboBox*>(QString::fromLatin1(h.name)))
      new THistoryBoxMenu(box, h.kind, h.items, ui_);
  }

  // The template list's and the background list's shortcut menu.
  auto run = [this](const std::function<void()>& f) { Run(f); };
  if (auto* templates = findChild<QComboBox*>(QStringLiteral("cmbTemplate"))) {
    new TFileListMenu(templates,
                      {TFileListKind::Templates,
                       state_,
                       ui_,
                       [this] { return ExcludeTrailingSlash(folders_.TemplatesFolder); },
                       run,
                       [this](const std::string& path) { PreviewInBrowser(path); },
                       {},
                       [this] { ApplyTemplate(); },
                       [this] { ShowInformationBox(this, state_.TemplateInfo, launcher_); },
                       [this](const std::string& from, const std::string& to) {
                         // Template renames made from the list's menu are passed to the editor.
                         template_editor_->TemplateRenamed(from, to);
                       },
                       [this, templates] {
                         // After the menu changes the list, the state takes the box's current text
                         // and the commands are refreshed.
                         state_.cmbTemplate = FromQt(templates->currentText());
                         UpdateCommands();
                       }});
  }
  if (auto* backgrounds = findChild<QComboBox*>(QStringLiteral("cmbBackgroundImage"))) {
    new TFileListMenu(backgrounds,
                      {TFileListKind::Backgrounds,
                       state_,
                       ui_,
                       [this] { return ExcludeTrailingSlash(folders_.BackgroundsFolder); },
                       run,
                       {},
                       [this] { ShowBackground(); },
                       {},
                       {},
                       {},
                       [this, backgrounds] {
                         // A change to the background list made from its menu counts as a tracked
                         // settings change.
                         state_.cmbBackgroundImage = FromQt(backgrounds->currentText());
                         BoxChanged(true);
                       }});
  }
  if (auto* edit_template = findChild<QPushButton*>(QStringLiteral("btnEditTemplate"))) {
    connect(edit_template, &QPushButton::clicked, this,
            [this] { Run([this] { template_editor_->NewOrEditTemplate(state_.cmbTemplate); }); });
  }

  pages_->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(pages_->tabBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // A right-click outside every tab gives -1 and no menu.
    const int index = pages_->tabBar()->tabAt(p);
    if (index < 0) return;
    // TabsMenu also makes the clicked tab active, except while the upload panel is open.
    TabsMenu(index)->popup(pages_->tabBar()->mapToGlobal(p));
  });
}

QWidget* TfrmAlbum::BuildMainSettingsTab() {
  auto* page = new QWidget(pages_);
  auto* grid = new QGridLayout(page);
  auto* templates = new QComboBox(page);
  binder_->Bind(templates, "cmbTemplate", state_.cmbTemplate, true);
  // A template picked from the list brings its album options.
  connect(templates, &QComboBox::currentTextChanged, this, [this] {
    // Only a pick made by the user after start-up applies the template. Binder refreshes and the
    // fill during start-up change the text without applying anything.
    if (!binder_->Refreshing() && session_.WindowReady) Run([this] { ApplyTemplate(); });
  });
  SetHint(templates, "Template|Template that defines the appearance of the album");
  auto* template_label = new QLabel(tr("&Template:"), page);
  template_label->setBuddy(templates);
  auto* edit_template = NamedButton(page, "btnEditTemplate", "&Edit...", "Edit|Edit the template");
  grid->addWidget(template_label, 0, 0);
  grid->addWidget(templates, 0, 1);
  grid->addWidget(edit_template, 0, 2);

  auto* manual = new QCheckBox(tr("Pick images &manually"), page);
  binder_->Bind(manual, "cbxPickManually", state_.cbxPickManually, true);
  // clicked, unlike toggled, fires only on user clicks, so binder refreshes that set the box do
  // not rerun the mode switch.
  connect(manual, &QCheckBox::clicked, this,
          [this](bool on) { Run([this, on] { PickManuallyClicked(on); }); });
  auto* sub_folders = new QCheckBox(tr("&Include subfolders"), page);
  binder_->Bind(sub_folders, "cbxIncludeSubFolders", state_.cbxIncludeSubFolders, true);
  connect(sub_folders, &QCheckBox::clicked, this,
          [this] { Run([this] { collection_->IncludeSubFoldersToggled(); }); });
  auto* quick_build = NamedButton(page, "btnQuickBuild", "&Quick Build",
                                  "Quick Build|Build the album and show it in the browser");
  connect(quick_build, &QPushButton::clicked, this, [this] { Run([this] { QuickBuild(); }); });
  grid->addWidget(manual, 1, 0, 1, 2);
  grid->addWidget(sub_folders, 2, 0, 1, 2);
  grid->addWidget(quick_build, 1, 2);

  auto* tree_label = new QLabel(tr("Picture f&older:"), page);
  tree_label->setObjectName(QStringLiteral("lblShellTree"));
  auto* tree = new QTreeView(page);
  tree->setObjectName(QStringLiteral("vclShellTree"));
  tree->setAccessibleName(tr("Picture folder"));
  tree_label->setBuddy(tree);
  auto* model = new QFileSystemModel(tree);
  // Only folders are listed, without the . and .. entries.
  model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  // Rooted at the file system's root so that any folder can be reached and selected.
  model->setRootPath(QDir::rootPath());
  tree->setModel(model);
  // Columns after the first (size, type, date) are hidden, leaving the names.
  for (int c = 1; c < model->columnCount(); ++c) tree->hideColumn(c);
  tree->header()->hide();
  // Moving to another folder makes it the picture folder.
  connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this, model](const QModelIndex& current) {
            // showing_folder_ is set while RefreshWidgets moves the selection, so those moves are
            // not taken as a choice. Moves before start-up and a move back to the present folder
            // are ignored too.
            if (showing_folder_ || !current.isValid() || !session_.WindowReady) return;
            const std::string folder = FromQt(model->filePath(current));
            if (folder == state_.vclShellTree) return;
            Run([this, folder] { PictureFolderChosen(folder); });
          });
  new TFolderTreeMenu(
      tree, model, ui_, [this](const TLaunch& launch) { return launcher_(launch); },
      [this](const std::string& parent) { Run([this, parent] { PictureFolderChosen(parent); }); });
  // The model reads folders in the background: once the folders on the way
  // to the picture folder are read, the picture folder is brought into view.
  connect(model, &QFileSystemModel::directoryLoaded, tree,
          [this, tree, model](const QString& path) {
            // path is the folder just read. The picture folder is scrolled into view only when it
            // begins with that path, and the index stays invalid until the model has read far
            // enough.
            const QString folder = ToQt(state_.vclShellTree);
            if (folder.isEmpty() || !folder.startsWith(path)) return;
            const QModelIndex index = model->index(folder);
            if (index.isValid()) tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
          });
  grid->addWidget(tree_label, 3, 0, 1, 3);
  grid->addWidget(tree, 4, 0, 1, 3);
  grid->setRowStretch(4, 1);

  auto* filters = new QComboBox(page);
  filters->setEditable(true);
  binder_->Bind(filters, "cmbFileFilters", state_.cmbFileFilters, true,
                &state_.cmbFileFiltersItems);
  // Filter boxes refuse blanks and the characters " , / : < > \ and |.
  auto* refused = new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[^ \",/:<>\\\\|]*")), page);
  filters->setValidator(refused);
  connect(filters, &QComboBox::editTextChanged, this, [this] {
    // Typed text filters the list again, but text set by a binder refresh does not.
    if (!binder_->Refreshing()) collection_->FiltersChanged();
  });
  connect(filters->lineEdit(), &QLineEdit::editingFinished, this, [this, filters] {
    // A filter typed anew goes to the start of its history.
    const std::string text = FromQt(filters->currentText());
    // Empty text, or a filter that is already first in the history, leaves the history and the box
    // alone.
    if (text.empty() ||
        (!state_.cmbFileFiltersItems.empty() && state_.cmbFileFiltersItems.front() == text))
      return;
    PutFirstInHistory(state_.cmbFileFiltersItems, text);
    // Pushes the changed history into the bound box.
    binder_->Refresh();
  });
  auto* exclusions = new QLineEdit(page);
  binder_->Bind(exclusions, "edtExclusionFilters", state_.edtExclusionFilters, true);
  exclusions->setValidator(refused);
  connect(exclusions, &QLineEdit::textEdited, this, [this] {
    // Counted before the edit, since ExclusionFiltersEdited may drop those names. A count of zero
    // shows no message.
    const int dropped = grid_->IgnoredNames().Count();
    collection_->ExclusionFiltersEdited();
    if (dropped > 0) ui_.ShowStatus(HandExclusionsDroppedText(dropped));
  });
  auto* previous = new QComboBox(page);
  previous->setObjectName(QStringLiteral("cmbPreviousFolders"));
  SetHint(previous, "Reuse folder|Reuse a previous folder");
  // activated fires only on the user's choice, not when RefreshWidgets refills the box.
  connect(previous, &QComboBox::activated, this,
          [this](int index) { Run([this, index] { PreviousFolderPicked(index); }); });
  auto* form = new QFormLayout;
  form->addRow(tr("Picture &filter:"), filters);
  form->addRow(tr("E&xclude:"), exclusions);
  form->addRow(tr("Reuse fol&der:"), previous);
  grid->addLayout(form, 5, 0, 1, 3);
  return page;
}

void TfrmAlbum::RebuildPictureListIfOutOfDate() {
  // Nothing happens when the list is current, when pictures are picked by hand, or while a fill is
  // already under way.
  if (!collection_->PictureListOutOfDate() || state_.cbxPickManually || collection_->Filling())
    return;
  // The headers are read on the worker pool; the rows show as they arrive,
  // and Escape or closing the window stops the reading (the rows read so far stay).
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The previous busy flag is restored afterwards, so a fill that starts during other work does
  // not clear that work's flag.
  const bool was_busy = busy_;
  SetWorkRunning(true, transfer_running_);
  fill_cancelled_ = false;
  // A shortcut on the window lets Escape cancel the reading; done deletes it when the fill ends.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { fill_cancelled_ = true; });
  TFillHooks hooks;
  // The reader polls this. close_requested_ is set by CloseQuery while work runs, so closing the
  // window also stops the reading.
  hooks.cancelled = [this] { return fill_cancelled_ || close_requested_; };
  hooks.rows_added = [this](int rows, int total) {
    picture_list_->RowsArrived();
    // std::max keeps the range from being 0..0, which QProgressBar shows as an endless busy bar. A
    // total of 0 gives 0..1 instead.
    progress_bar_->setRange(0, std::max(total, 1));
    progress_bar_->setValue(rows);
    // For example: "40 of 120 pictures".
    progress_bar_->setFormat(tr("%1 of %2 pictures").arg(rows).arg(total));
    progress_bar_->show();
  };
  // Runs on both the normal and the throwing path, so the cursor, the shortcut, the bar and the
  // busy flag are always put back.
  auto done = [&] {
    delete escape;
    progress_bar_->hide();
    QApplication::restoreOverrideCursor();
    SetWorkRunning(was_busy, transfer_running_);
    picture_list_->ShowPictureList();
  };
  try {
    collection_->RefreshPictureList(state_.vclShellTree, state_.cmbFileFilters,
                                    state_.edtExclusionFilters, hooks);
  } catch (...) {
    done();
    // The error still reaches the caller, normally Run, which shows it.
    throw;
  }
  done();
}

QWidget* TfrmAlbum::BuildNewsTab() {
  auto* page = new QWidget(pages_);
  auto* layout = new QVBoxLayout(page);
  auto* text = new QLabel(
      tr("<h3>News</h3><p>Announcements about %1 appear here.</p><p>This version does not "
         "connect to the Internet: checking for news is switched off, whatever the option "
         "\"Check for news every 15 days\" says.</p>")
          .arg(ToQt(product_name_)),
      page);
  // The news tab is static text and starts no connection.
  text->setObjectName(QStringLiteral("lblNews"));
  text->setWordWrap(true);
  layout->addWidget(text);
  layout->addStretch(1);
  return page;
}

void TfrmAlbum::BuildMenus() {
  TActions& a = *actions_;
  // Every menu command runs through Run, so its errors show as messages and the commands are
  // re-enabled to match the state after it.
  auto add = [this](QMenu* menu, const char* caption, const QKeySequence& keys,
                    std::function<void()> slot) {
    QAction* action = menu->addAction(tr(caption));
    // An empty key sequence leaves the action without a shortcut.
    if (!keys.isEmpty()) action->setShortcut(keys);
    connect(action, &QAction::triggered, this, [this, slot] { Run(slot); });
    return action;
  };
  QMenu* file = menuBar()->addMenu(tr("&File"));
  a.file_new = add(file, "&New", QKeySequence(QStringLiteral("Ctrl+N")), [this] { FileNew(); });
  a.file_open =
      add(file, "&Open...", QKeySequence(QStringLiteral("Ctrl+O")), [this] { FileOpen(); });
  a.file_save = add(file, "&Save", QKeySequence(QStringLiteral("Ctrl+S")), [this] { FileSave(); });
  a.file_save_as = add(file, "Save &As...", QKeySequence(QStringLiteral("Ctrl+Shift+S")),
                       [this] { FileSaveAs(); });
  file->addSeparator();
  a.thumbnails = add(file, "&Thumbnails...", QKeySequence(QStringLiteral("Ctrl+T")),
                     [this] { ShowThumbnailGenerator({}); });
  a.quick_build =
      add(file, "&Quick Build", QKeySequence(QStringLiteral("Ctrl+B")), [this] { QuickBuild(); });
  a.resume_upload = add(file, "&Resume Upload...", {}, [this] { ResumeUploadCommand(); });
  a.resume_upload->setObjectName(QStringLiteral("mnuResumeUpload"));
  file->addSeparator();
  a.exit = add(file, "E&xit", {}, [this] { close(); });
  // Enabling is recomputed just before the File menu opens, so its items match the present state.
  connect(file, &QMenu::aboutToShow, this, &TfrmAlbum::UpdateCommands);

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  const char* const edit_captions[] = {"&Undo", "Cu&t", "&Copy", "&Paste", "&Select All"};
  const QKeySequence::StandardKey edit_keys[] = {QKeySequence::Undo, QKeySequence::Cut,
                                                 QKeySequence::Copy, QKeySequence::Paste,
                                                 QKeySequence::SelectAll};
  for (int i = 0; i < 5; ++i) {
    a.edit[i] =
        add(edit, edit_captions[i], QKeySequence(edit_keys[i]), [this, i] { EditCommand(i); });
    // The focused box handles its own keys; the menu items act on it when clicked.
    a.edit[i]->setShortcutContext(Qt::WidgetShortcut);
    // A separator follows Undo, setting it apart from the clipboard commands.
    if (i == kUndo) edit->addSeparator();
  }
  edit->addSeparator();
  // Its slot does nothing, and the item stays hidden.
  a.refresh_descriptions = add(edit, "&Refresh Descriptions", {}, [] {});
  a.refresh_descriptions->setVisible(false);
  a.options = add(edit, "&Options", {}, [this] { SetActiveTab(TTabTag::Options); });
  // The Edit items are enabled from the focused widget each time the menu opens.
  connect(edit, &QMenu::aboutToShow, this, &TfrmAlbum::EditMenuAboutToShow);

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  a.help_topics = add(help, "&Help Topics...", QKeySequence(QKeySequence::HelpContents),
                      [this] { ShowHelp(); });
  // The help is one page: the browser's own search finds words in it.
  a.help_search = add(help, "&Search for Help on...", {}, [this] { ShowHelp(); });
  help->addSeparator();
  // Nothing opens unless the user answers Yes; the question defaults to No.
  a.homepage = add(help, "&Visit Homepage", {}, [this] {
    if (ui_.Ask("This command will open your browser and connect to the Web. Continue?", false) ==
        TAnswer::Yes) {
      launcher_(BrowserLaunch(kHomepage, "", true));
    }
  });
  a.about = add(help, "&About", {}, [this] {
    ui_.ShowMessage(product_name_ +
                    "\r\nVersion 3.5\r\n\r\nMakes web photo albums from folders "
                    "of pictures.");
  });

  // One menu serves the context menu of every tab. UpdateCommands sets its items' enabling and the
  // save item's caption.
  tabs_menu_ = new QMenu(this);
  tabs_menu_->setObjectName(QStringLiteral("pmnTabs"));
  a.close_page = tabs_menu_->addAction(tr("&Close Page"));
  connect(a.close_page, &QAction::triggered, this,
          [this] { Run([this] { template_editor_->CloseTemplatePage(); }); });
  a.tabs_save = tabs_menu_->addAction(tr("&Save Settings"));
  connect(a.tabs_save, &QAction::triggered, this, [this] { Run([this] { FileSave(); }); });
}

// ---------------------------------------------------------------------------
// State of the window

TTabView TfrmAlbum::View() const {
  // Built from the present state on each call. options_page_two stays false while options_ does
  // not exist.
  TTabView view;
  view.folder_mode = !state_.cbxPickManually;
  view.upload_mode = upload_mode_;
  view.options_page_two = options_ && options_->Page() == 2;
  return view;
}

// Gathers the window's flags into a TCommandState; EnabledCommands decides from that alone.
TCommandEnabling TfrmAlbum::Enabling() const {
  TCommandState s;
  s.upload_mode = upload_mode_;
  s.editor_tab_active = ActiveTab() == TTabTag::TemplateEditor;
  // False while the template editor does not exist.
  s.template_modified = template_editor_ && template_editor_->Modified();
  s.settings_changed = session_.SettingsChanged;
  s.grid_has_rows = grid_->List().RowCount() > 0;
  s.folder_mode = !state_.cbxPickManually;
  s.busy = busy_;
  s.transfer_running = transfer_running_;
  return EnabledCommands(s);
}

void TfrmAlbum::UpdateCaption() {
  const QString caption = ToQt(WindowCaption(session_.WindowReady, session_));
  setWindowTitle(caption);
}

// Copies the computed enabling onto the actions, then recomputes the enabling of the named
// controls that the template or running work can disable.
void TfrmAlbum::UpdateCommands() {
  const TCommandEnabling e = Enabling();
  TActions& a = *actions_;
  a.file_new->setEnabled(e.file_new);
  a.file_open->setEnabled(e.file_open);
  a.file_save->setEnabled(e.file_save);
  a.file_save_as->setEnabled(e.file_save_as);
  a.thumbnails->setEnabled(e.thumbnails);
  a.quick_build->setEnabled(e.quick_build);
  a.resume_upload->setEnabled(e.resume_upload);
  a.options->setEnabled(e.options);
  a.close_page->setEnabled(e.close_page);
  a.tabs_save->setEnabled(e.tabs_save);
  // The save item's caption also comes from the computed enabling.
  a.tabs_save->setText(tr(e.tabs_save_caption.c_str()));

  // The controls the template switches off and those running work holds.
  // Each control's own rule (mode, selection) comes on top.
  const bool running = busy_ || transfer_running_;
  const TPictureListCommands& c = grid_->Commands;
  const bool folder_controls = !state_.cbxPickManually;
  // Extra conditions per control, combined with AND with the template's and running work's rule.
  // Controls not listed have no extra condition.
  const std::pair<std::string_view, bool> own_rules[] = {
      {"btnQuickBuild", e.quick_build},
      {"cmbFileFilters", folder_controls},
      {"cbxIncludeSubFolders", folder_controls},
      {"lblShellTree", folder_controls},
      {"vclShellTree", folder_controls},
      {"cmbPreviousFolders", folder_controls},
      {"btnInclude", c.btnIncludeEnabled},
      {"btnExclude", c.btnExcludeEnabled},
      {"btnUp", c.btnUpEnabled},
      {"btnDown", c.btnDownEnabled},
  };
  auto apply = [&](std::string_view control) {
    bool enabled = WindowControlEnabled(control, state_.DisabledControls, running);
    for (const auto& [name, rule] : own_rules)
      if (name == control) enabled = enabled && rule;
    // The make-album page's rule applies to every name as well.
    enabled = enabled && make_album_->ButtonRule(control);
    const QString name =
        QString::fromLatin1(control.data(), static_cast<qsizetype>(control.size()));
    // Every widget with this object name is set; a name with no widget does nothing.
    for (QWidget* widget : findChildren<QWidget*>(name)) widget->setEnabled(enabled);
  };
  // Runs before apply, so for the controls apply names, apply's result is the one that stays.
  make_album_->UpdateButtons();
  if (auto* include = findChild<QPushButton*>(QStringLiteral("btnInclude"))) {
    include->setText(tr(c.btnIncludeCaption.c_str()));
    SetHint(include, "Include|" + c.btnIncludeHint);
  }
  if (auto* exclude = findChild<QPushButton*>(QStringLiteral("btnExclude"))) {
    exclude->setText(tr(c.btnExcludeCaption.c_str()));
    SetHint(exclude, "Exclude|" + c.btnExcludeHint);
  }
  // The controls held by running work and those in the ignore groups. A control in both lists gets
  // the same result twice, since the inputs are the same.
  for (std::string_view control : ControlsHeldWhileWorkRuns()) apply(control);
  for (const TIgnoreGroup& group : IgnoreFieldGroups())
    for (std::string_view control : group.controls) apply(control);
}

// A close asked for during work (see CloseQuery) is carried out once neither flag is set. The
// zero-delay timer closes from the event loop, after the caller returns.
void TfrmAlbum::SetWorkRunning(bool busy, bool transfer_running) {
  busy_ = busy;
  transfer_running_ = transfer_running;
  UpdateCommands();
  if (!busy_ && !transfer_running_ && close_requested_) {
    // Cleared first, so CloseQuery asks its normal questions on this close.
    close_requested_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

void TfrmAlbum::QuickBuild() {
  // Checked here too, since both the menu item and the main tab's button call this.
  if (!Enabling().quick_build) return;
  SetActiveTab(TTabTag::MakeAlbum);
  const bool auto_preview = state_.cbxAutomaticPreview;
  make_album_->BuildAlbum(true);
  // Without automatic preview, the focus moves to the local preview button if it can be used.
  if (!auto_preview) {
    if (auto* preview = make_album_->findChild<QPushButton*>(QStringLiteral("btnPreviewLocal"));
        preview && preview->isEnabled())
      preview->setFocus();
  }
}

// Refused while work runs. Cancel in the file dialog does nothing.
void TfrmAlbum::ResumeUploadCommand() {
  if (busy_ || transfer_running_) return;
  TFileDialog dialog;
  dialog.title = "Choose FTP Script";
  dialog.filter = "FTP scripts (*.ftp)|*.ftp";
  dialog.default_ext = "ftp";
  dialog.must_exist = true;
  const auto chosen = ui_.ChooseFile(dialog);
  if (!chosen) return;
  // In upload mode the tab stays as it is; SetActiveTab would refuse then anyway.
  if (!upload_mode_) SetActiveTab(TTabTag::MakeAlbum);
  make_album_->ResumeUpload(*chosen);
}

void TfrmAlbum::SetUploadMode(bool on) {
  // Switching to Make Album must come first, because SetActiveTab is refused once upload_mode_ is
  // set.
  if (on) SetActiveTab(TTabTag::MakeAlbum);
  upload_mode_ = on;
  // The other tabs rest (grey, and Alt+digit does not reach them) while the panel is shown.
  const int make_album = static_cast<int>(TTabTag::MakeAlbum) - 1;
  // Every tab except Make Album is enabled again, or disabled, with the mode.
  for (int i = 0; i < kTabCount; ++i)
    if (i != make_album) pages_->setTabEnabled(i, !on);
  UpdateTabCaptions();
  ShowTabHelp(ActiveTab());
  UpdateCommands();
}

void TfrmAlbum::AlbumsChanged() {
  if (albums_page_) albums_page_->Refresh();
}

// Captions depend on View (folder mode, upload mode, options page), so they are recomputed
// whenever those change.
void TfrmAlbum::UpdateTabCaptions() {
  const TTabView view = View();
  for (int i = 0; i < kTabCount; ++i)
    pages_->setTabText(i, ToQt(TabCaption(static_cast<TTabTag>(i + 1), view)));
}

// Pushes state_ into all the widgets, then recomputes captions, title and enabling. It is called
// after anything that changes the state as a whole.
void TfrmAlbum::RefreshWidgets() {
  binder_->Refresh();
  if (auto* tree = findChild<QTreeView*>(QStringLiteral("vclShellTree"));
      tree && !state_.vclShellTree.empty()) {
    // The tree's model is the QFileSystemModel that BuildMainSettingsTab gave it.
    auto* model = static_cast<QFileSystemModel*>(tree->model());
    const QModelIndex index = model->index(ToQt(state_.vclShellTree));
    if (index.isValid()) {
      // Set around the move so that the tree's currentChanged handler does not take it as the
      // user's choice.
      showing_folder_ = true;
      tree->setCurrentIndex(index);
      tree->scrollTo(index);
      showing_folder_ = false;
    }
  }
  page_details_->UpdateBackgroundList();
  if (auto* previous = findChild<QComboBox*>(QStringLiteral("cmbPreviousFolders"))) {
    // Signals are blocked, so clearing and refilling the box emits nothing to its listeners.
    const QSignalBlocker block(previous);
    previous->clear();
    for (const std::string& folder : state_.cmbPreviousFoldersItems)
      previous->addItem(ToQt(folder));
    // An index of -1 leaves no item selected.
    previous->setCurrentIndex(state_.cmbPreviousFoldersIndex);
  }
  page_details_->RefreshColours();
  picture_list_->ShowPictureList();
  pnl_info_->setVisible(state_.cbxShowInfoPanel);
  UpdateTabCaptions();
  UpdateCaption();
  UpdateCommands();
}

// An edit counts as a settings change only when tracked, outside loading and outside a build.
// Help, caption and commands are refreshed in every case.
void TfrmAlbum::BoxChanged(bool tracked) {
  if (tracked && !session_.SettingsLoading && !tracking_suspended_)
    MarkSettingsChanged(*ctx_, true);
  // The help of tab 2 follows the selection mode.
  ShowTabHelp(ActiveTab());
  UpdateCaption();
  UpdateCommands();
}

void TfrmAlbum::SelectTemplate(const std::string& name) {
  // Settings name a template with or without its extension.
  state_.cmbTemplate = name;
  auto* templates = findChild<QComboBox*>(QStringLiteral("cmbTemplate"));
  // Matches ignore case and may leave out the extension. For example, the name "Blue" matches the
  // entry "blue.html", which then becomes cmbTemplate. With no match, or an empty name, the name
  // stays as given.
  for (int i = 0; templates && !name.empty() && i < templates->count(); ++i) {
    const std::string entry = FromQt(templates->itemText(i));
    if (EqualsNoCase(entry, name) || EqualsNoCase(NameWithoutExt(entry), name)) {
      state_.cmbTemplate = entry;
      break;
    }
  }
  ApplyTemplate();
}

void TfrmAlbum::ApplyTemplate() {
  // The shown editor loads the picked template; Cancel on its question about
  // unsaved changes puts the list back and applies nothing.
  if (template_editor_) {
    const auto file =
        TemplateFile(state_.cmbTemplate, ExcludeTrailingSlash(folders_.TemplatesFolder));
    // A false result from the editor (Cancel) stops here, before any options are applied.
    if (!template_editor_->TemplatePicked(state_.cmbTemplate, file && FileExists(*file))) return;
  }
  // Created at first use and kept for later calls.
  if (!options_window_) {
    options_window_ = std::make_unique<TPictureListOptionsWindow>(state_, *collection_, *grid_,
                                                                  folders_.BackgroundsFolder, ui_);
  }
  TAlbumOptionsContext context{state_, *options_window_, PathMacroFoldersOf(folders_), {}, false};
  context.SettingsLoading = session_.SettingsLoading;
  context.complete_fields = [this](std::string& text) { return CompleteFields(text, ui_); };
  // The result tells whether the template file exists, and it chooses the button's caption and
  // hint below.
  const bool exists =
      PickTemplate(state_.cmbTemplate, ExcludeTrailingSlash(folders_.TemplatesFolder), context,
                   busy_ || transfer_running_);
  if (auto* button = findChild<QPushButton*>(QStringLiteral("btnEditTemplate"))) {
    button->setText(exists ? tr("&Edit...") : tr("&New..."));
    SetHint(button, TemplateButtonHint(exists));
  }
  UpdateCommands();
}

// Applies options from text the editor passed. LoadTemplateOptions may change SettingsChanged
// directly, so a change is passed on through MarkSettingsChanged to update the caption and
// commands the usual way.
void TfrmAlbum::ApplySavedTemplateOptions(const std::string& text) {
  if (!options_window_) {
    options_window_ = std::make_unique<TPictureListOptionsWindow>(state_, *collection_, *grid_,
                                                                  folders_.BackgroundsFolder, ui_);
  }
  TAlbumOptionsContext context{state_, *options_window_, PathMacroFoldersOf(folders_), {}, false};
  context.SettingsLoading = session_.SettingsLoading;
  context.TemplateFolder = ExcludeTrailingSlash(folders_.TemplatesFolder);
  context.complete_fields = [this](std::string& t) { return CompleteFields(t, ui_); };
  const bool changed = session_.SettingsChanged;
  LoadTemplateOptions(text, false, context);
  if (session_.SettingsChanged != changed) MarkSettingsChanged(*ctx_, changed);
  RefreshWidgets();
}

void TfrmAlbum::PickManuallyClicked(bool manual) {
  const bool add_images = collection_->PickManuallyClicked(manual);
  MarkSettingsChanged(*ctx_, true);
  // Only after start-up. During loading, the switch changes the state alone.
  if (add_images && session_.WindowReady) {
    // The hand-picked list starts empty, and "Add Images" opens in the picture folder.
    collection_->SetAddImagesFolder(state_.vclShellTree);
    collection_->RefreshPictureList(state_.vclShellTree, state_.cmbFileFilters,
                                    state_.edtExclusionFilters);
    SetActiveTab(TTabTag::ListOfPictures);
    picture_list_->AddImages();
  }
  RefreshWidgets();
}

void TfrmAlbum::ShowThumbnailGenerator(const std::vector<std::string>& paths) {
  // The generator writes pictures: not while a build or an upload uses them.
  if (busy_ || transfer_running_) return;
  // It opens on the picture folder (the folder of the pictures chosen in the grid).
  const std::string folder =
      paths.empty() ? state_.vclShellTree : ExcludeTrailingSlash(FolderPart(paths.front()));
  TfrmThumbnails dialog(&store_, ui_, this);
  dialog.LoadThumbnailSettings();
  dialog.Execute(folder, paths);
}

void TfrmAlbum::ShowHelp() {
  const std::string page = JoinPath(store_.ProgramFolder, "Help/index.html");
  // A missing page throws, and Run shows the message.
  if (!FileExists(page)) throw EPictavo("The help page \"" + page + "\" is missing.");
  PreviewInBrowser(page);
}

void TfrmAlbum::ShowFile(const std::string& path) {
  // Files the preview window cannot show open in the default browser. The preview window is made
  // at first use and kept.
  if (!ShowsInPreviewWindow(path)) {
    launcher_(BrowserLaunch(path, "", false));
    return;
  }
  if (!preview_) preview_ = std::make_unique<TfrmImagePreview>(store_, ui_, this);
  preview_->ShowPicture(path);
}

void TfrmAlbum::PreviewFollows(const std::string& path) {
  // The preview follows the grid only while it is shown.
  if (preview_ && preview_->IsShowing()) preview_->FollowGrid(path);
}

void TfrmAlbum::PictureFolderChosen(const std::string& folder) {
  state_.vclShellTree = folder;
  collection_->FolderSelected(folder);
  MarkSettingsChanged(*ctx_, true);
  RefreshWidgets();
}

void TfrmAlbum::PreviousFolderPicked(int index) {
  const auto& items = state_.cmbPreviousFoldersItems;
  // Indices outside the history do nothing.
  if (index < 0 || index >= static_cast<int>(items.size())) return;
  const std::string folder = items[static_cast<size_t>(index)];
  // The browser cache entries name no folder on this system.
  if (folder.empty() || folder[0] == '[') return;
  // A vanished folder is taken out of the history and the widgets are refreshed before the error
  // is thrown, so the list no longer offers it.
  if (!FolderExists(folder)) {
    state_.cmbPreviousFoldersItems.erase(state_.cmbPreviousFoldersItems.begin() + index);
    state_.cmbPreviousFoldersIndex = -1;
    RefreshWidgets();
    throw EPictavo("The folder \"" + folder + "\" cannot be shown: it does not exist.");
  }
  state_.cmbPreviousFoldersIndex = index;
  PictureFolderChosen(folder);
}

void TfrmAlbum::ShowReady() {
  ui_.ShowStatus(kReadyText);
}

void TfrmAlbum::ShowTabHelp(TTabTag tag) {
  lbl_info_->setText(ToQt(TabHelpText(tag, View(), product_name_)));
}

TTabTag TfrmAlbum::ActiveTab() const {
  // Index 0 gives tag 1. With no tabs, currentIndex is -1 and gives tag 0.
  return static_cast<TTabTag>(pages_->currentIndex() + 1);
}

void TfrmAlbum::SetActiveTab(TTabTag tag) {
  // Refused while the upload panel is open, so the Make Album tab stays active.
  if (upload_mode_) return;
  pages_->setCurrentIndex(static_cast<int>(tag) - 1);
}

void TfrmAlbum::SetOptionsPage(int page) {
  options_->SetPage(page);
}

// Shows the new tab's help, rereads the picture list if needed, refreshes the commands and puts
// "Ready" in the status bar.
void TfrmAlbum::TabChanged(int index) {
  ShowTabHelp(static_cast<TTabTag>(index + 1));
  // The picture list is read again when its folder, filters or mode changed.
  if (static_cast<TTabTag>(index + 1) == TTabTag::ListOfPictures && session_.WindowReady)
    Run([this] { RebuildPictureListIfOutOfDate(); });
  UpdateCommands();
  ShowReady();
}

QMenu* TfrmAlbum::TabsMenu(int index) {
  // The clicked tab becomes active unless the upload panel is open or the index is out of range.
  // The menu's enabling is then refreshed for that tab.
  if (!upload_mode_ && index >= 0 && index < kTabCount) pages_->setCurrentIndex(index);
  UpdateCommands();
  return tabs_menu_;
}

// Every user command passes through here. An exception derived from std::exception becomes an
// error message, and the caption and enabling refresh whether the command failed or not; other
// exceptions pass on.
void TfrmAlbum::Run(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    ui_.ShowError(e.what());
  }
  UpdateCaption();
  UpdateCommands();
}

// ---------------------------------------------------------------------------
// Edit menu: the commands act on the focused box.

void TfrmAlbum::EditMenuAboutToShow() {
  QWidget* focus = QApplication::focusWidget();
  // An editable combo box passes the focus on to its line edit, so the commands act on its text.
  if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit())
    focus = combo->lineEdit();
  // All items stay off unless the focused widget is one of the four kinds below.
  bool enabled[5] = {false, false, false, false, false};
  if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
    const bool writable = !edit->isReadOnly();
    enabled[kUndo] = writable && edit->isUndoAvailable();
    enabled[kCut] = writable && edit->hasSelectedText();
    enabled[kCopy] = edit->hasSelectedText();
    enabled[kPaste] = writable;
    enabled[kSelectAll] = !edit->text().isEmpty();
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(focus)) {
    const bool writable = !memo->isReadOnly();
    const bool selected = memo->textCursor().hasSelection();
    enabled[kUndo] = writable && memo->document()->isUndoAvailable();
    enabled[kCut] = writable && selected;
    enabled[kCopy] = selected;
    enabled[kPaste] = writable && memo->canPaste();
    enabled[kSelectAll] = !memo->document()->isEmpty();
  } else if (auto* table = qobject_cast<QTableView*>(focus); table && table->model()) {
    // A table with rows enables Copy and Select All.
    enabled[kCopy] = enabled[kSelectAll] = table->model()->rowCount() > 0;
  } else if (auto* editor = TemplateEditorOf(focus)) {
    const bool writable = !editor->isReadOnly();
    enabled[kUndo] = writable && editor->isUndoAvailable();
    enabled[kCut] = writable && editor->hasSelectedText();
    enabled[kCopy] = editor->hasSelectedText();
    enabled[kPaste] = writable;
    enabled[kSelectAll] = editor->length() > 0;
  }
  for (int i = 0; i < 5; ++i) actions_->edit[i]->setEnabled(enabled[i]);
}

// Finds its target the same way as EditMenuAboutToShow, so the enabled items and what they act on
// agree.
void TfrmAlbum::EditCommand(int command) {
  QWidget* focus = QApplication::focusWidget();
  if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit())
    focus = combo->lineEdit();
  if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
    switch (command) {
      case kUndo:
        edit->undo();
        break;
      case kCut:
        edit->cut();
        break;
      case kCopy:
        edit->copy();
        break;
      case kPaste:
        edit->paste();
        break;
      case kSelectAll:
        edit->selectAll();
        break;
    }
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(focus)) {
    switch (command) {
      case kUndo:
        memo->undo();
        break;
      case kCut:
        memo->cut();
        break;
      case kCopy:
        memo->copy();
        break;
      case kPaste:
        memo->paste();
        break;
      case kSelectAll:
        memo->selectAll();
        break;
    }
  } else if (auto* table = qobject_cast<QTableView*>(focus)) {
    // On a table only Select All acts.
    if (command == kSelectAll) table->selectAll();
  } else if (auto* editor = TemplateEditorOf(focus)) {
    switch (command) {
      case kUndo:
        editor->undo();
        break;
      case kCut:
        editor->cut();
        break;
      case kCopy:
        editor->copy();
        break;
      case kPaste:
        editor->paste();
        break;
      case kSelectAll:
        // QsciScintilla's selectAll takes a flag; true selects the whole text.
        editor->selectAll(true);
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// Album settings commands

void TfrmAlbum::FileNew() {
  // On the editor's tab the command belongs to the template editor. Elsewhere, unsaved settings
  // are offered for saving first, and Cancel stops the command.
  if (ActiveTab() == TTabTag::TemplateEditor) {
    template_editor_->FileNew();
    return;
  }
  if (!PromptSaveAlbumSettings(*ctx_)) return;
  LoadAlbumSettings(*ctx_);
  RefreshWidgets();
}

void TfrmAlbum::FileOpen() {
  if (ActiveTab() == TTabTag::TemplateEditor) {
    template_editor_->FileOpen();
    return;
  }
  if (!PromptSaveAlbumSettings(*ctx_)) return;
  TFileDialog dialog;
  dialog.title = "Open Album Settings";
  dialog.filter = kSettingsFilter;
  dialog.default_ext = "alb";
  dialog.folder = folders_.SettingsFolder;
  dialog.must_exist = true;
  const auto chosen = ui_.ChooseFile(dialog);
  if (!chosen) return;
  LoadAlbumSettings(*ctx_, *chosen);
  RefreshWidgets();
}

void TfrmAlbum::FileSave() {
  // Returns at once when saving is not enabled, whichever caller asked.
  if (!Enabling().file_save) return;
  if (ActiveTab() == TTabTag::TemplateEditor) {
    template_editor_->FileSave();
    return;
  }
  // Settings never saved have no file name, so Save becomes Save As.
  if (session_.CurrentSettingsFile.empty()) {
    FileSaveAs();
    return;
  }
  SaveAlbumSettings(*ctx_, session_.CurrentSettingsFile);
  UpdateCaption();
  UpdateCommands();
}

void TfrmAlbum::FileSaveAs() {
  if (ActiveTab() == TTabTag::TemplateEditor) {
    template_editor_->FileSaveAs();
    return;
  }
  SaveAlbumSettingsAs(*ctx_, session_.CurrentSettingsFile);
  UpdateCaption();
  UpdateCommands();
}

// ---------------------------------------------------------------------------
// Dropped files

bool TfrmAlbum::OpenDroppedFile(const std::string& given) {
  // A relative name is resolved first; StartUp may have set the current folder from --dir before
  // calling this.
  const std::string path = AbsolutePath(given);
  TDropState s;
  s.busy = busy_;
  s.transfer_running = transfer_running_;
  s.window_ready = session_.WindowReady;
  s.active_tab = ActiveTab();
  s.pick_manually = state_.cbxPickManually;
  // The manual-pick box counts as usable unless the template disabled it.
  s.pick_manually_enabled = state_.DisabledControls.count("cbxPickManually") == 0;
  // DroppedFileAction decides from the path, the window's state and whether the path is a folder.
  // The result says whether the drop was used, and StartUp counts a used file as a parameter used.
  switch (DroppedFileAction(path, s, FolderExists(path))) {
    case TDropAction::None:
      return false;
    case TDropAction::PictureFolder:
      state_.vclShellTree = ExcludeTrailingSlash(path);
      collection_->FolderSelected(state_.vclShellTree);
      MarkSettingsChanged(*ctx_, true);
      RefreshWidgets();
      return true;
    case TDropAction::LoadSettings:
      if (!FileExists(path)) return false;
      // Unsaved settings are offered for saving before others replace them.
      if (!PromptSaveAlbumSettings(*ctx_)) return true;
      LoadAlbumSettings(*ctx_, path);
      RefreshWidgets();
      return true;
    case TDropAction::ResumeUpload:
      if (!FileExists(path) || busy_ || transfer_running_) return false;
      if (!upload_mode_) SetActiveTab(TTabTag::MakeAlbum);
      make_album_->ResumeUpload(path);
      return true;
    case TDropAction::AddAlbum: {
      // False when no album list exists yet or when AddAlbum refuses. The albums page refreshes
      // either way.
      const bool added = album_list_ && album_list_->AddAlbum(path);
      AlbumsChanged();
      return added;
    }
    case TDropAction::AddPicture:
      collection_->AddPictures({path});
      MarkSettingsChanged(*ctx_, true);
      return true;
  }
  return false;
}

void TfrmAlbum::dragEnterEvent(QDragEnterEvent* event) {
  // Drags are refused while work runs, and only drags that carry URLs are accepted.
  if (!busy_ && !transfer_running_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmAlbum::dropEvent(QDropEvent* event) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (const QUrl& url : event->mimeData()->urls()) {
    // Non-local URLs are skipped. Each local file goes through Run on its own, so one failing file
    // shows its error and the rest are still handled.
    if (!url.isLocalFile()) continue;
    const std::string path = FromQt(url.toLocalFile());
    // Capturing path by reference is fine here, since Run calls the command before it returns.
    Run([this, &path] { OpenDroppedFile(path); });
  }
  QApplication::restoreOverrideCursor();
  event->acceptProposedAction();
}

// ---------------------------------------------------------------------------
// Start-up

void TfrmAlbum::StartUp() {
  // Runs once from the event loop after the window is made. Each loading step shows its own error
  // and the later steps still run, and the window is shown in every case.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool parameter_used = false;
  try {
    // Drops are accepted only from here on, once start-up is under way.
    setAcceptDrops(true);
    folders_ = ResolveProgramFolders(store_);
    ShowTabHelp(ActiveTab());

    // Album list and the descriptions store.
    album_list_ = std::make_unique<TAlbumList>(ui_, folders_.AlbumsFolder);
    try {
      // Without a settings folder, neither the descriptions nor the album list are loaded.
      if (!folders_.SettingsFolder.empty()) {
        descriptions_.Load(JoinPath(folders_.SettingsFolder, "Albums.ids"));
        album_list_->LoadAlbumList(AlbumListPath(folders_.SettingsFolder));
      }
    } catch (const std::exception& e) {
      ui_.ShowError(e.what());
    }

    // Records the store's starting mode. The options page may change store_in_registry_, and
    // SaveOnClose switches stores when they differ.
    store_in_registry_ = !store_.UseIni;
    try {
      LoadProgramOptions(store_, folders_, state_);
      LoadFtpProfiles(state_, store_);
    } catch (const std::exception& e) {
      ui_.ShowError(e.what());
    }
    descriptions_.save_with_images = state_.cbxDescriptionsWithImages;
    edit_html_visible_ = EditHtmlVisible(state_.edtDefaultEditor);
    template_editor_->StartUp();
    // The albums tab, in the album grid's look from the options.
    albums_page_ = new TAlbumsListPage(
        {state_, *album_list_, ui_, [this](const std::string& path) { PreviewInBrowser(path); },
         [this](const std::string& path) {
           launcher_(ProgramLaunch(state_.edtDefaultEditor, path));
         }},
        albums_tab_);
    albums_tab_->layout()->addWidget(albums_page_);
    // An empty filter history gets the default filters.
    if (state_.cmbFileFiltersItems.empty()) state_.cmbFileFiltersItems = DefaultPictureFilters();

    // Template list: "Default.html" is chosen when present.
    auto* templates = findChild<QComboBox*>(QStringLiteral("cmbTemplate"));
    const std::vector<std::string> names = TemplateNames(folders_.TemplatesFolder);
    {
      // Blocked so that filling the list does not fire currentTextChanged; WindowReady is still
      // false here anyway.
      const QSignalBlocker block(templates);
      templates->clear();
      for (const std::string& n : names) templates->addItem(ToQt(n));
    }
    // Only the state is set here; RefreshWidgets later pushes it into the box.
    if (std::find(names.begin(), names.end(), "Default.html") != names.end())
      state_.cmbTemplate = "Default.html";

    // The command line's files, once the options and lists are in place, so
    // that an album named there keeps its template, folder and filter.
    if (command_line_.dir && !command_line_.dir->empty())
      QDir::setCurrent(ToQt(*command_line_.dir));
    // Each file is handled as if it were dropped. A failure on one file is shown and the others
    // still run.
    for (const std::string& file : command_line_.files) {
      try {
        if (OpenDroppedFile(file)) parameter_used = true;
      } catch (const std::exception& e) {
        ui_.ShowError(e.what());
      }
    }
  } catch (const std::exception& e) {
    ui_.ShowError(e.what());
  }

  // Show the window.
  session_.WindowReady = true;
  // Files from the command line may already have set the caption.
  if (session_.Caption.empty())
    session_.Caption = SettingsCaption(session_.CurrentSettingsFile, false, product_name_);
  // Placement is restored before show, so the window first appears at its saved place and size.
  RestorePlacement();
  RefreshWidgets();
  show();
  // Loading during start-up may have set the changed flag; the freshly shown window starts
  // unchanged.
  MarkSettingsChanged(*ctx_, false);
  UpdateCaption();
  QApplication::restoreOverrideCursor();

  // Without a used command-line file, the first album settings load, with the first-run flag
  // passed on.
  if (!parameter_used) {
    Run([this] {
      LoadFirstAlbumSettings(*ctx_, store_.FirstRun);
      RefreshWidgets();
    });
  }
  if (!command_line_.no_news) {
    state_.cbxPollForNews = AskAboutNews(ui_, store_.FirstRun, store_.SettingsVersion,
                                         state_.cbxPollForNews, product_name_);
    // The answer may change the news option, so the widgets are refreshed.
    binder_->Refresh();
  }
  ShowReady();
}

void TfrmAlbum::RestorePlacement() {
  const TPlacement& p = state_.MainWindowPlacement;
  // Needs the restore option and a stored size; a width or height of 0 means nothing was stored.
  // State 2, the maximized value StorePlacement writes, also maximizes the window.
  if (!state_.cbxRestoreLayout || p.Width <= 0 || p.Height <= 0) return;
  RestoreWindowPlacement(*this, p, state_.MainWindowMaximized || p.State == 2);
}

void TfrmAlbum::StorePlacement() {
  TPlacement& p = state_.MainWindowPlacement;
  // While maximized, the normal geometry is stored, so a later un-maximize returns to the earlier
  // size.
  const QRect g = isMaximized() ? normalGeometry() : geometry();
  p.Left = g.left();
  p.Top = g.top();
  p.Width = g.width();
  p.Height = g.height();
  // 2 for maximized, 1 for minimized, 0 for normal.
  p.State = isMaximized() ? 2 : isMinimized() ? 1 : 0;
  p.Monitors = static_cast<int>(QGuiApplication::screens().size());
  state_.MainWindowMaximized = isMaximized();
}

// ---------------------------------------------------------------------------
// Closing

bool TfrmAlbum::CloseQuery() {
  // While work runs the close is refused. SetWorkRunning closes the window once the work has
  // ended.
  if (busy_ || transfer_running_) {
    // The running work sees the request and stops; the window closes after it.
    close_requested_ = true;
    return false;
  }
  try {
    // Cancel on the template's question keeps the window without asking
    // about the album settings.
    if (template_editor_ && !template_editor_->QueryClose()) return false;
    return PromptSaveAlbumSettings(*ctx_);
  } catch (const std::exception& e) {
    // A failed save keeps the window open, so nothing is lost.
    ui_.ShowError(e.what());
    UpdateCaption();
    return false;
  }
}

// Each step catches its own error, so one failed save does not skip the later ones. closing_ makes
// a second close event during saving skip the questions and the saves.
void TfrmAlbum::SaveOnClose() {
  closing_ = true;
  auto step = [this](const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      ui_.ShowError(e.what());
    }
  };
  step([this] { descriptions_.Save(); });
  step([this] {
    // Switches the store only when the chosen mode differs from the store's present mode.
    if (store_in_registry_ != !store_.UseIni) SwitchSettingsStore(store_, !store_in_registry_);
  });
  step([this] {
    if (preview_) preview_->SaveSettings();
    StorePlacement();
    SaveProgramOptions(store_, folders_, state_);
    SaveFtpProfiles(state_, store_);
  });
  step([this] {
    if (album_list_) album_list_->SaveAlbumList();
  });
  // The flush comes last, after every step has written to the store.
  step([this] { store_.Flush(ui_); });
}

void TfrmAlbum::closeEvent(QCloseEvent* event) {
  // A close refused by CloseQuery is ignored, so the window stays open.
  if (closing_ || !CloseQuery()) {
    if (!closing_) event->ignore();
    return;
  }
  SaveOnClose();
  // Drops are refused once the settings are saved.
  setAcceptDrops(false);
  event->accept();
}

}  // namespace pictavo
