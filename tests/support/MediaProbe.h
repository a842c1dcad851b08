#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The encoder the tests run ($CLIPVARIO_ENCODER, else the one on the path) and the prober
// beside it, else the one on the path.
QString TestEncoder();
QString TestProber();

// What the test encoder lacks of these parts, each "kind:name" with kind filter, muxer,
// demuxer, decoder or encoder: empty when it has them all, else a reason naming the missing
// ones. A build made for one purpose (the one carried on Windows, say) leaves out what tests
// need.
QString EncoderLacks(const QStringList& parts);

// Runs the encoder quietly with these arguments (the output's path last); true when it
// succeeded. On failure `error` gets the tail of what it said.
bool RunTestEncoder(const QStringList& arguments, QString* error = nullptr);

// The duration of each stream kind in a file, "video" and "audio", as the container states it.
QMap<QString, double> StreamLengths(const QString& path);

// One beep heard in a file's sound: a tone burst well above everything around it.
struct Beep {
  double onset = 0;   // the first sample at half the loudest level, seconds
  double centre = 0;  // the centre of its sound energy, seconds
};

// What a file shows and sounds like, decoded with the encoder. Times are the file's own
// presentation times in seconds. Made for clips of white flashes on black and beeps over
// silence. The picture is the first video stream that is not an attached picture (cover art);
// the sound is the one marked default, as players pick it, else the first. A stream's length is
// the one its Matroska writer tagged it with where the container states none of its own.
struct MediaReport {
  QString error;  // empty when the file could be read
  double pictureLength = 0;
  double soundLength = 0;
  double containerLength = 0;
  double frameRate = 0;    // the picture's nominal rate
  double averageRate = 0;  // its frames over its length
  int videoStreams = 0;    // cover art included
  double pictureStart = 0, soundStart = 0;
  int soundRate = 0;
  QString profile, pixelFormat;  // the picture's coding profile and pixel format
  QString transfer;              // how its levels map to light: "bt709", "arib-std-b67", ...
  int width = 0, height = 0;     // as shown: a picture stored on its side is turned
  QString created;               // the recording date, "2024-05-01T10:20:30.000000Z"
  QMap<QString, QString> tags;   // the file's global tags, by key as the prober names them
  int chapters = 0;
  QList<double> flashes;  // where each run of white frames starts
  int brightest = 0;      // the mean grey level (0 to 255) of the brightest frame
  QList<Beep> beeps;
  double pitch = 0;  // the beeps' tone in Hz, from their zero crossings
};
MediaReport ProbeMedia(const QString& path);

// A file's first sound as decoded, each channel apart: its layout as the prober names it and
// each channel's tone in Hz from its zero crossings, in the file's order of channels (0 for a
// silent one). Made for sounds of one steady tone a channel. `error` says what failed.
struct ChannelTones {
  QString error;
  QString layout;
  QList<double> pitches;
};
ChannelTones SoundChannels(const QString& path);

// A digest of each decoded picture of a file's first video stream, in order, at its full depth
// (luma and chroma as 16-bit samples, so 10-bit pictures lose nothing); empty when it could
// not be decoded.
QList<QByteArray> FrameDigests(const QString& path, int width, int height);

// How many of a file's decoded pictures show something new: the first, and each whose grey
// levels differ from the one before by more than coding noise (half a level on average).
// Negative when it could not be decoded.
int PictureChanges(const QString& path, int width, int height);

// The share of a file's frames of this size that show two moments woven together: each line
// unlike its neighbours but like the lines two away, as fields caught at different times are.
// Negative when the file could not be decoded.
double WovenShare(const QString& path, int width, int height);

// A file's text subtitle tracks and its chapters, as ffprobe reads them.
struct Cue {
  double start = 0, length = 0;  // seconds
};
struct SubtitleTrack {
  QString codec, language;
  QString name;     // its title, else its handler's name (which MP4 names a track by)
  QList<Cue> cues;  // in order; the empty samples MP4 fills the gaps between cues with are none
};
struct ChapterMark {
  double start = 0, end = 0;
  QString title;
};
struct CaptionReport {
  QString error;  // empty when the file could be read
  QList<SubtitleTrack> tracks;
  QList<ChapterMark> chapters;
};
CaptionReport ProbeCaptions(const QString& path);
