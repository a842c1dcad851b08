/*
 * Helpers for window tests. They answer the next modal dialog and make writes fail: a read-only
 * file or folder, the immutable flag when running as root, or a zero file size limit for a full
 * disk. They also make symbolic links, mount a small tmpfs, build fake encoder bytes, send drag
 * and drop events, convert paths, and convert one file through a fresh window. Where the system
 * cannot give a condition, the helper keeps a reason text (why_ or a returned string) instead of
 * failing; an empty string from Link means the link was made.
 */
#include "Fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "Waits.h"
#include "app/OutputLocation.h"
#include "app/SpeedOptions.h"
#include "base/Platform.h"
#include "filelist/FileList.h"

namespace {

// The modal dialog on screen, if any.
QDialog* OpenDialog() {
  auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  // The active modal widget may be something other than a dialog, or one already hidden; neither
  // counts.
  return dialog && dialog->isVisible() ? dialog : nullptr;
}

bool DialogOpen() {
  return OpenDialog() != nullptr;
}

}  // namespace

void OnNextDialog(std::function<void(QWidget* dialog)> look) {
  // Polls with qApp as context until a dialog shows, hands it to look, then rejects it if look
  // left it open, so the code waiting on that dialog goes on.
  WhenTrue(qApp, DialogOpen, [look = std::move(look)] {
    QDialog* dialog = OpenDialog();
    look(dialog);
    if (dialog->isVisible()) dialog->reject();
  });
}

#ifdef Q_OS_WIN

// A read-only file is read-only for administrators too; there is no limit on file size.
WritesFail::WritesFail(Kind kind, const QString& file) : kind_(kind), file_(file) {
  if (kind == Kind::FullDisk) {
    why_ = QStringLiteral("Windows has no file size limit for one process");
    return;
  }
  if (kind == Kind::ReadOnlyFolder) {
    why_ = QStringLiteral("a read-only folder on Windows still takes new files");
    return;
  }
  // Only read bits are left, so a write to the file is refused.
  active_ = QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser);
  if (!active_) why_ = QStringLiteral("the file cannot be made read-only");
}

void WritesFail::end() {
  if (!active_) return;
  active_ = false;
  // Gives back read and write for owner and user; the file's earlier bits are not restored.
  QFile::setPermissions(file_,
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

#else

namespace {

// Sets or clears the file's immutable flag, which holds for root as well.
bool SetImmutable(const QString& path, bool on) {
  // The flags ioctl needs an open descriptor; an unopenable path reports failure.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // Only the immutable bit changes; other flags read from the file are written back as they
    // were.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  // The descriptor is closed whether or not either ioctl succeeded.
  return done;
}

}  // namespace

WritesFail::WritesFail(Kind kind, const QString& file) : kind_(kind), file_(file) {
  if (kind == Kind::FullDisk) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
      why_ = QStringLiteral("the file size limit cannot be read");
      return;
    }
    // The soft limit is saved so end() can restore it; the hard limit is never touched, so raising
    // the soft limit back stays allowed.
    softLimit_ = static_cast<long long>(limit.rlim_cur);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails, nothing more
    // A soft limit of 0 makes any write that would grow a file fail.
    limit.rlim_cur = 0;
    active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!active_) {
      ::signal(SIGXFSZ, oldHandler_);
      why_ = QStringLiteral("the file size limit cannot be set");
    }
    return;
  }
  // For a read-only folder the change applies to the folder that holds the given path.
  if (kind == Kind::ReadOnlyFolder) file_ = QFileInfo(file).path();
  // A folder keeps its search bits so its files can still be opened and read; a file gets none.
  const QFile::Permissions search = kind == Kind::ReadOnlyFolder
                                        ? QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther
                                        : QFile::Permissions();
  // Root ignores permission bits, so only the immutable flag stops its writes.
  if (::geteuid() == 0) {
    immutable_ = active_ = SetImmutable(file_, true);
    if (!active_) why_ = QStringLiteral("this file system keeps no immutable flag for root");
  } else {
    // Read for everyone and write for no one.
    active_ = QFile::setPermissions(
        file_, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | search);
    if (!active_) why_ = QStringLiteral("the permissions cannot be changed");
  }
}

void WritesFail::end() {
  if (!active_) return;
  active_ = false;
  if (kind_ == Kind::FullDisk) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Restores the saved soft limit and then the earlier signal handler.
    limit.rlim_cur = static_cast<rlim_t>(softLimit_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, oldHandler_);
  } else if (immutable_) {
    // The immutable flag is cleared on the same path it was set on, the folder for ReadOnlyFolder.
    SetImmutable(file_, false);
  } else if (kind_ == Kind::ReadOnlyFolder) {
    // Restores owner-only read, write and search, not the folder's earlier mode.
    QFile::setPermissions(file_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  } else {
    // Restores owner read and write; group and other bits stay cleared.
    QFile::setPermissions(file_, QFile::ReadOwner | QFile::WriteOwner);
  }
}

#endif

ScopedVariable::ScopedVariable(const char* name) : name_(name) {
  // Only a variable that was set is remembered, so the destructor can tell unset from set to empty
  // and restore either.
  if (qEnvironmentVariableIsSet(name)) before_ = qgetenv(name);
}

ScopedVariable::~ScopedVariable() {
  if (before_)
    qputenv(name_, *before_);
  else
    qunsetenv(name_);
}

QString Link(const QString& target, const QString& link) {
#ifdef Q_OS_WIN
  // Without the privilege, or developer mode, Windows makes no symbolic link.
  const DWORD flags = (QFileInfo(target).isDir() ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // The wchar_t pointer below points into this string's buffer, so it must live as long as the
  // pointer is used.
  const QString native = QDir::toNativeSeparators(link);  // alive while its text is used
  const auto name = reinterpret_cast<const wchar_t*>(native.utf16());
  if (!::CreateSymbolicLinkW(
          name, reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(target).utf16()), flags))
    return QStringLiteral("this Windows makes no symbolic link for this user (error %1)")
        .arg(::GetLastError());
  // A link that Windows does not show as a link, or that leads nowhere, shows nothing.
  const DWORD attributes = ::GetFileAttributesW(name);
  const QFileInfo reached(link);
  // Success needs a reparse point that resolves to something of the same kind as the target, file
  // or folder.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      reached.exists() && reached.isDir() == QFileInfo(target).isDir())
    return QString();
  if (attributes == INVALID_FILE_ATTRIBUTES)  // Wine 8 answers so
    return QStringLiteral("this system reported the symbolic link made, but there is none");
  // The entry that was made is removed, so the test folder holds no half-working link.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    ::RemoveDirectoryW(name);
  else
    ::DeleteFileW(name);
  return QStringLiteral(
      "the symbolic link made here is no reparse point that leads to its target on this system");
#else
  // QFile::link makes a symbolic link on POSIX systems.
  return QFile::link(target, link) ? QString()
                                   : QStringLiteral("no symbolic link can be made here");
#endif
}

QByteArray FakeProgram(const QByteArray& steps) {
  // Built beside the tests; read once.
  static const QByteArray program = [] {
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/clipvario_fake_encoder") +
               QLatin1String(Platform::kExecutableSuffix));
    // Without the built program no fake encoder test can run, so the test process stops.
    if (!file.open(QIODevice::ReadOnly)) qFatal("the fake encoder program is missing");
    return file.readAll();
  }();
  // The steps follow a marker line appended after the program's bytes.
  return program + "\n#clipvario-fake-steps\n" + steps + "\n";
}

bool DragAndDrop(Form1& window, const QMimeData& data) {
  // The events go to the list's viewport, where an item view receives drags, at its center.
  QWidget* target = window.ListView1->viewport();
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  // The result is whether the view accepted the move, that is, whether it would take this drop;
  // the drop is sent either way.
  const bool accepted = move.isAccepted();
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return accepted;
}

bool DropFiles(Form1& window, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  return DragAndDrop(window, data);
}

QString SystemPath(const QString& path) {
  if (!Platform::kWindowsPaths) return path;
  // A rooted Unix-style path gets a drive on Windows-style systems: "/tmp/a" becomes "C:\tmp\a".
  return QDir::toNativeSeparators(path.startsWith(QLatin1Char('/')) ? "C:" + path : path);
}

QStringList Relative(const QString& root, const QStringList& rows) {
  QStringList relative;
  // Compared with "/" on every system.
  const QString base = QDir::fromNativeSeparators(root) + QLatin1Char('/');
  for (QString row : rows) {
    row = QDir::fromNativeSeparators(row);
    // With root "C:\x", the row "C:\x\a\b.mp4" becomes "a/b.mp4"; rows outside the root stay
    // whole, in "/" form.
    relative << (row.startsWith(base) ? row.mid(base.size()) : row);
  }
  return relative;
}

SmallFileSystem::SmallFileSystem(const QString& options) {
#ifdef Q_OS_WIN
  Q_UNUSED(options);
  why_ = QStringLiteral("mounts a small file system, which needs a POSIX system");
#else
  // getuid is the real user, so a set-user-id run without root is refused here.
  if (::getuid() != 0) {
    why_ = QStringLiteral("needs root to mount a file system");
    return;
  }
  // The tmpfs is mounted over folder_, with the caller's options passed through unchanged.
  mounted_ = QProcess::execute(QStringLiteral("mount"),
                               {"-t", "tmpfs", "-o", options, "tmpfs", folder_.path()}) == 0;
  if (!mounted_) why_ = QStringLiteral("this machine cannot mount a file system here");
#endif
}

SmallFileSystem::~SmallFileSystem() {
  // Only a mount this object made is unmounted.
  if (mounted_) QProcess::execute(QStringLiteral("umount"), {folder_.path()});
}

namespace {

// Into the output folder, or with none beside the source, replacing it.
QStringList ConvertThroughWindow(const QString& source, int factor,
                                 const std::optional<QString>& outputFolder,
                                 const SpeedChoices& choices) {
  WindowFixture f;
  QTemporaryDir temp;
  // Each conversion gets a new window and its own temporary folder.
  Form1& w = f.load(WithTemporaryFolder(temp.path()));
  if (outputFolder) {
    QDir().mkpath(*outputFolder);
    w.Text1->setText(QDir::toNativeSeparators(*outputFolder + QLatin1Char('/')));
    // Option1 sends the result to the folder in Text1; Option2 writes it beside the source.
    w.Option1->click();
  } else {
    w.Option2->click();
  }
  w.Slider1->setValue(factor);
  const bool chosen = ChooseInOptions(w, choices);
  AddListRow(*w.ListView1, QDir::toNativeSeparators(source));
  w.PushButton2->click();
  // Any failure gives a single text that the window itself never shows, so a comparison with
  // expected messages fails.
  if (!BatchEnds(w)) return {"the batch did not end"};
  // On success the result is the messages the scripted prompts collected during the batch.
  return chosen ? f.prompts.messages() : QStringList{"the options dialog did not take them"};
}

}  // namespace

bool BatchEnds(const Form1& window) {
  // Waits until the window no longer reports a conversion in progress; false if that never happens
  // within WaitUntil's time.
  return WaitUntil([&window] { return !window.IsConverting(); });
}

bool ChooseInOptions(Form1& window, const SpeedChoices& choices) {
  window.OptionsButton->click();
  auto* dialog = window.findChild<SpeedOptions*>();
  // A click that showed no dialog means the options could not be chosen.
  if (!dialog || !dialog->isVisible()) return false;
  dialog->exactSpeed->setEditText(choices.exactSpeed);
  dialog->keepPicture->setChecked(choices.keepPicture);
  const int motion =
      dialog->slowMotion->findData(choices.slowMotion.isEmpty() ? "Repeat" : choices.slowMotion);
  if (motion < 0) return false;
  dialog->slowMotion->setCurrentIndex(motion);
  dialog->accept();
  // A dialog still visible after accept refused the values.
  const bool closed = !dialog->isVisible();
  // Closed dialogs delete themselves later; the next look must not find this one.
  if (closed) delete dialog;
  return closed;
}

QStringList ConvertInWindow(const QString& source, int factor, const QString& outputFolder,
                            const SpeedChoices& choices) {
  return ConvertThroughWindow(source, factor, outputFolder, choices);
}

QString ConvertedInWindow(const QString& source, int factor, const QString& out,
                          const SpeedChoices& choices) {
  const QStringList messages = ConvertInWindow(source, factor, out, choices);
  // Only exactly one message, "Done.", counts as a converted file.
  if (messages != QStringList{"Done."}) {
    qWarning() << messages;
    return QString();
  }
  // The result takes the source's file name: source "/s/a.mp4" with out "/o" gives "/o/a.mp4".
  return out + QLatin1Char('/') + QFileInfo(source).fileName();
}

QStringList ConvertBesideInWindow(const QString& source, int factor) {
  return ConvertThroughWindow(source, factor, std::nullopt, {});
}

bool AddAttributes(const QString& path, int bits) {
#ifdef Q_OS_WIN
  const QString native = QDir::toNativeSeparators(path);  // holds the text the pointer shows
  const auto wide = reinterpret_cast<const wchar_t*>(native.utf16());
  const DWORD now = ::GetFileAttributesW(wide);
  // The bits are ORed into the current attributes; false when these cannot be read or set.
  // Elsewhere it always returns false.
  return now != INVALID_FILE_ATTRIBUTES && ::SetFileAttributesW(wide, now | DWORD(bits));
#else
  Q_UNUSED(path);
  Q_UNUSED(bits);
  return false;
#endif
}

bool UnderWine() {
#ifdef Q_OS_WIN
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  // The ntdll module exports wine_get_version under Wine and not under Windows.
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}
