#include <QTemporaryDir>
#include <QtTest>

#include "Fixtures.h"
#include "app/Settings.h"
#include "ui/ErrorBox.h"

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void absentKeyGivesTheDefault() {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    QCOMPARE(store.ReadSetting(SettingKey::Extension, QStringLiteral("mp4")),
             QStringLiteral("mp4"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("s.ini"))));  // reading creates nothing
  }

  void emptyDiffersFromAbsent() {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    store.WriteSetting(SettingKey::Text1, QString());
    QCOMPARE(store.ReadSetting(SettingKey::Text1, QStringLiteral("default")), QString());
    QCOMPARE(store.ReadSetting(SettingKey::Snapshot, QStringLiteral("default")),
             QStringLiteral("default"));
  }

  void valuesRoundTrip_data() {
    QTest::addColumn<QString>("value");
    QString all;
    for (int code = 1; code <= 255; ++code) all += QChar(code);
    QTest::newRow("codes 1 to 255") << all;
    QString reversed = all;
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("codes 255 to 1") << reversed;
    QTest::newRow("list-like") << QStringLiteral("a, b,c");
    QTest::newRow("at sign") << QStringLiteral("@Variant(x)");
    QTest::newRow("blanks around") << QStringLiteral("  padded  ");
    QTest::newRow("quotes and semicolons") << QStringLiteral("\"a\";b=c[d]");
    QTest::newRow("line breaks") << QStringLiteral("one\r\ntwo\rthree\n");
    QTest::newRow("non-ASCII path") << QStringLiteral("/home/zoë/Видео/クリップ/");
    QTest::newRow("negative number") << QStringLiteral("-6");
    QTest::newRow("words True") << QStringLiteral("True");
  }
  void valuesRoundTrip() {
    QFETCH(QString, value);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    store.WriteSetting(SettingKey::Snapshot, value);
    // A fresh store object reads the file again, as the next start does.
    QCOMPARE(SettingsStore(dir.filePath(QStringLiteral("s.ini")))
                 .ReadSetting(SettingKey::Snapshot, QString()),
             value);
  }

  void lastWriteWins() {
    QTemporaryDir dir;
    SettingsStore one(dir.filePath(QStringLiteral("s.ini")));
    SettingsStore two(dir.filePath(QStringLiteral("s.ini")));
    one.WriteSetting(SettingKey::Speed, QStringLiteral("4"));
    two.WriteSetting(SettingKey::Speed, QStringLiteral("-2"));
    QCOMPARE(one.ReadSetting(SettingKey::Speed, QString()), QStringLiteral("-2"));
  }

  void unwritableStoreThrows() {
    QTemporaryDir dir;
    // A file where the store's folder should be: no permission bits involved, so this holds
    // for root as well.
    WriteFile(dir.filePath(QStringLiteral("blocker")));
    SettingsStore store(dir.filePath(QStringLiteral("blocker/s.ini")));
    try {
      store.WriteSetting(SettingKey::Speed, QStringLiteral("2"));
      QFAIL("the write was reported as done");
    } catch (const AppError& error) {
      QVERIFY(error.description().contains(QLatin1String("blocker/s.ini")));
    }
    QCOMPARE(store.ReadSetting(SettingKey::Speed, QStringLiteral("0")), QStringLiteral("0"));
  }

  void unreadableStoreThrows() {
    QTemporaryDir dir;
    // A folder where the store's file should be.
    QDir().mkpath(dir.filePath(QStringLiteral("s.ini")));
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    QVERIFY_THROWS_EXCEPTION(AppError, store.ReadSetting(SettingKey::Speed, QString()));
  }

  void booleans_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");  // 1 true, 0 false, -1 failure
    QTest::newRow("True") << "True" << 1;
    QTest::newRow("False") << "False" << 0;
    QTest::newRow("lower true") << "true" << 1;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("-1") << "-1" << 1;
    QTest::newRow("0.0") << "0.0" << 0;
    QTest::newRow("2.5") << "2.5" << 1;
    QTest::newRow("blanks") << " 1 " << 1;
    QTest::newRow("yes") << "yes" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("1abc") << "1abc" << -1;
  }
  void booleans() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    if (expected < 0) {
      QVERIFY_THROWS_EXCEPTION(AppError, SettingAsBoolean(text));
    } else {
      QCOMPARE(SettingAsBoolean(text), expected == 1);
    }
  }

  void wholeNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("fails");
    QTest::newRow("-6") << "-6" << -6 << false;
    QTest::newRow("4") << "4" << 4 << false;
    QTest::newRow("+2") << "+2" << 2 << false;
    QTest::newRow("2.5 to even") << "2.5" << 2 << false;
    QTest::newRow("3.5 to even") << "3.5" << 4 << false;
    QTest::newRow("abc") << "abc" << 0 << true;
    QTest::newRow("empty") << "" << 0 << true;
    QTest::newRow("True") << "True" << 0 << true;
    QTest::newRow("overflow") << "40000" << 0 << true;
  }
  void wholeNumbers() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QFETCH(bool, fails);
    if (fails) {
      QVERIFY_THROWS_EXCEPTION(AppError, SettingAsWholeNumber(text));
    } else {
      QCOMPARE(SettingAsWholeNumber(text), expected);
    }
  }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
