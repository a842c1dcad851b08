#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

#include "convert/ResultCheck.h"
#include "convert/RowRules.h"

// The words a batch closes with: its message, and what it says of each row.

// The final message: "Done." and, when rows failed, each of them with its reason; then the
// rows converted only in part and those listed more than once, each group apart.
QString DoneMessage(const QList<RowFailure>& failures);
// The message of a batch stopped by the user: the listed files converted, then the others,
// each named once.
QString StoppedMessage(const QStringList& converted, const QStringList& rows);
// A closing message in one line: the first line of each of its parts ("Done. 1 file could not
// be converted").
QString EndSummary(const QString& message);

// What is said of a source read only in part, or damaged; none for a whole one. In its own
// folder it is left as it is (`leftAsItIs`): a source never gives way to the part of it that
// could be read, nor to what the libraries made of a damaged file (a tool that mends files
// may do better).
std::optional<QString> PartialSource(const std::optional<IncompleteSeconds>& incomplete,
                                     const QString& damage, bool leftAsItIs);

// The question asked before a batch retimes files that are results of an earlier one: each
// row's name with the factor it was converted at ("2", "-4").
QString AlreadyConvertedQuestion(const QList<QPair<QString, QString>>& rows);
// The factor as the question and the closing message show it: "x2", "x-4".
QString FactorText(const QString& factor);

// Why a result did not reach its output path; a source that was to be replaced is not named
// twice on its line.
QString NotWritten(const QString& output, bool replacesSource, const QString& reason);
