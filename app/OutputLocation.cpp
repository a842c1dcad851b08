#include "app/OutputLocation.h"

#include <QAccessibleWidget>

#include "app/Settings.h"

namespace {

// What a screen reader is told of an option: a radio button, checked or not, pressed by its
// action. Qt's own would call it a check box, as the options do not exclude each other by
// themselves.
class OptionAccessible : public QAccessibleWidget {
 public:
  explicit OptionAccessible(OptionButton* option)
      : QAccessibleWidget(option, QAccessible::RadioButton) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && option()->accessibleName().isEmpty())
      return QString(option()->text()).remove(QLatin1Char('&'));
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = option()->isChecked();
    return state;
  }
  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == pressAction())
      option()->click();
    else
      QAccessibleWidget::doAction(action);
  }

 private:
  OptionButton* option() const { return static_cast<OptionButton*>(widget()); }
};

QAccessibleInterface* OptionFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("OptionButton") && object && object->isWidgetType())
    return new OptionAccessible(static_cast<OptionButton*>(object));
  return nullptr;
}

}  // namespace

OptionButton::OptionButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
  setAutoExclusive(false);
  static const bool described = (QAccessible::installFactory(OptionFactory), true);
  Q_UNUSED(described);
}

void ApplyOutputOption(SettingsStore& settings, const QRadioButton& option1,
                       const QRadioButton& option2, QWidget& frame1) {
  // The frame follows the option even when the store cannot be written.
  frame1.setEnabled(option1.isChecked());
  settings.write(Settings::Option1, option1.isChecked());
  settings.write(Settings::Option2, option2.isChecked());
}
