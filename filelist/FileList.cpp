#include "filelist/FileList.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "filelist/DragDrop.h"
#include "steps/VisibleText.h"
#include "ui/Pointer.h"

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.column() != 0) return {};
  return VisibleText(rows_.at(index.row()));
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= headers_.size())
    return {};
  return headers_.at(section);
}

void FileListModel::addColumn(const QString& header) {
  const int column = static_cast<int>(headers_.size());
  beginInsertColumns({}, column, column);
  headers_ << header;
  endInsertColumns();
}

void FileListModel::append(const QString& path) {
  const int row = static_cast<int>(rows_.size());
  beginInsertRows({}, row, row);
  rows_ << path;
  endInsertRows();
}

void FileListModel::removeRowAt(int row) {
  beginRemoveRows({}, row, row);
  rows_.removeAt(row);
  endRemoveRows();
}

void FileListModel::clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

FileListView::FileListView(QWidget* parent) : QTreeView(parent), model_(new FileListModel(this)) {
  setModel(model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DropOnly);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  header()->setStretchLastSection(false);
  setToolTip(kListToolTip);
}

void FileListView::keyPressEvent(QKeyEvent* event) {
  const int rows = model_->rowCount();
  if (event->key() == Qt::Key_Delete) {
    const QModelIndexList selected = selectionModel()->selectedRows();
    emit deletePressed();
    event->accept();
    // The next row is selected in its place, so that Delete goes on removing.
    if (!selected.isEmpty() && model_->rowCount() < rows && model_->rowCount() > 0)
      SelectRow(std::min(selected.first().row(), model_->rowCount() - 1));
    return;
  }
  // With nothing selected, an arrow selects where the user is (the current row, else the
  // first) rather than moving past it; Home and End go where they say.
  const int key = event->key();
  const bool moves = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home ||
                     key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
  if (moves && rows > 0 && selectionModel()->selectedRows().isEmpty()) {
    int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (key == Qt::Key_Home) row = 0;
    if (key == Qt::Key_End) row = rows - 1;
    SelectRow(row);
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void FileListView::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  // Tabbed into, the list selects the row it shows as current, so that Delete acts on it.
  const bool byKeyboard = event->reason() == Qt::TabFocusReason ||
                          event->reason() == Qt::BacktabFocusReason ||
                          event->reason() == Qt::ShortcutFocusReason;
  if (byKeyboard && model_->rowCount() > 0 && selectionModel()->selectedRows().isEmpty())
    SelectRow(currentIndex().isValid() ? currentIndex().row() : 0);
}

void FileListView::SelectRow(int row) {
  selectionModel()->setCurrentIndex(
      model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
  if (HoldsFileList(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
  if (HoldsFileList(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void FileListView::dropEvent(QDropEvent* event) {
  if (!HoldsFileList(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit filesDropped(DroppedPaths(event->mimeData()));
}

void AddListRow(FileListView& list, const QString& path) {
  list.rowsModel()->append(path);
}

void RemoveSelectedRow(FileListView& list, const MousePointer& pointer) {
  if (pointer.busy()) return;
  if (list.rowsModel()->rowCount() == 0) return;
  const QModelIndexList selected = list.selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  list.rowsModel()->removeRowAt(selected.first().row());
}

void ClearList(FileListView& list, const MousePointer& pointer) {
  if (pointer.busy()) return;
  list.rowsModel()->clear();
}

QStringList ListRows(const FileListView& list) {
  return list.rowsModel()->rows();
}
