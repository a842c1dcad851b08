#pragma once

#include <QByteArray>
#include <QString>

#include "base/Platform.h"

// T: the TEMP variable when set and non-empty, else the platform's temporary folder.
QString TemporaryFolder();

// The user's own folder's name inside T (or the fallback): one per user of the machine
// (another user's, given their id).
QString WorkFolderName(const QString& userId = Platform::UserId());

// Opens the user's own folder inside T for the encoder and its two fixed files, created with
// owner-only access, and returns the path that reaches it for the rest of the batch. When T
// cannot hold it (somebody else took its name first, or programs may not run there) the same
// folder is made inside the fallback folder instead, which only the user can write. Throws
// AppError when neither can be used.
QString PrivateWorkFolder(Platform::PrivateFolder& folder, const QString& temporaryFolder,
                          const QString& fallbackFolder);

// The fallback: the user's own cache folder.
QString FallbackWorkParent();

// The encoder carried inside the program. Throws AppError when the build carries none.
QByteArray CarriedEncoder();

// The encoder file's name in the work folder.
QString EncoderFileName();

// The prober carried inside the program (convert/prober), and its file's name in the work
// folder. Throws AppError when the build carries none.
QByteArray CarriedProber();
QString ProberFileName();

// Makes sure the work folder holds exactly these bytes as the program file `fileName`,
// executable by the owner only; a file with other bytes is replaced, atomically. Returns its
// path. Throws AppError naming the program as `what` ("the encoder") and the folder as
// `shownFolder`.
QString EnsureProgramFile(const QString& workFolder, const QString& fileName, const QString& what,
                          const QByteArray& bytes, const QString& shownFolder);

// Partial copies are written beside the files they replace. Each one's folder and exact name
// are noted in the work folder before it is made, in place of the one noted before, so that
// what an interrupted run left is removed by the next batch, and nothing else.
void NotePartialCopy(const QString& workFolder, const QString& folder, const QString& name);
// Removes what an interrupted batch left: its noted partial copy, the partial copies in the
// work folder and its unfinished encoder file.
void RemoveLeftovers(const QString& workFolder);
