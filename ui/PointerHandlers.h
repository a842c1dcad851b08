#pragma once

#include <QHash>
#include <QList>
#include <QObject>

class MousePointer;
class QWidget;

// The pointer-move handlers: over a surface the pointer becomes the arrow, over a push button
// the hand; nothing changes while the window is busy.
class PointerHandlers : public QObject {
  Q_OBJECT
 public:
  PointerHandlers(MousePointer& pointer, const QList<QWidget*>& surfaces,
                  const QList<QWidget*>& buttons, QObject* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MousePointer& pointer_;
  QHash<QObject*, int> values_;
};
