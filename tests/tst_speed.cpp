/*
 * Tests how speed factors are snapped, turned into picture and sound filter expressions, typed as
 * exact values, and kept in the settings store. Pure functions (Form1::SetSliderValue,
 * BuildSpeedFilters, ParseExactSpeed, SpeedMultiplier) are checked through data-driven rows. The
 * window tests build a Form1 through WindowFixture, drive Slider1, the Options dialog or the Start
 * button, then read Frame2's caption and the store. An exact speed typed in the dialog wins over
 * the slider's factor until the slider changes, which clears it.
 */
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest>
#include <clocale>

#include "Fixtures.h"
#include "app/Form1.h"
#include "app/Settings.h"
#include "app/SpeedOptions.h"
#include "convert/SpeedFilters.h"
#include "filelist/FileList.h"
#include "steps/FailureGuard.h"

class SpeedTest : public QObject {
  Q_OBJECT

 private slots:
  void snapping_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("factor");
    // Odd positions snap away from zero to the next even one (3 to 4, -5 to -6). Positions beyond
    // ±8, down to the int minimum, give 0 rather than the nearest end.
    const int table[][2] = {{0, 0},   {1, 2},   {2, 2},     {3, 4},   {4, 4},   {5, 6},
                            {6, 6},   {7, 8},   {8, 8},     {-1, -2}, {-2, -2}, {-3, -4},
                            {-4, -4}, {-5, -6}, {-6, -6},   {-7, -8}, {-8, -8}, {9, 0},
                            {-9, 0},  {100, 0}, {-32768, 0}};
    for (const auto& row : table) QTest::addRow("%d", row[0]) << row[0] << row[1];
  }
  void snapping() {
    QFETCH(int, position);
    QFETCH(int, factor);
    QCOMPARE(Form1::SetSliderValue(position), factor);
  }

  void filters_data() {
    QTest::addColumn<int>("factor");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("audio");
    // The picture multiplier is written with two decimals, so 6 gives 0.17 rather than 1/6. The
    // audio matches that rounded value: 1/0.17 ≈ 5.882 = 1.470588 × 2.0 × 2.0.
    QTest::newRow("2") << 2 << "0.5*PTS"
                       << "atempo=2.0";
    QTest::newRow("4") << 4 << "0.25*PTS"
                       << "atempo=2.0,atempo=2.0";
    QTest::newRow("6") << 6 << "0.17*PTS"
                       << "atempo=1.470588,atempo=2.0,atempo=2.0";
    QTest::newRow("8") << 8 << "0.12*PTS"
                       << "atempo=1.041667,atempo=2.0,atempo=2.0,atempo=2.0";
    // Negative factors slow down. For -6 the picture is stretched six times and the sound plays at
    // 0.5 × 0.5 × 0.666667 ≈ 1/6.
    QTest::newRow("-2") << -2 << "2*PTS"
                        << "atempo=0.5";
    QTest::newRow("-4") << -4 << "4*PTS"
                        << "atempo=0.5,atempo=0.5";
    QTest::newRow("-6") << -6 << "6*PTS"
                        << "atempo=0.5,atempo=0.5,atempo=0.666667";
    QTest::newRow("-8") << -8 << "8*PTS"
                        << "atempo=0.5,atempo=0.5,atempo=0.5";
  }
  void filters() {
    QFETCH(int, factor);
    QFETCH(QString, video);
    QFETCH(QString, audio);
    const SpeedFilters built = BuildSpeedFilters(factor);
    QCOMPARE(built.video, video);
    QCOMPARE(built.audio, audio);

    // The sound changes its tempo by as much as the picture: tempo x multiplier = 1.
    double tempo = 1.0;
    // Each stage is "atempo=" followed by its value, which mid(7) strips. The test holds every
    // stage to 0.5..2.0 and multiplies them together.
    for (const QString& stage : built.audio.split(',')) {
      QVERIFY(stage.startsWith("atempo="));
      const double t = stage.mid(7).toDouble();
      QVERIFY2(t >= 0.5 && t <= 2.0, qPrintable(stage));
      tempo *= t;
    }
    // The tolerance allows for six-decimal stages: for 8, 1.041667 × 8 × 0.12 ≈ 1.0000003.
    QVERIFY(qAbs(tempo * SpeedMultiplier(factor) - 1.0) < 1e-6);
  }

  // Asking for the filters of factor 0 throws AppError instead of returning empty strings.
  void factorZeroHasNoFilters() { QVERIFY_THROWS_EXCEPTION(AppError, BuildSpeedFilters(0)); }

  void decimalCommaLocaleStillWritesAPeriod() {
    const QLocale before;
    // Both Qt's default locale and the C library's numeric locale are switched, so a formatter
    // using either would write a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where the machine has it
    const SpeedFilters built = BuildSpeedFilters(2);
    const SpeedFilters six = BuildSpeedFilters(-6);
    // The locales are restored before any comparison, because a failing QCOMPARE returns at once
    // and would otherwise leave later tests under the German locale.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
    QCOMPARE(built.video, QStringLiteral("0.5*PTS"));
    QVERIFY(!six.audio.contains(QLatin1Char(';')) && six.audio.contains("0.666667"));
  }

  // Any factor typed beside the slider: a decimal with a period, 1.01 to 16 either way.
  void exactSpeedTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");  // as stored and shown; empty when refused
    QTest::addColumn<double>("multiplier");
    // Accepted text is normalised for storage and display: blanks are trimmed and trailing zeros
    // and a leading plus are dropped. A positive f speeds up by 1/f; a negative one slows down by
    // |f|.
    QTest::newRow("1.5") << "1.5"
                         << "1.5" << 1 / 1.5;
    QTest::newRow("-2.5") << "-2.5"
                          << "-2.5" << 2.5;
    QTest::newRow("spaces and zeros") << " 1.250 "
                                      << "1.25" << 0.8;
    QTest::newRow("+3") << "+3"
                        << "3" << 1.0 / 3;
    QTest::newRow("1.01") << "1.01"
                          << "1.01" << 1 / 1.01;
    QTest::newRow("16") << "16"
                        << "16" << 1.0 / 16;
    QTest::newRow("-16") << "-16"
                         << "-16" << 16.0;
    // The refused rows are: magnitudes below 1.01 or above 16, a comma decimal, exponent notation
    // even when its value (10) would fit, and trailing letters.
    QTest::newRow("0") << "0"
                       << "" << 0.0;
    QTest::newRow("1") << "1"
                       << "" << 0.0;
    QTest::newRow("-1.005") << "-1.005"
                            << "" << 0.0;
    QTest::newRow("0.5") << "0.5"
                         << "" << 0.0;
    QTest::newRow("16.5") << "16.5"
                          << "" << 0.0;
    QTest::newRow("-17") << "-17"
                         << "" << 0.0;
    QTest::newRow("decimal comma") << "1,5"
                                   << "" << 0.0;
    QTest::newRow("exponent") << "1e1"
                              << "" << 0.0;
    QTest::newRow("words") << "fast"
                           << "" << 0.0;
    QTest::newRow("2x") << "2x"
                        << "" << 0.0;
  }
  void exactSpeedTyped() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(double, multiplier);
    const Outcome<ExactSpeed> parsed = ParseExactSpeed(typed);
    // An empty kept column marks a row that must fail, with a reason naming the allowed range.
    QCOMPARE(parsed.ok(), !kept.isEmpty());
    if (!parsed.ok()) {
      QVERIFY2(parsed.reason().contains("1.01 to 16"), qPrintable(parsed.reason()));
      return;
    }
    QCOMPARE(parsed->text, kept);
    // Unlike the slider's two-decimal multipliers, a typed speed must convert exactly, hence the
    // 1e-12 tolerance.
    QVERIFY(qAbs(SpeedMultiplier(parsed.value()) - multiplier) < 1e-12);
  }

  // The picture by exactly 1/f or |f|, the sound in stages the tempo filter takes whose
  // product is the factor, and the delay that makes up for its window.
  void exactSpeedFilters_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("video");
    QTest::addColumn<int>("stages");
    // Positive speeds divide PTS by the typed text and negative ones multiply it. Stage counts
    // follow from the 0.5..2.0 limit per stage: 1.5 fits one, 3 needs two, 16 = 2^4 needs four,
    // and -2.5 means a tempo of 0.4, below 0.5, so two.
    QTest::newRow("1.5") << "1.5"
                         << "PTS/1.5" << 1;
    QTest::newRow("1.25") << "1.25"
                          << "PTS/1.25" << 1;
    QTest::newRow("-2.5") << "-2.5"
                          << "2.5*PTS" << 2;
    QTest::newRow("3") << "3"
                       << "PTS/3" << 2;
    QTest::newRow("16") << "16"
                        << "PTS/16" << 4;
    QTest::newRow("-16") << "-16"
                         << "16*PTS" << 4;
  }
  void exactSpeedFilters() {
    QFETCH(QString, typed);
    QFETCH(QString, video);
    QFETCH(int, stages);
    // value() is taken without checking ok(), so every row here must be an accepted speed.
    const ExactSpeed speed = ParseExactSpeed(typed).value();
    const SpeedFilters built = BuildSpeedFilters(speed);
    QCOMPARE(built.video, video);
    double tempo = 1.0;
    const QStringList parts = built.audio.split(',');
    QCOMPARE(parts.size(), stages);
    for (const QString& stage : parts) {
      QVERIFY(stage.startsWith("atempo="));
      const double t = stage.mid(7).toDouble();
      QVERIFY2(t >= 0.5 && t <= 2.0, qPrintable(stage));
      tempo *= t;
    }
    QVERIFY2(qAbs(tempo * SpeedMultiplier(speed) - 1.0) < 1e-6, qPrintable(built.audio));
    // As much delay as the slider's factor of the same stretch gets.
    if (typed == "16") QCOMPARE(built.soundDelay, BuildSpeedFilters(8).soundDelay);
    if (typed == "-16") QVERIFY(built.soundDelay > BuildSpeedFilters(-8).soundDelay);
  }

  // The factor typed in "Options..." is the caption's and is kept; a slider position chosen
  // afterwards clears it, and the slider's own factor holds again.
  void exactSpeedCaptionsUntilTheSliderMoves() {
    WindowFixture f;
    // The slider starts at 2, so the test can show that choosing an exact speed leaves Slider1 and
    // the stored Speed untouched.
    f.preset(Settings::Speed.key, "2");
    Form1& w = f.load();
    // The three values are the typed speed, the keep-picture choice and the slow-motion mode. The
    // call returns true when the dialog accepts them.
    QVERIFY(ChooseInOptions(w, {"-2.5", true, "Blend"}));
    QCOMPARE(w.Frame2->title(), QStringLiteral("Speed (x -2.5)"));
    QCOMPARE(w.Slider1->value(), 2);
    QCOMPARE(f.store().ReadSetting(Settings::ExactSpeed.key, "absent"), QStringLiteral("-2.5"));
    QCOMPARE(f.store().ReadSetting(Settings::KeepPicture.key, "absent"), QStringLiteral("True"));
    QCOMPARE(f.store().ReadSetting(Settings::SlowMotion.key, "absent"), QStringLiteral("Blend"));
    QCOMPARE(f.store().ReadSetting(Settings::Speed.key, "absent"), QStringLiteral("2"));

    // Read back as the window starts.
    WindowFixture again;
    again.preset(Settings::Speed.key, "2");
    again.preset(Settings::ExactSpeed.key, "-2.5");
    Form1& next = again.load();
    QCOMPARE(next.Frame2->title(), QStringLiteral("Speed (x -2.5)"));
    QCOMPARE(next.choices().exactSpeed, QStringLiteral("-2.5"));

    // Right moves the first window's slider by its single step of 2, from 2 to 4.
    QTest::keyClick(w.Slider1, Qt::Key_Right);
    QCOMPARE(w.Slider1->value(), 4);
    QCOMPARE(w.Frame2->title(), QStringLiteral("Speed (x 4)"));
    // The exact speed is written as an empty value rather than removed, since the "absent" default
    // is not what comes back.
    QCOMPARE(f.store().ReadSetting(Settings::ExactSpeed.key, "absent"), QString());
    QVERIFY(w.choices().keepPicture);  // only the factor goes
  }

  // A factor that is none is refused in words: in the dialog, which stays open, and at Start
  // when the store holds one.
  void unusableExactSpeedRefusedInWords() {
    WindowFixture f;
    Form1& w = f.load();
    // 0.5 is below the 1.01 minimum, so the dialog refuses it and stays open with its refusal
    // label set.
    QVERIFY(!ChooseInOptions(w, {"0.5"}));
    auto* dialog = w.findChild<SpeedOptions*>();
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY2(dialog->refusal->text().contains("1.01 to 16"), qPrintable(dialog->refusal->text()));
    dialog->reject();
    // Cancelling after a refusal writes nothing to the store.
    QCOMPARE(f.store().ReadSetting(Settings::ExactSpeed.key, "absent"), QStringLiteral("absent"));

    WindowFixture stored;
    QTemporaryDir out;
    stored.preset(Settings::Speed.key, "2");
    // A bad exact speed already in the store is caught when Start is pressed; one file row is
    // enough to get that far.
    stored.preset(Settings::ExactSpeed.key, "0.5");
    Form1& s = stored.load();
    s.Text1->setText(out.path());
    AddListRow(*s.ListView1, out.filePath("a.mp4"));
    s.PushButton2->click();
    QVERIFY(BatchEnds(s));
    QCOMPARE(stored.prompts.messages().size(), 1);
    QVERIFY2(stored.prompts.messages()[0].startsWith("The speed \"0.5\" cannot be used."),
             qPrintable(stored.prompts.messages()[0]));
    // Focus goes back to the slider. When the window is not active during the run, focus cannot be
    // checked, so that case passes.
    QVERIFY(s.Slider1->hasFocus() || !s.isActiveWindow());
  }

  void sliderSnapsCaptionsAndStores_data() {
    QTest::addColumn<int>("moveTo");
    QTest::addColumn<int>("factor");
    QTest::newRow("3") << 3 << 4;
    QTest::newRow("-7") << -7 << -8;
    QTest::newRow("6") << 6 << 6;
    QTest::newRow("0 after 2") << 0 << 0;
  }
  void sliderSnapsCaptionsAndStores() {
    QFETCH(int, moveTo);
    QFETCH(int, factor);
    WindowFixture f;
    Form1& w = f.load();
    // Moving to 2 first makes every row a real change, so the 0 row still fires the slider's
    // change handling.
    w.Slider1->setValue(2);
    w.Slider1->setValue(moveTo);
    QCOMPARE(w.Slider1->value(), factor);
    QCOMPARE(w.Frame2->title(), QStringLiteral("Speed (x %1)").arg(factor));
    QCOMPARE(f.store().ReadSetting(Settings::Speed.key, "absent"), QString::number(factor));
  }

  void arrowKeysMoveByTwo() {
    WindowFixture f;
    Form1& w = f.load();
    QTest::keyClick(w.Slider1, Qt::Key_Right);
    QCOMPARE(w.Slider1->value(), 2);
    // PageDown on a horizontal slider lowers the value by the page step, which is also 2.
    QTest::keyClick(w.Slider1, Qt::Key_PageDown);
    QCOMPARE(w.Slider1->value(), 0);
  }

  // Pressing and letting go of the thumb without moving it runs the change steps too.
  void clickOnTheThumbStoresAndCaptions() {
    WindowFixture f;
    f.preset(Settings::Speed.key, "4");
    Form1& w = f.load();
    // The store and caption are made stale after loading, so only the click can bring them back to
    // 4.
    f.store().WriteSetting(Settings::Speed.key, "elsewhere");
    w.Frame2->setTitle("Speed");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A style option that mirrors the slider lets the style report where it draws the handle, so
    // the click lands on the thumb at its current value.
    QStyleOptionSlider option;
    option.initFrom(w.Slider1);
    option.orientation = Qt::Horizontal;
    option.minimum = w.Slider1->minimum();
    option.maximum = w.Slider1->maximum();
    option.sliderPosition = option.sliderValue = w.Slider1->value();
    const QRect thumb = w.Slider1->style()->subControlRect(QStyle::CC_Slider, &option,
                                                           QStyle::SC_SliderHandle, w.Slider1);
    QTest::mouseClick(w.Slider1, Qt::LeftButton, Qt::NoModifier, thumb.center());
    QCOMPARE(w.Slider1->value(), 4);
    QCOMPARE(w.Frame2->title(), QStringLiteral("Speed (x 4)"));
    QCOMPARE(f.store().ReadSetting(Settings::Speed.key, "absent"), QStringLiteral("4"));
  }

  // A stored speed the slider cannot show is no speed at all, not the nearest end.
  void storedSpeedOutOfRange_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("factor");
    // Out-of-range values fall to 0 without any prompt, while in-range odd ones still snap (-3 to
    // -4).
    QTest::newRow("9") << "9" << 0;
    QTest::newRow("-9") << "-9" << 0;
    QTest::newRow("100") << "100" << 0;
    QTest::newRow("8") << "8" << 8;
    QTest::newRow("-3") << "-3" << -4;
  }
  void storedSpeedOutOfRange() {
    QFETCH(QString, stored);
    QFETCH(int, factor);
    WindowFixture f;
    f.preset(Settings::Speed.key, stored);
    Form1& w = f.load();
    QCOMPARE(w.Slider1->value(), factor);
    QVERIFY(f.prompts.shown.isEmpty());
  }
};

QTEST_MAIN(SpeedTest)
#include "tst_speed.moc"
