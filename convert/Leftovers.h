#pragma once

#include <QString>

// What an interrupted batch leaves, and its removal by the next launch or batch.

// The files a batch keeps in its work folder under fixed names.
namespace WorkFiles {
inline const QString kLock = QStringLiteral("batch.lock");  // held while a batch runs
inline const QString kTempInput = QStringLiteral("tempMP4.mp4");
inline const QString kTempOutput = QStringLiteral("newMP4.mp4");
// Beside a source while its result is made: its chapters retimed, its subtitles as MP4 holds them.
inline const QString kChapters = QStringLiteral("chapters.txt");
inline const QString kSubtitles = QStringLiteral("subtitles.mp4");
}  // namespace WorkFiles

// Partial copies are written beside the files they replace. Each one's folder and exact name
// are noted in the work folder before it is made, in place of the one noted before, so that
// what an interrupted run left is removed by the next launch or batch, and nothing else.
void NotePartialCopy(const QString& workFolder, const QString& folder, const QString& name);

// Removes what an interrupted batch left: its noted partial copy, the partial copies in the
// work folder and its unfinished encoder file.
void RemoveLeftovers(const QString& workFolder);

// Removes everything a batch that did not end left in its work folder, whose lock the caller
// holds: what RemoveLeftovers removes, the copy of a source, the unfinished result and what is
// made beside it under their fixed names, and the carried programs.
void ClearWorkFolder(const QString& workFolder);

// At launch, ClearWorkFolder for the user's work folder in T and in the fallback folder, each
// where it is there, is the user's own and no batch holds its lock (that of another window,
// running). Makes no folder; another user's is left alone. The folder stays, emptied, until a
// batch ends: one of another window may be taking it right now.
void ClearWorkFoldersAtLaunch(const QString& temporaryFolder, const QString& fallbackFolder);
