#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTreeView>

class MousePointer;
class QLabel;

// The rows of the file list: one full path each, in the order added, duplicates allowed, each
// with the state a batch left it in.
class FileListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum class RowState { None, Converting, Converted, InPart, Failed, Skipped };

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void addColumn(const QString& header);
  void append(const QString& path);
  void removeRowAt(int row);
  void clear();
  const QStringList& rows() const { return rows_; }
  // Shown as an icon beside the row and read out with its name; a row that is gone is passed
  // over.
  void setState(int row, RowState state);
  void clearStates();
  RowState state(int row) const { return states_.value(row, RowState::None); }

 private:
  QStringList rows_;
  QList<RowState> states_;
  QStringList headers_;
};

// The list view that shows them: a report with one column, a drop target.
class FileListView : public QTreeView {
  Q_OBJECT
 public:
  explicit FileListView(QWidget* parent = nullptr);
  FileListModel* rowsModel() const { return model_; }
  // A line under the rows, inside the list's frame: how a batch goes, then where its results
  // are (rich text; a link is told by linkActivated). Empty: no line, and the rows have the
  // whole list again.
  void setStatusLine(const QString& text);
  QLabel* statusLine() const { return statusLine_; }

 signals:
  void deletePressed();
  void filesDropped(const QStringList& paths);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Selects that row alone and makes it current.
  void SelectRow(int row);

  FileListModel* model_;
  QLabel* statusLine_;
};

inline const QString kListToolTip = QStringLiteral(
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
    "window to reveal full names.");

// Appends one row; no test of any kind, busy or not.
void AddListRow(FileListView& list, const QString& path);
// Removes the selected row unless the window is busy, the list is empty or nothing is selected.
void RemoveSelectedRow(FileListView& list, const MousePointer& pointer);
// Removes every row unless the window is busy.
void ClearList(FileListView& list, const MousePointer& pointer);
// The row texts, first to last.
QStringList ListRows(const FileListView& list);
