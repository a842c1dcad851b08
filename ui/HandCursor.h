#pragma once

#include <QCursor>
#include <QString>

#include "base/Outcome.h"

// The hand cursor file beside the program.
QString HandCursorPath(const QString& programFolder);

// Loads a Windows cursor file (.cur) with its hot spot, or says why it cannot.
Outcome<QCursor> LoadHandCursor(const QString& path);
