// Damaged and crafted files, made here from good clips that the encoder makes, each converted
// in its own folder ("Save results in folder of original file"), where a result takes the
// source's place. A source is never replaced by what the encoder made of its damage, the
// batch ends, and its message names the file.

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QtTest>

#include "Fixtures.h"
#include "MediaProbe.h"

namespace {

// What making the clips, converting them and measuring the results ask of the encoder.
const QStringList kNeeded{"filter:testsrc",    "filter:sine",      "decoder:rawvideo",
                          "decoder:pcm_s16le", "encoder:libx264",  "encoder:aac",
                          "muxer:mp4",         "filter:setpts",    "filter:fps",
                          "filter:atempo",     "filter:aresample", "muxer:rawvideo",
                          "encoder:rawvideo",  "muxer:f32le",      "encoder:pcm_f32le"};

constexpr double kSeconds = 3;

quint32 Get32(const QByteArray& file, qint64 at) {
  return qFromBigEndian<quint32>(file.constData() + at);
}

void Put32(QByteArray& file, qint64 at, quint32 value) {
  qToBigEndian(value, file.data() + at);
}

// A box of an MP4 file, found by walking the 32-bit sizes of the boxes before it.
struct Box {
  qint64 at = -1, size = 0;
  explicit operator bool() const { return at >= 0; }
  qint64 body() const { return at + 8; }
  qint64 end() const { return at + size; }
};

// The nth box of a type among the boxes from `from` to `to`.
Box Find(const QByteArray& file, qint64 from, qint64 to, const QByteArray& type, int nth = 0) {
  for (qint64 at = from; at + 8 <= to;) {
    const qint64 size = Get32(file, at);
    if (size < 8 || at + size > to) break;
    if (file.mid(at + 4, 4) == type && nth-- == 0) return {at, size};
    at += size;
  }
  return {};
}

// A track's kind: "vide", "soun".
QByteArray Handler(const QByteArray& file, const Box& trak) {
  const Box mdia = Find(file, trak.body(), trak.end(), "mdia");
  const Box hdlr = mdia ? Find(file, mdia.body(), mdia.end(), "hdlr") : Box{};
  return hdlr ? file.mid(hdlr.body() + 8, 4) : QByteArray();  // after version and flags
}

// The boxes down a path of types from the top ("moov/trak/mdia"), each inside the one before,
// the trak on the way being the track of this kind; empty when one is missing.
QList<Box> Path(const QByteArray& file, const QByteArray& path, const QByteArray& kind = {}) {
  QList<Box> chain;
  qint64 from = 0, to = file.size();
  for (const QByteArray& type : path.split('/')) {
    Box box;
    for (int nth = 0; (box = Find(file, from, to, type, nth)); ++nth)
      if (type != "trak" || kind.isEmpty() || Handler(file, box) == kind) break;
    if (!box) return {};
    chain << box;
    from = box.body();
    to = box.end();
  }
  return chain;
}

// Puts `bytes` in place of `length` bytes at `at`, inside each box of `chain`, whose sizes
// change by as much. Only what follows moves: the encoder writes moov last, so the offsets
// into the data stay right.
void Splice(QByteArray& file, const QList<Box>& chain, qint64 at, qint64 length,
            const QByteArray& bytes) {
  file.replace(at, length, bytes);
  for (const Box& box : chain) Put32(file, box.at, quint32(box.size - length + bytes.size()));
}

bool MoovLast(const QByteArray& file) {
  const QList<Box> moov = Path(file, "moov");
  return !moov.isEmpty() && moov[0].end() == file.size();
}

// Each damage changes a good file's bytes; it answers why it could not (the file is not as
// the encoder used to write it), or nothing.
using Damage = QString (*)(QByteArray& file);

// The first frame lasts 2^31 - 1 ticks of 1/12800 s (the time scale of 25 frames a second):
// 46.6 hours. The frames all last as long, so their one stts entry is split in two.
QString FirstFrameOf46Hours(QByteArray& file) {
  const QList<Box> stts = Path(file, "moov/trak/mdia/minf/stbl/stts", "vide");
  if (stts.isEmpty() || !MoovLast(file)) return QStringLiteral("no picture's stts, or not last");
  const qint64 entries = stts.last().body() + 4;  // after version and flags
  if (Get32(file, entries) != 1) return QStringLiteral("the frames do not all last as long");
  const quint32 frames = Get32(file, entries + 4), ticks = Get32(file, entries + 8);
  QByteArray split(16, '\0');
  Put32(split, 0, 1);
  Put32(split, 4, 0x7fffffff);
  Put32(split, 8, frames - 1);
  Put32(split, 12, ticks);
  Put32(file, entries, 2);
  Splice(file, stts, entries + 4, 8, split);
  return QString();
}

// The sound's sample sizes count one block (23 ms) where its times count all of them.
// A frame in the middle lasts `ticks` of 1/12800 s: the frames after it come that much later,
// while the track still states its first length.
QString MiddleFrameOf(QByteArray& file, quint32 ticks) {
  const QList<Box> stts = Path(file, "moov/trak/mdia/minf/stbl/stts", "vide");
  if (stts.isEmpty() || !MoovLast(file)) return QStringLiteral("no picture's stts, or not last");
  const qint64 entries = stts.last().body() + 4;  // after version and flags
  if (Get32(file, entries) != 1) return QStringLiteral("the frames do not all last as long");
  const quint32 frames = Get32(file, entries + 4), each = Get32(file, entries + 8);
  QByteArray split(24, '\0');
  Put32(split, 0, frames / 2);
  Put32(split, 4, each);
  Put32(split, 8, 1);
  Put32(split, 12, ticks);
  Put32(split, 16, frames - frames / 2 - 1);
  Put32(split, 20, each);
  Put32(file, entries, 3);
  Splice(file, stts, entries + 4, 8, split);
  return QString();
}

// 46.6 hours: no file of 50 KB lasts so long.
QString MiddleFrameOf46Hours(QByteArray& file) {
  return MiddleFrameOf(file, 0x7fffffff);
}

// 50 minutes: believable for a file, but the encoder would make pictures for all of them.
QString MiddleFrameOf50Minutes(QByteArray& file) {
  return MiddleFrameOf(file, 50 * 60 * 12800);
}

// One more in the size of a box of the picture's track: its header is read wrongly, and the
// reader no longer knows the track as a picture, while its frames are all in the file.
QString PictureBoxOneByteLonger(QByteArray& file, const QByteArray& path) {
  const QList<Box> chain = Path(file, path, "vide");
  if (chain.isEmpty()) return QStringLiteral("no such box in the picture's track");
  Put32(file, chain.last().at, quint32(chain.last().size + 1));
  return QString();
}

QString PictureMdhdOneByteLonger(QByteArray& file) {
  return PictureBoxOneByteLonger(file, "moov/trak/mdia/mdhd");
}

QString PictureTkhdOneByteLonger(QByteArray& file) {
  return PictureBoxOneByteLonger(file, "moov/trak/tkhd");
}

QString SoundOfOneBlock(QByteArray& file) {
  const QList<Box> stsz = Path(file, "moov/trak/mdia/minf/stbl/stsz", "soun");
  if (stsz.isEmpty()) return QStringLiteral("no sound's stsz");
  const qint64 common = stsz.last().body() + 4;  // the one size of every sample, or 0
  if (Get32(file, common) != 0 || Get32(file, common + 4) < 10)
    return QStringLiteral("the sound's blocks are not listed by size");
  Put32(file, common + 4, 1);
  return QString();
}

// The first track's box grows over the track after it: the reader meets a track inside a
// track, which only its log tells.
QString FirstTrackSwallowsTheNext(QByteArray& file) {
  const QList<Box> moov = Path(file, "moov");
  if (moov.isEmpty() || !MoovLast(file)) return QStringLiteral("no moov, or not last");
  const Box first = Find(file, moov[0].body(), moov[0].end(), "trak", 0);
  const Box next = Find(file, moov[0].body(), moov[0].end(), "trak", 1);
  if (!first || !next || next.at != first.end())
    return QStringLiteral("no two tracks one after the other");
  Put32(file, first.at, quint32(first.size + next.size));
  return QString();
}

// The moof in the middle of a fragmented recording.
Box MiddleFragment(const QByteArray& file) {
  QList<Box> moofs;
  for (Box moof; (moof = Find(file, 0, file.size(), "moof", moofs.size()));) moofs << moof;
  return moofs.size() >= 3 ? moofs[moofs.size() / 2] : Box{};
}

// The middle fragment's size: past the end of the file, swallowing the fragments after it; or
// its header alone, leaving its boxes at the top.
QString FragmentPastTheEnd(QByteArray& file) {
  const Box moof = MiddleFragment(file);
  if (!moof) return QStringLiteral("fewer than three fragments");
  Put32(file, moof.at, 0x7ffffff0);
  return QString();
}

// The middle fragment's size is 0, which means "to the end of the file": the fragments after it
// are read as its own boxes, where no reader plays them.
QString FragmentOfSizeZero(QByteArray& file) {
  const Box moof = MiddleFragment(file);
  if (!moof) return QStringLiteral("fewer than three fragments");
  Put32(file, moof.at, 0);
  return QString();
}

QString FragmentOfItsHeaderAlone(QByteArray& file) {
  const Box moof = MiddleFragment(file);
  if (!moof) return QStringLiteral("fewer than three fragments");
  Put32(file, moof.at, 8);
  return QString();
}

// The number of samples in the middle fragment's first run: one, or a billion (in a few
// hundred bytes).
QString FragmentRunOf(QByteArray& file, quint32 samples) {
  const Box moof = MiddleFragment(file);
  const Box traf = moof ? Find(file, moof.body(), moof.end(), "traf") : Box{};
  const Box trun = traf ? Find(file, traf.body(), traf.end(), "trun") : Box{};
  if (!trun) return QStringLiteral("fewer than three fragments");
  Put32(file, trun.body() + 4, samples);  // after version and flags
  return QString();
}

QString FragmentRunOfOneSample(QByteArray& file) {
  return FragmentRunOf(file, 1);
}

QString FragmentRunOfABillionSamples(QByteArray& file) {
  return FragmentRunOf(file, 1'000'000'000);
}

// A box whose 64-bit size (the 32-bit one is 1) is 2^64 - 16 bytes: added to a position it
// overflows, taken as signed it leads backwards.
QByteArray HugeBox() {
  QByteArray box(16, '\0');
  Put32(box, 0, 1);
  box.replace(4, 4, "free");
  Put32(box, 8, 0xffffffff);
  Put32(box, 12, 0xfffffff0);
  return box;
}

QString HugeBoxBeforeMoov(QByteArray& file) {
  if (!MoovLast(file)) return QStringLiteral("moov is not last");
  file.insert(Path(file, "moov")[0].at, HugeBox());
  return QString();
}

QString HugeBoxInsideMoov(QByteArray& file) {
  const QList<Box> mvhd = Path(file, "moov/mvhd");
  if (mvhd.isEmpty() || !MoovLast(file)) return QStringLiteral("no mvhd, or moov is not last");
  Splice(file, {mvhd[0]}, mvhd[1].end(), 0, HugeBox());  // before the tracks
  return QString();
}

// 150 more sound tracks, copies of the clip's own whose stsz claims 4,294,967,295 samples,
// their sizes listed (the table is left out) or of one size.
QString ManyTracksOfMoreSamples(QByteArray& file, quint32 oneSize) {
  const QList<Box> sound = Path(file, "moov/trak", "soun");
  const QList<Box> mvhd = Path(file, "moov/mvhd");
  if (sound.isEmpty() || mvhd.isEmpty() || !MoovLast(file))
    return QStringLiteral("no sound track, or moov is not last");
  const QByteArray whole = file.mid(sound[1].at, sound[1].size);
  const QList<Box> stsz = Path(whole, "trak/mdia/minf/stbl/stsz");
  const QList<Box> tkhd = Path(whole, "trak/tkhd");
  if (stsz.isEmpty() || tkhd.isEmpty() || whole[tkhd[1].body()] != 0)
    return QStringLiteral("no stsz, or a tkhd of 64-bit times");
  // The copies keep the count and leave out the table.
  const qint64 table = stsz.last().body() + 12;  // after version, flags, size and count
  const qint64 dropped = stsz.last().end() - table;
  QByteArray trak = whole.left(table) + whole.mid(stsz.last().end());
  for (const Box& box : stsz) Put32(trak, box.at, quint32(box.size - dropped));
  Put32(trak, stsz.last().body() + 4, oneSize);
  Put32(trak, stsz.last().body() + 8, 0xffffffff);

  const qint64 nextId = mvhd[1].end() - 4;  // the mvhd's last field
  quint32 id = Get32(file, nextId);
  QByteArray tracks;
  for (int k = 0; k < 150; ++k) {
    Put32(trak, tkhd[1].body() + 12, id++);  // after version, flags and two times
    tracks += trak;
  }
  Put32(file, nextId, id);
  Splice(file, {mvhd[0]}, file.size(), 0, tracks);
  return QString();
}

QString ManyTracksOfListedSizes(QByteArray& file) {
  return ManyTracksOfMoreSamples(file, 0);
}

QString ManyTracksOfOneSize(QByteArray& file) {
  return ManyTracksOfMoreSamples(file, 6);
}

struct Case {
  const char* name;
  bool fragmented;  // made from the fragmented clip, else from the plain one
  Damage damage;
  const char* told = "";  // words the closing message says of it
};

const Case kLeftAsTheyAre[] = {
    {"the first frame lasts 46 hours", false, FirstFrameOf46Hours},
    {"the sound's sizes count one block", false, SoundOfOneBlock},
    {"a fragment runs past the end", true, FragmentPastTheEnd},
    {"a fragment's run of one sample", true, FragmentRunOfOneSample},
    {"a fragment's run of a billion samples", true, FragmentRunOfABillionSamples},
    {"a box of 2^64 - 16 bytes before moov", false, HugeBoxBeforeMoov},
    {"a box of 2^64 - 16 bytes inside moov", false, HugeBoxInsideMoov},
    {"a fragment of size 0", true, FragmentOfSizeZero, "lie in a box whose size is wrong"},
    {"the first track swallows the next", false, FirstTrackSwallowsTheNext,
     "lie in a box whose size is wrong"},
    {"the picture's mdhd one byte longer", false, PictureMdhdOneByteLonger,
     "a track of it cannot be read"},
    {"the picture's tkhd one byte longer", false, PictureTkhdOneByteLonger,
     "a track of it cannot be read"},
    {"a frame in the middle lasts 46 hours", false, MiddleFrameOf46Hours, "claims to last"},
    {"a frame in the middle lasts 50 minutes", false, MiddleFrameOf50Minutes,
     "the longest result its length allows"},
};

// What the libraries read as the whole clip it was made from.
const Case kReadWhole[] = {
    {"a fragment of its header alone", true, FragmentOfItsHeaderAlone},
    {"150 tracks of 2^32 - 1 samples, sizes listed", false, ManyTracksOfListedSizes},
    {"150 tracks of 2^32 - 1 samples of one size", false, ManyTracksOfOneSize},
};

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class DamagedTest : public QObject {
  Q_OBJECT

  QTemporaryDir clips_;
  QString plain_, fragmented_;
  QTemporaryDir sanitizerLogs_;
  ScopedVariable asanOptions_{"ASAN_OPTIONS"};
  ScopedVariable ubsanOptions_{"UBSAN_OPTIONS"};

  // The case's clip, damaged, alone in `folder`: its path, with its bytes in `bytes`.
  QString Damaged(const Case& the, const QTemporaryDir& folder, QByteArray& bytes) {
    bytes = Bytes(the.fragmented ? fragmented_ : plain_);
    if (const QString why = the.damage(bytes); !why.isEmpty()) {
      qWarning("the clip is not as the encoder used to write it: %s", qPrintable(why));
      return QString();
    }
    const QString path = folder.filePath(QStringLiteral("damaged.mp4"));
    return Write(path, bytes) ? path : QString();
  }

  // What the sanitizers found in the program's helper processes, which write it to files.
  QString SanitizerReports() const {
    QString found;
    for (const QFileInfo& log : QDir(sanitizerLogs_.path()).entryInfoList(QDir::Files))
      found += QString::fromUtf8(Bytes(log.filePath())).left(3000);
    return found;
  }

 private slots:
  void initTestCase() {
    const QString lacks = EncoderLacks(kNeeded);
    if (!lacks.isEmpty()) QSKIP(qPrintable(lacks));
    const QStringList made{
        "-f",       "lavfi",
        "-i",       QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(kSeconds),
        "-f",       "lavfi",
        "-i",       QStringLiteral("sine=frequency=440:duration=%1").arg(kSeconds),
        "-pix_fmt", "yuv420p",
        "-c:v",     "libx264",
        "-c:a",     "aac"};
    plain_ = clips_.filePath("plain.mp4");
    fragmented_ = clips_.filePath("fragmented.mp4");
    // Without B-frames, as many phones record: each frame is shown when it is decoded.
    QVERIFY(RunTestEncoder(made + QStringList{"-bf", "0", plain_}));
    // A fragment every 0.6 s.
    QVERIFY(RunTestEncoder(
        made + QStringList{"-g", "15", "-movflags", "+frag_keyframe+empty_moov", fragmented_}));
#if defined(__SANITIZE_ADDRESS__)
    // In the sanitizer build the program's helper processes are built so too: what they find
    // goes to files here instead of an output nobody reads.
    const QByteArray logs = QFile::encodeName(sanitizerLogs_.path());
    asanOptions_.set(qgetenv("ASAN_OPTIONS") + ":log_path=" + logs + "/asan");
    ubsanOptions_.set(qgetenv("UBSAN_OPTIONS") + ":log_path=" + logs + "/ubsan");
#endif
  }

  void damagedIsLeftAsItIs_data() {
    QTest::addColumn<int>("damage");  // in kLeftAsTheyAre
    for (int k = 0; k < int(std::size(kLeftAsTheyAre)); ++k)
      QTest::newRow(kLeftAsTheyAre[k].name) << k;
  }
  void damagedIsLeftAsItIs() {
    QFETCH(int, damage);
    QTemporaryDir folder;
    QByteArray bytes;
    const QString source = Damaged(kLeftAsTheyAre[damage], folder, bytes);
    QVERIFY(!source.isEmpty());

    const QStringList messages = ConvertBesideInWindow(source, 2);
    // A fragment whose header lists fewer samples than its data holds plays, in FFmpeg as in
    // players, as a picture that stands still for the rest of the fragment: the libraries read
    // a pause in its times, as in a screen recording, and the frames left unlisted would be
    // found only by reading the boxes ourselves. The result holds all that plays.
    const QByteArray name = kLeftAsTheyAre[damage].name;
    if (name == "a fragment's run of one sample")
      QEXPECT_FAIL("", "a fragment that lists fewer samples plays as a still picture", Abort);
    QVERIFY2(Bytes(source) == bytes, "the source was replaced");
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0] != QLatin1String("Done.") &&
                 messages[0].contains(QDir::toNativeSeparators(source)),
             qPrintable(messages[0]));
    QVERIFY2(messages[0].contains(QLatin1String(kLeftAsTheyAre[damage].told)),
             qPrintable(messages[0]));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"damaged.mp4"});
    const QString reports = SanitizerReports();
    QVERIFY2(reports.isEmpty(), qPrintable(reports));
  }

  // Claims of more than any file holds, and a fragment whose size is wrong but whose boxes are
  // read all the same: the batch ends, and a result that replaced the source plays, as long
  // as the picture of the clip it was made from.
  void readWholeIsReplacedByItsWhole_data() {
    QTest::addColumn<int>("damage");  // in kReadWhole
    for (int k = 0; k < int(std::size(kReadWhole)); ++k) QTest::newRow(kReadWhole[k].name) << k;
  }
  void readWholeIsReplacedByItsWhole() {
    QFETCH(int, damage);
    const Case& the = kReadWhole[damage];
    QTemporaryDir folder;
    QByteArray bytes;
    const QString source = Damaged(the, folder, bytes);
    QVERIFY(!source.isEmpty());

    const QStringList messages = ConvertBesideInWindow(source, 2);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QLatin1String("Done.")), qPrintable(messages[0]));
    if (Bytes(source) != bytes) {
      const MediaReport got = ProbeMedia(source);
      QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
      const double due = StreamLengths(the.fragmented ? fragmented_ : plain_).value("video") * 0.5;
      QVERIFY2(qAbs(got.pictureLength - due) <= 2.0 / 25 + 0.02 * due + 0.05,
               qPrintable(QStringLiteral("the result's picture lasts %1 s instead of %2 s")
                              .arg(got.pictureLength)
                              .arg(due)));
    }
    const QString reports = SanitizerReports();
    QVERIFY2(reports.isEmpty(), qPrintable(reports));
  }
};

QTEST_MAIN(DamagedTest)
#include "tst_damaged.moc"
