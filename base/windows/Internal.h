#pragma once

// What the Windows files of the platform unit share; nothing outside them includes this.

#include <QString>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <windows.h>

#include "base/Platform.h"

namespace Platform::Internal {

inline const wchar_t* Wide(const QString& path) {
  return reinterpret_cast<const wchar_t*>(path.utf16());
}

inline QString Reason(DWORD error) {
  return qt_error_string(int(error));
}

// Something the system handed out, given back by `Release` when its owner goes: every handle
// and every allocation of the system's lives in one of these.
template <typename T, typename Release>
class Owned {
 public:
  explicit Owned(T value = Invalid()) : value_(value) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : value_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) *this = other.release();
    return *this;
  }
  Owned& operator=(T value) {
    reset();
    value_ = value;
    return *this;
  }
  T get() const { return value_; }
  bool valid() const { return value_ != nullptr && value_ != Invalid(); }
  // Where a call that hands one out puts it.
  T* receive() {
    reset();
    return &value_;
  }
  T release() { return std::exchange(value_, Invalid()); }
  void reset() {
    if (valid()) Release()(value_);
    value_ = Invalid();
  }

 private:
  static T Invalid() { return reinterpret_cast<T>(INVALID_HANDLE_VALUE); }
  T value_;
};

struct CloseKernelHandle {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
struct CloseSearch {
  void operator()(HANDLE search) const { ::FindClose(search); }
};
struct FreeLocal {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

using Handle = Owned<HANDLE, CloseKernelHandle>;  // CreateFileW, OpenProcess, ...
using SearchHandle = Owned<HANDLE, CloseSearch>;  // FindFirstFileW and its kin
template <typename T>
using LocalMemory = Owned<T, FreeLocal>;  // what the system allocated for us

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle good for reading a file's or a folder's information, links followed.
inline HANDLE OpenToLookAt(const QString& path) {
  return ::CreateFileW(Wide(path), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// 100-nanosecond steps from 1601 to 1970.
inline constexpr qint64 kEpochSteps = 116444736000000000LL;

inline FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const qint64 steps =
      (qint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  identity.modified = (steps - kEpochSteps) * 100;
  identity.regular = !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  return identity;
}

inline std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const QString& path) {
  const Handle handle(OpenToLookAt(path));
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
  return info;
}

inline bool HasSeparatorAtEnd(const QString& path) {
  return path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'));
}

inline QString WithSeparator(const QString& folder) {
  return HasSeparatorAtEnd(folder) ? folder : folder + QLatin1Char('\\');
}

// A path every file function takes whatever its length: absolute, prefixed with \\?\ so that
// no 260-character limit applies (a result's partial copy beside it is 27 characters longer).
inline QString LongForm(const QString& path) {
  if (path.startsWith(QLatin1String("\\\\?\\"))) return path;
  wchar_t full[32768];
  const DWORD size = ::GetFullPathNameW(Wide(path), DWORD(std::size(full)), full, nullptr);
  if (size == 0 || size >= std::size(full)) return path;
  const QString absolute = QString::fromWCharArray(full, int(size));
  if (absolute.startsWith(QLatin1String("\\\\.\\"))) return absolute;  // a device
  if (absolute.startsWith(QLatin1String("\\\\")))
    return QLatin1String("\\\\?\\UNC\\") + absolute.mid(2);
  return QLatin1String("\\\\?\\") + absolute;
}

// Who the user is, and what they own (Security.cpp).

// The user's security identifier, kept alive by `buffer`.
PSID UserSid(std::vector<BYTE>& buffer);
// Whether this user owns the object: the owner is the user, or the owner that the user's new
// objects get (an administrator's go to the Administrators group).
bool OwnedByUser(HANDLE object);
// Whose a file or folder is: the user's (or the system's, or nobody's here), another user's of
// this machine or domain, or not known (its owner cannot be read).
enum class Whose { Users, Others, Unknown };
Whose OwnerOf(HANDLE object);
// Why no result is written through a path: the first link of another user's on the way, or
// folder of his before its last part; nothing when there is none. (WriteTargets.cpp)
std::optional<QString> OthersOnTheWay(const QString& path);
// A security descriptor that lets only this user and the system in.
LocalMemory<PSECURITY_DESCRIPTOR> OwnerOnlyDescriptor();

}  // namespace Platform::Internal
