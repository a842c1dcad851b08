/*
 * Keeps the file list's rows in a one-column table model and shows them in a tree view that takes
 * drops and is driven by keyboard as well as mouse. The model holds paths in rows_ and a parallel
 * states_ list that can be shorter; a missing entry reads as None, setState grows the list on
 * demand, and row removal keeps both lists aligned. The view passes drops and Delete on as
 * signals, keeps a selection for keyboard users, puts a status label in a reserved bottom margin,
 * and tells screen readers when a row's mark changes. The free helpers add, remove or clear rows;
 * removing and clearing do nothing while the pointer reports busy.
 */
#include "filelist/FileList.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <algorithm>

#include "filelist/DragDrop.h"
#include "steps/VisibleText.h"
#include "ui/Pointer.h"

// The table is flat: only the invisible root has children, so any valid parent has none.
int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

namespace {

// These words follow a marked row's name in its tooltip and accessible text; None gives an empty
// string, but data never asks for it.
QString StateWords(FileListModel::RowState state) {
  using State = FileListModel::RowState;
  switch (state) {
    case State::Converting:
      return QStringLiteral("converting");
    case State::Converted:
      return QStringLiteral("converted");
    case State::InPart:
      return QStringLiteral("converted in part");
    case State::Failed:
      return QStringLiteral("failed");
    case State::Skipped:
      return QStringLiteral("skipped");
    case State::None:
      break;
  }
  return QString();
}

// The style's own icons, drawn for its colours, dark themes included.
QIcon StateIcon(FileListModel::RowState state) {
  using State = FileListModel::RowState;
  const auto icon = [](QStyle::StandardPixmap pixmap) {
    return QApplication::style()->standardIcon(pixmap);
  };
  switch (state) {
    case State::Converting:
      return icon(QStyle::SP_MediaPlay);
    case State::Converted:
      return icon(QStyle::SP_DialogApplyButton);
    case State::InPart:
      return icon(QStyle::SP_MessageBoxWarning);
    case State::Failed:
      return icon(QStyle::SP_MessageBoxCritical);
    case State::Skipped:
      return icon(QStyle::SP_ArrowRight);
    case State::None:
      break;
  }
  return QIcon();
}

}  // namespace

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  // Only column 0 carries data; columns added by addColumn have headers but empty cells.
  if (!index.isValid() || index.column() != 0) return {};
  const RowState rowState = state(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return VisibleText(rows_.at(index.row()));
    case Qt::DecorationRole:
      return rowState == RowState::None ? QVariant() : QVariant(StateIcon(rowState));
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
      // An unmarked row gives no tooltip or accessible text of its own.
      if (rowState == RowState::None) return {};
      return VisibleText(rows_.at(index.row())) + QStringLiteral(": ") + StateWords(rowState);
    default:
      return {};
  }
}

void FileListModel::setState(int row, RowState rowState) {
  // Rows past the end are ignored. states_ is padded with None up to the row so it stays
  // index-aligned with rows_: setState(3, Failed) on an empty states_ appends four entries, then
  // sets the last.
  if (row < 0 || row >= rows_.size()) return;
  while (states_.size() <= row) states_ << RowState::None;
  // An unchanged state emits nothing, so the view announces nothing.
  if (states_[row] == rowState) return;
  states_[row] = rowState;
  emit dataChanged(index(row, 0), index(row, 0));
}

void FileListModel::clearStates() {
  if (states_.isEmpty()) return;
  // The signalled range covers only rows that held an entry, and the min keeps it inside the rows:
  // a states_ of size 3 signals rows 0 to 2.
  const int last = static_cast<int>(states_.size()) - 1;
  states_.clear();
  // The view's dataChanged then sees these rows as None and announces nothing for them.
  if (!rows_.isEmpty()) emit dataChanged(index(0, 0), index(std::min(last, rowCount() - 1), 0));
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= headers_.size())
    return {};
  return headers_.at(section);
}

void FileListModel::addColumn(const QString& header) {
  // The new column goes at the end; the begin/end pair lets attached views add it.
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
  // The caller passes an existing row. states_ is trimmed only when it reaches that row, because
  // it can be shorter than rows_.
  beginRemoveRows({}, row, row);
  rows_.removeAt(row);
  if (row < states_.size()) states_.removeAt(row);
  endRemoveRows();
}

void FileListModel::clear() {
  // A reset rather than a removal, so views drop their selection and current index along with the
  // rows.
  beginResetModel();
  rows_.clear();
  states_.clear();
  endResetModel();
}

FileListView::FileListView(QWidget* parent)
    : QTreeView(parent), model_(new FileListModel(this)), statusLine_(new QLabel(this)) {
  statusLine_->setObjectName(QStringLiteral("StatusLine"));
  statusLine_->setAccessibleName(QStringLiteral("How the conversion goes"));
  // Rich text lets the line carry a link to where the results are.
  statusLine_->setTextFormat(Qt::RichText);
  statusLine_->setContentsMargins(4, 1, 4, 1);
  statusLine_->setAutoFillBackground(true);
  statusLine_->setBackgroundRole(QPalette::Window);
  // Stays hidden until setStatusLine gives it text.
  statusLine_->hide();
  setModel(model_);
  // Drawn as a flat list with no root decoration and no expanding; uniform heights let the view
  // skip measuring each row.
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  // One whole row at a time, never edited in place.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  // Takes drops only and never starts a drag; the drag and drop overrides below decide what is
  // accepted.
  setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DropOnly);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The column keeps its own width instead of filling the view, so a column wider than the view
  // brings up the horizontal scroll bar.
  header()->setStretchLastSection(false);
  setToolTip(kListToolTip);
}

// A row's mark is in its accessible name; a screen reader tells a changed name of the row it is
// on only when told that the name changed, which a model's change alone does not do.
void FileListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles) {
  QTreeView::dataChanged(topLeft, bottomRight, roles);
  // Nothing needs telling when no assistive tool is listening.
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
  QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
  if (!table) return;
  for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
    if (model_->state(row) == FileListModel::RowState::None) continue;  // a mark cleared
    // A row the accessible table gives no cell for is passed over.
    if (QAccessibleInterface* cell = table->cellAt(row, 0)) {
      QAccessibleEvent named(cell, QAccessible::NameChanged);
      QAccessible::updateAccessibility(&named);
    }
  }
}

void FileListView::keyPressEvent(QKeyEvent* event) {
  // The row count before the key is handled; after Delete it shows whether a row was removed.
  const int rows = model_->rowCount();
  if (event->key() == Qt::Key_Delete) {
    // The selection is read before the signal, because the handler may remove that row.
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
    // Up, Down and the page keys select the current row itself: with row 2 current and nothing
    // selected, Down selects row 2, not 3.
    int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (key == Qt::Key_Home) row = 0;
    if (key == Qt::Key_End) row = rows - 1;
    SelectRow(row);
    event->accept();
    return;
  }
  // Any other key, or a move with a selection present, gets the tree view's own handling.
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

void FileListView::setStatusLine(const QString& text) {
  // isVisibleTo rather than isVisible, so the answer holds even while the list itself is hidden.
  const bool shown = statusLine_->isVisibleTo(this);
  statusLine_->setText(text);
  if (shown == !text.isEmpty()) return;  // a new text in the same place, twice a second
  statusLine_->setVisible(!text.isEmpty());
  const int height = text.isEmpty() ? 0 : statusLine_->sizeHint().height();
  // The bottom viewport margin reserves room for the label so it never covers the last rows; a
  // margin of zero gives the rows the whole list again.
  setViewportMargins(0, 0, 0, height);
  // Places the label at once; the null event skips the tree view's own resize handling.
  resizeEvent(nullptr);
}

void FileListView::resizeEvent(QResizeEvent* event) {
  // The event is null when called from setStatusLine, where the view's size did not change.
  if (event) QTreeView::resizeEvent(event);
  const QRect inside = contentsRect();
  const int height = statusLine_->isVisibleTo(this) ? statusLine_->sizeHint().height() : 0;
  // The label sits at the bottom of the frame's inside, over the reserved margin, with height 0
  // when hidden; a bottom of 199 and a height of 20 put its top at 180.
  statusLine_->setGeometry(inside.left(), inside.bottom() + 1 - height, inside.width(), height);
}

void FileListView::SelectRow(int row) {
  // Moving the current index as well as the selection makes later arrow keys go on from this row.
  selectionModel()->setCurrentIndex(
      model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
  // Accepted when at least one URL is a local file, even if the others are not.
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
  // Checked again at drop time; DroppedPaths can still return fewer paths than URLs, since
  // non-local and undecodable ones are left out.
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
  // Only the first selected row is removed; with SingleSelection there is at most one.
  list.rowsModel()->removeRowAt(selected.first().row());
}

void ClearList(FileListView& list, const MousePointer& pointer) {
  if (pointer.busy()) return;
  list.rowsModel()->clear();
}

QStringList ListRows(const FileListView& list) {
  // A copy of the model's rows, so later changes to the list do not alter it.
  return list.rowsModel()->rows();
}
