/*
 * A thumbnail generator dialog. On the left, a folder tree and a file list pick the pictures, and
 * a settings tab holds the size, resampling, naming and five slider values. On the right, two
 * panes show the chosen picture and a preview of its thumbnail. Control values pass through
 * CopyControls into the shared converter conv_, which both the preview and the batch in
 * MakeThumbnails use. Previews are rendered on a single-thread pool using a copy of conv_. Each
 * request raises generation_, and PreviewReady drops any result whose generation is no longer
 * current. Prepare must run before the window is shown: live_ stays false until then, so control
 * changes made while filling the controls render nothing.
 */
#include "app/ui/thumbnails_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/thumbnail_texts.h"
#include "app/ui/picture_view.h"
#include "app/ui/state_binding.h"
#include "imaging/codecs/codec.h"
#include "imaging/resample.h"
#include "imaging/thumbnails.h"
#include "platform/case_fold.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/trash.h"
#include "platform/user_interface.h"
#include "settings/reg_or_ini.h"

namespace pictavo {

namespace {

// Shown in the program's status bar once a load or render step is over; kUpdatingText is shown
// while one runs.
constexpr char kReadyText[] = "Ready (press F1 for Help)";
constexpr char kUpdatingText[] = "Updating image...";
// The box holds "[ Smart ]", then kResampleFilterCount filters, then "Lossless", so this index
// matches the box only while kResampleFilterCount + 1 equals 13.
constexpr int kLosslessIndex = 13;  // "Lossless" in the algorithm box
// The bare file name is kept on the Name column item under this role. ListedFiles, SelectedFiles,
// SelectFiles and CurrentFile read names from here rather than from the displayed text.
constexpr int kNameRole = Qt::UserRole + 1;

// Conversions between std::string and QString go through UTF-8 in both directions.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}
std::string S(const QString& text) {
  return text.toStdString();
}

// The current locale's group separator and decimal point, used for the file properties text and
// the size details in the title and tooltips.
TNumberFormat LocaleFormat() {
  TNumberFormat format;
  format.thousands = S(QLocale().groupSeparator());
  format.decimal = S(QLocale().decimalPoint());
  return format;
}

// The prefix box takes '?' always, one '*', and none of the characters a
// file name cannot hold.
class TPrefixValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Characters are judged one at a time against those already accepted, so PrefixCharAccepted can
  // refuse, for example, a second '*'. The first refused character makes the whole input Invalid,
  // so Qt rejects that edit; Intermediate is never returned.
  State validate(QString& input, int&) const override {
    std::string seen;
    for (QChar c : input) {
      // A non-ASCII character is checked as if it were 'x', so only ASCII characters can be
      // refused.
      const char typed = c.unicode() < 128 ? static_cast<char>(c.unicode()) : 'x';
      if (!PrefixCharAccepted(seen, typed)) return Invalid;
      seen += typed;
    }
    return Acceptable;
  }
};

// The hour-glass for the duration of a step.
class TWaitCursor {
 public:
  // QApplication stacks override cursors, so each object sets exactly one and restores exactly
  // one. Copying is deleted because a copy would restore a second time.
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The position in this list is the filter index, stored as FilterIndex and passed to
// ListThumbnailFiles. LoadThumbnailSettings accepts 0 to 10, which matches the eleven entries.
const char* const kFileTypes[] = {
    "All images",
    "Web images (*.jpg;*.jpe;*.jpeg;*.png)",
    "JPEG (*.jpg;*.jpeg;*.jpe;*.jps;*.jpc;*.j2k;*.jp2)",
    "Portable Bitmap (*.pbm;*.pgm;*.ppm)",
    "Portable Network Graphics (*.png)",
    "Tagged Image File Format (*.tif;*.tiff;*.fax)",
    "Truevision Targa (*.tga;*.targa;*.vda;*.vst)",
    "Windows Enhanced Meta File (*.emf)",
    "Windows Meta File (*.wmf)",
    "Windows or OS/2 Bitmap (*.bmp;*.dib;*.rle)",
    "Zsoft PC Paintbrush (*.pcx)",
};

// The status tip reaches the program's status bar through event(), because the window has no
// status bar of its own.
void SetHint(QWidget* widget, const QString& hint) {
  widget->setToolTip(hint);
  widget->setStatusTip(hint);
}

// The object name lets the action be found by name. The hint becomes only a status tip, with no
// tooltip.
QAction* AddAction(QMenu* menu, const char* name, const QString& text, const QString& hint) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  action->setStatusTip(hint);
  return action;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation

TfrmThumbnails::TfrmThumbnails(TRegOrIni* store, TUserInterface& ui, QWidget* owner)
    : QDialog(owner), store_(store), ui_(ui), timer_(this) {
  setObjectName(QStringLiteral("frmThumbnails"));
  setWindowTitle(tr("Thumbnail Generator"));
  // Taken before UpdateTitle changes the title; every later caption and the Close hint are built
  // from this base.
  title_base_ = windowTitle();
  setProperty("helpContext", 49);
  setSizeGripEnabled(true);
  InitThumbnailConverter(conv_);
  // Only one thread, and RenderThumbnailPreview clears the queue before each start, so at most one
  // render runs and at most one waits.
  pool_.setMaxThreadCount(1);

  // Slider, box and combo changes restart this timer while the window is live, so the preview is
  // rendered from OnDelayOver rather than on every single step.
  timer_.SetInterval(125);
  timer_.Delay = 500;
  timer_.StopAfterDelay = true;
  timer_.OnDelayOver = [this](int& status) {
    // Nothing is rendered while a mouse button holds a control.
    if (QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton)) {
      status = TJwTimer::tsStop;
      return;
    }
    // The controls are copied into conv_. A render starts only if the Preview tab is shown;
    // otherwise the preview is marked out of date.
    ReadControls(true, false);
    if (live_ && PreviewTabShown() && shown_size_ > 0) UpdateTitle();
  };
  // An error raised during a tick is shown to the user instead of escaping the timer.
  timer_.OnTickError = [this](const std::string& message) { ui_.ShowError(message); };

  // Once a first file has been shown, later selection changes wait until the choice has been still
  // for 320 ms. Running through the list with the arrow keys therefore loads only the file it
  // stops on.
  report_timer_ = new QTimer(this);
  report_timer_->setSingleShot(true);
  report_timer_->setInterval(320);
  connect(report_timer_, &QTimer::timeout, this, [this] { ReportSelectedFile(); });

  auto* top = new QHBoxLayout;
  left_tabs_ = new QTabWidget(this);
  left_tabs_->setObjectName(QStringLiteral("pgcFiles"));
  left_tabs_->addTab(BuildFilesTab(), tr("&Files"));
  left_tabs_->addTab(BuildSettingsTab(), tr("&Settings"));
  // The left tabs keep a fixed width, and the image panes take all the extra space (stretch 1).
  left_tabs_->setFixedWidth(270);
  top->addWidget(left_tabs_);
  top->addWidget(BuildImagesSide(), 1);

  auto* buttons = new QHBoxLayout;
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("prbBatch"));
  progress_->setVisible(false);
  progress_->setTextVisible(true);
  SetHint(progress_, tr("Thumbnails made so far"));
  stop_ = new QPushButton(tr("S&top"), this);
  stop_->setObjectName(QStringLiteral("btnStop"));
  SetHint(stop_, tr("Stops making thumbnails after the current picture"));
  stop_->setVisible(false);
  connect(stop_, &QPushButton::clicked, this, [this] { StopBatch(); });
  make_all_ = new QPushButton(tr("Make &All"), this);
  make_all_->setObjectName(QStringLiteral("btnMakeAll"));
  SetHint(make_all_, tr("Makes thumbnails of all the files in the selected folder"));
  make_ = new QPushButton(tr("&Make"), this);
  make_->setObjectName(QStringLiteral("btnMake"));
  SetHint(make_, tr("Makes thumbnails of only the selected images"));
  close_ = new QPushButton(tr("Close"), this);
  close_->setObjectName(QStringLiteral("btnClose"));
  SetHint(close_, tr("Exits the ") + title_base_ + tr(" window"));
  // No button is default or auto-default, so pressing Enter in one of the boxes does not click
  // Make, Make All or Close.
  for (QPushButton* b : {stop_, make_all_, make_, close_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  // Both stay disabled until UpdateButtons finds rows in the list or a selection.
  make_all_->setEnabled(false);
  make_->setEnabled(false);
  connect(make_all_, &QPushButton::clicked, this, [this] { MakeThumbnails(true); });
  connect(make_, &QPushButton::clicked, this, [this] { MakeThumbnails(false); });
  // Close goes through done(), which saves the settings and refuses while a batch runs.
  connect(close_, &QPushButton::clicked, this, [this] { reject(); });
  buttons->addWidget(progress_, 1);
  buttons->addWidget(stop_);
  buttons->addStretch();
  buttons->addWidget(make_all_);
  buttons->addWidget(make_);
  buttons->addWidget(close_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);

  // Must come after the build calls: the menus attach to original_, preview_, file_views_ and
  // tree_, which those calls create.
  BuildMenus();
  setMinimumSize(600, 429);
  resize(640, 460);
  // With an owner, the window is placed centrally on the owner's screen: the screen centre minus
  // the window's own centre gives the top-left corner.
  if (owner) {
    // Centred on the screen.
    if (QScreen* screen = owner->screen()) {
      move(screen->availableGeometry().center() - rect().center());
    }
  }
  // No file has been picked yet, so this sets the plain base title.
  UpdateTitle();
}

TfrmThumbnails::~TfrmThumbnails() {
  // A preview still being rendered must not call back into a half-destroyed
  // window.
  pool_.clear();
  // The destructor blocks here until a render already running on the pool has returned.
  pool_.waitForDone();
}

QWidget* TfrmThumbnails::BuildFilesTab() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tbsFiles"));
  page->setProperty("helpContext", 70);
  auto* layout = new QVBoxLayout(page);

  auto* type_label = new QLabel(tr("Files of &type:"), page);
  file_type_ = new QComboBox(page);
  file_type_->setObjectName(QStringLiteral("cmbFileType"));
  for (const char* type : kFileTypes) file_type_->addItem(tr(type));
  SetHint(file_type_, tr("Defines the type of images to display in the file list"));
  type_label->setBuddy(file_type_);
  // A negative index (an emptied box) and a repeat of the current filter are ignored, so
  // FillControls setting the stored index does not fill the list a second time.
  connect(file_type_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0 || index == filter_index_) return;
    filter_index_ = index;
    FillFileList();
  });
  layout->addWidget(type_label);
  layout->addWidget(file_type_);

  auto* look_label = new QLabel(tr("Look &in:"), page);
  layout->addWidget(look_label);
  splitter_ = new QSplitter(Qt::Vertical, page);
  splitter_->setObjectName(QStringLiteral("splExplorer"));
  splitter_->setChildrenCollapsible(false);
  splitter_->setToolTip(tr("Move splitter to resize the \"Explorer\" windows"));

  // Only folders are listed (hidden ones and drives included, "." and ".." left out). Setting the
  // root path starts the model reading from "/".
  tree_model_ = new QFileSystemModel(this);
  tree_model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
  tree_model_->setRootPath(QStringLiteral("/"));
  tree_ = new QTreeView(splitter_);
  tree_->setObjectName(QStringLiteral("vclShellTree"));
  tree_->setModel(tree_model_);
  // Only the name column is kept; the size, type and date columns are hidden.
  for (int c = 1; c < tree_model_->columnCount(); ++c) tree_->hideColumn(c);
  tree_->setHeaderHidden(true);
  // The tree reads and sorts folders in the background: until that settles
  // (or the user takes the tree over) the look-in folder is kept in view.
  tree_scroll_ = new QTimer(this);
  tree_scroll_->setSingleShot(true);
  tree_scroll_->setInterval(60);
  connect(tree_scroll_, &QTimer::timeout, this, [this] {
    // The scroll happens only within 3 s of SetLookIn starting tree_follow_, and never after the
    // user picks a folder. Each model signal restarts the 60 ms single shot, so a burst of loading
    // ends in one scroll.
    if (!tree_follow_.isValid() || tree_follow_.elapsed() > 3000) return;
    const QModelIndex index = tree_model_->index(Q(look_in_));
    if (index.isValid()) tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
  });
  connect(tree_model_, &QFileSystemModel::layoutChanged, tree_scroll_,
          [this] { tree_scroll_->start(); });
  connect(tree_model_, &QFileSystemModel::rowsInserted, tree_scroll_,
          [this] { tree_scroll_->start(); });
  connect(tree_model_, &QFileSystemModel::directoryLoaded, tree_scroll_,
          [this] { tree_scroll_->start(); });
  SetHint(tree_, tr("Select the folder that contains your images"));
  look_label->setBuddy(tree_);
  // SetLookIn blocks this selection model's signals, so this handler runs for the user's own moves
  // in the tree.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (!current.isValid()) return;
            tree_follow_.invalidate();  // the user chose a folder
            const std::string folder = S(tree_model_->filePath(current));
            // Re-picking the folder already shown does not refill the list.
            if (folder != look_in_) {
              look_in_ = folder;
              FillFileList();
            }
          });

  // Both views share this model and one selection model, so switching the view style keeps the
  // selected files.
  files_model_ = new QStandardItemModel(0, 4, this);
  files_model_->setHorizontalHeaderLabels({tr("Name"), tr("Size"), tr("Type"), tr("Modified")});
  files_selection_ = new QItemSelectionModel(files_model_, this);
  file_views_ = new QStackedWidget(splitter_);
  file_views_->setObjectName(QStringLiteral("vclShellList"));
  file_list_ = new QListView(file_views_);
  file_list_->setObjectName(QStringLiteral("lvwFiles"));
  file_details_ = new QTreeView(file_views_);
  file_details_->setObjectName(QStringLiteral("tvwFiles"));
  file_details_->setRootIsDecorated(false);
  file_details_->setUniformRowHeights(true);
  file_details_->header()->setSectionsClickable(true);
  // Clicking the column that already sorts the list reverses it. For example, with arrangement_ 2
  // (by size), clicking the Size column (1) gives -2, sizes descending. Clicking Name then gives
  // 1.
  connect(file_details_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    // Column order: name, size, type, date = arrangements 1 to 4.
    const int wanted = column + 1;
    SetArrangement(std::abs(arrangement_) == wanted ? -arrangement_ : wanted);
  });
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(file_list_),
                                  static_cast<QAbstractItemView*>(file_details_)}) {
    view->setModel(files_model_);
    view->setSelectionModel(files_selection_);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetHint(view, tr("Select images to process; press Ctrl+click to select multiple files"));
    view->setContextMenuPolicy(Qt::CustomContextMenu);
  }
  file_views_->addWidget(file_list_);
  file_views_->addWidget(file_details_);
  // The buttons follow every change. While FillFileList rebuilds the list, filling_list_ keeps the
  // passing selection changes from loading a picture.
  connect(files_selection_, &QItemSelectionModel::selectionChanged, this, [this] {
    UpdateButtons();
    if (filling_list_) return;
    // The first picked file shows at once, later ones once the choice settles.
    if (!file_selected_once_) {
      ReportSelectedFile();
    } else {
      report_timer_->start();
    }
  });
  // Moving the focus inside a selection changes which file CurrentFile picks, so it also restarts
  // the report delay. Before the first pick it is ignored.
  connect(files_selection_, &QItemSelectionModel::currentChanged, this, [this] {
    if (!filling_list_ && file_selected_once_) report_timer_->start();
  });
  splitter_->addWidget(tree_);
  splitter_->addWidget(file_views_);
  // The tree keeps its height when the window grows; the list takes the rest.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  layout->addWidget(splitter_, 1);

  auto* save_label = new QLabel(tr("Sa&ve in:"), page);
  auto* save_row = new QHBoxLayout;
  save_in_ = new QLineEdit(page);
  save_in_->setObjectName(QStringLiteral("edtSaveIn"));
  SetHint(save_in_, tr("Choose the folder that should receive the thumbnails. Leave blank to "
                       "use the current folder"));
  save_label->setBuddy(save_in_);
  auto* browse = new QToolButton(page);
  browse->setObjectName(QStringLiteral("btnBrowseSaveIn"));
  browse->setText(QStringLiteral("..."));
  browse->setToolTip(tr("Browse"));
  browse->setStatusTip(tr("Browse disk"));
  connect(browse, &QToolButton::clicked, this, [this] { BrowseSaveIn(); });
  save_row->addWidget(save_in_, 1);
  save_row->addWidget(browse);
  layout->addWidget(save_label);
  layout->addLayout(save_row);
  return page;
}

// Each track takes three grid rows: the caption across both columns, then the slider and spin box,
// then the end labels. The callers therefore step the row by 3. The event filter goes on the
// caption (double-click reset), the slider and the spin box (rounding the rotation on focus out).
// reset keeps the start value.
TfrmThumbnails::TTrack TfrmThumbnails::AddTrack(QWidget* page, QGridLayout* grid, int row,
                                                const char* name, const QString& caption,
                                                const QString& hint, const QString& spin_hint,
                                                int min, int max, int start, int page_step,
                                                int tick, const QString& low, const QString& high,
                                                bool degrees) {
  TTrack t;
  t.reset = start;
  t.degrees = degrees;
  t.caption = new QLabel(caption, page);
  t.caption->setObjectName(QStringLiteral("lbl%1").arg(QLatin1String(name)));
  SetHint(t.caption, tr("Double-click to reset the trackbar"));
  t.caption->installEventFilter(this);
  t.slider = new QSlider(Qt::Horizontal, page);
  t.slider->setObjectName(QStringLiteral("trk%1").arg(QLatin1String(name)));
  t.slider->setRange(min, max);
  t.slider->setPageStep(page_step);
  t.slider->setTickInterval(tick);
  t.slider->setTickPosition(QSlider::TicksBelow);
  t.slider->setValue(start);
  t.slider->setStatusTip(hint);
  // The slider's tooltip shows its value, followed by a degree sign for the rotation track.
  t.slider->setToolTip(QString::number(start) + (degrees ? QStringLiteral("°") : QString()));
  t.slider->setContextMenuPolicy(Qt::CustomContextMenu);
  t.slider->installEventFilter(this);
  t.caption->setBuddy(t.slider);
  t.spin = new QSpinBox(page);
  t.spin->setObjectName(QStringLiteral("spn%1").arg(QLatin1String(name)));
  t.spin->setRange(min, max);
  t.spin->setValue(start);
  SetHint(t.spin, spin_hint);
  t.spin->installEventFilter(this);
  t.low = new QLabel(low, page);
  t.high = new QLabel(high, page);
  t.high->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* ends = new QHBoxLayout;
  ends->addWidget(t.low);
  ends->addStretch();
  ends->addWidget(t.high);
  grid->addWidget(t.caption, row, 0, 1, 2);
  grid->addWidget(t.slider, row + 1, 0);
  grid->addWidget(t.spin, row + 1, 1);
  grid->addLayout(ends, row + 2, 0);
  return t;
}

QWidget* TfrmThumbnails::BuildSettingsTab() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tbsSettings"));
  page->setProperty("helpContext", 60);
  auto* outer = new QVBoxLayout(page);
  auto* form = new QGridLayout;
  // Only digits are accepted, and an empty box is allowed. CopyControls leaves the stored width or
  // height as it was when the text does not parse, so an empty box changes nothing.
  auto digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), page);
  auto add_row = [&](int row, const QString& caption, QWidget* field, const QString& hint) {
    auto* label = new QLabel(caption, page);
    label->setBuddy(field);
    SetHint(field, hint);
    form->addWidget(label, row, 0);
    form->addWidget(field, row, 1);
  };
  max_width_ = new QLineEdit(page);
  max_width_->setObjectName(QStringLiteral("edtMaxWidth"));
  max_width_->setValidator(digits);
  max_height_ = new QLineEdit(page);
  max_height_->setObjectName(QStringLiteral("edtMaxHeight"));
  max_height_->setValidator(digits);
  resize_ = new QComboBox(page);
  resize_->setObjectName(QStringLiteral("cmbResize"));
  // The item index is used directly as the converter's resize mode by FillControls and
  // CopyControls, and any index above 0 counts as sized.
  resize_->addItems({tr("No resize"), tr("Best fit"), tr("Shrink to fit"), tr("Enlarge to fit"),
                     tr("Stretch to fit")});
  algorithm_ = new QComboBox(page);
  algorithm_->setObjectName(QStringLiteral("cmbAlgorithm"));
  // Index 0 is Smart, indexes 1 to kResampleFilterCount are filters in ResampleFilterFromIndex
  // order, and the last is Lossless. CopyControls turns index k into filter k - 1, so Smart
  // becomes -1.
  algorithm_->addItem(tr("[ Smart ]"));
  for (int i = 0; i < kResampleFilterCount; ++i) {
    algorithm_->addItem(Q(std::string(ResampleFilterName(*ResampleFilterFromIndex(i)))));
  }
  algorithm_->addItem(tr("Lossless"));
  prefix_ = new QLineEdit(page);
  prefix_->setObjectName(QStringLiteral("edtPrefix"));
  prefix_->setValidator(new TPrefixValidator(prefix_));
  new_name_ = new QComboBox(page);
  new_name_->setObjectName(QStringLiteral("cmbNewName"));
  // The item index is cast to TAddSubName in PreviewDestinationName, and "Add nothing" is compared
  // against adNothing.
  new_name_->addItems(
      {tr("Auto detect"), tr("Add nothing"), tr("Add prefix"), tr("Add suffix"), tr("Rename")});
  add_row(0, tr("Max. &width:"), max_width_, tr("Defines maximum width for thumbnail creation"));
  add_row(1, tr("Max. &height:"), max_height_, tr("Defines maximum height for thumbnail creation"));
  add_row(2, tr("Resi&ze:"), resize_, tr("Choose how pictures should be resized"));
  add_row(3, tr("Al&gorithm:"), algorithm_, tr("Defines the algorithm used for resizing images"));
  add_row(4, tr("&Prefix/suffix:"), prefix_,
          tr("Defines the prefix/suffix added to the name of the thumbnail file"));
  add_row(5, tr("&New name:"), new_name_,
          tr("Choose if thumbnail filename uses a prefix or suffix"));
  outer->addLayout(form);

  auto* tracks = new QGridLayout;
  tracks->setVerticalSpacing(0);
  // Quality runs from 1 to 100 and starts at 80. Brightness, contrast and sharpness run from -100
  // to 100, and rotation from -180 to 180 with page steps and ticks of 90. The start values here
  // are the ones ResetTrack restores.
  quality_ =
      AddTrack(page, tracks, 0, "Quality", tr("&JPEG quality"),
               tr("The higher the value, the better the quality and the bigger the file"),
               tr("JPEG quality"), 1, 100, 80, 5, 5, QStringLiteral("1"), QStringLiteral("100"));
  brightness_ =
      AddTrack(page, tracks, 3, "Brightness", tr("&Brightness"),
               tr("Adjusts the brightness used to create the thumbnails"), tr("Brightness"), -100,
               100, 0, 10, 5, QStringLiteral("-"), QStringLiteral("+"));
  contrast_ = AddTrack(page, tracks, 6, "Contrast", tr("&Contrast"),
                       tr("Adjusts the contrast used to create the thumbnails"), tr("Contrast"),
                       -100, 100, 0, 10, 5, QStringLiteral("-"), QStringLiteral("+"));
  sharpness_ =
      AddTrack(page, tracks, 9, "Sharpness", tr("Sharpn&ess"),
               tr("Adjusts the image sharpness used to create the thumbnails"), tr("Sharpness"),
               -100, 100, 0, 10, 5, QStringLiteral("-"), QStringLiteral("+"));
  rotate_ = AddTrack(page, tracks, 12, "Rotate", tr("&Rotate"),
                     tr("Rotation applied to thumbnail image"), tr("Rotate"), -180, 180, 0, 90, 90,
                     QStringLiteral("-180°"), QStringLiteral("+180°"), true);
  outer->addLayout(tracks);
  outer->addStretch();

  // Reactions of the settings controls.
  for (TTrack* t : {&quality_, &brightness_, &contrast_, &sharpness_, &rotate_}) {
    // The slider drives SliderMoved, which copies the value into the spin box with its signals
    // blocked. The spin box sets the slider with spin_sync_ false, so the value is not written
    // back into the box being edited. Either way, no signal loop forms.
    connect(t->slider, &QSlider::valueChanged, this,
            [this, t](int value) { SliderMoved(*t, value); });
    connect(t->spin, &QSpinBox::valueChanged, this, [this, t](int value) {
      spin_sync_ = false;
      t->slider->setValue(value);
      spin_sync_ = true;
    });
    connect(t->slider, &QSlider::customContextMenuRequested, this, [this, t](const QPoint& at) {
      // One menu serves all five sliders, so the slider it was opened on is remembered for "Reset
      // Trackbar".
      track_menu_slider_ = t->slider;
      track_menu_->popup(t->slider->mapToGlobal(at));
    });
  }
  for (QLineEdit* box : {max_width_, max_height_}) {
    // editingFinished also fires on focus loss without an edit. The modified flag, cleared on
    // focus in by eventFilter, limits restarts to real edits.
    connect(box, &QLineEdit::editingFinished, this, [this, box] {
      if (!box->isModified()) return;
      box->setModified(false);
      if (live_) timer_.Start(false);
    });
    box->installEventFilter(this);
  }
  connect(prefix_, &QLineEdit::editingFinished, this, [this] {
    if (!prefix_->isModified()) return;
    prefix_->setModified(false);
    if (live_) UpdateTitle();
  });
  connect(resize_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Any mode other than "No resize" enables the width and height boxes; enabling marks the
    // moment they turn on.
    const bool sized = index > 0;
    const bool enabling = sized && !max_width_->isEnabled();
    max_width_->setEnabled(sized);
    max_height_->setEnabled(sized);
    // Resizing is no lossless turn.
    if (enabling && !quality_.slider->isEnabled()) algorithm_->setCurrentIndex(0);
    if (live_) timer_.Start(false);
  });
  connect(algorithm_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // SetLosslessState also sets this box, but only when it does not match already, and it returns
    // early when the state is unchanged. That ends the signal round trip.
    SetLosslessState(index == kLosslessIndex);
    if (live_) timer_.Start(false);
  });
  connect(new_name_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // "Add nothing" uses no prefix or suffix, so the prefix box is disabled for it.
    prefix_->setEnabled(index != adNothing);
    if (live_ && PreviewTabShown() && shown_size_ > 0) UpdateTitle();
  });
  return page;
}

QWidget* TfrmThumbnails::BuildImagesSide() {
  right_tabs_ = new QTabWidget(this);
  right_tabs_->setObjectName(QStringLiteral("pgcImages"));
  original_ = new TJwImageEnView(&ui_, right_tabs_);
  original_->setObjectName(QStringLiteral("vclOriginal"));
  original_->setProperty("helpContext", 80);
  original_->setStatusTip(tr("Original image; right click with your mouse to open shortcut menu"));
  original_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The original image is tab 0 and the preview is tab 1; PreviewTabShown and RightTabChanged rely
  // on this order.
  right_tabs_->addTab(original_, tr("&Original image"));

  preview_stack_ = new QStackedWidget(right_tabs_);
  preview_stack_->setObjectName(QStringLiteral("tbsPreview"));
  preview_stack_->setProperty("helpContext", 90);
  // The stack shows this label until PreviewReady has a valid preview for a valid original.
  no_image_ = new QLabel(tr("There is no valid image selected."), preview_stack_);
  no_image_->setObjectName(QStringLiteral("lblNoImage"));
  no_image_->setAlignment(Qt::AlignCenter);
  preview_ = new TJwImageEnView(&ui_, preview_stack_);
  preview_->setObjectName(QStringLiteral("vclPreview"));
  preview_->setStatusTip(
      tr("Thumbnail configured according to settings; right click with your mouse to open "
         "shortcut menu"));
  preview_->setContextMenuPolicy(Qt::CustomContextMenu);
  preview_stack_->addWidget(no_image_);
  preview_stack_->addWidget(preview_);
  right_tabs_->addTab(preview_stack_, tr("&Preview output"));
  connect(right_tabs_, &QTabWidget::currentChanged, this,
          [this](int index) { RightTabChanged(index); });
  return right_tabs_;
}

void TfrmThumbnails::BuildMenus() {
  // The original pane.
  auto* original_menu = new QMenu(original_);
  original_menu->setObjectName(QStringLiteral("pmnOriginal"));
  fit_in_window_ =
      AddAction(original_menu, "smnFitInWindow", tr("&Fit in Window"),
                tr("Set this option to shrink images so that they fit within the window"));
  fit_in_window_->setCheckable(true);
  copy_tag_original_ =
      AddAction(original_menu, "smnCopyTagOriginal", tr("&Copy Image Tag"),
                tr("Copies the appropriate HTML tag for the image to the Clipboard"));
  connect(fit_in_window_, &QAction::triggered, this,
          [this](bool on) { original_->SetScaleToFit(on); });
  connect(copy_tag_original_, &QAction::triggered, this, [this] { CopyImageTag(); });
  connect(original_, &QWidget::customContextMenuRequested, this, [this, original_menu](QPoint at) {
    // The check state and the enabled state are read again each time the menu opens, so they
    // follow changes made elsewhere.
    fit_in_window_->setChecked(original_->ScaleToFit());
    copy_tag_original_->setEnabled(!original_->FileName().empty());
    original_menu->popup(original_->mapToGlobal(at));
  });

  // The preview pane.
  auto* preview_menu = new QMenu(preview_);
  preview_menu->setObjectName(QStringLiteral("pmnPreview"));
  copy_tag_preview_ =
      AddAction(preview_menu, "smnCopyTagPreview", tr("&Copy Image Tag"),
                tr("Copies the appropriate HTML tag for the image to the Clipboard"));
  save_png_as_jpeg_ = AddAction(preview_menu, "smnSavePngAsJpeg", tr("&Save PNG as JPEG"),
                                tr("Check this option if you want to PNG images saved as JPEG "
                                   "thumbnails instead of their native format"));
  save_png_as_jpeg_->setCheckable(true);
  connect(copy_tag_preview_, &QAction::triggered, this, [this] { CopyImageTag(); });
  connect(save_png_as_jpeg_, &QAction::triggered, this, [this](bool on) { SetSavePngAsJpeg(on); });
  connect(preview_, &QWidget::customContextMenuRequested, this, [this, preview_menu](QPoint at) {
    // A tag needs a shown picture of nonzero size. The check mark shows whether the output format
    // is plain JPEG.
    copy_tag_preview_->setEnabled(shown_size_ > 0);
    save_png_as_jpeg_->setChecked(conv_.OutputFormat == kOutputJpeg);
    preview_menu->popup(preview_->mapToGlobal(at));
  });

  // The sliders.
  track_menu_ = new QMenu(this);
  track_menu_->setObjectName(QStringLiteral("pmnTrackbar"));
  QAction* reset =
      AddAction(track_menu_, "smnResetTrackbar", tr("&Reset Trackbar"), tr("Resets the trackbar"));
  connect(reset, &QAction::triggered, this, [this] {
    // The reset acts on the slider the shared menu was last opened on.
    if (track_menu_slider_) ResetTrack(track_menu_slider_);
  });

  // The file list.
  auto* files_menu = new QMenu(file_views_);
  files_menu->setObjectName(QStringLiteral("pmnFileList"));
  QMenu* view = files_menu->addMenu(tr("&View"));
  view->setObjectName(QStringLiteral("smnView"));
  const char* view_names[] = {"smnLargeIcons", "smnSmallIcons", "smnList", "smnDetails"};
  const QString view_texts[] = {tr("Lar&ge Icons"), tr("&Small Icons"), tr("&List"),
                                tr("&Details")};
  const QString view_hints[] = {
      tr("Displays items by using large icons"), tr("Displays items by using small icons"),
      tr("Displays items in a list"), tr("Displays information about each item in the window")};
  for (int i = 0; i < 4; ++i) {
    view_actions_[i] = AddAction(view, view_names[i], view_texts[i], view_hints[i]);
    view_actions_[i]->setCheckable(true);
    connect(view_actions_[i], &QAction::triggered, this, [this, i] { SetViewStyle(i); });
  }
  QMenu* arrange = files_menu->addMenu(tr("&Arrange Icons"));
  arrange->setObjectName(QStringLiteral("smnArrangeIcons"));
  // Menu order name, type, size, date; arrangements 1, 3, 2, 4.
  const char* arrange_names[] = {"smnByName", "smnByType", "smnBySize", "smnByDate"};
  const QString arrange_texts[] = {tr("by &Name"), tr("by &Type"), tr("by &Size"), tr("by &Date")};
  const QString arrange_hints[] = {tr("Sorts items alphabetically by name"),
                                   tr("Sorts items by type"),
                                   tr("Sorts items by size, from smallest to largest"),
                                   tr("Sorts items by date, from oldest to most recent")};
  // These are the arrangement values for the menu entries in order: name 1, type 3, size 2, date
  // 4.
  const int arrangements[] = {1, 3, 2, 4};
  for (int i = 0; i < 4; ++i) {
    arrange_actions_[i] = AddAction(arrange, arrange_names[i], arrange_texts[i], arrange_hints[i]);
    arrange_actions_[i]->setCheckable(true);
    const int value = arrangements[i];
    connect(arrange_actions_[i], &QAction::triggered, this,
            [this, value] { SetArrangement(value); });
  }
  files_menu->addSeparator();
  QAction* refresh = AddAction(files_menu, "smnRefreshFiles", tr("&Refresh"),
                               tr("Refreshes the contents of the current folder"));
  connect(refresh, &QAction::triggered, this, [this] { RefreshFileList(); });
  files_menu->addSeparator();
  delete_ = AddAction(files_menu, "smnDeleteFiles", tr("&Delete"),
                      tr("Sends selected files to Recycle Bin"));
  connect(delete_, &QAction::triggered, this, [this] { DeleteSelectedFiles(); });
  files_menu->addSeparator();
  properties_ = AddAction(files_menu, "smnFileProperties", tr("&Properties"),
                          tr("Displays properties for this file"));
  connect(properties_, &QAction::triggered, this, [this] { ShowFileProperties(); });
  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(file_list_),
                               static_cast<QAbstractItemView*>(file_details_)}) {
    connect(v, &QWidget::customContextMenuRequested, this, [this, v, files_menu](QPoint at) {
      for (int i = 0; i < 4; ++i) view_actions_[i]->setChecked(i == view_style_);
      for (int i = 0; i < 4; ++i) {
        // This must map menu entries to arrangements the same way as arrangements[] in the menu
        // setup.
        const int value = i == 0 ? 1 : i == 1 ? 3 : i == 2 ? 2 : 4;
        arrange_actions_[i]->setChecked(std::abs(arrangement_) == value);
      }
      const size_t selected = SelectedFiles().size();
      // Delete works on any number of selected files, Properties only on exactly one.
      delete_->setEnabled(selected >= 1);
      properties_->setEnabled(selected == 1);
      files_menu->popup(v->viewport()->mapToGlobal(at));
    });
  }

  // The folder tree. The desktop has no shared find command; the file
  // manager's own search serves there.
  auto* tree_menu = new QMenu(tree_);
  tree_menu->setObjectName(QStringLiteral("pmnShellTree"));
  tree_menu->addSeparator();
  QAction* tree_refresh =
      AddAction(tree_menu, "smnRefreshTree", tr("&Refresh"), tr("Refreshes the window contents"));
  connect(tree_refresh, &QAction::triggered, this, [this] {
    // Setting the root path to empty and back makes the model read the folders again. The file
    // list is then refilled for the same folder.
    tree_model_->setRootPath(QString());
    tree_model_->setRootPath(QStringLiteral("/"));
    FillFileList();
  });
  tree_menu->addSeparator();
  QAction* tree_properties = AddAction(tree_menu, "smnFolderProperties", tr("&Properties"),
                                       tr("Displays properties for the current item"));
  connect(tree_properties, &QAction::triggered, this, [this] {
    // This shows the properties of the look-in folder; an empty text shows nothing.
    const std::string text = FilePropertiesText(look_in_, LocaleFormat());
    if (!text.empty()) ui_.ShowMessage(text);
  });
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QWidget::customContextMenuRequested, this,
          [this, tree_menu](QPoint at) { tree_menu->popup(tree_->viewport()->mapToGlobal(at)); });
}

// ---------------------------------------------------------------------------
// Settings

void TfrmThumbnails::LoadThumbnailSettings() {
  // The defaults come from the current converter, the current geometry and the view state. Stored
  // values replace them only when there is a store and a parent window. The values read back are
  // then checked: an arrangement of 0 or beyond ±4 becomes 1, a splitter position counts only
  // above 0, and a filter index outside 0 to 10 becomes 0. The controls are not touched here;
  // FillControls does that in Prepare.
  TThumbnailSettings s = ThumbnailSettingsOf(conv_, filter_index_);
  TThumbnailWindowSettings w;
  const QRect g = geometry();
  // The fields are left, top, width, height, a state of 0 (normal) and the number of screens.
  w.Window = {g.left(),   g.top(), g.width(),
              g.height(), 0,       static_cast<int>(QGuiApplication::screens().size())};
  w.FilesViewStyle = view_style_;
  w.FilesArrangeIcons = arrangement_;
  w.SplitterPos = splitter_->sizes().value(0);
  if (store_ && parentWidget()) {
    ReadThumbnailSettings(*store_, s, &w);
    RestorePlacement(w);
  }
  SetViewStyle(w.FilesViewStyle);
  arrangement_ =
      w.FilesArrangeIcons == 0 || std::abs(w.FilesArrangeIcons) > 4 ? 1 : w.FilesArrangeIcons;
  if (w.SplitterPos > 0) splitter_pos_ = w.SplitterPos;
  look_in_ = ThumbnailStartFolder(s.OpenFolder);
  filter_index_ = s.FilterIndex >= 0 && s.FilterIndex <= 10 ? s.FilterIndex : 0;
  ApplyThumbnailSettings(s, conv_);
}

void TfrmThumbnails::RestorePlacement(const TThumbnailWindowSettings& w) {
  // Nothing is done when no placement was stored. A State of 2 means maximised, matching what
  // SaveThumbnailSettings writes.
  if (!w.WindowStored) return;
  const TPlacement& p = w.Window;
  RestoreWindowPlacement(*this, p, p.State == 2);
}

void TfrmThumbnails::SaveThumbnailSettings() {
  if (!store_) return;
  // The controls are copied into conv_ without rendering, so edits not yet finished are still
  // saved.
  ReadControls(false, false);
  TThumbnailSettings s = ThumbnailSettingsOf(conv_, filter_index_);
  s.OpenFolder = look_in_;
  TThumbnailWindowSettings w;
  // When maximised, the normal geometry is stored, so a later unmaximise gets back the earlier
  // size.
  const QRect g = isMaximized() ? normalGeometry() : geometry();
  w.Window = {g.left(),
              g.top(),
              g.width(),
              g.height(),
              isMaximized() ? 2 : 0,
              static_cast<int>(QGuiApplication::screens().size())};
  w.Maximized = isMaximized();
  w.FilesViewStyle = view_style_;
  w.FilesArrangeIcons = arrangement_;
  // Until showEvent has placed the splitter, its sizes are not the real ones, so the stored
  // position is kept.
  w.SplitterPos = splitter_placed_ ? splitter_->sizes().value(0) : splitter_pos_;
  WriteThumbnailSettings(*store_, s, &w);
}

// Called from Prepare before live_ is set, so the control signals fired while filling start no
// render.
void TfrmThumbnails::FillControls() {
  file_type_->setCurrentIndex(filter_index_);
  save_in_->setText(Q(conv_.DestFolder()));
  prefix_->setText(Q(conv_.SubName));
  // The algorithm first: the lossless state decides what the others allow.
  algorithm_->setCurrentIndex(conv_.JpgLossless ? kLosslessIndex
                              : conv_.SmartResample
                                  ? 0
                                  : ResampleFilterIndex(conv_.ImageResampleFilter) + 1);
  resize_->setCurrentIndex(conv_.ResizeMode);
  max_width_->setEnabled(conv_.ResizeMode != scNone);
  max_height_->setEnabled(conv_.ResizeMode != scNone);
  new_name_->setCurrentIndex(conv_.AddSubName);
  prefix_->setEnabled(conv_.AddSubName != adNothing);
  // A limit of 0 or less shows as an empty box.
  max_height_->setText(conv_.MaxHeight > 0 ? QString::number(conv_.MaxHeight) : QString());
  max_width_->setText(conv_.MaxWidth > 0 ? QString::number(conv_.MaxWidth) : QString());
  quality_.slider->setValue(conv_.JpgQuality());
  brightness_.slider->setValue(conv_.ImageBrightness());
  contrast_.slider->setValue(conv_.ImageContrast());
  sharpness_.slider->setValue(conv_.ImageSharpness());
  rotate_.slider->setValue(static_cast<int>(std::lround(conv_.ImageRotate())));
  // The algorithm signal fires only when the index actually changed, so this call makes sure the
  // enabled state matches the stored lossless flag in every case.
  SetLosslessState(conv_.JpgLossless);
}

// The record starts from the converter's current settings, so fields with no control (such as the
// open folder) keep their values. Width and height change only when their text parses as a number.
void TfrmThumbnails::CopyControls() {
  TThumbnailSettings s = ThumbnailSettingsOf(conv_, filter_index_);
  s.SaveFolder = S(save_in_->text().trimmed());
  s.ThumbPrefix = S(prefix_->text());
  s.Resize = resize_->currentIndex();
  s.AppendToName = new_name_->currentIndex();
  bool ok = false;
  int value = max_height_->text().toInt(&ok);
  if (ok) s.MaxHeight = value;
  value = max_width_->text().toInt(&ok);
  if (ok) s.MaxWidth = value;
  const int k = algorithm_->currentIndex();
  // Lossless stores kLosslessAlgorithm; any other item k stores k - 1, so Smart gives -1.
  s.ResizeAlgorithm = k == kLosslessIndex ? kLosslessAlgorithm : k - 1;
  s.JpgQuality = quality_.slider->value();
  s.Brightness = brightness_.slider->value();
  s.Contrast = contrast_.slider->value();
  s.Sharpness = sharpness_.slider->value();
  s.Rotate = rotate_.slider->value();
  ApplyThumbnailSettings(s, conv_);
}

// With render false, the controls are only copied. Otherwise a render starts now when forced or
// when the Preview tab is shown; if not, preview_out_of_date_ makes RightTabChanged render on the
// next switch to Preview.
void TfrmThumbnails::ReadControls(bool render, bool force) {
  CopyControls();
  if (!render) return;
  if (force || PreviewTabShown()) {
    RenderThumbnailPreview();
    preview_out_of_date_ = false;
  } else {
    preview_out_of_date_ = true;
  }
}

// ---------------------------------------------------------------------------
// The panes

bool TfrmThumbnails::PreviewTabShown() const {
  return right_tabs_->currentIndex() == 1;
}

bool TfrmThumbnails::PreviewPending() const {
  // Pending while the delay timer runs, or while a started render has not yet reported back to
  // PreviewReady.
  return timer_.Pending() || finished_generation_ != generation_;
}

void TfrmThumbnails::ShowOriginal(const std::string& file) {
  // The same file is not loaded again, so RefreshFileList clears the pane first to force a reload.
  if (file == original_->FileName()) return;
  // busy_ is set while the picture loads; done() and MakeThumbnails check it.
  busy_ = true;
  {
    TWaitCursor wait;
    ui_.ShowStatus(kUpdatingText);
    // The size is 0 for no file. The modification time, in nanoseconds, is what RefreshFileList
    // compares to detect a changed file.
    shown_size_ = file.empty() ? 0 : FileSize(file);
    const std::optional<TFileStat> st = file.empty() ? std::nullopt : StatPath(file);
    shown_mtime_ = st ? static_cast<int64_t>(st->mtime) * 1000000000 + st->mtime_nsec : 0;
    ++generation_;  // a preview of the previous picture is no longer wanted
    finished_generation_ = generation_;
    preview_->SetFileName({});
    // -1 means the preview size is unknown until PreviewReady sets it.
    preview_bytes_ = -1;
    preview_stack_->setCurrentWidget(no_image_);
    original_->SetFileName(file);
    busy_ = false;
    // An unreadable picture counts as size 0. RenderThumbnailPreview, CopyImageTag and UpdateTitle
    // then treat it as nothing shown.
    if (!original_->Valid()) shown_size_ = 0;
    ReadControls(true, false);
    // Records which picture the preview pane belongs to. It stays empty when no render was started
    // because the Original tab was shown.
    rendered_file_ = PreviewTabShown() ? file : std::string();
    UpdateTitle();
    ui_.ShowStatus(kReadyText);
  }
}

void TfrmThumbnails::RenderThumbnailPreview() {
  // Nothing is rendered without a valid shown picture.
  if (shown_size_ <= 0 || original_->FileName().empty()) return;
  ui_.ShowStatus(kUpdatingText);
  const uint64_t generation = ++generation_;
  // The worker renders with a copy of the settings as they are now; a newer
  // request drops an older one that has not started yet.
  auto converter = std::make_shared<TJwImageConv>(conv_);
  // The copy carries no error or notice callbacks and no ui, so the worker reports only through
  // the values it posts back.
  converter->OnError = nullptr;
  converter->OnNotice = nullptr;
  converter->ui = nullptr;
  const std::string source = original_->FileName();
  const QString folder = temp_.path();
  // A request still waiting in the queue is dropped; with one thread, a render already running
  // goes on and is later discarded by its generation.
  pool_.clear();
  pool_.start([this, converter, source, folder, generation] {
    QString file;
    QString error;
    int64_t bytes = -1;
    try {
      std::vector<uint8_t> encoded = converter->RenderPreview(source);
      bytes = converter->PreviewSize();
      const TImageFileType type = DetectImageType(encoded);
      // The extension follows the detected type of the encoded bytes: png, bmp, or jpg for
      // anything else.
      const char* ext = type == iftPng ? "png" : type == iftBmp ? "bmp" : "jpg";
      // The generation in the name keeps successive previews apart. For example, generation 7
      // encoded as PNG becomes "preview-7.png" in the temporary folder.
      file = folder + QStringLiteral("/preview-%1.%2").arg(generation).arg(QLatin1String(ext));
      WriteFileAtomic(
          S(file), std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
    }
    // The result is posted to the GUI thread as a queued call with this window as the context.
    QMetaObject::invokeMethod(
        this,
        [this, generation, file, bytes, error] { PreviewReady(generation, file, bytes, error); },
        Qt::QueuedConnection);
  });
}

void TfrmThumbnails::PreviewReady(uint64_t generation, const QString& file, int64_t bytes,
                                  const QString& error) {
  // Only the newest request counts. A stale result's file is deleted here and never shown.
  if (generation != generation_) {
    // The user moved on: this preview is not wanted any more.
    if (!file.isEmpty()) DeleteFile(S(file));
    return;
  }
  finished_generation_ = generation;
  // Each preview file is kept while it is shown and deleted when the next one replaces it.
  if (!preview_file_.isEmpty()) DeleteFile(S(preview_file_));
  preview_file_ = file;
  if (error.isEmpty()) {
    preview_bytes_ = bytes;
    preview_->SetFileName(S(file));
  } else {
    preview_bytes_ = -1;
    preview_->SetFileName({});
    ui_.ShowError("Error - " + S(error));
  }
  // The preview is shown only when both the original and the preview are valid and the original
  // has a size; otherwise the "no valid image" label is shown.
  preview_stack_->setCurrentWidget(original_->Valid() && shown_size_ > 0 && preview_->Valid()
                                       ? static_cast<QWidget*>(preview_)
                                       : no_image_);
  UpdateTitle();
  ui_.ShowStatus(kReadyText);
  emit PreviewFinished();
}

void TfrmThumbnails::RightTabChanged(int index) {
  // Switching to Preview with an out-of-date preview forces a render now. The render is
  // asynchronous, so the pane fills when PreviewReady arrives.
  if (index == 1 && preview_out_of_date_) {
    if (!rendered_file_.empty() && rendered_file_ != original_->FileName()) {
      // What the pane shows belongs to another picture.
      preview_->SetFileName({});
      preview_stack_->setCurrentWidget(no_image_);
    }
    TWaitCursor wait;
    ui_.ShowStatus(kUpdatingText);
    ReadControls(true, true);
    rendered_file_ = original_->FileName();
    UpdateTitle();
    ui_.ShowStatus(kReadyText);
    return;
  }
  // The title describes the active pane, so every tab switch updates it.
  UpdateTitle();
}

std::string TfrmThumbnails::PreviewDestinationName() {
  if (original_->FileName().empty()) return {};
  // The current text of the Save in, New name and prefix boxes is written into conv_ first, so the
  // name reflects edits not yet finished.
  conv_.SetDestFolder(S(save_in_->text().trimmed()));
  // A -1 index (an empty box) is treated as item 0.
  conv_.AddSubName = static_cast<TAddSubName>(std::max(0, new_name_->currentIndex()));
  conv_.SubName = S(prefix_->text());
  return NamePart(conv_.DestinationName(original_->FileName(), 0, false));
}

void TfrmThumbnails::UpdateTitle() {
  const QString original_hint = original_->statusTip();
  const QString preview_hint = preview_->statusTip();
  // Three cases follow: before any pick or with no picture, the base title and plain hints; with
  // nothing valid in the active pane, the title with the name only; otherwise the title and the
  // pane's tooltip both carry the details.
  if (!file_selected_once_ || original_->FileName().empty()) {
    setWindowTitle(title_base_);
    original_->setToolTip(original_hint);
    preview_->setToolTip(preview_hint);
    return;
  }
  const bool on_preview = PreviewTabShown();
  // On the Preview tab the name is the one the thumbnail would get; on the Original tab it is the
  // picture's own file name.
  const std::string name = NamePart(on_preview ? PreviewDestinationName() : original_->FileName());
  TJwImageEnView* pane = on_preview ? preview_ : original_;
  if (shown_size_ == 0 || !pane->Valid()) {
    // Nothing shown yet (or the preview is still being rendered).
    setWindowTitle(Q(ThumbnailCaption(S(title_base_), name, "")));
    original_->setToolTip(original_hint);
    preview_->setToolTip(preview_hint);
    return;
  }
  // The byte count is the encoded preview's size on the Preview tab and the original file's size
  // on the Original tab.
  const int64_t bytes = on_preview ? preview_bytes_ : shown_size_;
  const std::string details =
      ThumbnailDetails(pane->PictureWidth(), pane->PictureHeight(), bytes, LocaleFormat());
  // The pane's tooltip becomes the name, two spaces, then the details.
  pane->setToolTip(Q(name + ":  " + details));
  setWindowTitle(Q(ThumbnailCaption(S(title_base_), name, details)));
}

std::string TfrmThumbnails::CopyImageTag() {
  // With nothing shown, the clipboard is left alone and an empty tag is returned.
  if (shown_size_ == 0) return {};
  const bool on_preview = PreviewTabShown();
  const std::string name = on_preview ? PreviewDestinationName() : original_->FileName();
  TJwImageEnView* pane = on_preview ? preview_ : original_;
  // The tag is built from the name and the picture size of the active pane, so the Preview tab
  // gives the thumbnail's name and size.
  const std::string tag = ImageTagText(name, pane->PictureWidth(), pane->PictureHeight());
  QGuiApplication::clipboard()->setText(Q(tag));
  return tag;
}

void TfrmThumbnails::SetSavePngAsJpeg(bool on) {
  // Off goes back to kOutputWebOrJpeg. The menu check is kept in step with the setting.
  conv_.OutputFormat = on ? kOutputJpeg : kOutputWebOrJpeg;
  if (save_png_as_jpeg_) save_png_as_jpeg_->setChecked(on);
  // Only a PNG original is rendered again, and only after a file has been picked.
  if (file_selected_once_ && FileExtLower(original_->FileName()) == "png") {
    RenderThumbnailPreview();
  }
  UpdateTitle();
}

// ---------------------------------------------------------------------------
// The settings controls

void TfrmThumbnails::SliderMoved(TTrack& track, int value) {
  track.slider->setToolTip(QString::number(value) +
                           (track.degrees ? QStringLiteral("°") : QString()));
  // The spin box is written only when the change did not come from it, with its signals blocked so
  // it does not set the slider again.
  if (spin_sync_) {
    const QSignalBlocker block(track.spin);
    track.spin->setValue(value);
  }
  if (!live_) return;
  // On the Preview tab, the delay timer batches quick moves. On the Original tab, ReadControls
  // only copies the values and marks the preview out of date.
  if (PreviewTabShown()) {
    timer_.Start(false);
  } else {
    ReadControls(true, false);
  }
}

void TfrmThumbnails::ResetTrack(QSlider* slider) {
  // These are the start values given to AddTrack: 80 for quality, 0 for the other tracks.
  slider->setValue(slider == quality_.slider ? 80 : 0);
}

void TfrmThumbnails::RoundRotation() {
  if (quality_.slider->isEnabled()) return;  // only the lossless state turns by quarters
  rotate_.slider->setValue(NearestQuarterTurn(rotate_.slider->value()));
}

void TfrmThumbnails::SetLosslessState(bool on) {
  // The current state is read from whether the quality slider is enabled. Returning when it
  // already matches ends the round trip through the algorithm box handler.
  if (on == !quality_.slider->isEnabled()) return;
  if (on) {
    // Lossless allows no resize, full quality, no brightness, contrast or sharpness change, and
    // turns only by quarter turns, which the spin box then steps through in 90s.
    resize_->setCurrentIndex(scNone);
    quality_.slider->setValue(100);
    brightness_.slider->setValue(0);
    contrast_.slider->setValue(0);
    sharpness_.slider->setValue(0);
    rotate_.slider->setValue(NearestQuarterTurn(rotate_.slider->value()));
    rotate_.spin->setSingleStep(90);
  } else {
    rotate_.spin->setSingleStep(1);
  }
  // The rotation track stays enabled; only the other four tracks are disabled in the lossless
  // state.
  for (TTrack* t : {&quality_, &brightness_, &contrast_, &sharpness_}) {
    for (QWidget* w : {static_cast<QWidget*>(t->caption), static_cast<QWidget*>(t->slider),
                       static_cast<QWidget*>(t->spin), static_cast<QWidget*>(t->low),
                       static_cast<QWidget*>(t->high)}) {
      w->setEnabled(!on);
    }
  }
  if (!on && algorithm_->currentIndex() == kLosslessIndex) algorithm_->setCurrentIndex(0);
  if (on && algorithm_->currentIndex() != kLosslessIndex)
    algorithm_->setCurrentIndex(kLosslessIndex);
}

void TfrmThumbnails::BrowseSaveIn() {
  const std::string text = S(save_in_->text().trimmed());
  // The folder dialog opens at the typed folder, resolved against the look-in folder, or at the
  // look-in folder when the box is empty. Cancelling leaves the box unchanged.
  const std::string start = text.empty() ? look_in_ : ResolveThumbnailFolder(text, look_in_);
  const QString chosen = QFileDialog::getExistingDirectory(this, tr("Save in"), Q(start));
  if (!chosen.isEmpty()) {
    save_in_->setText(chosen);
    save_in_->setModified(true);
  }
}

// ---------------------------------------------------------------------------
// The file list

void TfrmThumbnails::SetLookIn(const std::string& folder) {
  // The trailing slash is removed, and an empty result becomes the root folder.
  look_in_ = ExcludeTrailingSlash(folder);
  if (look_in_.empty()) look_in_ = "/";
  const QModelIndex index = tree_model_->index(Q(look_in_));
  if (index.isValid()) {
    // The selection model's signals are blocked, so setting the tree's current folder neither
    // refills the list nor ends tree_follow_.
    const QSignalBlocker block(tree_->selectionModel());
    tree_->setCurrentIndex(index);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
    tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
  }
  // The model may not have read the path yet, so the index can still be invalid. For the next 3 s,
  // model updates keep scrolling the folder into view.
  tree_follow_.start();
  tree_scroll_->start();
}

void TfrmThumbnails::SetViewStyle(int style) {
  // Styles are 0 large icons, 1 small icons, 2 list and 3 details; any other value becomes the
  // list.
  if (style < 0 || style > 3) style = 2;
  view_style_ = style;
  if (style == 3) {
    file_views_->setCurrentWidget(file_details_);
    return;
  }
  file_views_->setCurrentWidget(file_list_);
  if (style == 0) {
    file_list_->setViewMode(QListView::IconMode);
    file_list_->setIconSize(QSize(32, 32));
    file_list_->setGridSize(QSize(80, 64));
    file_list_->setWordWrap(true);
  } else {
    file_list_->setViewMode(QListView::ListMode);
    file_list_->setIconSize(QSize(16, 16));
    file_list_->setGridSize(QSize());
    // Small icons flow left to right and the list flows top to bottom, and both wrap.
    file_list_->setFlow(style == 1 ? QListView::LeftToRight : QListView::TopToBottom);
    file_list_->setWrapping(true);
    file_list_->setWordWrap(false);
  }
  file_list_->setMovement(QListView::Static);
  file_list_->setResizeMode(QListView::Adjust);
}

void TfrmThumbnails::SetArrangement(int arrangement) {
  // 0 or anything beyond ±4 becomes 1, by name. The list is then refilled, keeping the selected
  // files selected.
  if (arrangement == 0 || std::abs(arrangement) > 4) arrangement = 1;
  arrangement_ = arrangement;
  FillFileList(SelectedFiles());
}

void TfrmThumbnails::FillFileList(const std::vector<std::string>& keep) {
  struct TRow {
    std::string name;
    std::string type;
    int64_t size = 0;
    int64_t mtime = 0;
  };
  std::vector<TRow> rows;
  if (!look_in_.empty()) {
    for (const std::string& name : ListThumbnailFiles(look_in_, filter_index_)) {
      TRow row;
      row.name = name;
      row.type = LowerAscii(FileExt(name));
      // A file that cannot be stat'ed keeps size and time 0.
      if (std::optional<TFileStat> st = StatPath(JoinPath(look_in_, name))) {
        row.size = st->size;
        row.mtime = static_cast<int64_t>(st->mtime) * 1000000000 + st->mtime_nsec;
      }
      rows.push_back(std::move(row));
    }
  }
  // The listing comes sorted by name; other arrangements keep that order
  // among equals.
  const int key = std::abs(arrangement_);
  // A stable sort keeps the name order among equal keys. By name (key 1), the comparison is always
  // false, so the listing order stands.
  std::stable_sort(rows.begin(), rows.end(), [key](const TRow& a, const TRow& b) {
    switch (key) {
      case 2:
        return a.size < b.size;
      case 3:
        return a.type < b.type;
      case 4:
        return a.mtime < b.mtime;
      default:
        return false;
    }
  });
  // A negative arrangement reverses the whole sorted list. For example, -2 with sizes 10, 30 and
  // 20 sorts to 10, 20, 30 and shows as 30, 20, 10.
  if (arrangement_ < 0) std::reverse(rows.begin(), rows.end());

  // filling_list_ stays set until the kept files are selected again, so the selection signals
  // meanwhile load no picture.
  filling_list_ = true;
  files_selection_->clear();
  files_model_->removeRows(0, files_model_->rowCount());
  QFileIconProvider icons;
  const QLocale locale;
  for (const TRow& row : rows) {
    const QString path = Q(JoinPath(look_in_, row.name));
    auto* name = new QStandardItem(icons.icon(QFileInfo(path)), Q(row.name));
    name->setData(Q(row.name), kNameRole);
    auto* size = new QStandardItem(locale.formattedDataSize(row.size));
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The type column reads the extension in upper case plus " file", for example "JPG file".
    auto* type = new QStandardItem(Q(row.type).toUpper() + tr(" file"));
    auto* date =
        new QStandardItem(locale.toString(QFileInfo(path).lastModified(), QLocale::ShortFormat));
    files_model_->appendRow({name, size, type, date});
  }
  if (!keep.empty()) SelectFiles(keep);
  filling_list_ = false;
  file_details_->resizeColumnToContents(0);
  UpdateButtons();
  // If a picture had been shown and nothing is selected after the refill, the original pane is
  // cleared.
  if (file_selected_once_ && !files_selection_->hasSelection()) ShowOriginal({});
}

void TfrmThumbnails::RefreshFileList() {
  FillFileList(SelectedFiles());
  // A shown picture that changed on disk is shown afresh.
  const std::string shown = original_->FileName();
  if (!shown.empty()) {
    const std::optional<TFileStat> st = StatPath(shown);
    const int64_t mtime = st ? static_cast<int64_t>(st->mtime) * 1000000000 + st->mtime_nsec : 0;
    // A missing file gives time 0, which also differs from a shown file's time, so it is reloaded
    // too. The pane is cleared first because ShowOriginal skips a file name it already shows.
    if (mtime != shown_mtime_) {
      ShowOriginal({});
      ShowOriginal(shown);
    }
  }
}

std::vector<std::string> TfrmThumbnails::ListedFiles() const {
  std::vector<std::string> names;
  for (int r = 0; r < files_model_->rowCount(); ++r) {
    // Names come in row order, so the sort order of the list is kept.
    names.push_back(S(files_model_->item(r)->data(kNameRole).toString()));
  }
  return names;
}

std::vector<std::string> TfrmThumbnails::SelectedFiles() const {
  std::vector<std::string> names;
  for (int r = 0; r < files_model_->rowCount(); ++r) {
    if (files_selection_->isRowSelected(r)) {
      names.push_back(S(files_model_->item(r)->data(kNameRole).toString()));
    }
  }
  return names;
}

void TfrmThumbnails::SelectFiles(const std::vector<std::string>& names) {
  QItemSelection selection;
  QModelIndex first;
  for (int r = 0; r < files_model_->rowCount(); ++r) {
    const std::string name = S(files_model_->item(r)->data(kNameRole).toString());
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    const QModelIndex index = files_model_->index(r, 0);
    // Whole rows are selected. Names not in the list are ignored.
    selection.select(index, files_model_->index(r, files_model_->columnCount() - 1));
    if (!first.isValid()) first = index;
  }
  // ClearAndSelect replaces the old selection, so an empty list of names clears it.
  files_selection_->select(selection, QItemSelectionModel::ClearAndSelect);
  // The first matching row becomes the current one without changing the selection, so CurrentFile
  // returns it.
  if (first.isValid()) files_selection_->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

std::string TfrmThumbnails::CurrentFile() const {
  // The file both focused and selected, else the first selected, else the
  // focused one.
  const QModelIndex current = files_selection_->currentIndex();
  if (current.isValid() && files_selection_->isRowSelected(current.row())) {
    return S(files_model_->item(current.row())->data(kNameRole).toString());
  }
  const std::vector<std::string> selected = SelectedFiles();
  if (!selected.empty()) return selected.front();
  if (current.isValid()) return S(files_model_->item(current.row())->data(kNameRole).toString());
  return {};
}

void TfrmThumbnails::ReportSelectedFile() {
  // Stopped in case this call came straight from a first pick while the delay was running.
  report_timer_->stop();
  const std::vector<std::string> selected = SelectedFiles();
  if (selected.empty()) return;
  const std::string name = CurrentFile();
  if (std::find(selected.begin(), selected.end(), name) == selected.end()) return;
  // From now on, new picks go through the 320 ms delay and the title shows file details.
  file_selected_once_ = true;
  ShowOriginal(JoinPath(look_in_, name));
}

void TfrmThumbnails::UpdateButtons() {
  // No batch can start while busy_ is set. Make All needs a non-empty list, and Make needs a
  // selection.
  make_all_->setEnabled(!busy_ && files_model_->rowCount() > 0);
  make_->setEnabled(!busy_ && files_selection_->hasSelection());
}

void TfrmThumbnails::DeleteSelectedFiles() {
  const std::vector<std::string> names = SelectedFiles();
  if (names.empty()) return;
  const std::string question =
      names.size() == 1 ? "Are you sure you want to move \"" + names.front() + "\" to the trash?"
                        : "Are you sure you want to move these " + std::to_string(names.size()) +
                              " files to the trash?";
  // The question defaults to No.
  if (ui_.Ask(question, false) != TAnswer::Yes) return;
  for (const std::string& name : names) {
    const std::string path = JoinPath(look_in_, name);
    // The shown picture is released before its file is moved to the trash.
    if (path == original_->FileName()) ShowOriginal({});
    std::string error;
    // A failure is reported, and the remaining files are still tried.
    if (!MoveToTrash(path, &error)) ui_.ShowError(error);
  }
  // The refill keeps no selection.
  FillFileList();
}

void TfrmThumbnails::ShowFileProperties() {
  const std::vector<std::string> names = SelectedFiles();
  if (names.size() != 1) return;
  const std::string text = FilePropertiesText(JoinPath(look_in_, CurrentFile()), LocaleFormat());
  if (!text.empty()) ui_.ShowMessage(text);
}

// ---------------------------------------------------------------------------
// Showing, making and closing

void TfrmThumbnails::Prepare(const std::string& folder,
                             const std::vector<std::string>& select_files) {
  // An explicit folder wins; otherwise the stored look-in folder is used, or failing that the
  // start folder.
  if (!folder.empty()) look_in_ = ExcludeTrailingSlash(folder);
  if (look_in_.empty()) look_in_ = ThumbnailStartFolder({});
  FillControls();
  SetLookIn(look_in_);
  FillFileList();
  // Set only after the controls and the list are filled, so those steps start no render or timer.
  live_ = true;
  if (!select_files.empty()) {
    std::vector<std::string> names;
    for (const std::string& f : select_files) {
      // Relative names are resolved against the look-in folder. Only files directly in it are
      // selected: with look_in_ "/a/b", "/a/b/x.jpg" becomes "x.jpg" and "/a/c/y.jpg" is dropped.
      const std::string path = AbsolutePath(f, look_in_);
      if (ExcludeTrailingSlash(FolderPart(path)) == look_in_) names.push_back(NamePart(path));
    }
    // No file has been picked yet, so this selection shows its current file at once through the
    // selection handler.
    SelectFiles(names);
  }
  UpdateTitle();
}

bool TfrmThumbnails::Execute(const std::string& folder,
                             const std::vector<std::string>& select_files) {
  Prepare(folder, select_files);
  exec();
  // The window runs modally. total_created_ adds up every batch made by this window object, so any
  // thumbnail made so far gives true.
  return total_created_ > 0;
}

void TfrmThumbnails::MakeThumbnails(bool all) {
  // A second start while a batch runs (reachable through ProcessEvents) is ignored.
  if (busy_) return;
  busy_ = true;
  stop_requested_ = false;
  UpdateButtons();
  ReadControls(false, false);
  const std::vector<std::string> names = all ? ListedFiles() : SelectedFiles();
  progress_->setValue(0);
  // The maximum is at least 1, because a maximum of 0 would turn the bar into a busy indicator
  // when no files are chosen.
  progress_->setMaximum(std::max<int>(1, static_cast<int>(names.size())));
  progress_->setVisible(true);
  stop_->setVisible(true);
  stop_->setEnabled(true);
  TThumbnailBatchResult result;
  {
    TWaitCursor wait;
    // The callback shows index of count, handles pending events so Stop can be clicked, and
    // returns false once Stop was asked for.
    result = pictavo::MakeThumbnails(conv_, look_in_, names, ui_, 0, [this](int index, int count) {
      progress_->setMaximum(count);
      progress_->setValue(index);
      progress_->setFormat(QStringLiteral("%v / %m"));
      ui_.ProcessEvents();
      return !stop_requested_;
    });
  }
  progress_->setVisible(false);
  stop_->setVisible(false);
  total_created_ += result.created;
  busy_ = false;
  UpdateButtons();
  // With no Save in folder the list is refilled, and only after something was made.
  if (result.created > 0 && conv_.DestFolder().empty()) RefreshFileList();
  // A newly created folder appears in the tree after the model reads the folders again.
  if (result.folder_created) {
    tree_model_->setRootPath(QString());
    tree_model_->setRootPath(QStringLiteral("/"));
  }
}

void TfrmThumbnails::done(int result) {
  // Closing waits until the running work is over.
  if (busy_) return;
  timer_.Stop();
  report_timer_->stop();
  // The timers are stopped first, so no delayed render or report runs while the settings are saved
  // and the window closes.
  SaveThumbnailSettings();
  QDialog::done(result);
}

void TfrmThumbnails::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous() && !splitter_placed_) {
    // The splitter has its size now; the tree gets the stored height, or
    // a little less than half at first.
    splitter_placed_ = true;
    const int total = splitter_->sizes().value(0) + splitter_->sizes().value(1);
    // For example, with 400 pixels in all and nothing stored, the tree gets 180 pixels. With 500
    // stored, it gets min(500, 360) = 360, so the list always keeps at least 40.
    const int tree = splitter_pos_ > 0 ? std::min(splitter_pos_, total - 40) : total * 45 / 100;
    splitter_->setSizes({tree, total - tree});
  }
  // The tree has its size now: bring the look-in folder into view.
  tree_scroll_->start();
}

bool TfrmThumbnails::event(QEvent* event) {
  // The window has no status bar of its own: hints go to the program's.
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    // An empty tip is not passed on, but the event is still taken as handled.
    if (!tip.isEmpty()) ui_.ShowStatus(S(tip));
    return true;
  }
  return QDialog::event(event);
}

bool TfrmThumbnails::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (TTrack* t : {&quality_, &brightness_, &contrast_, &sharpness_, &rotate_}) {
      // Double-clicking a track's caption resets that track, and the click goes no further.
      if (watched == t->caption) {
        ResetTrack(t->slider);
        return true;
      }
    }
  }
  if (event->type() == QEvent::FocusOut && (watched == rotate_.slider || watched == rotate_.spin)) {
    // Leaving the rotation slider or spin box rounds the angle, which RoundRotation does only in
    // the lossless state.
    RoundRotation();
  }
  if (event->type() == QEvent::FocusIn && (watched == max_width_ || watched == max_height_)) {
    // The modified flag is cleared on entry, so editingFinished restarts the timer only for edits
    // made during this visit to the box.
    static_cast<QLineEdit*>(watched)->setModified(false);
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace pictavo
