#pragma once

#include <QByteArray>
#include <QString>

// T: the TEMP variable when set and non-empty, else the platform's temporary folder.
QString TemporaryFolder();

// The user's own folder inside T for the encoder and its two fixed files, created with
// owner-only access. Throws AppError when it cannot be made or is not ours.
QString PrivateWorkFolder(const QString& temporaryFolder);

// The encoder carried inside the program. Throws AppError when the build carries none.
QByteArray CarriedEncoder();

// The encoder file's name in the work folder.
QString EncoderFileName();

// Makes sure the work folder holds exactly these bytes as its encoder file, executable by the
// owner only; a file with other bytes is replaced, atomically. Returns its path. Throws AppError.
QString EnsureEncoderFile(const QString& workFolder, const QByteArray& bytes);
