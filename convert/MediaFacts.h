#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What the prober (convert/prober) read of a file with FFmpeg's libraries. Times are in
// seconds; a time the file does not state is empty.
struct MediaStream {
  enum class Kind { Picture, Sound, Subtitle, Other };
  int index = -1;  // the stream's number in the file, as the encoder's "0:N" names it
  Kind kind = Kind::Other;
  QString codec;
  QString title;
  bool isDefault = false;
  bool attachedPicture = false;  // cover art: one still picture, not a video
  std::optional<double> start;
  std::optional<double> length;   // as presented: edit lists honoured, fragments read
  std::optional<double> dataEnd;  // where its data in the file ends, as read
  qint64 frames = 0;              // samples the file lists; 0 when it does not say
  int width = 0, height = 0;
  std::optional<bool> interlaced;  // empty when the file does not say
  // How a picture's levels map to light: 1 ordinary, 16 and 18 the high dynamic range curves
  // (PQ and HLG); 2 or 0 when the file does not say.
  int transfer = 0;
  double frameRate = 0;  // pictures per second on average; 0 when unknown
  double baseRate = 0;   // the rate all its pictures' times fall on; 0 when unknown
  // Pictures a second of its fastest part, measured on its frames' own times; 0 when unknown.
  double fastestRate = 0;
  int soundRate = 0;
  int channels = 0;  // a sound's; 0 when unknown
  QString layout;    // its channels' layout as FFmpeg names it ("5.1(side)"); empty when unknown
  double clock = 0;  // the ticks a second its times are counted in; 0 when unknown

  // Where it ends as the file states it: its start plus its length.
  std::optional<double> statedEnd() const;
  // The pictures a second that keep every picture of its fastest part: the rate its frames
  // were measured at, as the file states it where that is the same pace (exactly, so that an
  // NTSC clip stays NTSC), else that pace to the next whole picture. Clips that change their
  // pace and clocks finer than the pictures both tell it only by the frames' times. 0 when
  // unknown.
  double pictureRate() const;
};

// A chapter: where it starts and ends, and its title.
struct MediaChapter {
  double start = 0;
  std::optional<double> end;  // empty when the file does not state it
  QString title;

  bool operator==(const MediaChapter&) const = default;
};

struct MediaFacts {
  // Empty when the file was read; else what the libraries said of it.
  QString unreadable;
  // A part of the file reaches past its end, or its data stops short of what its header or
  // index states (a copy or download that stopped).
  bool cut = false;
  QString damagedIndex;  // the reader's words on an index that contradicts itself
  QString container;
  std::optional<double> start;
  std::optional<double> length;
  QString created;         // the recording date the container states
  bool keyedTags = false;  // it holds tags named as phones name them ("com.apple.quicktime.make")
  qint64 size = -1;        // the file's bytes; -1 when unknown
  QList<MediaStream> streams;
  QList<MediaChapter> chapters;  // in the file's order

  bool readable() const { return unreadable.isEmpty(); }
  const MediaStream* stream(int index) const;
  // The picture to convert: the default one that is not cover art (a camera's chosen angle),
  // else the first that is not. None when there is none.
  const MediaStream* picture() const;
  // The sound to convert: the default track, else the first. None when there is none.
  const MediaStream* sound() const;
  // Its data stops short of what it states: the file is incomplete.
  bool incomplete() const;
  // What is damaged in it, in the user's words: its index contradicts itself, or its pictures'
  // own times add up to far more than it lasts. Empty when nothing is seen.
  QString damage() const;
  // A length no file of its size and frames can have (times damaged to days), in the user's
  // words; empty when its lengths are believable. The encoder would make pictures for all of it.
  QString absurdLength() const;
  // How long the file says its streams last, and how much of that its data holds, for the
  // streams converted; empty when it does not say.
  std::optional<double> statedSeconds() const;
  std::optional<double> readableSeconds() const;
  // Where the container says its streams end; empty when it does not say.
  std::optional<double> containerEnd() const;
  // The picture is stated to be in high dynamic range.
  bool highDynamicRange() const;
  // Its times are the presentation's own, which starts at zero (MP4, QuickTime, Matroska): a
  // later start is a lead-in, and the length the container states runs from zero, lead-in
  // and all. (A broadcast capture's times are a clock's, and its start means nothing to keep.)
  bool timesStartAtZero() const;
};

// Reads the prober's answer for one file (its lines up to "end").
MediaFacts ParseProberAnswer(const QByteArray& answer);
