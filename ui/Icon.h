#pragma once

#include <QIcon>
#include <QImage>

// The program's icon, drawn in code so that every size is sharp.
QImage DrawApplicationIcon(int size);
QIcon ApplicationIcon();
