// Copies on Windows: a result put in place in one step, partial copies, the carried encoder.
#include <algorithm>
#include <vector>

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#include <QDir>

#include "base/Paths.h"
#include "base/PlatformTexts.h"
#include "base/windows/Internal.h"

namespace Platform {
using namespace Internal;
namespace {

// A piece small enough that the window keeps answering between two of them even on a slow
// disk, large enough that the calls cost nothing next to the bytes.
constexpr DWORD kPiece = 8u << 20;
// The largest piece one read or write moves.
constexpr DWORD kBuffer = 1u << 20;

// The folder part of a path, with its separator; empty for a bare name. Either separator.
QString FolderOf(const QString& path) {
  return FolderOfPath(QDir::toNativeSeparators(path));
}

bool CopyHandle(HANDLE from, HANDLE to, const KeepGoing& keepGoing, bool& stopped, DWORD& error) {
  std::vector<char> buffer(kBuffer);
  for (;;) {
    if (keepGoing && !keepGoing()) {
      stopped = true;
      return false;
    }
    for (DWORD piece = 0; piece < kPiece;) {
      DWORD got = 0;
      if (!::ReadFile(from, buffer.data(), kBuffer, &got, nullptr)) {
        error = ::GetLastError();
        return false;
      }
      if (got == 0) return true;
      for (DWORD done = 0; done < got;) {
        DWORD put = 0;
        if (!::WriteFile(to, buffer.data() + done, got - done, &put, nullptr)) {
          error = ::GetLastError();
          return false;
        }
        done += put;
      }
      piece += got;
    }
  }
}

// Copies the replaced file's alternate data streams (a download's zone, a tagger's notes)
// into the copy, beside its main stream.
void CarryStreams(const QString& replaced, const QString& partial) {
  WIN32_FIND_STREAM_DATA stream;
  const SearchHandle search(::FindFirstStreamW(Wide(replaced), FindStreamInfoStandard, &stream, 0));
  if (!search.valid()) return;
  do {
    const QString name = QString::fromWCharArray(stream.cStreamName);  // ":name:$DATA"
    if (name == QLatin1String("::$DATA")) continue;
    const Handle from(::CreateFileW(Wide(replaced + name), GENERIC_READ, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    const Handle to(::CreateFileW(Wide(partial + name), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    bool stopped = false;
    DWORD error = ERROR_SUCCESS;
    if (from.valid() && to.valid()) CopyHandle(from.get(), to.get(), {}, stopped, error);
  } while (::FindNextStreamW(search.get(), &stream));
}

// Gives the copy the replaced file's permissions, inherited entries and protection as they
// stand (the copy is in the same folder), and its owner and group where allowed.
void CarrySecurity(const QString& replaced, const QString& partial, HANDLE replacement) {
  LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
  if (::GetNamedSecurityInfoW(
          Wide(replaced), SE_FILE_OBJECT,
          OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
          nullptr, nullptr, nullptr, nullptr, descriptor.receive()) != ERROR_SUCCESS)
    return;
  // Through a second handle: the copy's own was opened without the right to give it away,
  // which a user may lack. Another owner than oneself needs a privilege: the group alone then.
  // Before the permissions, which may not let that handle be opened.
  if (!::SetFileSecurityW(Wide(partial), OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                          descriptor.get()))
    ::SetFileSecurityW(Wide(partial), GROUP_SECURITY_INFORMATION, descriptor.get());
  ::SetKernelObjectSecurity(replacement, DACL_SECURITY_INFORMATION, descriptor.get());
}

LARGE_INTEGER Steps(const FILETIME& time) {
  LARGE_INTEGER steps;
  steps.LowPart = time.dwLowDateTime;
  steps.HighPart = LONG(time.dwHighDateTime);
  return steps;
}

// Gives the replacement what the replaced file had: its streams, its permissions and owner,
// its attributes and its times (so that it keeps its place among the user's files by date).
// Moving the copy over the file keeps none of them. What cannot be given is left as it is.
void CarryOver(const QString& replaced, const QString& partial, HANDLE replacement) {
  CarryStreams(replaced, partial);
  CarrySecurity(replaced, partial, replacement);
  WIN32_FILE_ATTRIBUTE_DATA had;
  if (!::GetFileAttributesExW(Wide(replaced), GetFileExInfoStandard, &had)) return;
  // After every write: a time set through the handle is not moved by its writes nor its close.
  FILE_BASIC_INFO basic{};
  basic.CreationTime = Steps(had.ftCreationTime);
  basic.LastAccessTime = Steps(had.ftLastAccessTime);
  basic.LastWriteTime = Steps(had.ftLastWriteTime);
  basic.FileAttributes =
      (had.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)) |
      FILE_ATTRIBUTE_NORMAL;
  ::SetFileInformationByHandle(replacement, FileBasicInfo, &basic, sizeof basic);
}

// The source, opened to be read whole: a regular file on a disk.
Outcome<Handle> OpenSource(const QString& source, FileIdentity* copied) {
  Handle from(::CreateFileW(Wide(source), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!from.valid()) return Failure{Texts::Unreadable(Reason(::GetLastError()))};
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(from.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      ::GetFileType(from.get()) != FILE_TYPE_DISK)
    return Failure{Texts::NotRegularFile()};
  if (copied) *copied = IdentityFrom(info);
  return from;
}

// The copy being written, under a name of its own.
struct Partial {
  QString path;
  Handle handle;
};

// Makes the partial copy new in the folder, under the name given, else a fresh one.
Outcome<Partial> MakePartial(const QString& folder, const QString& partialName) {
  Partial partial;
  for (int attempt = 0; attempt < 64 && !partial.handle.valid(); ++attempt) {
    partial.path =
        folder + (attempt == 0 && !partialName.isEmpty() ? partialName : NewPartialName());
    partial.handle = ::CreateFileW(Wide(partial.path), GENERIC_WRITE | READ_CONTROL | WRITE_DAC, 0,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = ::GetLastError();
    if (!partial.handle.valid() && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return Failure{Texts::NoFileInFolder(Reason(error))};
  }
  if (!partial.handle.valid()) return Failure{Texts::NoFileInFolder()};
  return partial;
}

}  // namespace

Outcome<> ReplaceWithCopy(const QString& source, const QString& named, const KeepGoing& keepGoing,
                          FileIdentity* copied, const QString& partialName,
                          const FileIdentity* unchanged) {
  const QString destination = LongForm(named);
  Outcome<Handle> opened = OpenSource(LongForm(source), copied);
  if (!opened.ok()) return opened.failure();
  Handle from = std::move(opened).value();
  // The way to the destination is judged as ReplaceTarget judges it.
  if (auto why = OthersOnTheWay(destination)) return Outcome<>::Failed(*why);
  // Written beside the destination, so the final rename stays on one volume.
  Outcome<Partial> made = MakePartial(FolderOf(destination), partialName);
  if (!made.ok()) return made.failure();
  const QString partial = made->path;
  Handle to = std::move(made->handle);
  const auto fail = [&](const QString& reason) {
    to.reset();
    ::DeleteFileW(Wide(partial));
    return Outcome<>::Failed(reason);
  };
  bool stopped = false;
  DWORD error = ERROR_SUCCESS;
  if (!CopyHandle(from.get(), to.get(), keepGoing, stopped, error))
    return fail(stopped ? Texts::Stopped() : Reason(error));
  // Let go before the rename: no file open elsewhere can be replaced, the source itself
  // included when it is also the destination.
  from.reset();

  const bool replacing = ::GetFileAttributesW(Wide(destination)) != INVALID_FILE_ATTRIBUTES;
  if (replacing) {
    CarryOver(destination, partial, to.get());
    // On the disk before the rename, so even a power loss leaves the old or the new bytes.
    if (!::FlushFileBuffers(to.get())) return fail(Reason(::GetLastError()));
  }
  to.reset();
  // Looked at again as late as can be: a program that wrote to it during the copy keeps its
  // work.
  if (unchanged) {
    const auto now = IdentityOf(destination);
    if (!now || !(*now == *unchanged)) {
      ::DeleteFileW(Wide(partial));
      return Outcome<>::Failed(Texts::ChangedMeanwhile(), kDestinationChanged);
    }
  }
  // One rename puts it in place; a file that appeared meanwhile is never overwritten unasked.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replacing ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!::MoveFileExW(Wide(partial), Wide(destination), flags))
    return fail(Reason(::GetLastError()));
  return {};
}

Outcome<> CanMakeFileBeside(const QString& destination) {
  const QString path = LongForm(destination);
  if (auto why = OthersOnTheWay(path)) return Outcome<>::Failed(*why);
  // Gone when closed.
  const Handle made(::CreateFileW(Wide(FolderOf(path) + NewPartialName()), GENERIC_WRITE | DELETE,
                                  0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!made.valid()) return Outcome<>::Failed(Texts::NoFileInFolder(Reason(::GetLastError())));
  return {};
}

void RemovePartialCopy(const QString& folder, const QString& name) {
  const QString path = LongForm(WithSeparator(folder) + name);
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    ::DeleteFileW(Wide(path));
}

void RemovePartialCopies(const QString& folder) {
  const QString base = LongForm(WithSeparator(folder));
  WIN32_FIND_DATAW data;
  const SearchHandle search(::FindFirstFileW(Wide(base + kPartialPattern), &data));
  if (!search.valid()) return;
  do {
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    ::DeleteFileW(Wide(base + QString::fromWCharArray(data.cFileName)));
  } while (::FindNextFileW(search.get(), &data));
}

bool IsOwnFileHolding(const QString& path, const QByteArray& bytes) {
  const Handle file(::CreateFileW(Wide(path), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      ((qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow) != bytes.size() ||
      !OwnedByUser(file.get()))
    return false;
  QByteArray content(bytes.size(), Qt::Uninitialized);
  qsizetype done = 0;
  while (done < content.size()) {
    DWORD got = 0;
    const DWORD want = DWORD(std::min<qsizetype>(content.size() - done, kBuffer));
    if (!::ReadFile(file.get(), content.data() + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done == content.size() && content == bytes;
}

Outcome<> PlaceExecutable(const QString& file, const QString& destination) {
  if (!::MoveFileExW(Wide(file), Wide(destination),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Outcome<>::Failed(Reason(::GetLastError()));
  return {};
}

}  // namespace Platform
