/*
 * Puts the Albums List tab on top of a TAlbumList. The grid mirrors the list's rows and selection.
 * Every command runs through Run, which shows exceptions and then calls Refresh to rebuild the
 * rows and button states from the list. The grid's font, colours, line style and column widths
 * live in the window state's grdAlbumListLook. ApplyAppearance pushes them into the widgets, and
 * menu choices and column drags write back into that same state. The refreshing_ flag marks
 * changes the page makes itself, so the selection and resize signals they raise are not written
 * back into the list or the saved widths.
 */
#include "app/ui/albums_list_page.h"

#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <exception>

#include "app/ui/page_details_page.h"
#include "app/ui/state_binding.h"
#include "platform/user_interface.h"
#include "publish/album_list.h"
#include "settings/window_state.h"

namespace pictavo {

namespace {

// The grid's view and its default column widths.
constexpr char kView[] = "RvDefaultAlbum";
// Used for column 0 or 1 when the state holds no width for it, or a width of 0 or less.
constexpr int kDefaultWidths[] = {220, 214};

// Grid lines: 1 vertical, 2 horizontal, 3 both, 0 none.
constexpr int kVerticalLines = 1;
// These are bit flags: 3 sets both, and the delegate tests each bit on its own.
constexpr int kHorizontalLines = 2;

// Draws the grid lines that the appearance asks for below and right of
// each cell.
class TGridLinesDelegate : public QStyledItemDelegate {
 public:
  // lines is called on every paint, so a new setting shows at the next repaint without replacing
  // the delegate.
  TGridLinesDelegate(std::function<int()> lines, QObject* parent)
      : QStyledItemDelegate(parent), lines_(std::move(lines)) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The normal cell is painted first and the lines go on top of it. save/restore keep the Mid
    // pen from leaking into later painting.
    QStyledItemDelegate::paint(painter, option, index);
    const int lines = lines_();
    if (lines == 0) return;
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    const QRect r = option.rect;
    // Only the right and bottom edges are drawn. The neighbouring cells' edges close the grid.
    if (lines & kVerticalLines) painter->drawLine(r.topRight(), r.bottomRight());
    if (lines & kHorizontalLines) painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
  }

 private:
  std::function<int()> lines_;
};

// Colours of the settings: blue * 65536 + green * 256 + red, or one of the
// system's colours (high byte set), which the desktop's palette gives.
bool IsSystemColour(int value) {
  // Any nonzero top byte marks a system colour. For example, 0x00FF0000 is plain blue, while
  // 0x80000005 is left to the palette.
  return (static_cast<uint32_t>(value) & 0xFF000000u) != 0;
}

std::string WidthKey(int column) {
  // Keys are "RvDefaultAlbum_0" and "RvDefaultAlbum_1" in column_widths.
  return std::string(kView) + "_" + std::to_string(column);
}

// A title with line breaks shows on one line.
QString OneLine(const std::string& text) {
  QString shown = ToQt(text);
  // "\r\n" is replaced before the single characters, so one Windows-style break becomes one space,
  // not two.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
  shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return shown;
}

}  // namespace

TAlbumsListPage::TAlbumsListPage(TDeps deps, QWidget* parent)
    : QWidget(parent), d_(std::move(deps)) {
  grid_ = new QTableWidget(0, 2, this);
  grid_->setObjectName(QStringLiteral("grdAlbumList"));
  grid_->setAccessibleName(tr("List of albums"));
  SetHint(grid_, "List of available albums");
  grid_->setHorizontalHeaderLabels({tr("Album Title"), tr("File Name or URL")});
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setShowGrid(false);  // the delegate draws the chosen lines
  grid_->setWordWrap(false);
  grid_->verticalHeader()->setVisible(false);
  grid_->horizontalHeader()->setHighlightSections(false);
  // The delegate reads the grid-line setting through Look() at paint time.
  grid_->setItemDelegate(new TGridLinesDelegate([this] { return Look().grid_lines; }, grid_));
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter lets eventFilter catch Return and Enter before the grid does.
  grid_->installEventFilter(this);

  show_ = NamedButton(this, "btnShowAlbum", "&Show Album",
                      "Show Album|Shows the first selected album in your browser");
  show_->setDefault(true);
  remove_ = NamedButton(this, "btnRemoveAlbum", "&Remove",
                        "Remove|Remove an album or Web page from the list");
  add_ = NamedButton(this, "btnAddAlbum", "&Add", "Add|Add an album or Web page to the list");
  edit_ = NamedButton(this, "btnEditAlbum", "E&dit HTML",
                      "Edit HTML|Edit the Web page in your chosen text editor");

  auto* layout = new QGridLayout(this);
  layout->addWidget(grid_, 0, 0, 5, 1);
  layout->addWidget(show_, 0, 1);
  layout->addWidget(remove_, 1, 1);
  layout->addWidget(add_, 2, 1);
  layout->addWidget(edit_, 3, 1);
  layout->setRowStretch(4, 1);
  layout->setColumnStretch(0, 1);

  connect(show_, &QPushButton::clicked, this, &TAlbumsListPage::ShowAlbum);
  connect(remove_, &QPushButton::clicked, this, &TAlbumsListPage::RemoveAlbum);
  connect(add_, &QPushButton::clicked, this, &TAlbumsListPage::AddAlbum);
  connect(edit_, &QPushButton::clicked, this, &TAlbumsListPage::EditHtml);
  connect(grid_, &QTableWidget::itemSelectionChanged, this, &TAlbumsListPage::SelectionChanged);
  // A double click acts as "&Show Album" while that button is enabled.
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] {
    if (show_->isEnabled()) ShowAlbum();
  });
  connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int width) {
            // Resizes made by ApplyAppearance or Refresh are skipped, so only the user's drags are
            // saved, each under its column's WidthKey.
            if (!refreshing_) Look().column_widths[WidthKey(column)] = width;
          });
  BuildMenu();
  connect(grid_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { menu_->popup(grid_->viewport()->mapToGlobal(pos)); });

  // The font, widths and row height are set first, then Refresh fills the rows and button states
  // from the album list.
  ApplyAppearance();
  Refresh();
}

// A reference into the window state, so every change made through it is kept in the settings.
TGridAppearance& TAlbumsListPage::Look() {
  return d_.state.grdAlbumListLook;
}

void TAlbumsListPage::BuildMenu() {
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("pmnAlbumGrid"));
  // Adds a translated action with an object name and returns it, so the caller can connect it.
  auto add = [this](QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(tr(caption));
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  clear_list_ = add(menu_, "smnClearList", "Clear &List...");
  connect(clear_list_, &QAction::triggered, this, &TAlbumsListPage::ClearList);
  edit_title_ = add(menu_, "smnEditTitle", "&Edit Title...");
  connect(edit_title_, &QAction::triggered, this, &TAlbumsListPage::EditTitle);
  menu_->addSeparator();

  // The grid's appearance, kept in the settings with the album grid.
  connect(add(menu_, "smnFont", "&Font..."), &QAction::triggered, this, [this] {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, grid_->font(), this, tr("Font"));
    if (!ok) return;
    Look().font = SettingOfFont(chosen, Look().font);
    ApplyAppearance();
  });
  connect(add(menu_, "smnBackgroundColor", "&Background Color..."), &QAction::triggered, this,
          [this] {
            const QColor chosen = QColorDialog::getColor(grid_->palette().color(QPalette::Base),
                                                         this, tr("Background Color"));
            if (!chosen.isValid()) return;
            Look().background_color = static_cast<int>(ColourValue(chosen));
            ApplyAppearance();
          });
  QMenu* lines = menu_->addMenu(tr("&Grid Lines"));
  lines->menuAction()->setObjectName(QStringLiteral("smnGridLines"));
  // The group is owned by the submenu. A QActionGroup is exclusive by default, so only one line
  // style carries a check mark.
  grid_lines_ = new QActionGroup(lines);
  const struct {
    const char* name;
    const char* caption;
    int value;
  } kLines[] = {{"smnGridNone", "&None", 0},
                {"smnGridHorizontal", "&Horizontal", kHorizontalLines},
                {"smnGridVertical", "&Vertical", kVerticalLines},
                {"smnGridBoth", "&Both", kVerticalLines | kHorizontalLines}};
  for (const auto& l : kLines) {
    QAction* action = add(lines, l.name, l.caption);
    action->setCheckable(true);
    // The flag value in data serves both the triggered handler and UpdateMenu, which checks the
    // entry equal to the stored setting.
    action->setData(l.value);
    grid_lines_->addAction(action);
  }
  connect(grid_lines_, &QActionGroup::triggered, this, [this](QAction* action) {
    Look().grid_lines = action->data().toInt();
    // A repaint is enough, because the delegate reads the setting on every paint.
    grid_->viewport()->update();
  });
  // Enabled states and check marks are worked out each time the menu opens, so they follow any
  // change since the last popup.
  connect(menu_, &QMenu::aboutToShow, this, &TAlbumsListPage::UpdateMenu);
}

void TAlbumsListPage::UpdateMenu() {
  clear_list_->setEnabled(d_.albums.ClearListEnabled());
  edit_title_->setEnabled(d_.albums.EditTitleEnabled());
  for (QAction* action : grid_lines_->actions())
    action->setChecked(action->data().toInt() == Look().grid_lines);
}

void TAlbumsListPage::ApplyAppearance() {
  const TGridAppearance& look = Look();
  // Set so that the sectionResized signals raised by setColumnWidth below do not overwrite the
  // saved widths.
  refreshing_ = true;
  const QFont base = QApplication::font(grid_);
  grid_->setFont(FontOfSetting(look.font, base));
  QPalette palette = QApplication::palette(grid_);
  // For a system colour the application palette's own colour stays in place.
  if (!IsSystemColour(look.background_color))
    palette.setColor(QPalette::Base, ColourOf(static_cast<uint32_t>(look.background_color)));
  if (!IsSystemColour(look.font.color))
    palette.setColor(QPalette::Text, ColourOf(static_cast<uint32_t>(look.font.color)));
  grid_->setPalette(palette);
  for (int column = 0; column < 2; ++column) {
    const auto width = look.column_widths.find(WidthKey(column));
    grid_->setColumnWidth(column, width != look.column_widths.end() && width->second > 0
                                      ? width->second
                                      : kDefaultWidths[column]);
  }
  // The row height is the font's line height plus 6 pixels; a 16-pixel font gives 22-pixel rows.
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  grid_->viewport()->update();
  refreshing_ = false;
}

void TAlbumsListPage::Refresh() {
  // While set, SelectionChanged ignores the clearing and reselecting below, so the list's own
  // selection is not overwritten.
  refreshing_ = true;
  const std::vector<TAlbumRow>& rows = d_.albums.Rows();
  grid_->clearSelection();
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i);
    auto* title = new QTableWidgetItem(OneLine(rows[i].title));
    title->setToolTip(ToQt(rows[i].title));
    grid_->setItem(row, 0, title);
    auto* link = new QTableWidgetItem(ToQt(rows[i].path));
    link->setToolTip(ToQt(rows[i].path));
    grid_->setItem(row, 1, link);
  }
  // The grid takes its selection from the list. A negative value leaves no row selected.
  const int selected = d_.albums.Selected();
  if (selected >= 0) {
    grid_->setCurrentCell(selected, 0);
    grid_->selectRow(selected);
  }
  // Cleared before UpdateButtons, which reads only the list.
  refreshing_ = false;
  UpdateButtons();
}

void TAlbumsListPage::SelectionChanged() {
  if (refreshing_) return;
  const QList<QTableWidgetItem*> items = grid_->selectedItems();
  // Selection is single-row, so the first selected item's row is the selected row. An empty
  // selection sends -1.
  d_.albums.SelectRow(items.isEmpty() ? -1 : items.front()->row());
  UpdateButtons();
}

void TAlbumsListPage::UpdateButtons() {
  const TAlbumListButtons& b = d_.albums.Buttons();
  show_->setEnabled(b.btnShowAlbumEnabled);
  remove_->setEnabled(b.btnRemoveAlbumEnabled);
  edit_->setEnabled(b.btnEditAlbumEnabled);
  // The editor option may have changed on the options tab since.
  edit_->setVisible(EditHtmlVisible(d_.state.edtDefaultEditor));
}

// Only std::exception is caught, and its message is shown. Refresh runs either way, so the grid
// shows the list as the command left it.
void TAlbumsListPage::Run(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    d_.ui.ShowError(e.what());
  }
  Refresh();
}

void TAlbumsListPage::ShowAlbum() {
  const std::string path = d_.albums.SelectedPath();
  // With no selected path, or no preview handler, nothing runs and no Refresh happens.
  if (path.empty() || !d_.preview) return;
  // path is captured by reference, which holds because Run calls the command before returning.
  Run([this, &path] { d_.preview(path); });
}

void TAlbumsListPage::RemoveAlbum() {
  Run([this] { d_.albums.RemoveSelectedAlbum(); });
}

void TAlbumsListPage::AddAlbum() {
  Run([this] {
    TFileDialog dialog;
    dialog.title = "Add Album";
    dialog.filter = "Web pages (*.htm;*.html)|*.htm;*.html|All files (*.*)|*.*";
    dialog.default_ext = "html";
    dialog.folder = d_.albums.AlbumsFolder();
    dialog.must_exist = true;
    // A cancelled dialog adds nothing, but Run still refreshes the page.
    if (const auto chosen = d_.ui.ChooseFile(dialog)) d_.albums.AddAlbum(*chosen);
  });
}

void TAlbumsListPage::EditHtml() {
  const std::string path = d_.albums.SelectedPath();
  // Uses the same visibility test as UpdateButtons, so the command does nothing while the button
  // is hidden.
  if (path.empty() || !d_.edit_html || !EditHtmlVisible(d_.state.edtDefaultEditor)) return;
  Run([this, &path] { d_.edit_html(path); });
}

void TAlbumsListPage::ClearList() {
  // Repeats the test UpdateMenu uses to enable the entry, because this method is also public.
  if (!d_.albums.ClearListEnabled()) return;
  Run([this] { d_.albums.ClearAlbumList(); });
}

void TAlbumsListPage::EditTitle() {
  if (!d_.albums.EditTitleEnabled()) return;
  Run([this] { d_.albums.EditSelectedTitle(); });
}

void TAlbumsListPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs each time the tab is shown, so the buttons and E&dit HTML's visibility follow settings
  // changed on other tabs.
  UpdateButtons();
}

bool TAlbumsListPage::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the grid presses the default button, "&Show Album".
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The key is only consumed when Show is enabled. Otherwise the grid handles it normally.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && show_->isEnabled()) {
      ShowAlbum();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace pictavo
