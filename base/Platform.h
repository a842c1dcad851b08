#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

#include "base/Outcome.h"

class QProcess;
class QSettings;

// Every operating-system call the program makes beyond what Qt offers lives behind this unit.
// Each system has its folder (base/linux, base/windows) with one file per concern: Files
// (looking at files and folders), WriteTargets (where a result may go), Copies, PrivateFolder,
// Processes and User (settings, identity); Platform.cpp holds what is alike everywhere and
// PlatformTexts.h the words both give the user.
namespace Platform {

#ifdef Q_OS_WIN
inline constexpr bool kWindowsPaths = true;  // "\" separates, two lead a network path
inline constexpr const char* kExecutableSuffix = ".exe";
#else
inline constexpr bool kWindowsPaths = false;
inline constexpr const char* kExecutableSuffix = "";
#endif

// The user's own settings store and nothing else (the registry key on Windows, one file
// elsewhere): no fallback to the organisation's or the machine's.
std::unique_ptr<QSettings> UserSettings(const QString& organisation, const QString& application);

// A path as bytes and back, for files that keep paths: every path the system can name
// round-trips.
QByteArray PathBytes(const QString& path);
QString PathFromBytes(const QByteArray& bytes);

// Attribute words: 1 read-only, 2 hidden, 4 system, 16 folder, 32 archive, 1024 reparse point
// (a symbolic link). On POSIX every regular file is archive.
namespace Attribute {
inline constexpr int ReadOnly = 1;
inline constexpr int Hidden = 2;
inline constexpr int System = 4;
inline constexpr int Directory = 16;
inline constexpr int Archive = 32;
inline constexpr int ReparsePoint = 1024;
}  // namespace Attribute

// The attribute word of a path; -1 when it cannot be read. Windows: the file's own bits of
// those above. POSIX: read-only is the owner's missing write permission, whoever asks; hidden
// is a name that begins with ".".
int AttributesOf(const QString& path);

// Existence by the platform's rules.
bool FileExistsByDate(const QString& path);  // it can be looked at (its time read)
bool FolderExists(const QString& path);      // an existing folder, trailing separator or not
bool IsExistingFile(const QString& path);    // opens by its path as a regular file (links followed)
void DeleteFileQuietly(const QString& path);  // quietly; a link goes, never its target

// The name that stands for this user in names of their own, such as the private folder's.
QString UserId();

// How a program that crashed ended, from the code it was given: a signal on POSIX, an
// exception code on Windows.
QString CrashDescription(int code);

// One entry of a folder listing.
struct FolderEntry {
  QString name;
  bool file = false;    // a regular file, links followed
  bool folder = false;  // a folder, links followed
  quint64 device = 0;   // a folder's identity, so that a walk can tell it met it before
  quint64 inode = 0;
};
// A folder's entries but "." and "..", and the folder itself.
struct FolderListing {
  FolderEntry self;
  QList<FolderEntry> entries;
};
// Lists a folder. Names that are not valid text are left out: they would decode to another
// name, maybe a sibling's. The listing asks the file system about an entry only when the
// folder listing cannot tell what it is. A failure's number is PathNotFound for a folder that
// is not there, else PermissionDenied.
Outcome<FolderListing> ListFolder(const QString& folder);

// True when a regular file of this user's (not a link) holds exactly these bytes; it is then
// made executable by its owner only.
bool IsOwnFileHolding(const QString& path, const QByteArray& bytes);
// Makes a file executable by its owner only and renames it over another.
Outcome<> PlaceExecutable(const QString& file, const QString& destination);

// Which file a path names, and its content's last change: two looks at the same unchanged
// file give equal identities.
struct FileIdentity {
  quint64 device = 0;
  quint64 inode = 0;
  qint64 size = 0;
  qint64 modified = 0;  // nanoseconds
  bool regular = true;  // a regular file, not a folder, pipe or device

  bool sameFile(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file a path names, links followed; none when it cannot be looked at.
std::optional<FileIdentity> IdentityOf(const QString& path);

// The identity of the file a path names, links followed, or the reason in the user's words
// why it cannot be looked at: FileNotFound, PermissionDenied, BadFileName (a name too long or
// one the system cannot take), or another reason without a number.
Outcome<FileIdentity> Reachable(const QString& path);

// A read-only file (POSIX: its owner has no write permission): the program never replaces it,
// whoever runs it.
bool IsReadOnlyFile(const QString& path);

// Where a result goes so that a link stays a link: the file a symbolic link leads to (its final
// target), else the path itself. `allowed` says why nothing may be written there: a link that
// leads nowhere, or a link or file that is not the user's in a folder others can write to
// (another user could have put it there: it is followed or replaced only when the user or
// the administrator owns it), or a thing that is not a regular file.
struct WriteTarget {
  QString path;
  Outcome<> allowed;
};
WriteTarget ReplaceTarget(const QString& path);

// A folder that results are written into, taken once (its way judged as ReplaceTarget judges
// it) and held open: whatever is renamed or put in its place later, the paths it gives reach
// the folder as it was taken. On Windows the open handle keeps it from being renamed.
class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Why the folder cannot be taken; nothing is held then.
  Outcome<> open(const QString& folder);
  bool isOpen() const { return handle_ != -1; }
  // A path to `name` inside the held folder, for the functions here that take paths.
  QString pathOf(const QString& name) const;
  // A text with the paths given by pathOf put back as the user knows them.
  QString told(const QString& text) const;

 private:
  // A file descriptor on POSIX, a HANDLE on Windows; -1 when none.
  qintptr handle_ = -1;
  QString folder_;
  QString reach_;  // how this process reaches the held folder by path
};

// True when the folder's files can be opened by path: every folder on the way can be searched.
bool CanSearchFolder(const QString& folder);

// The longest path the file interface takes: characters on Windows, bytes of the encoded
// form on POSIX.
int PathLengthLimit();

// Between two pieces of a long copy; false stops the copy.
using KeepGoing = std::function<bool()>;

// A fresh name for a partial copy (".clipvario-<random>.part"), to be noted before it is made.
QString NewPartialName();

// Copies a file's bytes into a new file beside the destination and puts it in the
// destination's place in one step, so the destination holds either its old bytes or the whole
// copy. A destination that exists keeps what it carried as far as the system lets the process
// give it: its permissions and ACL, its owner and group, its times, its extended attributes
// (POSIX) or alternate data streams and attributes (Windows); a new one gets the user's
// default mode. The way to the destination is taken as ReplaceTarget
// takes it, and what it refuses is refused. A source that is not a regular file (a pipe, a
// device) is refused without waiting on it. The copy runs in the kernel in pieces, asking
// keepGoing between them. `copied` receives the identity of the source as it was read; the
// partial copy gets `partialName` (NewPartialName when empty). With `unchanged`, the
// destination must still be that file right before it is replaced: one that another program
// changed meanwhile stays as that program left it, and the outcome's code is
// kDestinationChanged. A failure's reason names no path.
inline constexpr int kDestinationChanged = -2;
Outcome<> ReplaceWithCopy(const QString& source, const QString& destination,
                          const KeepGoing& keepGoing = {}, FileIdentity* copied = nullptr,
                          const QString& partialName = {}, const FileIdentity* unchanged = nullptr);

// Whether ReplaceWithCopy could make its partial copy beside the destination: one is made and
// removed again. The reason is the one ReplaceWithCopy would give.
Outcome<> CanMakeFileBeside(const QString& destination);

// Names of the program's partial copies.
inline const QString kPartialPattern = QStringLiteral(".clipvario-*.part");

// Removes this user's partial copy of that exact name from a folder, if it is still there.
void RemovePartialCopy(const QString& folder, const QString& name);
// Removes every partial copy from a folder of the program's own (the private work folder).
void RemovePartialCopies(const QString& folder);

// Whether programs can run from this folder; why not (a file system mounted without
// execution) when they cannot.
Outcome<> ProgramsCanRun(const QString& folder);

// The user's private folder inside a shared one, opened once and then used through the open
// handle: renaming or replacing the folder by name afterwards changes nothing for its holder.
class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // What open does when the folder is not there: makes it, or fails (PathNotFound).
  enum class Missing { Create, Fail };
  // Opens `name` inside `parent`, owner-only, letting go of any folder opened before.
  Outcome<> open(const QString& parent, const QString& name, Missing missing = Missing::Create);
  // A path that reaches the opened folder itself, for this process and its children.
  QString path() const { return path_; }
  // The folder under its own name, for messages.
  QString displayName() const { return displayName_; }
  // Removes the folder from its parent when it is empty and still the one opened.
  void removeIfEmpty();

 private:
  void close();

  // A file descriptor on POSIX, a HANDLE on Windows; -1 when none.
  qintptr parentHandle_ = -1;
  qintptr handle_ = -1;
  QString name_;
  QString path_;
  QString displayName_;
};

// What a notification offers to do: the words of its button, and what a click on it (or on the
// notification) does, on the window's thread. An empty one offers nothing.
struct NotifyOffer {
  QString label;
  std::function<void()> taken;
};

// Shows a desktop notification (the notification server over D-Bus on Linux, a balloon of a
// passing tray icon on Windows); nothing when the desktop has none.
void Notify(const QString& title, const QString& text, const NotifyOffer& offer = {});

// Sets up a child process from its command: the program, then its arguments, each of which
// reaches the program whole (on Windows, joined into the one command line that programs there
// read, by the rules they read it with). The child has no window, not even a console.
void SetCommand(QProcess& process, const QStringList& command);

// Makes a child process end when this process ends, however it ends, and, with a limit (in
// bytes), keeps it within that much memory: past it the system gives it no more. Call before
// start.
void TieToParent(QProcess& process, qint64 memoryLimit = 0);
// The memory an encoder may take: half of the computer's, between 4 and 16 GiB, so that a
// file that makes it take ever more fails alone rather than the whole computer slows.
qint64 ChildMemoryLimit();

// Calls `handler` on the event loop when the program is asked to end (terminate, hang up,
// interrupt). Once per process.
void OnTerminationRequest(std::function<void()> handler);

}  // namespace Platform
