#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "base/Outcome.h"
#include "convert/MediaFacts.h"

// The source's chapters in the result: at their times there, given to the encoder in a file of
// FFmpeg's metadata format.

// Each chapter at its time in the result: `origin` is the time in the source that is zero in
// the result, and each time after it is scaled by the multiplier. A chapter ends where the
// converted streams end at the latest (past them the result's container would claim more than
// they hold), and one with no end stated at the next one's start; a chapter left with no time
// is left out.
QList<MediaChapter> RetimedChapters(const MediaFacts& facts, double origin, double multiplier);

// The chapters in FFmpeg's metadata format, in milliseconds, each title escaped as the format
// requires so that whatever it holds stays the title.
QByteArray ChapterFileText(const QList<MediaChapter>& chapters);

// Writes that text into the file, replacing what it held; why not, in the user's words.
Outcome<> WriteChapterFile(const QString& path, const QList<MediaChapter>& chapters);
