#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What an MP4 (or QuickTime) file's own boxes say of it, read without decoding anything.
struct Mp4Track {
  QByteArray handler;  // "vide", "soun", ...
  double seconds = 0;  // as presented (edit lists applied), else the media's own length
  quint64 samples = 0;
  // How a picture's levels map to light, from its colour box: 1 ordinary, 16 and 18 the two
  // high dynamic range curves (PQ and HLG); 0 when the file does not say.
  int transfer = 0;
};

struct Mp4Facts {
  QString problem;        // empty when the file reads as an MP4 with its index
  double seconds = 0;     // the whole presentation
  bool cutShort = false;  // a box or sample data reaches past the end of the file
  QList<Mp4Track> tracks;

  // The longest track of that kind with samples in it; none when there is none.
  std::optional<Mp4Track> track(const char* handler) const;
  // The picture is stated to be in high dynamic range.
  bool highDynamicRange() const;
};

// Reads the top-level boxes and the index (moov) of a file.
Mp4Facts ReadMp4(const QString& path);
