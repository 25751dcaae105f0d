/*
 * Serves the core picture grid's list to a Qt table view without copying it: counts, cell texts,
 * header captions and styling are read from grid_.List() on every call. Excluded rows get the
 * model's font struck out and the palette's disabled text brush, and numeric fields align right.
 * When the list changes, Reload resets the model so that attached views ask for everything again.
 */
#include "app/ui/picture_table_model.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

#include "app/ui/state_binding.h"
#include "pictures/picture_grid.h"

namespace pictavo {

TPictureTableModel::TPictureTableModel(TPictureGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), font_(QApplication::font()) {}

int TPictureTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent stands for a cell's children; the table is flat, so only the root has rows.
  return parent.isValid() ? 0 : grid_.List().RowCount();
}

int TPictureTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(grid_.List().Columns().size());
}

QVariant TPictureTableModel::data(const QModelIndex& index, int role) const {
  // Rows past the list's current count answer empty instead of reaching Row().
  if (!index.isValid() || index.row() >= grid_.List().RowCount()) return {};
  const bool included = grid_.List().Row(index.row()).Included();
  switch (role) {
    case Qt::DisplayRole:
      // Model columns count from 0 while the list's columns count from 1, so model column 0 reads
      // list column 1.
      return ToQt(grid_.List().CellText(index.row(), index.column() + 1));
    case Qt::FontRole:
      if (!included) {
        // A copy of font_ is struck out, so font_ itself stays plain for included rows.
        QFont font = font_;
        font.setStrikeOut(true);
        return font;
      }
      return {};
    case Qt::TextAlignmentRole:
      if (IsNumericPictureField(grid_.List().ColumnField(index.column() + 1)))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::ForegroundRole:
      if (!included) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
      return {};
    default:
      return {};
  }
}

QVariant TPictureTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= columnCount()) return {};
  return QObject::tr(PictureFieldCaption(grid_.List().ColumnField(section + 1)));
}

void TPictureTableModel::Reload() {
  // Nothing happens between begin and end; the reset alone makes views drop their cached rows and
  // ask rowCount, columnCount and data again.
  beginResetModel();
  endResetModel();
}

}  // namespace pictavo
