#pragma once

#include <QString>

// What an interrupted batch leaves, and its removal by the next one.

// Partial copies are written beside the files they replace. Each one's folder and exact name
// are noted in the work folder before it is made, in place of the one noted before, so that
// what an interrupted run left is removed by the next batch, and nothing else.
void NotePartialCopy(const QString& workFolder, const QString& folder, const QString& name);

// Removes what an interrupted batch left: its noted partial copy, the partial copies in the
// work folder and its unfinished encoder file.
void RemoveLeftovers(const QString& workFolder);
