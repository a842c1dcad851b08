#pragma once

#include <QByteArray>
#include <QString>

#include "convert/MediaFacts.h"
#include "convert/prober/Protocol.h"

// What the program's own prober (the one it carries) reads of a file.
MediaFacts ProbeFile(const QString& path);

// A whole answer of this build's prober around the facts given ("container mp4\nstart 0..."),
// as the program reads it.
inline MediaFacts ParseFacts(const QByteArray& facts) {
  return ParseProberAnswer(QByteArray(ProberProtocol::kVersionKey) + ' ' +
                           QByteArray::number(ProberProtocol::kVersion) + '\n' + facts + '\n' +
                           ProberProtocol::kEnd + '\n');
}
