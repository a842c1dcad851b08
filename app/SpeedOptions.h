#pragma once

#include <QDialog>

#include "convert/Batch.h"

class QCheckBox;
class QComboBox;
class QLabel;

// "Options..." beside the slider: any factor, the picture kept as it is, and how slowed
// pictures fill the time between them. OK takes the choices only when the factor is one.
class SpeedOptions : public QDialog {
  Q_OBJECT
 public:
  SpeedOptions(const BatchChoices& choices, QWidget* parent);
  BatchChoices choices() const;

  QComboBox* exactSpeed;
  QLabel* refusal;  // why the typed factor cannot be used; empty when it can
  QCheckBox* keepPicture;
  QComboBox* slowMotion;

  void accept() override;
};

// The choices as the settings keep them, and back.
QString SlowMotionText(SlowMotion slowMotion);
SlowMotion SlowMotionOf(const QString& text);  // Repeat for any text it does not know
