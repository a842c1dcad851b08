// Where a result may be written on Windows: a link stays a link, its target is written.
#include <iterator>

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

}  // namespace Platform
