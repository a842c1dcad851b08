#pragma once

#include <QByteArray>
#include <QString>

namespace Platform {
class PrivateFolder;
}

// T: the TEMP variable when set and non-empty, else the platform's temporary folder.
QString TemporaryFolder();

// Opens the user's own folder inside T for the encoder and its two fixed files, created with
// owner-only access, and returns the path that reaches it for the rest of the batch. Throws
// AppError when it cannot be made or is not ours.
QString PrivateWorkFolder(Platform::PrivateFolder& folder, const QString& temporaryFolder);

// The encoder carried inside the program. Throws AppError when the build carries none.
QByteArray CarriedEncoder();

// The encoder file's name in the work folder.
QString EncoderFileName();

// Makes sure the work folder holds exactly these bytes as its encoder file, executable by the
// owner only; a file with other bytes is replaced, atomically. Returns its path. Throws AppError.
QString EnsureEncoderFile(const QString& workFolder, const QByteArray& bytes);

// Partial copies are written beside the files they replace. The folders are noted in the work
// folder first, so that what an interrupted run left there is removed by the next batch.
void NotePartialCopyFolder(const QString& workFolder, const QString& folder);
// Removes what an interrupted batch left: its partial copies and its unfinished encoder file.
void RemoveLeftovers(const QString& workFolder);
