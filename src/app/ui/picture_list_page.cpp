#include "app/ui/picture_list_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

#include "app/ui/picture_table_model.h"
#include "app/ui/state_binding.h"
#include "pictures/picture_collection.h"
#include "pictures/picture_grid.h"
#include "settings/window_state.h"

namespace pictavo {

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
  list->verticalHeader()->hide();
  list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
  list->horizontalHeader()->setStretchLastSection(true);
  list->horizontalHeader()->setSectionsClickable(true);
  // A column the user widens keeps its width in the list's view (saved with the grid).
  connect(
      list->horizontalHeader(), &QHeaderView::sectionResized, this,
      [this](int section, int, int width) {
        if (showing_ || width <= 0) return;
        d_.grid.List().RestoreColumnWidths(
            {{std::string(PictureViewName(d_.grid.List().View())) + "_" + std::to_string(section),
              width}});
      });
  connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    d_.run([this, section] {
      d_.grid.SortByHeader(section + 1);
      ShowPictureList();
    });
  });
  connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!showing_) SelectionChanged();
  });
  connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (!showing_) SelectionChanged();
  });
  layout->addWidget(list, 0, 0, 5, 1);

  auto* include = NamedButton(page, "btnInclude", "&Include", nullptr);
  connect(include, &QPushButton::clicked, this, [this] {
    d_.run([this] {
      if (d_.state.cbxPickManually) {
        d_.add_images();
      } else {
        d_.collection.IncludeSelection();
      }
      ShowPictureList();
    });
  });
  auto* exclude = NamedButton(page, "btnExclude", "&Exclude", nullptr);
  connect(exclude, &QPushButton::clicked, this, [this] {
    d_.run([this] {
      if (d_.state.cbxPickManually) {
        d_.collection.RemoveSelection();
      } else {
        d_.collection.ExcludeSelection();
      }
      ShowPictureList();
    });
  });
  auto* up = NamedButton(page, "btnUp", "&Up", "Up|Move the selected pictures up");
  auto* down = NamedButton(page, "btnDown", "&Down", "Down|Move the selected pictures down");
  const std::pair<QPushButton*, bool> movers[] = {{up, true}, {down, false}};
  for (const auto& mover : movers) {
    const bool upwards = mover.second;
    connect(mover.first, &QPushButton::clicked, this, [this, upwards] {
      d_.run([this, upwards] {
        d_.grid.MovePictures(upwards);
        ShowPictureList();
      });
    });
  }
  layout->addWidget(include, 0, 1);
  layout->addWidget(exclude, 1, 1);
  layout->addWidget(up, 2, 1);
  layout->addWidget(down, 3, 1);

  auto* sorting = new QComboBox(page);
  sorting->setObjectName(QStringLiteral("cmbSorting"));
  SetHint(sorting, "Sort|Order of the pictures in the album");
  connect(sorting, &QComboBox::activated, this, [this](int index) {
    d_.run([this, index] {
      d_.grid.ChooseSorting(index);
      ShowPictureList();
    });
  });
  auto* description = new QLineEdit(page);
  description->setObjectName(QStringLiteral("edtDescription"));
  connect(description, &QLineEdit::textEdited, this,
          [this](const QString& text) { d_.grid.EditDescription(FromQt(text)); });
  connect(description, &QLineEdit::editingFinished, this, [this] {
    d_.run([this] {
      if (!d_.grid.DescriptionBox().modified) return;
      d_.grid.CommitDescriptionEdit();
      ShowPictureList();
    });
  });
  auto* form = new QFormLayout;
  form->addRow(tr("&Sort by:"), sorting);
  form->addRow(tr("Edit des&cription:"), description);
  layout->addLayout(form, 5, 0, 1, 2);
  layout->setRowStretch(4, 1);
}

void TPictureListPage::ShowPictureList() {
  showing_ = true;
  model_->Reload();
  TPictureList& list = d_.grid.List();
  // The view's column widths; a width of 0 hides the column (the sort index).
  const std::vector<TViewColumn>& columns = list.Columns();
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    const int width = columns[static_cast<size_t>(c)].width;
    view_->setColumnHidden(c, width <= 0);
    if (width > 0) view_->setColumnWidth(c, width);
  }
  QItemSelection selection;
  for (int row = 0; row < list.RowCount(); ++row) {
    if (list.Selected(row))
      selection.select(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
  }
  view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  if (list.CurrentRow() >= 0 && list.CurrentRow() < list.RowCount())
    view_->selectionModel()->setCurrentIndex(model_->index(list.CurrentRow(), 0),
                                             QItemSelectionModel::NoUpdate);
  if (auto* sorting = findChild<QComboBox*>(QStringLiteral("cmbSorting"))) {
    sorting->clear();
    for (const TSortingChoice& choice : d_.grid.SortingChoiceList())
      sorting->addItem(ToQt(choice.caption));
    sorting->setCurrentIndex(d_.grid.SortingChoiceIndex());
  }
  if (auto* description = findChild<QLineEdit*>(QStringLiteral("edtDescription"))) {
    const TDescriptionBox& box = d_.grid.DescriptionBox();
    if (!box.modified) description->setText(ToQt(box.text));
    description->setEnabled(box.enabled);
  }
  d_.grid.UpdatePictureCountHint();
  SetHint(view_, d_.grid.Commands.grdPictureListHint);
  showing_ = false;
  d_.commands_changed();
}

void TPictureListPage::SelectionChanged() {
  TPictureList& list = d_.grid.List();
  const QItemSelectionModel* model = view_->selectionModel();
  for (int row = 0; row < list.RowCount(); ++row)
    list.SetSelected(row, model->isRowSelected(row, QModelIndex()));
  if (model->currentIndex().isValid()) list.SetCurrentRow(model->currentIndex().row());
  d_.grid.SelectionChanged();
  if (auto* description = findChild<QLineEdit*>(QStringLiteral("edtDescription"))) {
    const TDescriptionBox& box = d_.grid.DescriptionBox();
    description->setText(ToQt(box.text));
    description->setEnabled(box.enabled);
  }
  d_.commands_changed();
}

}  // namespace pictavo
