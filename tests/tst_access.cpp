// The window as keyboards, screen readers and dark desktop themes meet it.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleFactory>
#include <QTreeView>
#include <QtTest>

#include "Fixtures.h"
#include "app/OutputLocation.h"
#include "filelist/FileList.h"
#include "ui/ProgressBar.h"

namespace {

double Luminance(QColor color) {
  const auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
         0.0722 * channel(color.blueF());
}

double Contrast(QColor a, QColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text drawn in a part of a widget: its background is the part's most
// common colour, its text the colour farthest from that (the cores of the letters).
double TextContrast(QWidget* widget, QRect part) {
  // Taken from the window, so that a see-through widget shows what lies below it.
  QWidget* window = widget->window();
  const QImage image =
      window->grab(QRect(widget->mapTo(window, part.topLeft()), part.size())).toImage();
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) std::tie(background, most) = std::tuple(it.key(), it.value());
  double farthest = 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    farthest = std::max(farthest, Contrast(QColor(it.key()), QColor(background)));
  return farthest;
}

// A desktop theme's dark palette, as GNOME's and KDE's dark themes give Qt programs.
QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x88, 0x88, 0x88));
  dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x88, 0x88, 0x88));
  dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x88, 0x88, 0x88));
  dark.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  return dark;
}

}  // namespace

class AccessTest : public QObject {
  Q_OBJECT

  // The window with the shipped skin, shown.
  Form1& Shown(WindowFixture& f) {
    QDir().mkpath(f.programFolder() + "/x");
    if (!QFile::exists(f.programFolder() + "/x/o.cjs"))
      QFile::copy(QStringLiteral(SHIPPED_SKIN), f.programFolder() + "/x/o.cjs");
    Form1& w = f.load();
    w.show();
    // Active, so that the focus can move (Windows gives none to an inactive window).
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w)) qWarning("the window was not shown active");
    return w;
  }

 private slots:
  void cleanup() { qApp->setStyleSheet(QString()); }

  // Every text of the window, under a light and a dark desktop theme.
  void textsStayReadable_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light theme") << false;
    QTest::newRow("dark theme") << true;
  }
  void textsStayReadable() {
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    if (dark) QApplication::setPalette(DarkPalette());
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    WindowFixture f;
    Form1& w = Shown(f);
    AddListRow(*w.ListView1, QStringLiteral("/videos/first clip.mp4"));
    AddListRow(*w.ListView1, QStringLiteral("/videos/second clip.mp4"));
    w.Text1->setText(QStringLiteral("/videos/results/"));
    QTreeView& list = *w.ListView1;
    list.setCurrentIndex(list.model()->index(1, 0));  // one row selected, one not
    QCoreApplication::processEvents();

    const auto inner = [](QWidget* widget, int margin) {
      return widget->rect().adjusted(margin, margin, -margin, -margin);
    };
    const auto check = [&](const char* what, QWidget* widget, QRect part) {
      const double contrast = TextContrast(widget, part);
      QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2 : 1").arg(what).arg(contrast)));
    };
    check("a list row", list.viewport(), list.visualRect(list.model()->index(0, 0)));
    check("the selected row", list.viewport(), list.visualRect(list.model()->index(1, 0)));
    check("the output folder", w.Text1, inner(w.Text1, 3));
    for (QPushButton* button :
         {w.PushButton1, w.PushButton2, w.PushButton3, w.PushButton4, w.PushButton5, w.PushButton7})
      check(qPrintable(button->text()), button, inner(button, 4));
    for (OptionButton* option : {w.Option1, w.Option2})
      check(qPrintable(option->text()), option, option->rect().adjusted(24, 0, 0, 0));
    check("the progress bar", w.ProgressBar1, inner(w.ProgressBar1, 3));
    w.Option2->click();  // the output folder is disabled now, and still readable
    QCoreApplication::processEvents();
    check("the disabled output folder", w.Text1, inner(w.Text1, 3));
  }

  // Enter and the keypad's Enter press the focused button, as Space does.
  void enterPressesTheFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
  }
  void enterPressesTheFocusedButton() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    WindowFixture f;
    Form1& w = Shown(f);
    for (QPushButton* button : {w.PushButton1, w.PushButton2, w.PushButton3, w.PushButton4,
                                w.PushButton5, w.PushButton7}) {
      QSignalSpy pressed(button, &QPushButton::clicked);
      // Pressed, not run: a disconnected button keeps the test off the dialogs.
      button->disconnect(&w);
      button->setFocus();
      QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
      QVERIFY2(pressed.count() == 1, qPrintable(button->text()));
    }
  }

  // The control with the keyboard's focus looks different from the same control without it.
  void focusIsVisible() {
    WindowFixture f;
    Form1& w = Shown(f);
    const QList<QWidget*> controls{w.ListView1,   w.PushButton1, w.PushButton3, w.PushButton2,
                                   w.PushButton4, w.PushButton5, w.Option1,     w.Option2,
                                   w.Text1,       w.PushButton7, w.Slider1};
    for (QWidget* control : controls) {
      w.Command1->setFocus();
      QCoreApplication::processEvents();
      const QImage without = control->grab().toImage();
      control->setFocus(Qt::TabFocusReason);
      QCoreApplication::processEvents();
      QVERIFY2(control->hasFocus(), qPrintable(control->objectName()));
      QVERIFY2(control->grab().toImage() != without, qPrintable(control->objectName()));
    }
  }

  // What a screen reader is told of each control: its name and its role.
  void screenReadersNameEachControl_data() {
    QTest::addColumn<QString>("control");  // object name
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::newRow("list") << "ListView1"
                          << "MP4 files to convert" << int(QAccessible::Tree);
    QTest::newRow("progress") << "ProgressBar1"
                              << "Progress" << int(QAccessible::ProgressBar);
    QTest::newRow("output folder") << "Text1"
                                   << "Output folder" << int(QAccessible::EditableText);
    QTest::newRow("chooser") << "PushButton7"
                             << "Choose the output folder" << int(QAccessible::Button);
    QTest::newRow("first option") << "Option1"
                                  << "Save results to this folder:"
                                  << int(QAccessible::RadioButton);
    QTest::newRow("second option")
        << "Option2"
        << "Save results in folder of original file" << int(QAccessible::RadioButton);
    QTest::newRow("start") << "PushButton2"
                           << "Start Converting" << int(QAccessible::Button);
  }
  void screenReadersNameEachControl() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(int, role);
    WindowFixture f;
    Form1& w = Shown(f);
    QWidget* widget = w.findChild<QWidget*>(control);
    QVERIFY(widget);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(int(accessible->role()), role);
  }
};

QTEST_MAIN(AccessTest)
#include "tst_access.moc"
