#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "BatchFixture.h"
#include "Fixtures.h"
#include "app/Settings.h"
#include "steps/FailureGuard.h"

namespace {

// What a read gives, or the failure it reports.
QString Read(const SettingsStore& store, const QString& key, const QString& defaultValue) {
  try {
    return store.ReadSetting(key, defaultValue);
  } catch (const AppError& error) {
    return error.description();
  }
}

// What a typed reader gives, as text: "true"/"false", the number, the text as stored.
QString Shown(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString Shown(int value) {
  return QString::number(value);
}
QString Shown(const QString& value) {
  return value;
}

// A typed read of one setting: its value shown as text, or the failure it reports.
using TypedRead = std::function<QString(const SettingsStore&)>;
template <class T>
TypedRead Reading(const Setting<T>& setting) {
  return [setting](const SettingsStore& store) {
    try {
      return Shown(store.read(setting));
    } catch (const AppError& error) {
      return error.description();
    }
  };
}

// A typed write of one setting.
using TypedWrite = std::function<void(SettingsStore&)>;

// "written", or the failure a write reports.
QString Write(SettingsStore& store, const QString& key, const QString& value) {
  try {
    store.WriteSetting(key, value);
    return QStringLiteral("written");
  } catch (const AppError& error) {
    return error.description();
  }
}

}  // namespace

Q_DECLARE_METATYPE(TypedRead)
Q_DECLARE_METATYPE(TypedWrite)

class SettingsTest : public QObject {
  Q_OBJECT

  // A home folder of the test's own, with the folders a desktop keeps settings in.
  QTemporaryDir home_;
  QString userConfig() const { return home_.path() + QStringLiteral("/.config"); }
  QString systemConfig() const { return home_.path() + QStringLiteral("/xdg-system"); }
  QString userFile() const { return userConfig() + QStringLiteral("/Quenwick/Clipvario.conf"); }

#ifdef Q_OS_WIN
  // On Windows the user's store is this registry key; the other stores are keys beside it.
  static QString userKey() {
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Quenwick\\Clipvario");
  }
#endif

  // The values in the user's own store, "key=value" each.
  QStringList userValues() const {
#ifdef Q_OS_WIN
    QSettings user(userKey(), QSettings::NativeFormat);
    QStringList values;
    for (const QString& key : user.childKeys()) values << key + "=" + user.value(key).toString();
    return values;
#else
    const QByteArray text = Contents(userFile());
    if (text == "<missing>") return {};
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.value(0) == QLatin1String("[General]")) lines.removeFirst();
    return lines;
#endif
  }

 private slots:
  // Before any store is opened: the library keeps the folders it finds first.
  void initTestCase() {
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", userConfig().toUtf8());
    qputenv("XDG_CONFIG_DIRS", systemConfig().toUtf8());
  }
  void init() {
    QFile::remove(userFile());
#ifdef Q_OS_WIN
    QSettings(userKey(), QSettings::NativeFormat).clear();
#endif
  }
  void cleanup() {
#ifdef Q_OS_WIN
    for (const char* other : {"HKEY_CURRENT_USER\\Software\\Quenwick\\OrganizationDefaults",
                              "HKEY_LOCAL_MACHINE\\Software\\Quenwick\\Clipvario",
                              "HKEY_LOCAL_MACHINE\\Software\\Quenwick\\OrganizationDefaults"})
      QSettings(QString::fromLatin1(other), QSettings::NativeFormat).clear();
#endif
    QDir(systemConfig()).removeRecursively();
    const QString organisation = userConfig() + QStringLiteral("/Quenwick.conf");
    QFile::remove(organisation);
    QDir(organisation).removeRecursively();
  }

  void userStoreIsTheUsersOwnFile() {
    SettingsStore store;
    store.WriteSetting(Settings::Speed.key, QStringLiteral("-6"));
    QCOMPARE(userValues(), QStringList{"Speed=-6"});
    QCOMPARE(SettingsStore().ReadSetting(Settings::Speed.key, QStringLiteral("0")),
             QStringLiteral("-6"));
  }

  // The names the keys are stored under, to the letter: the next start and every other copy
  // of the program look for them.
  void keyNames_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("Option1") << Settings::Option1.key << QByteArray("Option1");
    QTest::newRow("Option2") << Settings::Option2.key << QByteArray("Option2");
    QTest::newRow("Text1") << Settings::Text1.key << QByteArray("Text1");
    QTest::newRow("LastFolderDot") << Settings::LastFolderDot.key << QByteArray("LastFolderDot");
    QTest::newRow("Speed") << Settings::Speed.key << QByteArray("Speed");
    QTest::newRow("Extension") << Settings::Extension.key << QByteArray("Extension");
    QTest::newRow("LastFolder") << Settings::LastFolder.key << QByteArray("LastFolder");
    QTest::newRow("Snapshot") << Settings::Snapshot.key << QByteArray("Snapshot");
  }
  void keyNames() {
    QFETCH(QString, key);
    QFETCH(QByteArray, stored);
    SettingsStore().WriteSetting(key, QStringLiteral("x"));
    QCOMPARE(userValues(), QStringList{QString::fromLatin1(stored + "=x")});
#ifndef Q_OS_WIN
    QCOMPARE(Contents(userFile()), "[General]\n" + stored + "=x\n");
#endif
  }

  // Only the user's own file is read and written: not the organisation's file beside it nor
  // the files for every user, not even when one of them cannot be read.
  void otherStoresAreNeverRead_data() {
#ifdef Q_OS_WIN
    // The registry keys the library would also read.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("content");  // none: a store that cannot be read
    const QByteArray values("the values");
    QTest::newRow("the organisation's defaults")
        << "HKEY_CURRENT_USER\\Software\\Quenwick\\OrganizationDefaults" << values;
    QTest::newRow("the program's key for every user")
        << "HKEY_LOCAL_MACHINE\\Software\\Quenwick\\Clipvario" << values;
    QTest::newRow("the organisation's defaults for every user")
        << "HKEY_LOCAL_MACHINE\\Software\\Quenwick\\OrganizationDefaults" << values;
    QTest::newRow("an organisation's store that cannot be read")
        << "HKEY_CURRENT_USER\\Software\\Quenwick\\OrganizationDefaults" << QByteArray();
#else
    QTest::addColumn<QString>("path");        // below the home folder
    QTest::addColumn<QByteArray>("content");  // none: a folder of that name
    const QByteArray values("[General]\nSpeed=8\nExtension=avi\nText1=/elsewhere/\n");
    QTest::newRow("the organisation's file") << ".config/Quenwick.conf" << values;
    QTest::newRow("the program's file for every user")
        << "xdg-system/Quenwick/Clipvario.conf" << values;
    QTest::newRow("the organisation's file for every user") << "xdg-system/Quenwick.conf" << values;
    QTest::newRow("an organisation's file that cannot be read")
        << ".config/Quenwick.conf" << QByteArray();
#endif
  }
  void otherStoresAreNeverRead() {
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
#ifdef Q_OS_WIN
    if (content.isEmpty())
      QSKIP(
          "a registry key the user cannot read needs its access list changed, which the "
          "tests do not do to the user's registry");
    QSettings other(path, QSettings::NativeFormat);
    other.setValue(Settings::Speed.key, QStringLiteral("8"));
    other.setValue(Settings::Extension.key, QStringLiteral("avi"));
    other.setValue(Settings::Text1.key, QStringLiteral("/elsewhere/"));
    other.sync();
    if (other.status() != QSettings::NoError) QSKIP("this user cannot write that key");
#else
    const QString other = home_.filePath(path);
    if (content.isEmpty())
      QVERIFY(QDir().mkpath(other));
    else
      QVERIFY(!WriteFile(other, content).isEmpty());
#endif
    SettingsStore store;
    QCOMPARE(Read(store, Settings::Speed.key, "0"), QStringLiteral("0"));
    QCOMPARE(Read(store, Settings::Extension.key, "mp4"), QStringLiteral("mp4"));
    QCOMPARE(Write(store, Settings::Text1.key, "/out/"), QStringLiteral("written"));
    QCOMPARE(userValues(), QStringList{"Text1=/out/"});
#ifndef Q_OS_WIN
    QCOMPARE(Contents(userFile()), QByteArray("[General]\nText1=/out/\n"));
#endif
    QCOMPARE(Read(store, Settings::Speed.key, "0"), QStringLiteral("0"));
  }

  // A write that fails leaves the reads alone: they give what the store holds, and nothing
  // unsaved lands in the store later on.
  void aFailedWriteLeavesReadsAlone_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("read-only file") << int(WritesFail::Kind::ReadOnlyFile);
    QTest::newRow("read-only folder") << int(WritesFail::Kind::ReadOnlyFolder);
    QTest::newRow("full disk") << int(WritesFail::Kind::FullDisk);
  }
  void aFailedWriteLeavesReadsAlone() {
    QFETCH(int, kind);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.ini"));
    SettingsStore store(file);
    store.WriteSetting(Settings::Speed.key, QStringLiteral("4"));
    store.WriteSetting(Settings::Text1.key, QStringLiteral("/videos/"));
    const QByteArray stored = Contents(file);
    QStringList seen;  // looked at once writing works again: the test's own output is a file too
    {
      WritesFail blocked(WritesFail::Kind(kind), file);
      if (!blocked.active()) QSKIP(qPrintable(blocked.why()));
      seen << Write(store, Settings::Speed.key, "6")
           << Write(store, Settings::Extension.key, "avi");
      for (int round = 0; round < 2; ++round)
        for (const QString& key :
             {Settings::Speed.key, Settings::Text1.key, Settings::Extension.key})
          seen << Read(store, key, "default");
    }
    const QString unwritten = "The settings store " + file + " cannot be written.";
    QCOMPARE(seen, (QStringList{unwritten, unwritten, "4", "/videos/", "default", "4", "/videos/",
                                "default"}));
    // Writing works again: reading writes nothing that was never saved.
    QCOMPARE(Read(store, Settings::Speed.key, ""), QStringLiteral("4"));
    QCOMPARE(Contents(file), stored);
    QCOMPARE(Write(store, Settings::Speed.key, "2"), QStringLiteral("written"));
    QCOMPARE(Read(SettingsStore(file), Settings::Speed.key, ""), QStringLiteral("2"));
    QCOMPARE(Read(store, Settings::Extension.key, "default"), QStringLiteral("default"));
  }

  // Storing the value a key already holds leaves the file as it is: on a full disk too, where
  // a changed value cannot be written.
  void anUnchangedValueIsNotWrittenAgain() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.ini"));
    SettingsStore store(file);
    store.WriteSetting(Settings::Text1.key, QStringLiteral("/videos/"));
    const QByteArray stored = Contents(file);
    QStringList seen;
    {
      WritesFail blocked(WritesFail::Kind::FullDisk, file);
      if (!blocked.active()) QSKIP(qPrintable(blocked.why()));
      seen << Write(store, Settings::Text1.key, "/videos/")
           << Write(store, Settings::Text1.key, "/videos/other/");
    }
    QCOMPARE(seen, (QStringList{"written", "The settings store " + file + " cannot be written."}));
    QCOMPARE(Contents(file), stored);
    QCOMPARE(Read(SettingsStore(file), Settings::Text1.key, ""), QStringLiteral("/videos/"));
  }

  // A damaged store: a read says so and what comes of it; the next write stores its value and
  // writes the store anew with what could be read.
  void damagedStore_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("a line that is no setting") << QByteArray("[General]\nSpeed=4\nno setting\n");
    QTest::newRow("a section never closed") << QByteArray("[General]\nSpeed=4\n[Other\nx=1\n");
  }
  void damagedStore() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString file = WriteFile(dir.filePath(QStringLiteral("s.ini")), content);
    SettingsStore store(file);
    QCOMPARE(Read(store, Settings::Speed.key, "0"),
             "The settings store " + file +
                 " is damaged and cannot be read. The next setting that changes writes it anew, "
                 "keeping what can be read in it.");
    QCOMPARE(Write(store, Settings::Extension.key, "avi"), QStringLiteral("written"));
    QCOMPARE(Read(SettingsStore(file), Settings::Speed.key, "0"), QStringLiteral("4"));
    QCOMPARE(Read(SettingsStore(file), Settings::Extension.key, "mp4"), QStringLiteral("avi"));
  }

  void absentKeyGivesTheDefault() {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    QCOMPARE(store.ReadSetting(Settings::Extension.key, QStringLiteral("mp4")),
             QStringLiteral("mp4"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("s.ini"))));  // reading creates nothing
  }

  void emptyDiffersFromAbsent() {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    store.WriteSetting(Settings::Text1.key, QString());
    QCOMPARE(store.ReadSetting(Settings::Text1.key, QStringLiteral("default")), QString());
    QCOMPARE(store.ReadSetting(Settings::Snapshot.key, QStringLiteral("default")),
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
    store.WriteSetting(Settings::Snapshot.key, value);
    // A fresh store object reads the file again, as the next start does.
    QCOMPARE(SettingsStore(dir.filePath(QStringLiteral("s.ini")))
                 .ReadSetting(Settings::Snapshot.key, QString()),
             value);
  }

  void lastWriteWins() {
    QTemporaryDir dir;
    SettingsStore one(dir.filePath(QStringLiteral("s.ini")));
    SettingsStore two(dir.filePath(QStringLiteral("s.ini")));
    one.WriteSetting(Settings::Speed.key, QStringLiteral("4"));
    two.WriteSetting(Settings::Speed.key, QStringLiteral("-2"));
    QCOMPARE(one.ReadSetting(Settings::Speed.key, QString()), QStringLiteral("-2"));
  }

  void unwritableStoreThrows() {
    QTemporaryDir dir;
    // A file where the store's folder should be: no permission bits involved, so this holds
    // for root as well.
    WriteFile(dir.filePath(QStringLiteral("blocker")));
    SettingsStore store(dir.filePath(QStringLiteral("blocker/s.ini")));
    try {
      store.WriteSetting(Settings::Speed.key, QStringLiteral("2"));
      QFAIL("the write was reported as done");
    } catch (const AppError& error) {
      QVERIFY(error.description().contains(QLatin1String("blocker/s.ini")));
    }
    QCOMPARE(store.ReadSetting(Settings::Speed.key, QStringLiteral("0")), QStringLiteral("0"));
  }

  // Another user's link or file where the store is written, or his link or folder on the way
  // to it, in a folder others can write to: the store is written as a result is, so nothing of
  // the user's is written through it, and the write fails in words. The user's own link there
  // is followed as ever.
  void anotherUsersLinkNeverCarriesTheStore_data() {
    QTest::addColumn<bool>("other");        // the other user stages it, else the user
    QTest::addColumn<QString>("staging");   // a shell's: $0 the shared folder, $1 root's own
    QTest::addColumn<int>("mode");          // the shared folder's
    QTest::addColumn<QString>("store");     // the store's file, in the shared folder
    QTest::addColumn<QString>("refusal");   // what is refused, in the shared folder; none: written
    QTest::addColumn<QByteArray>("after");  // what the store's path leads to then
    const QString link = "ln -s \"$1/Clipvario.conf\" \"$0/Clipvario.conf\"";
    const QString linked =
        " is a link of another user's in a folder that others can write to, "
        "and is not followed";
    QTest::newRow("a link, sticky folder") << true << link << 01777 << "Clipvario.conf"
                                           << "Clipvario.conf" + linked << QByteArray("root's own");
    QTest::newRow("a link, folder writable by another group")
        << true << link << 0770 << "Clipvario.conf"
        << "Clipvario.conf" + linked << QByteArray("root's own");
    QTest::newRow("his own file, sticky folder")
        << true << "printf theirs > \"$0/Clipvario.conf\"" << 01777 << "Clipvario.conf"
        << "Clipvario.conf belongs to another user in a folder that others can write to, and is "
           "not replaced"
        << QByteArray("theirs");
    QTest::newRow("a link on the way")
        << true << "ln -s \"$1\" \"$0/Quenwick\"" << 01777 << "Quenwick/Clipvario.conf"
        << "Quenwick" + linked << QByteArray("root's own");
    QTest::newRow("his folder on the way")
        << true << "mkdir -m 755 \"$0/Quenwick\" && ln -s \"$1/Clipvario.conf\" \"$0/Quenwick/\""
        << 01777 << "Quenwick/Clipvario.conf"
        << "Quenwick is a folder of another user's, and no result is written through it"
        << QByteArray("root's own");
    QTest::newRow("the user's own link") << false << link << 01777 << "Clipvario.conf" << QString()
                                         << QByteArray("[General]\nSpeed=2\n");
  }
  void anotherUsersLinkNeverCarriesTheStore() {
#ifdef Q_OS_WIN
    QSKIP("acts as a second user through setpriv");
#else
    QFETCH(bool, other);
    QFETCH(QString, staging);
    QFETCH(int, mode);
    QFETCH(QString, store);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, after);
    if (::getuid() != 0) QSKIP("needs root to act as a second user");
    QTemporaryDir shared(QStringLiteral("/tmp/clipvario-shared-XXXXXX"));
    // Group 65534 is the other user's group, not root's.
    QVERIFY(::chown(QFile::encodeName(shared.path()).constData(), 0, 65534) == 0);
    QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), mode_t(mode)) == 0);
    QTemporaryDir mine;  // root's alone
    const QString rootsFile = WriteFile(mine.filePath("Clipvario.conf"), "root's own");
    const QStringList shell{"sh", "-c", staging, shared.path(), mine.path()};
    QCOMPARE(other ? QProcess::execute(
                         "setpriv",
                         QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + shell)
                   : QProcess::execute(shell[0], shell.mid(1)),
             0);
    const QString file = shared.filePath(store);
    SettingsStore settings(file);
    QCOMPARE(Write(settings, Settings::Speed.key, "2"),
             refusal.isEmpty() ? QStringLiteral("written")
                               : "The settings store " + file +
                                     " cannot be written: " + shared.filePath(refusal) + ".");
    QCOMPARE(Contents(file), after);
    if (!refusal.isEmpty()) QCOMPARE(Contents(rootsFile), QByteArray("root's own"));
#endif
  }

  void unreadableStoreThrows() {
    QTemporaryDir dir;
    // A folder where the store's file should be.
    QDir().mkpath(dir.filePath(QStringLiteral("s.ini")));
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    QVERIFY_THROWS_EXCEPTION(AppError, store.ReadSetting(Settings::Speed.key, QString()));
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

  // An absent key reads as its setting's default, as the setting's kind.
  void typedDefaults_data() {
    QTest::addColumn<TypedRead>("read");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Option1") << Reading(Settings::Option1) << "true";
    QTest::newRow("Option2") << Reading(Settings::Option2) << "false";
    QTest::newRow("Speed") << Reading(Settings::Speed) << "0";
    QTest::newRow("Extension") << Reading(Settings::Extension) << "mp4";
    QTest::newRow("LastFolderDot") << Reading(Settings::LastFolderDot) << "";
    QTest::newRow("LastFolder") << Reading(Settings::LastFolder) << "";
    QTest::newRow("Snapshot") << Reading(Settings::Snapshot) << "";
  }
  void typedDefaults() {
    QFETCH(TypedRead, read);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QCOMPARE(read(SettingsStore(dir.filePath(QStringLiteral("s.ini")))), expected);
  }

  // Each typed reader reads the stored text as its own kind.
  void typedReads_data() {
    QTest::addColumn<TypedRead>("read");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("option, word in any case")
        << Reading(Settings::Option1) << Settings::Option1.key << "false"
        << "false";
    QTest::newRow("option, a number") << Reading(Settings::Option2) << Settings::Option2.key << "-1"
                                      << "true";
    QTest::newRow("option, no boolean")
        << Reading(Settings::Option2) << Settings::Option2.key << "maybe"
        << "Type mismatch";
    QTest::newRow("speed, half to even") << Reading(Settings::Speed) << Settings::Speed.key << "2.5"
                                         << "2";
    QTest::newRow("speed, negative") << Reading(Settings::Speed) << Settings::Speed.key << "-6"
                                     << "-6";
    QTest::newRow("speed, a word") << Reading(Settings::Speed) << Settings::Speed.key << "True"
                                   << "Type mismatch";
    QTest::newRow("speed, beyond 16 bits")
        << Reading(Settings::Speed) << Settings::Speed.key << "40000"
        << "Overflow";
    QTest::newRow("text, as it is")
        << Reading(Settings::Extension) << Settings::Extension.key << " 1 "
        << " 1 ";
    QTest::newRow("text, empty over a default")
        << Reading(Settings::Extension) << Settings::Extension.key << ""
        << "";
  }
  void typedReads() {
    QFETCH(TypedRead, read);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    store.WriteSetting(key, stored);
    QCOMPARE(read(store), expected);
  }

  // The output folder's default is the desktop folder, known only when the window starts.
  void defaultGivenAtTheRead() {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    QCOMPARE(store.read(Settings::Text1, QStringLiteral("/desktop/")), QStringLiteral("/desktop/"));
    store.WriteSetting(Settings::Text1.key, QStringLiteral("/typed/"));
    QCOMPARE(store.read(Settings::Text1, QStringLiteral("/desktop/")), QStringLiteral("/typed/"));
  }

  // The typed writers store the text the next start, and older copies, read back.
  void typedWrites_data() {
    QTest::addColumn<TypedWrite>("write");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("option selected")
        << TypedWrite([](SettingsStore& s) { s.write(Settings::Option1, true); })
        << Settings::Option1.key << "True";
    QTest::newRow("option cleared")
        << TypedWrite([](SettingsStore& s) { s.write(Settings::Option2, false); })
        << Settings::Option2.key << "False";
    QTest::newRow("negative speed")
        << TypedWrite([](SettingsStore& s) { s.write(Settings::Speed, -6); }) << Settings::Speed.key
        << "-6";
    QTest::newRow("text as typed")
        << TypedWrite([](SettingsStore& s) { s.write(Settings::Text1, QStringLiteral(" /a b/ ")); })
        << Settings::Text1.key << " /a b/ ";
  }
  void typedWrites() {
    QFETCH(TypedWrite, write);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    write(store);
    QCOMPARE(SettingsStore(dir.filePath(QStringLiteral("s.ini"))).ReadSetting(key, "<absent>"),
             stored);
  }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
