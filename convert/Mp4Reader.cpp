/*
 * Reads what an MP4 file states about itself without loading its media data: ReadMp4 steps over
 * the top-level boxes reading only their headers, loads the moov box whole, and ReadIndex walks it
 * for the movie length and each track. ReadTrack takes a track's handler, length, sample count and
 * picture transfer curve, and DataEnd checks whether its chunk tables point past the file's end,
 * which sets the shared cutShort flag. Cursor and EachBox do all box walking; a read past a view's
 * end yields zeros and marks the view bad, so a damaged box ends a walk instead of reading outside
 * the buffer.
 */
#include "convert/Mp4Reader.h"

#include <QFile>
#include <tuple>

namespace {

// An index larger than this is no index a camera or the encoder writes.
constexpr qint64 kMaxIndexBytes = qint64(512) << 20;

// A bounded view of bytes read big-endian; reading past its end gives zeros and marks it bad.
class Cursor {
 public:
  Cursor(const char* data, qint64 size) : data_(data), size_(size) {}
  bool bad() const { return bad_; }
  qint64 left() const { return size_ - at_; }
  qint64 at() const { return at_; }
  void skip(qint64 n) {
    if (n > left()) bad_ = true;
    // A skip past the end stops at the end, so later reads of this view give zeros or an empty
    // type.
    at_ = n > left() ? size_ : at_ + n;
  }
  quint32 u32() { return quint32(take(4)); }
  quint64 u64() { return take(8); }
  QByteArray type() {
    if (left() < 4) {
      bad_ = true;
      return {};
    }
    at_ += 4;
    return QByteArray(data_ + at_ - 4, 4);
  }
  // The inner view shares this buffer and is clamped to what is left, so a box that claims more
  // than its parent holds still cannot read beyond it.
  Cursor sub(qint64 n) {
    if (n > left()) bad_ = true;
    const qint64 take = qMin(n, left());
    Cursor inner(data_ + at_, take);
    at_ += take;
    return inner;
  }

 private:
  quint64 take(int bytes) {
    if (left() < bytes) {
      bad_ = true;
      at_ = size_;
      return 0;
    }
    quint64 value = 0;
    // Big-endian: the bytes 00 00 01 2C give 300.
    for (int i = 0; i < bytes; ++i) value = (value << 8) | quint8(data_[at_ + i]);
    at_ += bytes;
    return value;
  }

  const char* data_;
  qint64 size_;
  qint64 at_ = 0;
  bool bad_ = false;
};

// Calls `visit(type, body)` for each box in the cursor; false when a box runs past its parent.
template <typename Visit>
bool EachBox(Cursor& in, Visit&& visit) {
  while (in.left() >= 8) {
    const qint64 start = in.at();
    qint64 size = in.u32();
    const QByteArray type = in.type();
    // A size of 1 means a 64-bit size follows the type; 0 means the box runs to the end of its
    // parent. With the parent ending at 500 and a header starting at 100, a size of 0 becomes 400.
    if (size == 1)
      size = qint64(in.u64());
    else if (size == 0)
      size = in.left() + (in.at() - start);
    const qint64 header = in.at() - start;
    // A size smaller than its own header, or larger than what remains, ends the walk with false
    // and leaves the rest of the parent unvisited.
    if (size < header || size - header > in.left()) return false;
    Cursor body = in.sub(size - header);
    visit(type, body);
  }
  return true;
}

struct TrackTables {
  QList<quint64> chunkOffsets;
  QList<QPair<quint32, quint32>> chunkRuns;  // first chunk (from 1), samples per chunk
  quint32 uniformSize = 0;
  QList<quint32> sizes;
  quint64 samples = 0;
  quint16 transfer = 0;
};

// The transfer characteristic in the colour box of a picture's first sample description.
quint16 PictureTransfer(Cursor& stsd) {
  quint16 transfer = 0;
  stsd.skip(4);  // the number of descriptions
  EachBox(stsd, [&](const QByteArray&, Cursor& entry) {
    // Once a description has given a nonzero curve, the later ones are passed over.
    if (transfer != 0) return;
    entry.skip(78);  // the fields every picture description has
    EachBox(entry, [&](const QByteArray& type, Cursor& colr) {
      const QByteArray kind = colr.type();
      if (type != "colr" || (kind != "nclx" && kind != "nclc")) return;
      colr.skip(2);  // primaries
      // The colour box holds primaries, transfer and matrix as 16-bit values; after the primaries,
      // the upper half of the next 32 bits is the transfer curve.
      transfer = quint16(colr.u32() >> 16);
    });
  });
  return transfer;
}

void ReadSampleTables(Cursor& stbl, bool picture, TrackTables& tables) {
  EachBox(stbl, [&](const QByteArray& type, Cursor& box) {
    // Every table box read here opens with four bytes of version and flags, skipped before any of
    // them is read.
    box.skip(4);  // version and flags
    if (type == "stsd" && picture) {
      tables.transfer = PictureTransfer(box);
    } else if (type == "stco" || type == "co64") {
      const quint32 count = box.u32();
      // The loop stops once the box is found short, so a count larger than the box's contents
      // cannot drive it on.
      for (quint32 i = 0; i < count && !box.bad(); ++i)
        tables.chunkOffsets << (type == "stco" ? box.u32() : box.u64());
    } else if (type == "stsc") {
      const quint32 count = box.u32();
      for (quint32 i = 0; i < count && !box.bad(); ++i) {
        const quint32 first = box.u32();
        const quint32 perChunk = box.u32();
        box.skip(4);
        tables.chunkRuns.append({first, perChunk});
      }
    } else if (type == "stsz") {
      tables.uniformSize = box.u32();
      tables.samples = box.u32();
      // A nonzero uniform size means every sample has that size and no per-sample list follows.
      if (tables.uniformSize == 0)
        for (quint64 i = 0; i < tables.samples && !box.bad(); ++i) tables.sizes << box.u32();
    }
  });
}

// The end of the furthest sample data the tables point at.
quint64 DataEnd(const TrackTables& tables) {
  quint64 end = 0;
  quint64 sample = 0;
  quint32 perChunk = 0;
  qsizetype run = 0;  // the runs come in the order of their first chunks
  // Runs give the samples per chunk from their first chunk on: with runs (1,3) and (4,2) and a
  // uniform size of 100, chunks 1 to 3 hold 3 samples and later chunks hold 2, so chunk 1 at
  // offset 1000 ends at 1300. Samples beyond the stated count add nothing.
  for (qsizetype chunk = 0; chunk < tables.chunkOffsets.size(); ++chunk) {
    while (run < tables.chunkRuns.size() && tables.chunkRuns[run].first <= quint64(chunk) + 1)
      perChunk = tables.chunkRuns[run++].second;
    quint64 bytes = 0;
    for (quint32 i = 0; i < perChunk && sample < tables.samples; ++i, ++sample)
      bytes += tables.uniformSize ? tables.uniformSize : tables.sizes.value(qsizetype(sample));
    end = qMax(end, tables.chunkOffsets[chunk] + bytes);
  }
  return end;
}

// Seconds from a version 0 or 1 header: (time fields, then the scale, then the length).
std::pair<quint32, quint64> ScaleAndLength(Cursor& box) {
  const quint32 versionAndFlags = box.u32();
  // Version 1 widens the creation and modification times and the length to 64 bits, so 16 bytes of
  // times are skipped rather than 8.
  const bool wide = (versionAndFlags >> 24) == 1;
  box.skip(wide ? 16 : 8);
  const quint32 scale = box.u32();
  const quint64 length = wide ? box.u64() : box.u32();
  return {scale, length};
}

quint64 TrackHeaderLength(Cursor& box) {
  const quint32 versionAndFlags = box.u32();
  const bool wide = (versionAndFlags >> 24) == 1;
  box.skip(wide ? 20 : 12);  // times, track id, reserved
  const quint64 length = wide ? box.u64() : box.u32();
  // A length of all ones is returned as 0, which makes ReadTrack fall back to the media header's
  // length.
  return length == (wide ? ~quint64(0) : quint64(0xFFFFFFFF)) ? 0 : length;
}

Mp4Track ReadTrack(Cursor& trak, quint32 movieScale, quint64 fileSize, bool& cutShort) {
  Mp4Track track;
  quint64 presented = 0;
  std::pair<quint32, quint64> media{0, 0};
  TrackTables tables;
  EachBox(trak, [&](const QByteArray& type, Cursor& box) {
    if (type == "tkhd") presented = TrackHeaderLength(box);
    if (type != "mdia") return;
    EachBox(box, [&](const QByteArray& inner, Cursor& part) {
      if (inner == "mdhd") media = ScaleAndLength(part);
      if (inner == "hdlr") {
        part.skip(8);
        track.handler = part.type();
      }
      if (inner != "minf") return;
      EachBox(part, [&](const QByteArray& name, Cursor& minf) {
        if (name == "stbl") ReadSampleTables(minf, track.handler == "vide", tables);
      });
    });
  });
  // The presented length, in the movie's scale, wins over the media length in the track's own
  // scale: 18000 at a movie scale of 600 gives 30 s.
  if (presented > 0 && movieScale > 0)
    track.seconds = double(presented) / movieScale;
  else if (media.first > 0)
    track.seconds = double(media.second) / media.first;
  track.samples = tables.samples;
  track.transfer = tables.transfer;
  if (DataEnd(tables) > fileSize) cutShort = true;
  return track;
}

void ReadIndex(Cursor& moov, quint64 fileSize, Mp4Facts& facts) {
  quint32 scale = 0;
  quint64 length = 0;
  quint64 fragments = 0;
  QList<Cursor> traks;
  EachBox(moov, [&](const QByteArray& type, Cursor& box) {
    if (type == "mvhd") std::tie(scale, length) = ScaleAndLength(box);
    // Tracks are kept and read only after the loop, since their lengths need the movie scale and
    // the movie header may come after them.
    if (type == "trak") traks << box;
    if (type == "mvex")
      EachBox(box, [&](const QByteArray& inner, Cursor& mehd) {
        if (inner != "mehd") return;
        const bool wide = (mehd.u32() >> 24) == 1;
        fragments = wide ? mehd.u64() : mehd.u32();
      });
  });
  if (scale == 0) {
    facts.problem = QStringLiteral("its index has no movie header");
    return;
  }
  // A fragmented file whose movie header states no length takes the fragments' total from mehd
  // instead.
  facts.seconds = double(length > 0 ? length : fragments) / scale;
  for (Cursor& trak : traks) facts.tracks << ReadTrack(trak, scale, fileSize, facts.cutShort);
}

}  // namespace

std::optional<Mp4Track> Mp4Facts::track(const char* handler) const {
  // Only tracks with samples count; among those it keeps the longest, and of equal lengths the
  // first.
  std::optional<Mp4Track> longest;
  for (const Mp4Track& candidate : tracks)
    if (candidate.handler == handler && candidate.samples > 0 &&
        (!longest || candidate.seconds > longest->seconds))
      longest = candidate;
  return longest;
}

bool Mp4Facts::highDynamicRange() const {
  constexpr int kPerceptualQuantizer = 16, kHybridLogGamma = 18;
  const auto picture = track("vide");
  return picture &&
         (picture->transfer == kPerceptualQuantizer || picture->transfer == kHybridLogGamma);
}

Mp4Facts ReadMp4(const QString& path) {
  Mp4Facts facts;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    facts.problem = QStringLiteral("it cannot be read: ") + file.errorString();
    return facts;
  }
  const qint64 size = file.size();
  bool sawIndex = false;
  bool sawType = false;
  // Only each top-level box's header is read, 16 bytes to allow for a 64-bit size, so media data
  // is never loaded.
  for (qint64 at = 0; at + 8 <= size;) {
    file.seek(at);
    QByteArray header = file.read(16);
    Cursor in(header.constData(), header.size());
    qint64 boxSize = in.u32();
    const QByteArray type = in.type();
    if (boxSize == 1)
      boxSize = qint64(in.u64());
    else if (boxSize == 0)
      boxSize = size - at;
    const qint64 headerSize = in.at();
    // A file that opens with none of the boxes an MP4 file opens with is another kind.
    static const QList<QByteArray> kFirst{"ftyp", "moov", "mdat", "free", "skip", "wide", "uuid"};
    if (at == 0 && !kFirst.contains(type)) {
      facts.problem = QStringLiteral("it is not an MP4 file");
      return facts;
    }
    // A header cut off at the file's end leaves the cursor bad; a size below the header, including
    // a 64-bit size too large for qint64, is rejected here.
    if (in.bad() || boxSize < headerSize) {
      facts.problem = QStringLiteral("its boxes are damaged");
      return facts;
    }
    if (type == "ftyp") sawType = true;
    // A box reaching past the file's end marks the file cut short, and the loop then ends because
    // the next start lies beyond the file.
    if (at + boxSize > size) facts.cutShort = true;
    if (type == "moov") {
      // An index that is itself cut short, or that follows a box that was, is not read.
      if (facts.cutShort) {
        facts.problem = QStringLiteral("its index is cut short");
        return facts;
      }
      // The index is read into memory whole, so its size is bounded at 512 MiB first.
      if (boxSize > kMaxIndexBytes) {
        facts.problem = QStringLiteral("its index is too large");
        return facts;
      }
      file.seek(at + headerSize);
      const QByteArray body = file.read(boxSize - headerSize);
      Cursor moov(body.constData(), body.size());
      ReadIndex(moov, quint64(size), facts);
      sawIndex = true;
    }
    at += boxSize;
  }
  // Without an index, a file that had a type box is called an MP4 without an index; otherwise it
  // is not taken for an MP4 at all.
  if (!sawIndex)
    facts.problem = sawType ? QStringLiteral("it has no index (moov)")
                            : QStringLiteral("it is not an MP4 file");
  return facts;
}
