#pragma once
// The picture grid of "&2. List of Pictures" as a Qt table model over the
// core's picture list: the active view's columns and captions, cell texts as
// the list formats them, excluded rows struck out. Reading the model never
// touches a file; the rows hold what was read when they were filled.
#include <QAbstractTableModel>
#include <QFont>

namespace pictavo {

class TPictureGrid;

class TPictureTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TPictureTableModel(TPictureGrid& grid, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The list changed (filled, sorted, rows moved or excluded): the view
  // shows it again.
  void Reload();
  // The grid's font; excluded rows show it struck out.
  void SetFont(const QFont& font) { font_ = font; }

 private:
  TPictureGrid& grid_;
  QFont font_;
};

}  // namespace pictavo
