#pragma once

#include <QByteArray>
#include <QString>

#include "base/Outcome.h"

// The programs the build carries inside it, and their files in the work folder.

// The encoder; fails (FileNotFound) when the build carries none.
Outcome<QByteArray> CarriedEncoder();
// The encoder file's name in the work folder.
QString EncoderFileName();

// The prober (convert/prober) and its file's name in the work folder; fails (FileNotFound)
// when the build carries none.
Outcome<QByteArray> CarriedProber();
QString ProberFileName();

// Makes sure the work folder holds exactly these bytes as the program file `fileName`,
// executable by the owner only; a file with other bytes is replaced, atomically. Gives its
// path; a failure names the program as `what` ("the encoder") and the folder as `shownFolder`.
Outcome<QString> EnsureProgramFile(const QString& workFolder, const QString& fileName,
                                   const QString& what, const QByteArray& bytes,
                                   const QString& shownFolder);
