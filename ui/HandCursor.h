#pragma once

#include <QCursor>
#include <QString>

// The hand cursor file beside the program.
QString HandCursorPath(const QString& programFolder);

// Loads a Windows cursor file (.cur) with its hot spot. Throws AppError when it cannot.
QCursor LoadHandCursor(const QString& path);
