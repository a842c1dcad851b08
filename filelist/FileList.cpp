#include "filelist/FileList.h"

#include <QHeaderView>
#include <QKeyEvent>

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
  if (event->key() == Qt::Key_Delete) {
    emit deletePressed();
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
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
