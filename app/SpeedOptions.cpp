/*
 * A dialog for three batch choices: any speed factor, keeping the picture, and the slow-motion
 * mode. The kSlowMotions table pairs each SlowMotion with its settings key and its shown text. The
 * combo box, SlowMotionText and SlowMotionOf all use it, so the three stay in step. The
 * constructor fills the widgets from the given BatchChoices. accept() will not close the dialog
 * while a typed factor fails ParseExactSpeed, and choices() reads the widgets back once the dialog
 * is closed.
 */
#include "app/SpeedOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The factors people ask for most: lectures and talks, PAL from film, time-lapses.
const char* const kPicked[] = {"1.25",  "1.5",  "1.75", "3",  "5",  "10", "16",
                               "-1.25", "-1.5", "-2.5", "-3", "-5", "-10"};

// One row of kSlowMotions: a mode, its settings key and its label.
struct SlowMotionName {
  SlowMotion value;
  const char* key;  // as the settings keep it
  const char* shown;
};
// The order of the rows is the order of the combo box's items.
const SlowMotionName kSlowMotions[] = {
    {SlowMotion::Repeat, "Repeat", "Repeat each picture"},
    {SlowMotion::Blend, "Blend", "Blend neighbouring pictures"},
    {SlowMotion::Interpolate, "Interpolate",
     "Interpolate motion (slow: many times the video's length)"},
};

}  // namespace

// A value missing from the table is stored as "Repeat".
QString SlowMotionText(SlowMotion slowMotion) {
  for (const SlowMotionName& name : kSlowMotions)
    if (name.value == slowMotion) return QLatin1String(name.key);
  return QStringLiteral("Repeat");
}

// The match ignores letter case, so "blend" gives Blend.
SlowMotion SlowMotionOf(const QString& text) {
  for (const SlowMotionName& name : kSlowMotions)
    if (text.compare(QLatin1String(name.key), Qt::CaseInsensitive) == 0) return name.value;
  return SlowMotion::Repeat;
}

SpeedOptions::SpeedOptions(const BatchChoices& choices, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SpeedOptions"));
  setWindowTitle(QStringLiteral("Speed options"));
  exactSpeed = new QComboBox(this);
  exactSpeed->setObjectName(QStringLiteral("ExactSpeed"));
  exactSpeed->setEditable(true);
  // Typed factors are not added to the list of picked ones.
  exactSpeed->setInsertPolicy(QComboBox::NoInsert);
  // The empty first item stands for the slider's speed, which choices() reports as an empty
  // exactSpeed.
  exactSpeed->addItem(QString());
  for (const char* factor : kPicked) exactSpeed->addItem(QLatin1String(factor));
  exactSpeed->lineEdit()->setPlaceholderText(QStringLiteral("the slider's"));
  // The stored factor is shown as text even when it is not one of the picked ones.
  exactSpeed->setEditText(choices.exactSpeed);
  exactSpeed->setAccessibleName(QStringLiteral("Any speed"));
  exactSpeed->setAccessibleDescription(
      QStringLiteral("1.5 plays 1.5 times faster, -2.5 plays 2.5 times slower; empty for the "
                     "slider's speed"));
  refusal = new QLabel(this);
  refusal->setObjectName(QStringLiteral("Refusal"));
  refusal->setWordWrap(true);
  // The label stays hidden until accept() refuses a factor.
  refusal->setVisible(false);
  keepPicture =
      new QCheckBox(QStringLiteral("Keep the picture as it is, where the file allows"), this);
  keepPicture->setObjectName(QStringLiteral("KeepPicture"));
  keepPicture->setChecked(choices.keepPicture);
  keepPicture->setToolTip(
      QStringLiteral("H.264 and HEVC pictures up to 60 a second once retimed are copied, "
                     "not encoded again: no loss, and seconds instead of minutes."));
  slowMotion = new QComboBox(this);
  slowMotion->setObjectName(QStringLiteral("SlowMotion"));
  for (const SlowMotionName& name : kSlowMotions)
    slowMotion->addItem(QLatin1String(name.shown), QLatin1String(name.key));
  slowMotion->setCurrentIndex(slowMotion->findData(SlowMotionText(choices.slowMotion)));
  slowMotion->setAccessibleName(QStringLiteral("Slow motion"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Any &speed:"), exactSpeed);
  form->addRow(refusal);
  form->addRow(keepPicture);
  form->addRow(QStringLiteral("Slow &motion:"), slowMotion);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &SpeedOptions::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SpeedOptions::reject);
  auto* layout = new QVBoxLayout(this);
  // As wide as a refusal needs to be read in a few lines.
  setMinimumWidth(fontMetrics().averageCharWidth() * 60);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

BatchChoices SpeedOptions::choices() const {
  BatchChoices chosen;
  const QString typed = exactSpeed->currentText().trimmed();
  if (!typed.isEmpty()) {
    const Outcome<ExactSpeed> parsed = ParseExactSpeed(typed);
    // A valid factor is kept in the parsed form's text. An invalid one is kept as typed, since
    // choices() can also be read without accept().
    chosen.exactSpeed = parsed.ok() ? parsed->text : typed;
  }
  chosen.keepPicture = keepPicture->isChecked();
  chosen.slowMotion = SlowMotionOf(slowMotion->currentData().toString());
  return chosen;
}

void SpeedOptions::accept() {
  const QString typed = exactSpeed->currentText().trimmed();
  if (!typed.isEmpty()) {
    if (const Outcome<ExactSpeed> parsed = ParseExactSpeed(typed); !parsed.ok()) {
      // Said in words beside the box, which keeps the focus for another try.
      refusal->setText(parsed.reason());
      refusal->setVisible(true);
      adjustSize();  // the wrapped words whole
      // The reason replaces the box's accessible description, so a screen reader reports the
      // refusal as well.
      exactSpeed->setAccessibleDescription(parsed.reason());
      exactSpeed->setFocus();
      return;
    }
  }
  // Reached only with an empty factor or a valid one.
  QDialog::accept();
}
