#pragma once

#include <QCursor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <utility>

// The main window's one mouse pointer. Its value is also the program's busy flag:
// 0 arrow, 11 hourglass (busy), 99 the hand over push buttons.
class MousePointer {
 public:
  static constexpr int Default = 0;
  static constexpr int Hourglass = 11;
  static constexpr int Custom = 99;

  explicit MousePointer(QWidget* window) : window_(window) {}

  int value() const { return value_; }
  bool busy() const { return value_ == Hourglass; }
  void set(int value);

  // The cursor shown for value 99; without one the platform's pointing hand.
  void setMouseIcon(const QCursor& cursor) { icon_ = cursor; }
  bool hasMouseIcon() const { return icon_.has_value(); }

 private:
  void CoverControls();
  void UncoverControls();

  QPointer<QWidget> window_;
  int value_ = Default;
  std::optional<QCursor> icon_;
  // The controls with a pointer of their own that the hourglass covers, and that pointer.
  QList<std::pair<QPointer<QWidget>, QCursor>> covered_;
};
