// Where a result may be written on Windows: a link stays a link, its target is written.
#include <iterator>
#include <optional>
#include <utility>

#include <windows.h>

#include "base/PlatformTexts.h"
#include "base/windows/Internal.h"

namespace Platform {
using namespace Internal;

namespace {

// A long-form path as the user writes it.
QString Shown(const QString& longForm) {
  if (longForm.startsWith(QLatin1String("\\\\?\\UNC\\")))
    return QLatin1String("\\\\") + longForm.mid(8);
  return longForm.startsWith(QLatin1String("\\\\?\\")) ? longForm.mid(4) : longForm;
}

// Where the parts below a long-form path's volume (a drive, or a share) begin.
qsizetype BelowVolume(const QString& longForm) {
  if (!longForm.startsWith(QLatin1String("\\\\?\\UNC\\"))) return 7;  // "\\?\C:\"
  const qsizetype share = longForm.indexOf(QLatin1Char('\\'), 8);
  const qsizetype below = share < 0 ? -1 : longForm.indexOf(QLatin1Char('\\'), share + 1);
  return below < 0 ? longForm.size() : below + 1;
}

// Why no result is written through one part of the way: another user's link, or a folder of
// his on the way (not the last part); nothing when the part is the user's or does not exist.
std::optional<QString> OthersPart(const QString& part, bool last) {
  const Handle opened(::CreateFileW(
      Wide(part), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!opened.valid() || !::GetFileInformationByHandle(opened.get(), &info)) return std::nullopt;
  const bool link = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
  if (!link && (last || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))) return std::nullopt;
  const Whose whose = OwnerOf(opened.get());
  if (whose == Whose::Others)
    return link ? Texts::OthersLink(Shown(part)) : Texts::OthersFolder(Shown(part));
  if (whose == Whose::Unknown)
    return QStringLiteral("%1 cannot be told whose it is, and no result is written through it")
        .arg(Shown(part));
  if (!link || last) return std::nullopt;
  // The folder a link on the way leads to is on the way too.
  const Handle target(::CreateFileW(Wide(part), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (target.valid() && OwnerOf(target.get()) != Whose::Users)
    return Texts::OthersFolder(Shown(part));
  return std::nullopt;
}

}  // namespace

std::optional<QString> Internal::OthersOnTheWay(const QString& path) {
  const QString full = LongForm(path);
  for (qsizetype at = BelowVolume(full); at <= full.size(); ++at) {
    if (at < full.size() && full[at] != QLatin1Char('\\')) continue;
    if (auto why = OthersPart(full.left(at), at == full.size())) return why;
  }
  return std::nullopt;
}

WriteTarget ReplaceTarget(const QString& path) {
  if (auto why = OthersOnTheWay(path)) return {QString(), Outcome<>::Failed(*why)};
  const WriteTarget none{QString(), Outcome<>::Failed(Texts::LeadsToNoFile(path))};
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

Outcome<> HeldFolder::open(const QString& folder) {
  // Held without delete sharing, and without delete access of its own, which would refuse the
  // renames inside it: nobody renames or replaces it while it is held.
  Handle held(::CreateFileW(Wide(folder), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!held.valid()) return Outcome<>::Failed(Texts::NoFileInFolder(Reason(::GetLastError())));
  if (!::GetFileInformationByHandle(held.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return Outcome<>::Failed(Texts::NoFileInFolder(Reason(ERROR_DIRECTORY)));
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
