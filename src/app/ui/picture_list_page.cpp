/*
 * Builds the picture-list tab: a table of pictures beside Include/Exclude, Sort, Up/Down and a
 * one-line description box that grows over the side panel while it has the focus. The table reads
 * rows through a table model over the grid's list. Each user action goes through d_.run to the
 * grid or the collection, and then ShowPictureList reloads the model and copies the list's
 * selection, current row, column widths, sorting choices and description back into the view. The
 * showing_ flag keeps the view's own selection and resize signals from being written back into the
 * list during that copy, and setting_description_ does the same for text the code puts into the
 * box. An event filter gives the grid Ctrl keys, Delete and type-ahead search, and gives the
 * description box Enter, Shift+Enter and Ctrl+Enter handling.
 */
#include "app/ui/picture_list_page.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QVBoxLayout>
#include <string_view>

#include "app/main_window_model.h"
#include "app/ui/page_details_page.h"
#include "app/ui/picture_table_model.h"
#include "app/ui/state_binding.h"
#include "pictures/description_box.h"
#include "pictures/picture_collection.h"
#include "pictures/picture_grid.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "settings/reg_or_ini.h"
#include "settings/window_state.h"
#include "template/color_value.h"

namespace pictavo {

// Paints the grid lines the user chose: 1 vertical, 2 horizontal, 3 both.
class TGridLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Bit mask set by ApplyGridLook from the state: 0 none, 1 vertical (right edge), 2 horizontal
  // (bottom edge), 3 both.
  int lines = 3;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The base painting comes first, so the lines are drawn over the cell's text and selection
    // background.
    QStyledItemDelegate::paint(painter, option, index);
    if (lines == 0) return;
    const QWidget* widget = option.widget;
    // The style gives the grid line colour as an int. With no widget the hint is -1, and the
    // palette's Mid colour is used instead.
    const int hint =
        widget ? widget->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, widget) : -1;
    const QColor colour = hint != -1 ? QColor::fromRgba(static_cast<QRgb>(hint))
                                     : option.palette.color(QPalette::Mid);
    painter->save();
    painter->setPen(colour);
    const QRect& r = option.rect;
    // Each cell draws only its bottom and right edge, so neighbouring cells together make a single
    // line between them.
    if (lines & 2) painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (lines & 1) painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
  }
};

namespace {

// A system colour (negative) as the grid shows it; nullopt for the
// desktop's own colour (the window colour, the window-text colour).
std::optional<QColor> ColourOfValue(int value, int system_default) {
  // Returning nullopt for the default leaves the palette's platform colour in place.
  if (value == system_default) return std::nullopt;
  // Negative values are system colours looked up by their low byte, so a value whose low byte is 5
  // is looked up as system colour 5. If the lookup fails, the platform colour stays.
  if (value < 0) {
    if (auto fixed = SystemColorValue(value & 0xFF)) return ColourOf(*fixed);
    return std::nullopt;
  }
  // A non-negative value is blue * 65536 + green * 256 + red, so 255 is full red.
  return ColourOf(static_cast<uint32_t>(value));
}

// The description as the core keeps it: line breaks as CR LF.
std::string BoxTextToCore(const QString& text) {
  // The text is copied byte by byte, and each LF becomes CR LF, so "a\nb" becomes "a\r\nb".
  std::string out;
  for (char c : FromQt(text)) {
    if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

QString CoreTextToBox(const std::string& text) {
  QString out = ToQt(text);
  // CR LF must be replaced before a lone CR. In the other order, "\r\n" would turn into two line
  // breaks.
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

// Counts both the main Return key and the keypad Enter key.
bool IsReturn(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// Builds the table, the side panel and the context menu, then applies the stored look.
// ShowPictureList later fills the view.
TPictureListPage::TPictureListPage(TDeps deps, QWidget* parent)
    : QWidget(parent), d_(std::move(deps)) {
  auto* page = this;
  auto* layout = new QGridLayout(page);
  model_ = new TPictureTableModel(d_.grid, this);
  view_ = new QTableView(page);
  auto* list = view_;
  list->setObjectName(QStringLiteral("grdPictureList"));
  list->setAccessibleName(tr("List of pictures"));
  list->setModel(model_);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setWordWrap(false);
  list->setShowGrid(false);  // the delegate draws the lines the user chose
  lines_delegate_ = new TGridLineDelegate(list);
  list->setItemDelegate(lines_delegate_);
  list->verticalHeader()->hide();
  // Row height is the font height plus 6 pixels. ApplyGridLook recomputes it when the font
  // changes.
  list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
  list->horizontalHeader()->setStretchLastSection(true);
  list->horizontalHeader()->setSectionsClickable(true);
  // Key presses and shortcut overrides on the table go to eventFilter and from there to
  // GridKeyPressed.
  list->installEventFilter(this);
  // A column the user widens keeps its width in its view and in the
  // program's settings; the stretched last column keeps the width it has.
  connect(list->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int section, int, int width) {
            // ShowPictureList's setColumnWidth also emits sectionResized, and showing_ ignores
            // those calls so restored widths are not stored again. A width of 0 is a hidden
            // column.
            if (showing_ || width <= 0) return;
            const QHeaderView* header = view_->horizontalHeader();
            // Scans from the right for the last visible column, which the header stretches.
            int last = -1;
            for (int c = header->count() - 1; c >= 0 && last < 0; --c)
              if (!header->isSectionHidden(c)) last = c;
            if (section == last) return;
            // The key joins the view's name and the column number, as "<view name>_2" for column
            // 2, so each view keeps its own widths.
            const std::string key =
                std::string(PictureViewName(d_.grid.List().View())) + "_" + std::to_string(section);
            // The width goes to the list at once and into the state, so the next ShowPictureList
            // restores it.
            d_.grid.List().RestoreColumnWidths({{key, width}});
            d_.state.grdPictureListLook.column_widths[key] = width;
          });
  connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    d_.run([this, section] {
      // The grid numbers header columns from 1, while the view counts from 0.
      d_.grid.SortByHeader(section + 1);
      ShowPictureList();
    });
  });
  connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // Both selection and current-row changes are passed on, except while ShowPictureList is
    // pushing the list's own selection into the view.
    if (!showing_) SelectionChanged();
  });
  connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (!showing_) SelectionChanged();
  });
  connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    // Opens the picture only when exactly one picture is selected.
    if (!index.isValid() || d_.grid.List().SelectedCount() != 1) return;
    const std::string path = SelectedPath();
    // The path is copied into the lambda, so d_.run gets a value that does not depend on the later
    // selection.
    if (!path.empty() && d_.show_file) d_.run([this, path] { d_.show_file(path); });
  });
  layout->addWidget(list, 0, 0);

  // The buttons, the sort box and the description box stand beside the grid.
  auto* side = new QVBoxLayout;
  include_ = NamedButton(page, "btnInclude", "&Include", nullptr);
  connect(include_, &QPushButton::clicked, this, [this] {
    d_.run([this] {
      // When pictures are picked by hand, Include opens a file dialog to add files. Otherwise it
      // includes the selected pictures of the folder.
      if (d_.state.cbxPickManually) {
        AddImages();
      } else {
        d_.collection.IncludeSelection();
      }
      ShowPictureList();
    });
  });
  exclude_ = NamedButton(page, "btnExclude", "&Exclude", nullptr);
  connect(exclude_, &QPushButton::clicked, this, [this] {
    d_.run([this] {
      // When pictures are picked by hand, Exclude removes the selected rows and gives the focus
      // back to the grid.
      if (d_.state.cbxPickManually) {
        d_.collection.RemoveSelection();
        view_->setFocus();
      } else {
        d_.collection.ExcludeSelection();
      }
      ShowPictureList();
    });
  });
  up_ = NamedButton(page, "btnUp", "&Up", "Up|Move the selected pictures up");
  auto* down = NamedButton(page, "btnDown", "&Down", "Down|Move the selected pictures down");
  // Up and Down share one handler. The bool is true for Up.
  const std::pair<QPushButton*, bool> movers[] = {{up_, true}, {down, false}};
  for (const auto& mover : movers) {
    const bool upwards = mover.second;
    connect(mover.first, &QPushButton::clicked, this, [this, upwards] {
      d_.run([this, upwards] {
        d_.grid.MovePictures(upwards);
        ShowPictureList();
      });
    });
  }
  auto* sorting = new QComboBox(page);
  sorting->setObjectName(QStringLiteral("cmbSorting"));
  SetHint(sorting, "Sort|Order of the pictures in the album");
  // activated fires only on a user's choice, not on ShowPictureList's setCurrentIndex, so
  // refilling the box does not sort again.
  connect(sorting, &QComboBox::activated, this, [this](int index) {
    d_.run([this, index] {
      d_.grid.ChooseSorting(index);
      ShowPictureList();
    });
  });
  auto* sort_label = new QLabel(tr("&Sort by:"), page);
  sort_label->setBuddy(sorting);
  side->addWidget(include_);
  side->addWidget(exclude_);
  side->addSpacing(12);
  side->addWidget(sort_label);
  side->addWidget(sorting);
  side->addWidget(up_);
  side->addWidget(down);
  side->addStretch(1);

  description_label_ = new QLabel(tr("Edit des&cription:"), page);
  description_label_->setObjectName(QStringLiteral("lblDescription"));
  // The placeholder holds the box's place in the layout. The edit box is a child of the page
  // outside the layout, and PlaceDescriptionBox sets it over the placeholder, so it can grow over
  // the buttons.
  description_place_ = new QWidget(page);
  description_place_->setObjectName(QStringLiteral("pnlDescriptionPlace"));
  description_ = new QPlainTextEdit(page);
  description_->setObjectName(QStringLiteral("edtDescription"));
  description_->setAccessibleName(tr("Description"));
  // Tab moves the focus instead of typing a tab into the description.
  description_->setTabChangesFocus(true);
  description_->setLineWrapMode(QPlainTextEdit::NoWrap);
  description_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  description_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  description_label_->setBuddy(description_);
  // One line while the box has no focus.
  const int line_height = description_->fontMetrics().lineSpacing() +
                          2 * (description_->frameWidth() +
                               static_cast<int>(description_->document()->documentMargin()));
  // The height is line spacing plus twice the frame width and document margin. For example, 16 + 2
  // * (1 + 4) gives 26 pixels.
  description_place_->setFixedHeight(line_height);
  // The box is watched for keys and focus changes. The placeholder is watched for resize and move,
  // so the box follows it.
  description_->installEventFilter(this);
  description_place_->installEventFilter(this);
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    // Only typed text goes to the grid, converted to CR LF. Text set by ShowDescriptionText is
    // skipped through setting_description_.
    if (!setting_description_) d_.grid.EditDescription(BoxTextToCore(description_->toPlainText()));
  });
  side->addWidget(description_label_);
  side->addWidget(description_place_);
  auto* side_panel = new QWidget(page);
  side_panel->setLayout(side);
  side->setContentsMargins(0, 0, 0, 0);
  // The side panel is at least 190 pixels wide, or wider if its contents need it.
  side_panel->setFixedWidth(std::max(190, side_panel->sizeHint().width()));
  layout->addWidget(side_panel, 0, 1);
  layout->setColumnStretch(0, 1);

  // ChooseFont and ChooseColor are replaceable members. The menu actions check that they are set
  // before calling them.
  ChooseFont = [this](const QFont& current) -> std::optional<QFont> {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, current, this, tr("Font"));
    if (!ok) return std::nullopt;
    return font;
  };
  ChooseColor = [this](const QColor& current) -> std::optional<QColor> {
    const QColor colour = QColorDialog::getColor(current, this, tr("Background Color"));
    // Cancelling the dialog returns an invalid colour, which becomes nullopt.
    if (!colour.isValid()) return std::nullopt;
    return colour;
  };
  BuildGridMenu();

  // The preview window follows the single selected picture.
  d_.grid.OnPreviewFollow = [page = QPointer<TPictureListPage>(this)](const std::string& path) {
    if (page) page->PreviewFollows(path);
  };
  ApplyGridLook();
}

TPictureListPage::~TPictureListPage() {
  // The window may have freed the grid already: nothing of the widgets that
  // go now may reach it.
  for (QObject* watched : {static_cast<QObject*>(view_), static_cast<QObject*>(description_),
                           static_cast<QObject*>(description_place_)})
    watched->removeEventFilter(this);
  // Disconnects the selection and view signals, so selection changes during teardown cannot call
  // SelectionChanged and reach the grid.
  disconnect(view_->selectionModel(), nullptr, this, nullptr);
  disconnect(view_, nullptr, this, nullptr);
  disconnect(description_, nullptr, this, nullptr);
}

void TPictureListPage::PreviewFollows(const std::string& path) {
  // Repeated reports of the same path do not notify. Because followed_ starts empty, the first
  // path always notifies.
  if (followed_ && *followed_ == path) return;
  followed_ = path;
  if (d_.current_picture_changed) d_.current_picture_changed(path);
}

void TPictureListPage::BuildGridMenu() {
  // The context menu of the grid. Its actions are enabled again by UpdateGridMenu each time it
  // opens.
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("pmnImageGrid"));
  // The keys work while the grid has the focus (see GridKeyPressed); in the
  // open menu they are the menu's own.
  auto add = [this](QMenu* menu, const char* name, const char* caption, QKeySequence keys,
                    std::function<void()> action) {
    QAction* item = menu->addAction(tr(caption));
    item->setObjectName(QString::fromLatin1(name));
    if (!keys.isEmpty()) {
      item->setShortcut(keys);
      item->setShortcutContext(Qt::WidgetShortcut);
    }
    // Every menu command runs through d_.run.
    connect(item, &QAction::triggered, this, [this, action] { d_.run(action); });
    return item;
  };
  a_.copy = add(menu_, "smnCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C),
                [this] { QGuiApplication::clipboard()->setText(ToQt(d_.grid.List().CopyText())); });
  a_.preview = add(menu_, "smnPreview", "&Preview", {}, [this] {
    const std::string path = SelectedPath();
    if (!path.empty() && d_.show_file) d_.show_file(path);
  });
  // Preview is the menu's default action.
  menu_->setDefaultAction(a_.preview);
  a_.make_thumbnails = add(menu_, "smnMakeThumbnails", "&Make Thumbnails...",
                           QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
                             if (!d_.make_thumbnails) return;
                             std::vector<std::string> paths;
                             TPictureList& list = d_.grid.List();
                             // With no row selected, thumbnails are made for every row. Otherwise
                             // only the selected rows are used.
                             const bool all = !list.AnySelected();
                             for (int row = 0; row < list.RowCount(); ++row)
                               if (all || list.Selected(row))
                                 paths.push_back(list.Row(row).fldFullName);
                             d_.make_thumbnails(paths);
                           });
  menu_->addSeparator();
  a_.invert = add(menu_, "smnInvertSelection", "&Invert Selection",
                  QKeySequence(Qt::CTRL | Qt::Key_I), [this] {
                    const QAbstractItemModel* m = view_->model();
                    // An empty model has no index range to toggle.
                    if (m->rowCount() == 0) return;
                    // Toggling column 0 of every row, with the Rows flag, inverts each row's
                    // selection state.
                    view_->selectionModel()->select(
                        QItemSelection(m->index(0, 0), m->index(m->rowCount() - 1, 0)),
                        QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
                  });
  a_.unselect = add(menu_, "smnUnselect", "&Unselect", QKeySequence(Qt::CTRL | Qt::Key_U),
                    [this] { view_->clearSelection(); });
  a_.select_all = add(menu_, "smnSelectAll", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A),
                      [this] { view_->selectAll(); });
  menu_->addSeparator();
  a_.include = add(menu_, "smnIncludeSelection", "I&nclude Selection", {}, [this] {
    d_.collection.IncludeSelection();
    ShowPictureList();
  });
  a_.exclude = add(menu_, "smnExcludeSelection", "E&xclude Selection", {}, [this] {
    d_.collection.ExcludeSelection();
    ShowPictureList();
  });
  menu_->addSeparator();
  a_.font = add(menu_, "smnFont", "&Font...", QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
    if (!ChooseFont) return;
    const auto font = ChooseFont(view_->font());
    if (!font) return;
    TGridAppearance& look = d_.state.grdPictureListLook;
    // The previous font setting is passed along with the chosen font.
    look.font = SettingOfFont(*font, look.font);
    ApplyGridLook();
  });
  a_.background = add(
      menu_, "smnBackgroundColor", "&Background Color...", QKeySequence(Qt::CTRL | Qt::Key_B),
      [this] {
        if (!ChooseColor) return;
        const auto colour = ChooseColor(view_->palette().color(QPalette::Active, QPalette::Base));
        if (!colour) return;
        // Stored as the same int colour value that ApplyGridLook compares with clWindow.
        d_.state.grdPictureListLook.background_color = static_cast<int>(ColourValue(*colour));
        ApplyGridLook();
      });
  QMenu* lines = menu_->addMenu(tr("&Grid Lines"));
  lines->setObjectName(QStringLiteral("smnGridLines"));
  // The group makes the four grid-line items exclusive.
  auto* group = new QActionGroup(lines);
  // Captures add and group by reference. It is used only while BuildGridMenu runs.
  auto line_item = [&](const char* name, const char* caption, int value) {
    QAction* item = add(lines, name, caption, {}, [this, value] { SetGridLines(value); });
    item->setCheckable(true);
    group->addAction(item);
    return item;
  };
  a_.lines_none = line_item("smnGridLinesNone", "&None", 0);
  // The values are the delegate's bit mask: horizontal 2, vertical 1.
  a_.lines_horizontal = line_item("smnGridLinesHorizontal", "&Horizontal", 2);
  a_.lines_vertical = line_item("smnGridLinesVertical", "&Vertical", 1);
  a_.lines_both = line_item("smnGridLinesBoth", "&Both", 3);
  // Both the menu and its submenu refresh their enabled and checked states before they show.
  connect(lines, &QMenu::aboutToShow, this, &TPictureListPage::UpdateGridMenu);
  connect(menu_, &QMenu::aboutToShow, this, &TPictureListPage::UpdateGridMenu);

  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    UpdateGridMenu();
    // The click point is in viewport coordinates and is mapped to the screen.
    menu_->popup(view_->viewport()->mapToGlobal(at));
  });
}

void TPictureListPage::UpdateGridMenu() {
  const TPictureList& list = d_.grid.List();
  const bool rows = list.RowCount() > 0;
  const int selected = list.SelectedCount();
  a_.copy->setEnabled(rows);
  a_.preview->setEnabled(selected == 1);
  a_.invert->setEnabled(rows);
  a_.unselect->setEnabled(selected > 0);
  a_.select_all->setEnabled(rows);
  // As the Include and Exclude buttons, which pictures picked by hand lack.
  const bool folder_mode = !d_.state.cbxPickManually;
  // Include and Exclude in the menu follow the buttons' enabled state. They work only when
  // pictures come from folders and some are selected.
  a_.include->setEnabled(selected > 0 && folder_mode && include_->isEnabled());
  a_.exclude->setEnabled(selected > 0 && folder_mode && exclude_->isEnabled());
  const int lines = d_.state.grdPictureListLook.grid_lines;
  a_.lines_none->setChecked(lines == 0);
  a_.lines_horizontal->setChecked(lines == 2);
  a_.lines_vertical->setChecked(lines == 1);
  a_.lines_both->setChecked(lines == 3);
}

void TPictureListPage::SetGridLines(int lines) {
  d_.state.grdPictureListLook.grid_lines = lines;
  ApplyGridLook();
}

void TPictureListPage::ApplyGridLook() {
  const TGridAppearance& look = d_.state.grdPictureListLook;
  // The key joins font, background and grid lines. An unchanged look returns early, so the
  // frequent ShowPictureList calls do not reset font and palette.
  const std::string key = FontToString(look.font) + "|" + std::to_string(look.background_color) +
                          "|" + std::to_string(look.grid_lines);
  if (key == applied_look_) return;
  applied_look_ = key;
  // The application's font for the view is passed as the second argument of FontOfSetting.
  const QFont font = FontOfSetting(look.font, QApplication::font(view_));
  view_->setFont(font);
  model_->SetFont(font);
  view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
  QPalette palette = QApplication::palette(view_);
  // The background is set in all three palette groups. The text colour is set only in Active and
  // Inactive, so disabled text keeps the platform's colour.
  if (auto base = ColourOfValue(look.background_color, clWindow)) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      palette.setColor(group, QPalette::Base, *base);
  }
  if (auto text = ColourOfValue(look.font.color, clWindowText)) {
    for (auto group : {QPalette::Active, QPalette::Inactive})
      palette.setColor(group, QPalette::Text, *text);
  }
  view_->setPalette(palette);
  lines_delegate_->lines = look.grid_lines;
  view_->viewport()->update();
}

// Reloads the rows only. The selection, widths and description are left as they are, and showing_
// stops resize and selection signals from reaching the list.
void TPictureListPage::RowsArrived() {
  showing_ = true;
  model_->Reload();
  showing_ = false;
}

void TPictureListPage::ShowPictureList() {
  // showing_ stays set for the whole refresh, so no signal the view emits is written back into the
  // list.
  showing_ = true;
  ApplyGridLook();
  model_->Reload();
  TPictureList& list = d_.grid.List();
  // Widths the user gave the columns (kept in the program's settings).
  list.RestoreColumnWidths(d_.state.grdPictureListLook.column_widths);
  // The view's column widths; a width of 0 hides the column (the sort index).
  const std::vector<TViewColumn>& columns = list.Columns();
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    const int width = columns[static_cast<size_t>(c)].width;
    // Columns of width 0 or less are hidden, and the others take the list's width.
    view_->setColumnHidden(c, width <= 0);
    if (width > 0) view_->setColumnWidth(c, width);
  }
  QItemSelection selection;
  // Builds the view's selection from the list's flags. ClearAndSelect then replaces whatever the
  // view had.
  for (int row = 0; row < list.RowCount(); ++row) {
    if (list.Selected(row))
      selection.select(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
  }
  view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  // NoUpdate moves the current row without changing the selection just set.
  if (list.CurrentRow() >= 0 && list.CurrentRow() < list.RowCount())
    view_->selectionModel()->setCurrentIndex(model_->index(list.CurrentRow(), 0),
                                             QItemSelectionModel::NoUpdate);
  // The sort box is found by its object name. It is cleared and refilled each time, and activated
  // is not emitted by this.
  if (auto* sorting = findChild<QComboBox*>(QStringLiteral("cmbSorting"))) {
    sorting->clear();
    for (const TSortingChoice& choice : d_.grid.SortingChoiceList())
      sorting->addItem(ToQt(choice.caption));
    sorting->setCurrentIndex(d_.grid.SortingChoiceIndex());
  }
  const TDescriptionBox& box = d_.grid.DescriptionBox();
  // A modified description keeps the user's unfinished text.
  if (!box.modified) ShowDescriptionText(box.text);
  description_->setEnabled(box.enabled);
  d_.grid.UpdatePictureCountHint();
  SetHint(view_, d_.grid.Commands.grdPictureListHint);
  showing_ = false;
  // Called after showing_ is cleared.
  d_.commands_changed();
}

// Copies the view's selection into the list row by row, lets the grid react, then shows the
// description it gives for the new selection.
void TPictureListPage::SelectionChanged() {
  TPictureList& list = d_.grid.List();
  const QItemSelectionModel* model = view_->selectionModel();
  for (int row = 0; row < list.RowCount(); ++row)
    list.SetSelected(row, model->isRowSelected(row, QModelIndex()));
  if (model->currentIndex().isValid()) list.SetCurrentRow(model->currentIndex().row());
  d_.run([this] { d_.grid.SelectionChanged(); });
  const TDescriptionBox& box = d_.grid.DescriptionBox();
  // Unlike ShowPictureList, this shows the box text even when it is marked modified.
  ShowDescriptionText(box.text);
  description_->setEnabled(box.enabled);
  d_.commands_changed();
}

void TPictureListPage::ShowDescriptionText(const std::string& text) {
  const QString shown = CoreTextToBox(text);
  // Leaving equal text alone keeps the cursor in place and emits no textChanged.
  if (description_->toPlainText() == shown) return;
  setting_description_ = true;
  description_->setPlainText(shown);
  setting_description_ = false;
  // In a focused box all text is selected, so typing replaces the shown description.
  if (description_->hasFocus()) description_->selectAll();
}

std::string TPictureListPage::SelectedPath() const {
  const TPictureList& list = d_.grid.List();
  // Uses the first selected row. Returns an empty string when none is selected.
  const int row = list.FirstSelected();
  return row >= 0 ? list.Row(row).fldFullName : std::string();
}

void TPictureListPage::SettingsChanged() {
  // A settings_changed callback, when given, is used in place of the grid's own marking.
  if (d_.settings_changed) {
    d_.settings_changed();
  } else {
    d_.grid.MarkSettingsChanged();
  }
}

void TPictureListPage::AddImages() {
  TFileDialog dialog;
  dialog.title = "Add Images";
  dialog.filter = AddImagesDialogFilter();
  dialog.default_ext = "jpg";
  dialog.folder = d_.collection.AddImagesFolder();
  dialog.must_exist = true;
  const std::vector<std::string> chosen = d_.ui.ChooseFiles(dialog);
  if (chosen.empty()) return;
  // The folder of the first chosen file becomes the dialog's starting folder next time.
  d_.collection.SetAddImagesFolder(ExcludeTrailingSlash(FolderPart(chosen.front())));
  // If adding fails part-way, the list is still marked and shown before the exception goes on to
  // the caller.
  try {
    d_.collection.AddPictures(chosen);
  } catch (...) {
    // The rows added before the failure stay.
    SettingsChanged();
    ShowPictureList();
    throw;
  }
  SettingsChanged();
  ShowPictureList();
}

void TPictureListPage::SelectOnly(int row) {
  const QModelIndex index = model_->index(row, 0);
  // Makes the row current and the only selected row, then scrolls it into view.
  view_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view_->scrollTo(index);
}

void TPictureListPage::SearchKey(const QString& text) {
  // The search gets the list, the current row, the typed text and the time. It returns the row to
  // select, or -1 when nothing matches.
  const int row = search_.KeyTyped(d_.grid.List(), view_->currentIndex().row(), FromQt(text),
                                   TIncrementalSearch::TClock::now());
  if (row >= 0) SelectOnly(row);
}

bool TPictureListPage::GridKeyPressed(const QKeyEvent& key) {
  // The keypad modifier is dropped, so keypad keys count the same as main keys.
  const auto mods = key.modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::ControlModifier) {
    // The same Ctrl keys as the menu items. The menu state is refreshed first, and the key is
    // consumed even when its action is disabled.
    const std::pair<int, QAction*> keys[] = {
        {Qt::Key_C, a_.copy},       {Qt::Key_T, a_.make_thumbnails}, {Qt::Key_I, a_.invert},
        {Qt::Key_U, a_.unselect},   {Qt::Key_A, a_.select_all},      {Qt::Key_F, a_.font},
        {Qt::Key_B, a_.background},
    };
    for (const auto& [code, action] : keys) {
      if (key.key() != code) continue;
      UpdateGridMenu();
      if (action->isEnabled()) action->trigger();
      return true;
    }
    // Other Ctrl combinations go on to the table view.
    return false;
  }
  if (key.key() == Qt::Key_Delete && mods == Qt::NoModifier) {
    // What the Exclude (or Remove) button does, when it may.
    if (exclude_->isEnabled() && d_.grid.List().AnySelected()) {
      d_.run([this] {
        d_.collection.DeleteKeyPressed();
        ShowPictureList();
      });
    }
    return true;
  }
  const QString text = key.text();
  // A printable character with no modifier other than Shift starts or extends the type-ahead
  // search.
  if ((mods & ~Qt::ShiftModifier) == Qt::NoModifier && !text.isEmpty() && text.at(0).isPrint()) {
    SearchKey(text);
    return true;
  }
  return false;
}

void TPictureListPage::MoveDescribedRow(int delta) {
  d_.run([this, delta] {
    d_.grid.MoveDescribedRow(delta);
    ShowPictureList();
  });
  // Scrolls after the grid has moved to another row, then selects its description for typing.
  const int row = d_.grid.List().CurrentRow();
  if (row >= 0) view_->scrollTo(model_->index(row, 0));
  description_->selectAll();
}

bool TPictureListPage::DescriptionKeyPressed(const QKeyEvent& key) {
  const auto mods = key.modifiers() & ~Qt::KeypadModifier;
  if (IsReturn(key.key())) {
    if (mods == Qt::ControlModifier) {
      // The line break typed becomes the marker "<br>".
      QTextCursor cursor = description_->textCursor();
      cursor.removeSelectedText();
      std::string text = BoxTextToCore(description_->toPlainText().left(cursor.position()));
      const std::string after = BoxTextToCore(description_->toPlainText().mid(cursor.position()));
      text += "\r\n";
      // caret is a byte offset in the core text, just after the inserted CR LF. CtrlEnterLineBreak
      // may change both the text and the caret.
      size_t caret = text.size();
      text += after;
      CtrlEnterLineBreak(text, caret);
      const QString shown = CoreTextToBox(text);
      // Converts the caret back by converting the text before it. For example, "ab\r\n" becomes
      // "ab\n", so the box position is 3.
      const int position = CoreTextToBox(text.substr(0, caret)).size();
      description_->setPlainText(shown);  // reports the edit
      cursor = description_->textCursor();
      cursor.setPosition(position);
      description_->setTextCursor(cursor);
      return true;
    }
    if (mods == Qt::NoModifier) {
      // Enter moves to the next row's description, and Shift+Enter to the previous one.
      MoveDescribedRow(+1);
      return true;
    }
    if (mods == Qt::ShiftModifier) {
      MoveDescribedRow(-1);
      return true;
    }
    return true;  // no line breaks of its own
  }
  // Ctrl+Down and Ctrl+Up move between rows like Enter and Shift+Enter.
  if (mods == Qt::ControlModifier && (key.key() == Qt::Key_Down || key.key() == Qt::Key_Up)) {
    MoveDescribedRow(key.key() == Qt::Key_Down ? +1 : -1);
    return true;
  }
  return false;
}

void TPictureListPage::PlaceDescriptionBox() {
  // The placeholder's rectangle in the page's coordinates.
  QRect place(description_place_->mapTo(this, QPoint(0, 0)), description_place_->size());
  if (grown_) {
    const QPoint top_left = up_->mapTo(this, QPoint(0, 0));
    // When grown, the box reaches up to the top of the Up button and left to whichever edge is
    // further left. Its bottom-right corner stays.
    place = QRect(QPoint(std::min(top_left.x(), place.left()), top_left.y()), place.bottomRight());
  }
  description_->setGeometry(place);
}

void TPictureListPage::GrowDescriptionBox(bool grow) {
  grown_ = grow;
  // Grown, the box wraps lines and shows a vertical scroll bar. Shrunk, it shows a single
  // unwrapped line.
  description_->setLineWrapMode(grow ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  description_->setVerticalScrollBarPolicy(grow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  description_label_->setVisible(!grow);
  PlaceDescriptionBox();
  // Raising keeps the grown box above the buttons it covers.
  description_->raise();
  if (grow) {
    description_->selectAll();
  } else {
    // On shrinking, the cursor goes to the start, so the one visible line begins at the start of
    // the text.
    description_->moveCursor(QTextCursor::Start);
  }
}

bool TPictureListPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_) {
    // Accepting the ShortcutOverride stops the window's shortcuts from taking the key, so the
    // KeyPress reaches this filter.
    if (event->type() == QEvent::ShortcutOverride) {
      // The grid's own keys win over the window's equal shortcuts (Ctrl+A,
      // Ctrl+C, Ctrl+B, Ctrl+T) while the grid has the focus.
      auto* key = static_cast<QKeyEvent*>(event);
      const auto mods = key->modifiers() & ~Qt::KeypadModifier;
      const int code = key->key();
      // Qt's codes for the letters A to Z equal their upper-case ASCII codes, so Ctrl+C gives
      // Key_C, matched as 'C'.
      const bool grid_key =
          (mods == Qt::ControlModifier && code < 0x80 &&
           std::string_view("CTIUAFB").find(static_cast<char>(code)) != std::string_view::npos) ||
          (mods == Qt::NoModifier && key->key() == Qt::Key_Delete);
      if (grid_key) {
        event->accept();
        return true;
      }
    } else if (event->type() == QEvent::KeyPress) {
      return GridKeyPressed(*static_cast<QKeyEvent*>(event));
    }
  } else if (watched == description_) {
    switch (event->type()) {
      case QEvent::KeyPress:
        return DescriptionKeyPressed(*static_cast<QKeyEvent*>(event));
      case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return and Ctrl+Up/Down are claimed from window shortcuts, so DescriptionKeyPressed
        // receives them.
        if (IsReturn(key->key()) || (key->modifiers() & Qt::ControlModifier &&
                                     (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down))) {
          event->accept();
          return true;
        }
        break;
      }
      case QEvent::FocusIn:
        // Focus grows the box over the side panel.
        GrowDescriptionBox(true);
        break;
      case QEvent::FocusOut:
        GrowDescriptionBox(false);
        // A pending edit is stored when the box is left.
        if (d_.grid.DescriptionBox().modified) {
          d_.run([this] {
            d_.grid.CommitDescriptionEdit();
            ShowPictureList();
          });
        }
        break;
      default:
        break;
    }
  } else if (watched == description_place_ &&
             (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    // Keeps the box over the placeholder when the layout moves or resizes it.
    PlaceDescriptionBox();
  }
  // Events not handled above go on as usual.
  return QWidget::eventFilter(watched, event);
}

}  // namespace pictavo
