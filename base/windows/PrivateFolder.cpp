// The user's private work folder on Windows, held open so that nobody renames or replaces it.
#include <QDir>
#include <utility>

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include "base/PlatformTexts.h"
#include "base/windows/Internal.h"

namespace Platform {
using namespace Internal;

Outcome<> ProgramsCanRun(const QString&) {
  return {};  // no file system here forbids running programs by a mount option
}

PrivateFolder::~PrivateFolder() {
  close();
}

void PrivateFolder::close() {
  const Handle closing(HANDLE(std::exchange(handle_, -1)));
}

Outcome<> PrivateFolder::open(const QString& parent, const QString& name, Missing missing) {
  close();
  name_ = name;
  displayName_ = QDir::toNativeSeparators(WithSeparator(parent) + name);
  const LocalMemory<PSECURITY_DESCRIPTOR> descriptor = OwnerOnlyDescriptor();
  if (!descriptor.valid()) return Outcome<>::Failed(QStringLiteral("Cannot tell who the user is."));
  SECURITY_ATTRIBUTES security{sizeof security, descriptor.get(), FALSE};
  if (missing == Missing::Create && !::CreateDirectoryW(Wide(displayName_), &security) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS)
    return Outcome<>::Failed(Texts::CannotCreateFolder(displayName_, Reason(::GetLastError())));
  // Held open without delete sharing: while it is in use nobody can rename or replace it, so
  // its name keeps leading to this folder. Never through a link. Without delete access of its
  // own, which would refuse the renames inside it (they open the folder sharing no delete).
  Handle folder(::CreateFileW(Wide(displayName_),
                              FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder.valid() &&
      (::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND))
    return Failure{Texts::NoTemporaryFolder(displayName_), ErrorCode::PathNotFound};
  BY_HANDLE_FILE_INFORMATION info;
  if (!folder.valid() || !::GetFileInformationByHandle(folder.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !OwnedByUser(folder.get()))
    return Outcome<>::Failed(Texts::NotYourFolder(displayName_));
  // A folder found there keeps only this user's permissions from now on.
  PACL dacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  if (!::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted) || !present ||
      ::SetSecurityInfo(folder.get(), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, dacl, nullptr) != ERROR_SUCCESS)
    return Outcome<>::Failed(Texts::CannotMakePrivate(displayName_));
  handle_ = qintptr(folder.release());
  path_ = displayName_;
  return {};
}

void PrivateFolder::removeIfEmpty() {
  if (handle_ == -1) return;
  BY_HANDLE_FILE_INFORMATION held;
  bool known = false;
  {
    const Handle opened(HANDLE(std::exchange(handle_, -1)));
    known = ::GetFileInformationByHandle(opened.get(), &held);
  }
  if (!known) return;
  // Opened again to be removed, and removed only when it is still the folder that was held:
  // someone may have put another in its place the moment it was let go. Only when empty.
  const Handle again(::CreateFileW(
      Wide(path_), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION now;
  if (!again.valid() || !::GetFileInformationByHandle(again.get(), &now) ||
      now.dwVolumeSerialNumber != held.dwVolumeSerialNumber ||
      now.nFileIndexHigh != held.nFileIndexHigh || now.nFileIndexLow != held.nFileIndexLow ||
      (now.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return;
  FILE_DISPOSITION_INFO disposition{TRUE};
  ::SetFileInformationByHandle(again.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace Platform
