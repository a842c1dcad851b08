// The platform unit's promises, which each system's implementation must keep: the copy that
// replaces a file, file identity, folder listing, attributes, the private work folder and
// the way a child process receives its command line.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "base/Platform.h"
#include "convert/EncoderCommand.h"

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#include <tlhelp32.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <cerrno>
#include <cstring>
#endif

namespace {

QString Native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

QString WriteFile(const QString& path, const QByteArray& bytes = "x") {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write");
  return path;
}

QStringList PartialCopies(const QString& folder) {
  return QDir(folder).entryList({Platform::kPartialPattern}, QDir::Files | QDir::Hidden);
}

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives a file the platform's hidden or read-only mark.
void Mark(const QString& path, int attribute) {
#ifdef Q_OS_WIN
  const QString native = Native(path);  // alive while its text is used
  const auto wide = reinterpret_cast<const wchar_t*>(native.utf16());
  ::SetFileAttributesW(wide, ::GetFileAttributesW(wide) | DWORD(attribute));
#else
  if (attribute == Platform::Attribute::ReadOnly)
    QFile::setPermissions(path, QFile::permissions(path) & ~(QFile::WriteOwner | QFile::WriteUser));
#endif
}

// What a user may have given a file of theirs that a result replacing it keeps.
enum class Keepsake {
  Attribute,         // an extended attribute, as desktop tags are kept
  TrustedAttribute,  // one only the administrator may set
  Acl,               // a permission for another user
  NoFolderAcl,       // none, in a folder whose new files get one
  Times,
  CreationTime,
  Owner,  // another user's, replaced with a copy of that user's
  Group,  // a group other than the one new files in its folder get
  Stream,
};

#ifdef Q_OS_WIN
const wchar_t* W(const QString& text) {
  return reinterpret_cast<const wchar_t*>(text.utf16());
}

QString LastError() {
  return qt_error_string(int(::GetLastError()));
}

// Some day in 2001.
constexpr FILETIME kLongAgo{0x2a7b5c00, 0x01c0a3e1};

quint64 Steps(const FILETIME& time) {
  return (quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

QByteArray Times(const QString& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(W(path), GetFileExInfoStandard, &data)) return "<missing>";
  return QByteArray::number(Steps(data.ftCreationTime)) + ' ' +
         QByteArray::number(Steps(data.ftLastWriteTime));
}

// The parts of a file's security descriptor that `what` names, in the descriptor language.
QByteArray Security(const QString& path, SECURITY_INFORMATION what) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(W(path), SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr,
                              &descriptor) != ERROR_SUCCESS)
    return "<unreadable>";
  wchar_t* text = nullptr;
  QByteArray result("<unreadable>");
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what,
                                                             &text, nullptr)) {
    result = QString::fromWCharArray(text).toUtf8();
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return result;
}

// Sets parts of a file's security from a descriptor written in the descriptor language.
QString SetSecurity(const QString& path, SECURITY_INFORMATION what, const QString& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(W(sddl), SDDL_REVISION_1, &descriptor,
                                                              nullptr))
    return LastError();
  const bool set = ::SetFileSecurityW(W(path), what, descriptor);
  const QString why = set ? QString() : LastError();
  ::LocalFree(descriptor);
  return why;
}

// How a file stands in what `keepsake` names.
QByteArray Carried(Keepsake keepsake, const QString& path) {
  switch (keepsake) {
    case Keepsake::Times:
      return Times(path).split(' ')[1];
    case Keepsake::CreationTime:
      return Times(path).split(' ')[0];
    case Keepsake::Acl:
      return Security(path, DACL_SECURITY_INFORMATION);
    case Keepsake::Owner:
      return Security(path, OWNER_SECURITY_INFORMATION);
    case Keepsake::Stream:
      return Read(path + QStringLiteral(":origin"));
    default:
      return {};
  }
}

QString SetTime(const QString& path, bool creation) {
  const HANDLE file =
      ::CreateFileW(W(path), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  const bool set =
      ::SetFileTime(file, creation ? &kLongAgo : nullptr, nullptr, creation ? nullptr : &kLongAgo);
  const QString why = set ? QString() : LastError();
  ::CloseHandle(file);
  return why;
}

QString AddStream(const QString& path) {
  const HANDLE stream = ::CreateFileW(W(path + QStringLiteral(":origin")), GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (stream == INVALID_HANDLE_VALUE) return LastError();
  DWORD written = 0;
  const bool wrote = ::WriteFile(stream, "camera", 6, &written, nullptr);
  const QString why = wrote ? QString() : LastError();
  ::CloseHandle(stream);
  if (!why.isEmpty()) return why;
  // Wine makes a file of that name beside it instead, which no rename takes along.
  WIN32_FIND_STREAM_DATA found;
  const HANDLE search = ::FindFirstStreamW(W(path), FindStreamInfoStandard, &found, 0);
  bool listed = false;
  if (search != INVALID_HANDLE_VALUE) {
    do
      listed =
          listed || QString::fromWCharArray(found.cStreamName) == QLatin1String(":origin:$DATA");
    while (::FindNextStreamW(search, &found));
    ::FindClose(search);
  }
  return listed ? QString() : QStringLiteral("it is no stream of the file's");
}

// What a user gives the replaced file; why this system does not let the test, if it does not.
QString Give(Keepsake keepsake, const QString& destination, const QString&) {
  const QByteArray before = Carried(keepsake, destination);
  QString why;
  switch (keepsake) {
    case Keepsake::Times:
      why = SetTime(destination, false);
      break;
    case Keepsake::CreationTime:
      why = SetTime(destination, true);
      break;
    case Keepsake::Stream:
      why = AddStream(destination);
      break;
    case Keepsake::Acl:
      // The permissions as they are, and reading for the guests.
      why = SetSecurity(destination, DACL_SECURITY_INFORMATION,
                        QString::fromUtf8(before) + QStringLiteral("(A;;FR;;;BG)"));
      break;
    case Keepsake::Owner:
      // The administrators, whom an administrator may make the owner.
      if (before == "O:BA") return QStringLiteral("new files here are the administrators' already");
      why = SetSecurity(destination, OWNER_SECURITY_INFORMATION, QStringLiteral("O:BA"));
      break;
    default:
      return QStringLiteral("nothing of the kind on Windows");
  }
  // Wine takes some of these without keeping them.
  if (why.isEmpty() && Carried(keepsake, destination) == before)
    why = QStringLiteral("it was set and not kept");
  return why.isEmpty() ? why : QStringLiteral("this system does not let a file have it: ") + why;
}
#else
// Someone else, with no account here.
constexpr uid_t kOtherUser = 12345;

QString Why(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// A POSIX ACL as the kernel shows it in an extended attribute: the owner may read and write,
// `user` and the owning group may read, others nothing.
QByteArray AclGranting(uid_t user) {
  struct Entry {
    quint16 tag, permissions;
    quint32 id;
  };
  constexpr quint32 kVersion = 2, kNoId = ~0u;
  const Entry entries[] = {
      {0x01, 6, kNoId}, {0x02, 4, user}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}};
  QByteArray acl(reinterpret_cast<const char*>(&kVersion), sizeof kVersion);
  return acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
}

QString SetAttribute(const QString& path, const char* name, const QByteArray& value) {
  if (::setxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()),
                 0) == 0)
    return {};
  return QStringLiteral("%1 cannot be set here: %2").arg(QLatin1String(name), Why(errno));
}

QByteArray Attribute(const QString& path, const char* name) {
  char value[4096];
  const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
  return size < 0 ? QByteArray("<none>") : QByteArray(value, size).toHex();
}

// What a user gives the replaced file; why this system does not let the test, if it does not.
QString Give(Keepsake keepsake, const QString& destination, const QString& source) {
  const QByteArray file = QFile::encodeName(destination);
  const QByteArray folder = QFile::encodeName(QFileInfo(destination).path());
  const bool root = ::geteuid() == 0;
  switch (keepsake) {
    case Keepsake::Attribute:
      return SetAttribute(destination, "user.xdg.tags", "holiday");
    case Keepsake::TrustedAttribute:
      if (!root) return QStringLiteral("needs root to set a trusted attribute");
      return SetAttribute(destination, "trusted.origin", "camera");
    case Keepsake::Acl:
      return SetAttribute(destination, "system.posix_acl_access", AclGranting(kOtherUser));
    case Keepsake::NoFolderAcl:
      return SetAttribute(QString::fromLocal8Bit(folder), "system.posix_acl_default",
                          AclGranting(kOtherUser));
    case Keepsake::Times: {
      const struct timespec times[2] = {{1000000000, 123456789}, {1000086400, 987654321}};
      return ::utimensat(AT_FDCWD, file.constData(), times, 0) == 0 ? QString() : Why(errno);
    }
    case Keepsake::Owner:
      if (!root) return QStringLiteral("needs root to give files to another user");
      if (::chown(file.constData(), kOtherUser, 0) != 0 ||
          ::chown(QFile::encodeName(source).constData(), kOtherUser, 0) != 0)
        return Why(errno);
      return {};
    case Keepsake::Group:
      // New files in a folder marked so take its group.
      if (!root) return QStringLiteral("needs root to give a folder to a group not its own");
      if (::chown(folder.constData(), -1, kOtherUser) != 0 || ::chmod(folder.constData(), 02700))
        return Why(errno);
      return {};
    default:
      return QStringLiteral("nothing of the kind on Linux");
  }
}

// How a file stands in what `keepsake` names.
QByteArray Carried(Keepsake keepsake, const QString& path) {
  struct stat info;
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return "<missing>";
  switch (keepsake) {
    case Keepsake::Attribute:
      return Attribute(path, "user.xdg.tags");
    case Keepsake::TrustedAttribute:
      return Attribute(path, "trusted.origin");
    case Keepsake::Acl:
    case Keepsake::NoFolderAcl:
      return Attribute(path, "system.posix_acl_access");
    case Keepsake::Times:
      return QStringLiteral("%1.%2 %3.%4")
          .arg(info.st_atim.tv_sec)
          .arg(info.st_atim.tv_nsec, 9, 10, QLatin1Char('0'))
          .arg(info.st_mtim.tv_sec)
          .arg(info.st_mtim.tv_nsec, 9, 10, QLatin1Char('0'))
          .toUtf8();
    case Keepsake::Owner:
    case Keepsake::Group:
      return QByteArray::number(info.st_uid) + ':' + QByteArray::number(info.st_gid);
    default:
      return {};
  }
}
#endif

// The argument echo tool built beside the tests.
QString EchoTool() {
  return Native(QCoreApplication::applicationDirPath() + QStringLiteral("/clipvario_echo_args") +
                QLatin1String(Platform::kExecutableSuffix));
}

#ifdef Q_OS_WIN
// How many times a process's first thread is suspended, read by suspending it once more.
DWORD SuspendCount(DWORD processId) {
  HANDLE threads = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  DWORD count = DWORD(-1);
  for (BOOL more = ::Thread32First(threads, &entry); more; more = ::Thread32Next(threads, &entry)) {
    if (entry.th32OwnerProcessID != processId) continue;
    HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    count = ::SuspendThread(thread);
    ::ResumeThread(thread);
    ::CloseHandle(thread);
    break;
  }
  ::CloseHandle(threads);
  return count;
}
#endif

}  // namespace

#ifndef Q_OS_WIN
// A desktop's notification server, on a bus of the test's own: it records what it is asked to
// show, and its ids start from 1 as servers' do.
class NotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  QStringList actions;
  uint shown = 0;
  int clicksHeard = 0;
  // Hears its own clicks as the program does: once heard, the program has heard it too.
  bool listen() {
    return QDBusConnection::sessionBus().connect(QStringLiteral("org.freedesktop.Notifications"),
                                                 QStringLiteral("/org/freedesktop/Notifications"),
                                                 QStringLiteral("org.freedesktop.Notifications"),
                                                 QStringLiteral("ActionInvoked"), this,
                                                 SLOT(heard(uint, QString)));
  }
  // Tells the program that the user clicked an action of a notification.
  void click(uint id, const QString& key) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << key;
    QDBusConnection::sessionBus().send(signal);
  }

 public slots:
  uint Notify(const QString&, uint, const QString&, const QString&, const QString&,
              const QStringList& asked, const QVariantMap&, int) {
    actions = asked;
    return ++shown;
  }
  void heard(uint, const QString&) { ++clicksHeard; }
};
#endif

class PlatformTest : public QObject {
  Q_OBJECT

 private slots:
  void replaceWithCopy_data() {
    QTest::addColumn<bool>("sourceThere");
    QTest::addColumn<bool>("destinationThere");
    QTest::addColumn<bool>("folderThere");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("reasonStart");
    QTest::addColumn<QByteArray>("destinationAfter");
    QTest::newRow("a new file") << true << false << true << false << "" << QByteArray("new");
    QTest::newRow("replaces a file") << true << true << true << false << "" << QByteArray("new");
    QTest::newRow("stopped, nothing replaced")
        << true << true << true << true << "stopped" << QByteArray("old");
    QTest::newRow("stopped, nothing made")
        << true << false << true << true << "stopped" << QByteArray("<missing>");
    QTest::newRow("source missing")
        << false << true << true << false << "it cannot be read: " << QByteArray("old");
    QTest::newRow("no such folder")
        << true << false << false << false << "no file can be made in its folder"
        << QByteArray("<missing>");
  }
  void replaceWithCopy() {
    QFETCH(bool, sourceThere);
    QFETCH(bool, destinationThere);
    QFETCH(bool, folderThere);
    QFETCH(bool, stop);
    QFETCH(QString, reasonStart);
    QFETCH(QByteArray, destinationAfter);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    if (folderThere) QVERIFY(QDir().mkpath(folder));
    const QString source = Native(dir.filePath(QStringLiteral("source.mp4")));
    const QString destination = Native(folder + QStringLiteral("/result.mp4"));
    if (sourceThere) WriteFile(source, "new");
    if (destinationThere) WriteFile(destination, "old");

    Platform::FileIdentity copied;
    const Outcome<> copy = Platform::ReplaceWithCopy(
        source, destination, [stop] { return !stop; }, &copied);
    const QString reason = copy.reason();
    QCOMPARE(copy.ok(), reasonStart.isEmpty());

    QVERIFY2(reasonStart.isEmpty() ? reason.isEmpty() : reason.startsWith(reasonStart),
             qPrintable(reason));
    QCOMPARE(Read(destination), destinationAfter);
    if (folderThere) QCOMPARE(PartialCopies(folder), QStringList());
    if (reason.isEmpty()) {
      QVERIFY(copied.sameFile(*Platform::IdentityOf(source)));
      QCOMPARE(copied.size, 3);
    }
  }

  // A copy of several pieces (8 MiB each, the last one short) puts every byte in its place,
  // asking to go on between the pieces.
  void copyOfManyPiecesKeepsEveryByte() {
    QTemporaryDir dir;
    QByteArray bytes((qsizetype(20) << 20) + 12345, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((quint64(i) * 2654435761u) >> 13);
    const QString source = Native(WriteFile(dir.filePath(QStringLiteral("a.mp4")), bytes));
    const QString destination = Native(dir.filePath(QStringLiteral("b.mp4")));
    int asked = 0;
    QVERIFY(Platform::ReplaceWithCopy(source, destination, [&] { return ++asked > 0; }).ok());
    QVERIFY(Read(destination) == bytes);  // not QCOMPARE: 20 MiB would be printed on failure
    QVERIFY2(asked >= 3, qPrintable(QString::number(asked)));
  }

  // A destination another program writes to while the copy is made stays as it left it, and
  // the copy goes; one left alone is replaced.
  void replaceOnlyWhatIsUnchanged_data() {
    QTest::addColumn<bool>("writtenMeanwhile");
    QTest::newRow("left alone") << false;
    QTest::newRow("written to during the copy") << true;
  }
  void replaceOnlyWhatIsUnchanged() {
    QFETCH(bool, writtenMeanwhile);
    QTemporaryDir dir;
    const QString result = Native(WriteFile(dir.filePath(QStringLiteral("result.mp4")), "new"));
    const QString source = Native(WriteFile(dir.filePath(QStringLiteral("a.mp4")), "old"));
    const Platform::FileIdentity before = *Platform::IdentityOf(source);
    const auto edit = [&] {
      if (writtenMeanwhile && Read(source) == "old") {
        QFile file(source);
        if (file.open(QIODevice::Append)) file.write(" and an edit");
      }
      return true;
    };
    const Outcome<> copy = Platform::ReplaceWithCopy(result, source, edit, nullptr, {}, &before);
    QCOMPARE(copy.ok(), !writtenMeanwhile);
    QCOMPARE(copy.code(), writtenMeanwhile ? Platform::kDestinationChanged : 0);
    QCOMPARE(Read(source), writtenMeanwhile ? QByteArray("old and an edit") : QByteArray("new"));
    QCOMPARE(PartialCopies(dir.path()), QStringList());
  }

  // What the user made of the replaced file stays: its mode bits, or its attributes.
  void replacedFileKeepsWhatItWas() {
    QTemporaryDir dir;
    const QString source = Native(WriteFile(dir.filePath(QStringLiteral("a.mp4")), "new"));
    const QString destination = Native(WriteFile(dir.filePath(QStringLiteral("b.mp4")), "old"));
#ifdef Q_OS_WIN
    Mark(destination, Platform::Attribute::Hidden);
#else
    QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
#endif
    const int before = Platform::AttributesOf(destination);
    const auto permissions = QFile::permissions(destination);
    QVERIFY(Platform::ReplaceWithCopy(source, destination).ok());
    QCOMPARE(Read(destination), QByteArray("new"));
    QCOMPARE(Platform::AttributesOf(destination), before);
    QCOMPARE(QFile::permissions(destination), permissions);
  }

  // A file the result replaces (the user's own clip, when results go beside their sources)
  // keeps what the user gave it, and holds the new bytes.
  void replacedFileKeepsWhatItCarried_data() {
    QTest::addColumn<Keepsake>("keepsake");
#ifdef Q_OS_WIN
    QTest::newRow("an old last write time") << Keepsake::Times;
    QTest::newRow("an old creation time") << Keepsake::CreationTime;
    QTest::newRow("an alternate data stream") << Keepsake::Stream;
    QTest::newRow("a permission for the guests") << Keepsake::Acl;
    QTest::newRow("the administrators as owner") << Keepsake::Owner;
#else
    QTest::newRow("an extended attribute") << Keepsake::Attribute;
    QTest::newRow("a trusted attribute, as root") << Keepsake::TrustedAttribute;
    QTest::newRow("an ACL entry for another user") << Keepsake::Acl;
    QTest::newRow("no ACL, in a folder whose default gives one") << Keepsake::NoFolderAcl;
    QTest::newRow("old access and modification times") << Keepsake::Times;
    QTest::newRow("another user's, as root") << Keepsake::Owner;
    QTest::newRow("another group than its folder's, as root") << Keepsake::Group;
#endif
  }
  void replacedFileKeepsWhatItCarried() {
    QFETCH(Keepsake, keepsake);
    QTemporaryDir dir;
    const QString source = Native(WriteFile(dir.filePath(QStringLiteral("result.mp4")), "new"));
    const QString destination = Native(WriteFile(dir.filePath(QStringLiteral("clip.mp4")), "old"));
    if (const QString why = Give(keepsake, destination, source); !why.isEmpty())
      QSKIP(qPrintable(why));
    const QByteArray had = Carried(keepsake, destination);
    // A file made beside it now has it not, as the partial copy would not.
    const QString fresh = Native(WriteFile(dir.filePath(QStringLiteral("fresh.mp4"))));
    QVERIFY2(Carried(keepsake, fresh) != had, had.constData());

    QVERIFY(Platform::ReplaceWithCopy(source, destination).ok());
    QCOMPARE(Carried(keepsake, destination), had);  // before a read moves its access time
    QCOMPARE(Read(destination), QByteArray("new"));
  }

  void identity() {
    QTemporaryDir dir;
    const QString a = Native(WriteFile(dir.filePath(QStringLiteral("a")), "one"));
    const QString b = Native(WriteFile(dir.filePath(QStringLiteral("b")), "one"));
    const auto first = Platform::IdentityOf(a);
    QVERIFY(first);
    QCOMPARE(Platform::IdentityOf(a), first);
    QVERIFY(!first->sameFile(*Platform::IdentityOf(b)));
    WriteFile(a, "longer");
    const auto changed = Platform::IdentityOf(a);
    QVERIFY(changed->sameFile(*first));
    QCOMPARE(changed->size, 6);
    QVERIFY(*changed != *first);
    QVERIFY(!Platform::IdentityOf(Native(dir.filePath(QStringLiteral("none")))));
  }

  void listFolder() {
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("b.mp4")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const auto listing = Platform::ListFolder(Native(dir.path()));
    QVERIFY(listing.ok());
    const QList<Platform::FolderEntry>& entries = listing->entries;
    const Platform::FolderEntry& self = listing->self;
    QCOMPARE(entries.size(), 2);
    for (const Platform::FolderEntry& entry : entries) {
      QCOMPARE(entry.file, entry.name == QLatin1String("b.mp4"));
      QCOMPARE(entry.folder, entry.name == QLatin1String("sub"));
    }
    const auto own = Platform::IdentityOf(Native(dir.path()));
    QCOMPARE(self.device, own->device);
    QCOMPARE(self.inode, own->inode);
    const auto sub =
        std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.folder; });
    QCOMPARE(sub->inode, Platform::IdentityOf(Native(dir.filePath(QStringLiteral("sub"))))->inode);

    const auto gone = Platform::ListFolder(Native(dir.filePath(QStringLiteral("gone"))));
    QCOMPARE(gone.code(), ErrorCode::PathNotFound);
    QVERIFY(gone.reason().contains(QLatin1String("gone")));
  }

  void attributes() {
    QTemporaryDir dir;
    using namespace Platform::Attribute;
#ifdef Q_OS_WIN
    const QString hidden = Native(WriteFile(dir.filePath(QStringLiteral("h.mp4"))));
    Mark(hidden, Hidden);
#else
    const QString hidden = WriteFile(dir.filePath(QStringLiteral(".h.mp4")));
#endif
    QCOMPARE(Platform::AttributesOf(hidden) & (Hidden | Directory | ReadOnly), Hidden);
    const QString locked = Native(WriteFile(dir.filePath(QStringLiteral("r.mp4"))));
    QVERIFY(!Platform::IsReadOnlyFile(locked));
    Mark(locked, ReadOnly);
    QVERIFY(Platform::IsReadOnlyFile(locked));
    QCOMPARE(Platform::AttributesOf(locked) & (ReadOnly | Directory), ReadOnly);
    QCOMPARE(Platform::AttributesOf(Native(dir.path())) & Directory, Directory);
    QCOMPARE(Platform::AttributesOf(Native(dir.filePath(QStringLiteral("none")))), -1);
    QVERIFY(Platform::IsExistingFile(locked));
    QVERIFY(!Platform::IsExistingFile(Native(dir.path())));
    QVERIFY(Platform::FolderExists(Native(dir.path() + QLatin1Char('/'))));
  }

  // Once open, the folder's name cannot be turned to another folder under the holder.
  void privateFolderStaysTheOneOpened() {
    QTemporaryDir temp;
    Platform::PrivateFolder folder;
    QVERIFY(folder.open(Native(temp.path()), QStringLiteral("clipvario-test")).ok());
    QCOMPARE(folder.displayName(), Native(temp.path() + QStringLiteral("/clipvario-test")));
    const QString inside = folder.path() + QDir::separator() + QStringLiteral("file");
    WriteFile(inside, "ours");
    // Somebody moves it away and puts another folder under its name, if the system lets them.
    const bool moved = QDir().rename(folder.displayName(), temp.filePath(QStringLiteral("moved")));
    if (moved) QVERIFY(QDir().mkdir(folder.displayName()));
    QCOMPARE(Read(inside), QByteArray("ours"));
#ifdef Q_OS_WIN
    QVERIFY2(!moved, "an open private folder cannot be renamed on Windows");
#endif
    folder.removeIfEmpty();  // not empty: stays
    QVERIFY(QFile::exists(moved ? temp.filePath(QStringLiteral("moved/file")) : inside));
  }

  // The batch writes its files inside under other names and renames them into place.
  void filesInsideThePrivateFolderCanBeRenamed() {
    QTemporaryDir temp;
    Platform::PrivateFolder folder;
    QVERIFY(folder.open(Native(temp.path()), QStringLiteral("clipvario-test")).ok());
    const QString partial = WriteFile(folder.path() + QDir::separator() + QStringLiteral(".new"));
    const QString placed = folder.path() + QDir::separator() + QStringLiteral("placed");
    QVERIFY(Platform::PlaceExecutable(partial, placed).ok());
    WriteFile(partial, "again");
    QVERIFY(Platform::PlaceExecutable(partial, placed).ok());  // over an existing one
    QCOMPARE(Read(placed), QByteArray("again"));
  }

  void privateFolderRemovedWhenEmpty() {
    QTemporaryDir temp;
    {
      Platform::PrivateFolder folder;
      QVERIFY(folder.open(Native(temp.path()), QStringLiteral("clipvario-test")).ok());
      folder.removeIfEmpty();
    }
    QVERIFY(!QFileInfo::exists(temp.filePath(QStringLiteral("clipvario-test"))));
  }

  // Each argument of a command reaches the program whole.
  void commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain") << QStringList{"-i", "a.mp4"};
    QTest::newRow("blanks in a path") << QStringList{"-i", Native("C:/My Videos/clip one.mp4")};
    QTest::newRow("a filter graph")
        << QStringList{"-filter_complex",
                       "[0:v]setpts=0.5*PTS,fps=source_fps:round=up[v];[0:a]atempo=2.0[a]",
                       "-map",
                       "[v]",
                       "-map_chapters",
                       "-1"};
    QTest::newRow("a quote in a name") << QStringList{"-i", "say \"cheese\".mp4"};
    QTest::newRow("a folder ending in its separator, with a blank")
        << QStringList{"-i", Native("C:/My Videos/"), "next"};
    QTest::newRow("an empty argument") << QStringList{"-i", "", "next"};
  }
  void commandLine() {
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    // The program itself in a folder with a blank in its name, as the work folder may be.
    const QString folder = dir.filePath(QStringLiteral("with blank"));
    QVERIFY(QDir().mkpath(folder));
    const QString program =
        Native(folder + QStringLiteral("/echo") + QLatin1String(Platform::kExecutableSuffix));
    QVERIFY(QFile::copy(EchoTool(), program));
    const QString out = Native(dir.filePath(QStringLiteral("args.txt")));
    QFile::remove(out);
    QProcess process;
    Platform::SetCommand(process, QStringList{program, out} + arguments);
    Platform::TieToParent(process);
    process.start();
    QVERIFY2(process.waitForFinished(-1), qPrintable(process.errorString()));
    QCOMPARE(process.exitCode(), 7);
    QByteArray expected;
    for (const QString& argument : arguments) expected += argument.toUtf8() + '\n';
    QCOMPARE(Read(out), expected);
  }

  // A notification's offer is taken by a click on it, once, and only by a click on its own.
  void notificationOffersWhatItCanDo() {
    int taken = 0;
#ifdef Q_OS_WIN
    Platform::Notify(QStringLiteral("Clipvario"), QStringLiteral("Done."),
                     {QStringLiteral("Open the folder"), [&] { ++taken; }});
    // The shell tells the icon's window of a click on the balloon.
    HWND balloon = ::FindWindowExW(HWND_MESSAGE, nullptr, L"ClipvarioNotification", nullptr);
    QVERIFY(balloon);
    ::SendMessageW(balloon, WM_APP + 1, 1, NIN_BALLOONUSERCLICK);
    QTRY_COMPARE(taken, 1);
    QVERIFY(!::FindWindowExW(HWND_MESSAGE, nullptr, L"ClipvarioNotification", nullptr));
#else
    // A bus of the test's own, so that no desktop's server answers.
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    QVERIFY2(daemon.waitForStarted() && daemon.waitForReadyRead(), "dbus-daemon is needed");
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
    QDBusConnection bus = QDBusConnection::sessionBus();
    NotificationServer server;
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    QVERIFY(server.listen());
    Platform::Notify(QStringLiteral("Clipvario"), QStringLiteral("Done."));
    QTRY_COMPARE(server.shown, 1u);
    QCOMPARE(server.actions, QStringList());
    Platform::Notify(QStringLiteral("Clipvario"), QStringLiteral("Done."),
                     {QStringLiteral("Open the folder"), [&] { ++taken; }});
    QTRY_COMPARE(server.shown, 2u);
    QCOMPARE(server.actions,
             (QStringList{"default", "Open the folder", "open", "Open the folder"}));
    // A click on another notification is not this one's.
    server.click(1, QStringLiteral("default"));
    QTRY_COMPARE(server.clicksHeard, 1);
    QCOMPARE(taken, 0);
    // A server may send both the button and the default: the offer is taken once.
    server.click(2, QStringLiteral("open"));
    server.click(2, QStringLiteral("default"));
    QTRY_COMPARE(server.clicksHeard, 3);
    QCOMPARE(taken, 1);
    daemon.kill();
    daemon.waitForFinished();
#endif
  }

#ifdef Q_OS_WIN
  // A child runs only once it is in the job that ends with this program: when its creation is
  // told, before anything can put it in the job, it is suspended; then it runs to its end.
  // (Whether it is in a job cannot be read here: under Wine every process is in one.)
  void childRunsOnlyOnceTied() {
    QTemporaryDir dir;
    QProcess process;
    Platform::SetCommand(process, {EchoTool(), Native(dir.filePath(QStringLiteral("args.txt")))});
    Platform::TieToParent(process);
    DWORD suspendedAtCreation = 0;
    QObject::connect(&process, &QProcess::stateChanged, [&](QProcess::ProcessState state) {
      if (state == QProcess::Running)
        suspendedAtCreation = SuspendCount(DWORD(process.processId()));
    });
    process.start();
    QVERIFY2(process.waitForFinished(-1), qPrintable(process.errorString()));
    QCOMPARE(process.exitCode(), 7);
    QCOMPARE(suspendedAtCreation, DWORD(1));
  }
#endif
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
