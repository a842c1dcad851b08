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
// silence.
struct MediaReport {
  QString error;  // empty when the file could be read
  double pictureLength = 0;
  double soundLength = 0;
  double containerLength = 0;
  double frameRate = 0;  // the picture's nominal rate
  int chapters = 0;
  QList<double> flashes;  // where each run of white frames starts
  QList<Beep> beeps;
  double pitch = 0;  // the beeps' tone in Hz, from their zero crossings
};
MediaReport ProbeMedia(const QString& path);
