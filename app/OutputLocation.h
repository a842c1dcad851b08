#pragma once

#include <QRadioButton>
#include <QString>

class SettingsStore;
class QWidget;

// An option button that the user can select but not clear by clicking it again; the window
// keeps the two options exclusive itself, so that neither can be shown selected.
class OptionButton : public QRadioButton {
  Q_OBJECT
 public:
  explicit OptionButton(const QString& text, QWidget* parent = nullptr);

 protected:
  void nextCheckState() override { setChecked(true); }
};

// Stores both options as "True"/"False" and enables the folder frame exactly when the first
// option is selected.
void ApplyOutputOption(SettingsStore& settings, const QRadioButton& option1,
                       const QRadioButton& option2, QWidget& frame1);
