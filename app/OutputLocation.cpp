#include "app/OutputLocation.h"

#include "app/Settings.h"

OptionButton::OptionButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
  setAutoExclusive(false);
}

void ApplyOutputOption(SettingsStore& settings, const QRadioButton& option1,
                       const QRadioButton& option2, QWidget& frame1) {
  // The frame follows the option even when the store cannot be written.
  frame1.setEnabled(option1.isChecked());
  settings.write(Settings::Option1, option1.isChecked());
  settings.write(Settings::Option2, option2.isChecked());
}
