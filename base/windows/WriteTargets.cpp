// Where a result may be written on Windows: a link stays a link, its target is written.
#include <iterator>
#include <utility>

#include <windows.h>

#include "base/PlatformTexts.h"
#include "base/windows/Internal.h"

namespace Platform {
using namespace Internal;

WriteTarget ReplaceTarget(const QString& path) {
  const WriteTarget none{QString(), Outcome::Failed(Texts::LeadsToNoFile(path))};
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return {path, {}};
  const Handle target(OpenToLookAt(path));
  if (!target.valid()) return none;
  wchar_t buffer[32768];
  const DWORD size = ::GetFinalPathNameByHandleW(target.get(), buffer, DWORD(std::size(buffer)),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (size == 0 || size >= std::size(buffer)) return none;
  QString resolved = QString::fromWCharArray(buffer, int(size));
  if (resolved.startsWith(QLatin1String("\\\\?\\UNC\\")))
    resolved = QLatin1String("\\\\") + resolved.mid(8);
  else if (resolved.startsWith(QLatin1String("\\\\?\\")))
    resolved = resolved.mid(4);
  return {resolved, {}};
}

HeldFolder::~HeldFolder() {
  const Handle closing(HANDLE(std::exchange(handle_, -1)));
}

Outcome HeldFolder::open(const QString& folder) {
  // Held without delete sharing, and without delete access of its own, which would refuse the
  // renames inside it: nobody renames or replaces it while it is held.
  Handle held(::CreateFileW(Wide(folder), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!held.valid()) return Outcome::Failed(Texts::NoFileInFolder(Reason(::GetLastError())));
  if (!::GetFileInformationByHandle(held.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return Outcome::Failed(Texts::NoFileInFolder(Reason(ERROR_DIRECTORY)));
  const Handle closing(HANDLE(std::exchange(handle_, qintptr(held.release()))));
  folder_ = folder;
  reach_ = WithSeparator(folder);
  return {};
}

QString HeldFolder::pathOf(const QString& name) const {
  return reach_ + name;
}

QString HeldFolder::told(const QString& text) const {
  return text;  // held by its own path
}

}  // namespace Platform
