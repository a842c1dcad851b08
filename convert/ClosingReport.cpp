/*
 * Builds the text a batch closes with and the lines said of single rows. Each message is parts
 * separated by a blank line (\r\n\r\n), each part a heading, often ending in a colon, followed by
 * one name per line. EndSummary relies on that shape. Every name passes through VisibleText, and a
 * reason that begins with its row's own name is shortened so the name appears once.
 */
#include "convert/ClosingReport.h"

#include <algorithm>

#include "steps/VisibleText.h"

namespace {

// How much of a source cut short was read, and whether it was left as it is. A recording in
// fragments that was cut states no length of its own, only what is there.
QString IncompleteText(const IncompleteSeconds& seconds, bool leftAsItIs) {
  // With no stated length, only the seconds read can be given; with one, the sentence sets the
  // converted seconds against the stated ones.
  if (!seconds.stated)
    return (leftAsItIs ? QStringLiteral("the file is incomplete: only its first %1 seconds could "
                                        "be read, so it was left as it is")
                       : QStringLiteral("its first %1 seconds could be read and were converted"))
        .arg(SecondsText(seconds.converted));
  const QString text = leftAsItIs ? QStringLiteral(
                                        "the file is incomplete: only %1 of its %2 seconds could "
                                        "be read, so it was left as it is")
                                  : QStringLiteral(
                                        "%1 of its %2 seconds could be read and were "
                                        "converted");
  return text.arg(SecondsText(seconds.converted), SecondsText(*seconds.stated));
}

}  // namespace

std::optional<QString> PartialSource(const std::optional<IncompleteSeconds>& incomplete,
                                     const QString& damage, bool leftAsItIs) {
  // A shortage is reported in preference to damage, so when both are known only the shortage is
  // said; neither means a whole source and no text.
  if (incomplete) return IncompleteText(*incomplete, leftAsItIs);
  if (damage.isEmpty()) return std::nullopt;
  return (leftAsItIs ? QStringLiteral("the file is damaged (%1), so it was left as it is")
                     : QStringLiteral("it is damaged (%1); what could be read was converted"))
      .arg(damage);
}

namespace {

// Each line names its file first: a reason that starts with the same name says "it" instead
// (or, before a colon, nothing), so no line names one file twice.
QString ReasonAfterName(const QString& source, const QString& reason) {
  // Only a reason that starts with the exact name changes: for source "a.mp4", "a.mp4: no sound"
  // becomes "no sound" and "a.mp4 is damaged" becomes "it is damaged".
  if (!reason.startsWith(source)) return reason;
  const QStringView rest = QStringView(reason).mid(source.size());
  if (rest.startsWith(QLatin1String(": "))) return rest.mid(2).toString();
  if (rest.startsWith(QLatin1Char(' '))) return QStringLiteral("it") + rest.toString();
  // Anything else after the name, as in "a.mp4x fails", belongs to a longer name, so the reason
  // stays whole.
  return reason;
}

}  // namespace

QString StoppedMessage(const QStringList& converted, const QStringList& rows) {
  QStringList done, left;
  // A row listed twice is placed once, in order of first appearance, in the group its membership
  // in `converted` decides.
  for (const QString& row : rows)
    if (!done.contains(row) && !left.contains(row)) (converted.contains(row) ? done : left) << row;
  QString text = QStringLiteral("Stopped.");
  const auto group = [&](const QStringList& names, const QString& one, const QString& many) {
    // An empty group adds nothing, so with no rows the message is "Stopped." alone.
    if (names.isEmpty()) return;
    text += QStringLiteral("\r\n\r\n") + (names.size() == 1 ? one : many.arg(names.size()));
    for (const QString& name : names) text += QStringLiteral("\r\n") + VisibleText(name);
  };
  group(done, QStringLiteral("1 file was converted:"), QStringLiteral("%1 files were converted:"));
  group(left, QStringLiteral("1 file was not converted:"),
        QStringLiteral("%1 files were not converted:"));
  return text;
}

QString EndSummary(const QString& message) {
  QStringList lines;
  // Only each part's first line is kept, and a closing colon becomes a full stop:
  // "Stopped.\r\n\r\n2 files were converted:\r\na\r\nb" gives "Stopped. 2 files were converted.".
  for (const QString& part : message.split(QStringLiteral("\r\n\r\n")))
    if (const QString line = part.section(QStringLiteral("\r\n"), 0, 0); !line.isEmpty())
      lines << (line.endsWith(QLatin1Char(':')) ? line.chopped(1) + QLatin1Char('.') : line);
  return lines.join(QLatin1Char(' '));
}

QString DoneMessage(const QList<RowFailure>& failures) {
  QString text = QStringLiteral("Done.");
  using Kind = RowFailure::Kind;
  const auto group = [&](Kind kind, const QString& one, const QString& many, bool reasons) {
    // Rows match only on both source and reason, so a file failing twice for different reasons is
    // listed twice; the heading counts rows after this merging.
    QList<RowFailure> rows;
    // A file listed again that failed again for the same reason is named once.
    for (const RowFailure& failure : failures)
      if (failure.kind == kind &&
          std::none_of(rows.begin(), rows.end(), [&](const RowFailure& row) {
            return row.source == failure.source && row.reason == failure.reason;
          }))
        rows << failure;
    if (rows.isEmpty()) return;
    text += QStringLiteral("\r\n\r\n") + (rows.size() == 1 ? one : many.arg(rows.size()));
    for (const RowFailure& row : rows)
      text += QStringLiteral("\r\n") + VisibleText(row.source) +
              (reasons ? QStringLiteral(": ") + VisibleText(ReasonAfterName(row.source, row.reason))
                       : QString());
  };
  // Groups appear in this fixed order, whatever order the failures came in; repeated rows carry no
  // reason.
  group(Kind::Failed, QStringLiteral("1 file could not be converted:"),
        QStringLiteral("%1 files could not be converted:"), true);
  group(Kind::Incomplete, QStringLiteral("1 file is incomplete and was converted in part:"),
        QStringLiteral("%1 files are incomplete and were converted in part:"), true);
  group(Kind::Skipped, QStringLiteral("1 file was converted before and was skipped:"),
        QStringLiteral("%1 files were converted before and were skipped:"), true);
  group(Kind::Repeated, QStringLiteral("1 file is listed more than once and was converted once:"),
        QStringLiteral("%1 files are listed more than once and were converted once:"), false);
  group(Kind::Renamed,
        QStringLiteral("1 result was saved under a new name, as another file's result has its "
                       "name:"),
        QStringLiteral("%1 results were saved under new names, as other files' results have "
                       "their names:"),
        true);
  return text;
}

QString FactorText(const QString& factor) {
  return QLatin1Char('x') + factor;
}

QString AlreadyConvertedQuestion(const QList<QPair<QString, QString>>& rows) {
  constexpr int kNamed = 10;  // a box taller than the screen would hide its buttons
  QStringList factors;
  for (const auto& row : rows)
    if (const QString shown = FactorText(row.second); !factors.contains(shown)) factors << shown;
  const QString at = factors.join(QStringLiteral(" and "));
  QString text = rows.size() == 1 ? QStringLiteral(
                                        "1 file in the list was already converted at %1 by "
                                        "Clipvario. Convert it again?")
                                        .arg(at)
                                  : QStringLiteral(
                                        "%1 files in the list were already converted at %2 by "
                                        "Clipvario. Convert them again?")
                                        .arg(rows.size())
                                        .arg(at);
  // Together with the break before each name, this leaves a blank line between the question and
  // the list.
  text += QStringLiteral("\r\n");
  for (qsizetype i = 0; i < rows.size() && i < kNamed; ++i)
    text += QStringLiteral("\r\n") + VisibleText(rows[i].first);
  // With 13 rows, ten are named and the list ends "and 3 more".
  if (rows.size() > kNamed) text += QStringLiteral("\r\nand %1 more").arg(rows.size() - kNamed);
  return text;
}

QString NotWritten(const QString& output, bool replacesSource, const QString& reason) {
  // A result replacing its source has the source's own path, which the line already names, so only
  // the reason follows.
  return replacesSource
             ? QStringLiteral("its result could not replace it: ") + reason
             : QStringLiteral("the result could not be written to %1: %2").arg(output, reason);
}
