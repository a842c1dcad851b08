/*
 * Tests one listed file's gathered facts in a fixed order and returns the first refusal; an
 * earlier conversion of the same file is reported as Repeated with no reason, every other refusal
 * as Failed.
 */
#include "convert/RowRules.h"

std::optional<RowFailure> RowRefusal(const RowFacts& row) {
  const auto failed = [&](const QString& reason) { return RowFailure{row.source, reason}; };
  // Checked first, so an encoder that is not ready refuses every row whatever its other facts.
  if (!row.setupFailure.isEmpty()) return failed(row.setupFailure);
  if (row.output.isEmpty()) return failed(QStringLiteral("no save option is selected"));
  if (!row.regular) return failed(QStringLiteral("it is not a regular file"));
  if (row.alreadyConverted) return RowFailure{row.source, QString(), RowFailure::Kind::Repeated};
  if (!row.writable.ok()) return failed(row.writable.reason());
  // The rules below apply only when something already occupies the output path.
  if (!row.outputExists) return std::nullopt;
  // A result never replaces a listed file other than its own source, nor another result.
  if (!row.outputIsSource && row.outputListed)
    return failed(QStringLiteral("its result would replace %1, which is listed to be converted too")
                      .arg(row.output));
  if (!row.outputIsSource && row.outputWritten)
    return failed(QStringLiteral("its result would replace the result of another listed file at %1")
                      .arg(row.output));
  // Also reached when the output is the source itself, so a read-only source is never overwritten.
  if (row.outputReadOnly)
    return failed(row.output + QStringLiteral(" is read-only and was left as it is"));
  return std::nullopt;
}
