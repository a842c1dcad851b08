#include "steps/VisibleText.h"

#include <algorithm>

namespace {

bool Invisible(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

}  // namespace

QString VisibleText(const QString& text) {
  // Every invisible character is a single UTF-16 unit.
  if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return Invisible(c.unicode()); }))
    return text;
  QString shown;
  shown.reserve(text.size() + 8);
  // Marks of plain letters, which every font draws: the control pictures (U+2400 on) are in
  // no font a standard Debian desktop installs.
  for (const QChar c : text) {
    if (!Invisible(c.unicode()))
      shown += c;
    else
      shown += QStringLiteral("<U+%1>").arg(
          QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
  }
  return shown;
}
