// End to end with the real encoder that the program carries, on short clips made here.

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <unistd.h>

#include "Fixtures.h"
#include "MediaProbe.h"
#include "app/OutputLocation.h"
#include "filelist/FileList.h"

namespace {

constexpr double kSeconds = 2.0;

bool Make(const QString& path, const QStringList& inputs) {
  return RunTestEncoder(inputs + QStringList{"-t", QString::number(kSeconds), path});
}

}  // namespace

class ConvertEndToEndTest : public QObject {
  Q_OBJECT

  QTemporaryDir clips_;
  QString both_, silent_, soundOnly_;

 private slots:
  void initTestCase() {
    both_ = clips_.filePath("clip with sound.mp4");
    silent_ = clips_.filePath("silent recording.mp4");
    soundOnly_ = clips_.filePath("voice memo.mp4");
    const QStringList picture{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25"};
    const QStringList sound{"-f", "lavfi", "-i", "sine=frequency=440"};
    QVERIFY(Make(both_, picture + sound + QStringList{"-pix_fmt", "yuv420p"}));
    QVERIFY(Make(silent_, picture + QStringList{"-pix_fmt", "yuv420p"}));
    QVERIFY(Make(soundOnly_, sound));
  }

  void durations_data() {
    QTest::addColumn<int>("factor");
    QTest::addColumn<bool>("beside");
    QTest::newRow("2 into the folder") << 2 << false;
    QTest::newRow("-2 into the folder") << -2 << false;
    QTest::newRow("6 into the folder") << 6 << false;
    QTest::newRow("2 beside the source") << 2 << true;
  }
  void durations() {
    QFETCH(int, factor);
    QFETCH(bool, beside);
    WindowFixture f;
    QTemporaryDir temp;
    qputenv("TEMP", temp.path().toUtf8());
    Form1& w = f.load();
    const QString out = f.dir.path() + "/results/";
    QDir().mkpath(out);
    w.Text1->setText(out);
    if (beside) w.Option2->click();
    w.Slider1->setValue(factor);

    const QString sources = f.dir.path() + "/sources/";
    QStringList rows;
    QDir().mkpath(sources);
    for (const QString& clip : {both_, silent_, soundOnly_}) {
      rows << sources + QFileInfo(clip).fileName();
      QVERIFY(QFile::copy(clip, rows.last()));
      AddListRow(*w.ListView1, rows.last());
    }
    w.PushButton2->click();
    qunsetenv("TEMP");
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});

    const double tempo = factor > 0 ? 1.0 / (factor == 6 ? 0.17 : 1.0 / factor) : 1.0 / -factor;
    const double expected = kSeconds / tempo;
    for (const QString& row : rows) {
      const QString result = beside ? row : out + QFileInfo(row).fileName();
      const QMap<QString, double> got = StreamLengths(result);
      const QMap<QString, double> source = StreamLengths(sources + QFileInfo(row).fileName());
      QVERIFY2(!got.isEmpty(), qPrintable(result));
      for (auto it = got.cbegin(); it != got.cend(); ++it) {
        QVERIFY2(qAbs(it.value() - expected) <= 0.15,
                 qPrintable(QStringLiteral("%1 %2: %3 s, expected %4 s")
                                .arg(QFileInfo(row).fileName(), it.key())
                                .arg(it.value())
                                .arg(expected)));
      }
      if (!beside) {  // the sources are untouched and keep their stream kinds
        QVERIFY(qAbs(source.value(got.firstKey()) - kSeconds) <= 0.15);
      }
    }
    QCOMPARE(StreamLengths(beside ? rows[1] : out + "silent recording.mp4").keys(),
             QStringList{"video"});
    QCOMPARE(StreamLengths(beside ? rows[2] : out + "voice memo.mp4").keys(), QStringList{"audio"});

    const QString work = temp.path() + "/clipvario-" + QString::number(::getuid());
    for (const QString& name : QStringList{"ffmpeg", "tempMP4.mp4", "newMP4.mp4"}) {
      QVERIFY(!QFileInfo::exists(work + "/" + name));
      QVERIFY(!QFileInfo::exists(temp.path() + "/" + name));
    }
  }
};

QTEST_MAIN(ConvertEndToEndTest)
#include "tst_convert_e2e.moc"
