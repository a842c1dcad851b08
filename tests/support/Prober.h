#pragma once

#include <QString>

#include "convert/MediaFacts.h"

// What the program's own prober (the one it carries) reads of a file.
MediaFacts ProbeFile(const QString& path);
