/*
 * Tests the main window's optional start-up skin and its mouse pointer. RecordingEngine takes the
 * place of the skin engine: WindowFixture::load runs a hook that puts it into Form1Environment,
 * and the engine logs each call so a test can compare the exact order. InkOf and Painted check
 * that a list row is really drawn in bold: they compare a grabbed row with the same text painted
 * once in bold and once in regular. MoveOver sends a synthetic hover move, so the window's pointer
 * handlers run without a real mouse. The application font and style sheet are global, so the tests
 * that change them put them back through scope guards.
 */
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTreeView>
#include <QtTest>

#include "Fixtures.h"
#include "app/Locations.h"
#include "app/OutputLocation.h"
#include "filelist/FileList.h"
#include "steps/FailureGuard.h"
#include "ui/HandCursor.h"
#include "ui/ProgressBar.h"
#include "ui/Skin.h"

namespace {

// Records the members called, in order.
class RecordingEngine : public SkinEngine {
 public:
  // Each call records the full path it was given. When fail is set, it returns a failed outcome
  // whose message the failure test expects to find in the error prompt.
  Outcome<> LoadSkin(const QString& file) override {
    calls << "LoadSkin " + file;
    if (fail) return Outcome<>::Failed(QStringLiteral("The skin is damaged"));
    return {};
  }
  // The value 4 comes back as "SetOptions 5", which shows that the caller reads the options and
  // writes them back with 1 combined in.
  int Options() const override {
    calls << "Options";
    return 4;
  }
  void SetOptions(int options) override { calls << "SetOptions " + QString::number(options); }
  void SetSkinDialogs(bool on) override { calls << QStringLiteral("SetSkinDialogs %1").arg(on); }
  void SetSkinChildren(bool on) override { calls << QStringLiteral("SetSkinChildren %1").arg(on); }
  void ApplyWindow(QWidget* window) override { calls << "ApplyWindow " + window->objectName(); }

  // This is mutable because Options is const and must still record itself.
  mutable QStringList calls;
  bool fail = false;
};

// The Window role is the colour a widget fills behind itself. Without a skin it is white; with a
// skin it is the application's Button colour.
QColor Background(const QWidget* widget) {
  return widget->palette().color(QPalette::Window);
}

// How much a picture differs from its background (its last pixel of the middle line).
int InkOf(const QImage& image) {
  // The background is sampled at the right end of the middle line, away from the text, which is
  // drawn left-aligned.
  const int background = qGray(image.pixel(image.width() - 1, image.height() / 2));
  qint64 ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += qAbs(qGray(image.pixel(x, y)) - background);
  // Dividing by 255 makes one full-contrast pixel count as about one unit.
  return int(ink / 255);
}

// The text drawn on a picture the size and colours of a row.
QImage Painted(const QImage& like, const QFont& font, const QColor& ink, const QString& text) {
  // The picture matches the grab in pixel size, device pixel ratio and background. That way the
  // only difference InkOf can measure is the font.
  QImage picture(like.size(), QImage::Format_RGB32);
  picture.setDevicePixelRatio(like.devicePixelRatio());
  picture.fill(like.pixel(like.width() - 1, like.height() / 2));
  QPainter painter(&picture);
  painter.setFont(font);
  painter.setPen(ink);
  // The rectangle is in logical units because the painter works in them after setDevicePixelRatio.
  // The x offset of 4 stands in for the row's left margin.
  painter.drawText(QRectF(QPointF(4, 0), like.deviceIndependentSize()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
  return picture;
}

void MoveOver(QWidget* widget) {
  // The move is at local point (2, 2) with no buttons held. sendEvent delivers it at once, so the
  // handler has run before the next check.
  QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

}  // namespace

class SkinPointerTest : public QObject {
  Q_OBJECT

 private slots:
  // A hidden or system skin file counts as absent (Windows marks files so).
  void withoutTheSkinFileNothingChanges_data() {
    QTest::addColumn<QString>("instead");
    // An empty value means nothing is written at the skin path.
    QTest::newRow("no file") << "";
    QTest::newRow("a folder named o.cjs") << "folder";
    QTest::newRow("a hidden file") << "hidden";
    QTest::newRow("a system file") << "system";
  }
  void withoutTheSkinFileNothingChanges() {
    QFETCH(QString, instead);
    WindowFixture f;
    const QString skin = f.programFolder() + "/x/o.cjs";
    // The folder sits at the exact path where the skin file is looked for.
    if (instead == "folder") QDir().mkpath(skin);
    if (instead == "hidden" || instead == "system") {
      WriteFile(skin, "QWidget {}");
      // The hidden row passes 2 and the system row passes 4. If the attributes cannot be set, the
      // row is skipped rather than counted as passing.
      if (!AddAttributes(skin, instead == "hidden" ? 2 : 4))
        QSKIP("only Windows marks a file hidden or system by its attributes");
    }
    RecordingEngine engine;
    Form1& w = f.load([&](Form1Environment& e) { e.skinEngine = &engine; });
    // Not even LoadSkin is called, so the file is judged absent before the engine is involved.
    QVERIFY(engine.calls.isEmpty());
    for (const QWidget* plain : {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.Option1),
                                 static_cast<QWidget*>(w.Frame5)})
      QCOMPARE(Background(plain), QColor(Qt::white));
    QVERIFY(f.prompts.shown.isEmpty());
  }

  void withTheSkinFileTheMembersRunInOrder() {
    WindowFixture f;
    // The engine receives the path with native separators, as the expected "LoadSkin" entry shows.
    const QString skin =
        QDir::toNativeSeparators(WriteFile(f.programFolder() + "/x/o.cjs", "QWidget {}"));
    RecordingEngine engine;
    Form1& w = f.load([&](Form1Environment& e) { e.skinEngine = &engine; });
    // ApplyWindow is last and receives the window by its objectName, Form1, after the options and
    // the dialog and child flags are set.
    QCOMPARE(engine.calls,
             (QStringList{"LoadSkin " + skin, "Options", "SetOptions 5", "SetSkinDialogs 1",
                          "SetSkinChildren 1", "ApplyWindow Form1"}));
    const QColor face = QApplication::palette().color(QPalette::Button);
    for (const QWidget* plain :
         QList<QWidget*>{&w, w.Option1, w.Option2, w.Frame1, w.Frame2, w.Frame5})
      QCOMPARE(Background(plain), face);
    // The button takes the application's Button colour, not a colour of its own.
    QCOMPARE(w.PushButton1->palette().color(QPalette::Button),
             QApplication::palette().color(QPalette::Button));
  }

  void aSkinThatFailsIsReportedAndStartGoesOn() {
    WindowFixture f;
    WriteFile(f.programFolder() + "/x/o.cjs");
    RecordingEngine engine;
    engine.fail = true;
    // fail is set before load, so the very first call, LoadSkin, fails whatever the file holds.
    Form1& w = f.load([&](Form1Environment& e) { e.skinEngine = &engine; });
    // The error names the form-load location and step 100, followed by the engine's own message.
    QCOMPARE(f.prompts.errors(),
             QStringList{ApplicationErrorText(Location::FormLoad, 100, "The skin is damaged")});
    QCOMPARE(engine.calls.size(), 1);  // the later members are not called
    QCOMPARE(Background(&w), QApplication::palette().color(QPalette::Button));  // stays set
    // The title is set after the skin step, which shows that start carried on past the failure.
    QCOMPARE(w.windowTitle(), QStringLiteral("Clipvario"));
  }

  void theShippedSkinLoads() {
    StyleSheetSkinEngine engine;
    // SHIPPED_SKIN is a path supplied at build time. Loading it must produce a style sheet that
    // styles push buttons.
    QVERIFY(engine.LoadSkin(QStringLiteral(SHIPPED_SKIN)).ok());
    QVERIFY(engine.styleSheet().contains("QPushButton"));
  }

  // The rows must be drawn in bold, not merely carry a bold font: a theme's class font or a
  // style sheet can change what is drawn while the list's own font still reads bold.
  void listRowsAreDrawnInArialBold_data() {
    QTest::addColumn<bool>("skinned");
    QTest::addColumn<bool>("themed");
    QTest::newRow("plain") << false << false;
    QTest::newRow("shipped skin") << true << false;
    QTest::newRow("a theme's font for lists") << false << true;
    QTest::newRow("both") << true << true;
  }
  void listRowsAreDrawnInArialBold() {
    QFETCH(bool, skinned);
    QFETCH(bool, themed);
    // As Windows' theme gives every item view the system's message font.
    const QFont before = QApplication::font("QAbstractItemView");
    // Qt gives every QAbstractItemView this class font unless the view has a font of its own. The
    // guard puts the old font back even when a check below returns early.
    if (themed) QApplication::setFont(QFont(QStringLiteral("Courier New"), 8), "QAbstractItemView");
    const auto unthemed = qScopeGuard([&] { QApplication::setFont(before, "QAbstractItemView"); });
    WindowFixture f;
    if (skinned) {
      QDir().mkpath(f.programFolder() + "/x");
      QVERIFY(QFile::copy(QStringLiteral(SHIPPED_SKIN), f.programFolder() + "/x/o.cjs"));
    }
    Form1& w = f.load();
    // A skinned load sets the application's style sheet. It is cleared on exit so that later tests
    // start plain.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    QCOMPARE(qApp->styleSheet().contains("QPushButton"), skinned);
    QCOMPARE(w.ListView1->font().family(), QStringLiteral("Arial"));
    QCOMPARE(w.ListView1->font().pointSizeF(), 9.0);
    QVERIFY(w.ListView1->font().bold());

    const QString text = QDir::toNativeSeparators("/DCIM/100MEDIA/CLIP0001.MP4");
    AddListRow(*w.ListView1, text);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTreeView& list = *w.ListView1;
    // The grab covers only the first row, and only the viewport, which is where the rows are
    // painted.
    const QRect row = list.visualRect(list.model()->index(0, 0));
    const QImage drawn = list.viewport()->grab(row).toImage();
    QFont regular = list.font();
    regular.setBold(false);
    const QColor pen = list.palette().color(QPalette::Text);
    const int asDrawn = InkOf(drawn);
    const int asBold = InkOf(Painted(drawn, list.font(), pen, text));
    const int asRegular = InkOf(Painted(drawn, regular, pen, text));
    // Bold must ink measurably more than regular; otherwise the comparison below could not tell
    // the two apart.
    QVERIFY2(asBold > asRegular,
             qPrintable(QStringLiteral("bold %1, regular %2").arg(asBold).arg(asRegular)));
    // The drawn row must be nearer to the bold rendering than to the regular one.
    QVERIFY2(
        qAbs(asDrawn - asBold) < qAbs(asDrawn - asRegular),
        qPrintable(
            QStringLiteral("row %1, bold %2, regular %3").arg(asDrawn).arg(asBold).arg(asRegular)));
  }

  void pointerOverEachSurface() {
    WindowFixture f;
    Form1& w = f.load();
    const QList<QWidget*> buttons{w.PushButton1, w.PushButton2, w.PushButton3,
                                  w.PushButton4, w.PushButton5, w.PushButton7};
    const QList<QWidget*> surfaces{&w,        w.Frame1,  w.Frame2, w.Frame5,
                                   w.Option1, w.Option2, w.Text1,  w.ListView1->viewport()};
    for (QWidget* button : buttons) {
      // Each case starts from the opposite value, so a handler that did nothing would fail the
      // comparison.
      w.pointer().set(MousePointer::Default);
      MoveOver(button);
      QCOMPARE(w.pointer().value(), MousePointer::Custom);
    }
    for (QWidget* surface : surfaces) {
      w.pointer().set(MousePointer::Custom);
      MoveOver(surface);
      QCOMPARE(w.pointer().value(), MousePointer::Default);
    }
    // Slider and bar have no handler: the hand stays after leaving a button over them.
    MoveOver(w.PushButton2);
    MoveOver(w.Slider1);
    MoveOver(w.ProgressBar1);
    QCOMPARE(w.pointer().value(), MousePointer::Custom);
    QVERIFY(!w.pointer().hasMouseIcon());  // no cursor file: value 99 all the same
  }

  void hourglassHoldsWhileBusy() {
    WindowFixture f;
    Form1& w = f.load();
    // While the hourglass is set, no hover changes the pointer, over buttons and plain surfaces
    // alike.
    w.pointer().set(MousePointer::Hourglass);
    for (QWidget* surface :
         QList<QWidget*>{w.PushButton1, w.Frame2, w.ListView1->viewport(), w.Option1, &w})
      MoveOver(surface);
    QCOMPARE(w.pointer().value(), MousePointer::Hourglass);
    w.pointer().set(MousePointer::Default);
    // Once the pointer is back to Default, the ordinary handlers work again.
    MoveOver(w.PushButton1);  // the first move after it shows the hand
    QCOMPARE(w.pointer().value(), MousePointer::Custom);
  }

  // The hourglass covers the window and every control on it, those with a pointer of their
  // own too, and nothing else: a box, a window of its own, keeps its arrow.
  void hourglassCoversTheWindowOnly() {
    WindowFixture f;
    Form1& w = f.load();
    QMessageBox before(QMessageBox::NoIcon, "Clipvario", "made before", QMessageBox::Ok, &w);
    QCOMPARE(w.Text1->cursor().shape(), Qt::IBeamCursor);  // a control with its own pointer
    w.pointer().set(MousePointer::Hourglass);
    QMessageBox during(QMessageBox::NoIcon, "Clipvario", "made meanwhile", QMessageBox::Ok, &w);
    // No application-wide override is used: the wait cursor is set on the window and its controls.
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(w.cursor().shape(), Qt::WaitCursor);
    int controls = 0;
    for (QWidget* control : w.findChildren<QWidget*>()) {
      // The message boxes are parented to w but are windows of their own, so they are skipped here
      // and checked below.
      if (control->window() != &w) continue;
      ++controls;
      QVERIFY2(control->cursor().shape() == Qt::WaitCursor, qPrintable(control->objectName()));
    }
    // More than 16 controls must be counted, so the loop is known to have covered the form.
    QVERIFY(controls > 16);
    for (QMessageBox* box : {&before, &during}) {
      QCOMPARE(box->cursor().shape(), Qt::ArrowCursor);
      for (QWidget* part : box->findChildren<QWidget*>())
        QVERIFY(part->cursor().shape() != Qt::WaitCursor);
    }
    // Leaving the hourglass restores each control's own shape, so Text1 gets its I-beam back.
    w.pointer().set(MousePointer::Default);
    QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(w.Text1->cursor().shape(), Qt::IBeamCursor);
    QCOMPARE(w.PushButton1->cursor().shape(), Qt::ArrowCursor);
  }

  void theShippedHandCursorLoads() {
    WindowFixture f;
    // The shipped cursor is copied to the place where load looks for it. A successful load shows
    // no prompt and marks the pointer as having a mouse icon.
    QVERIFY(QFile::copy(QStringLiteral(SHIPPED_CURSOR), HandCursorPath(f.programFolder())));
    Form1& w = f.load();
    QVERIFY(f.prompts.shown.isEmpty());
    QVERIFY(w.pointer().hasMouseIcon());
    const QCursor hand = LoadHandCursor(QStringLiteral(SHIPPED_CURSOR)).orThrow();
    QCOMPARE(hand.hotSpot(), QPoint(11, 1));
    QCOMPARE(hand.pixmap().size(), QSize(32, 32));
    // Read directly, the image is the one the image plugin reads.
    QImageReader plugin(QStringLiteral(SHIPPED_CURSOR), "cur");
    // Both images are converted to ARGB32 so that differing pixel formats cannot fail an otherwise
    // equal comparison.
    QCOMPARE(hand.pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
             plugin.read().convertToFormat(QImage::Format_ARGB32));
    MoveOver(w.PushButton1);
    // After a hover over a button, the window's cursor is the loaded hand, recognisable by its
    // hotspot.
    QCOMPARE(w.cursor().hotSpot(), QPoint(11, 1));
  }

  void aDamagedCursorIsReportedAtStep106() {
    WindowFixture f;
    // A file that cannot be read as a cursor is reported once during form load, and the pointer is
    // left without a mouse icon.
    WriteFile(HandCursorPath(f.programFolder()), "not a cursor");
    Form1& w = f.load();
    QCOMPARE(f.prompts.errors().size(), 1);
    QVERIFY(f.prompts.errors()[0].contains("Form1.Form_Load at line 106"));
    QVERIFY(!w.pointer().hasMouseIcon());
  }
};

// QTEST_MAIN supplies a QApplication for the widgets. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SkinPointerTest)
#include "tst_skin_pointer.moc"
