// The prober: tells what a media file holds, read with FFmpeg's own libraries. It runs as a
// child of the program, so that no file can stall or break the window: the program ends it
// at once when the window closes, and a file that crashes a library crashes only this.
//
// It reads paths from standard input, each ended by a NUL byte, and answers each in the lines
// that convert/prober/Protocol.h names. Texts are written with "%XX" for '%', blanks, '=' and
// control bytes, so every fact is one line.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "convert/prober/Protocol.h"
#include "convert/prober/ReaderWords.h"

namespace {

namespace Key = ProberProtocol;
namespace Field = ProberProtocol::Field;

std::string Escaped(const char* text) {
  std::string out;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text ? text : ""); *c; ++c) {
    if (*c <= ' ' || *c == '%' || *c == '=' || *c == 127) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", *c);
      out += hex;
    } else {
      out += char(*c);
    }
  }
  return out;
}

double Seconds(int64_t value, AVRational base) {
  return value == AV_NOPTS_VALUE ? NAN : double(value) * av_q2d(base);
}

std::string Number(double value) {
  if (std::isnan(value)) return ProberProtocol::kUnknown;
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// A rate as a number, when the file states one.
std::string Rate(AVRational rate) {
  return rate.num > 0 && rate.den > 0 ? Number(av_q2d(rate)) : ProberProtocol::kUnknown;
}

// One fact of the answer: its key and its value.
void Say(const char* key, const std::string& value) {
  std::printf("%s %s\n", key, value.c_str());
}

// One line of facts given as fields: "KEY name=value name=value ...".
class FieldLine {
 public:
  explicit FieldLine(const char* key) : line_(key) {}
  FieldLine& add(const char* name, const std::string& value) {
    line_ += ' ';
    line_ += name;
    line_ += '=';
    line_ += value;
    return *this;
  }
  FieldLine& add(const char* name, int64_t value) { return add(name, std::to_string(value)); }
  void say() const { std::printf("%s\n", line_.c_str()); }

 private:
  std::string line_;
};

// What the MOV reader says of the top-level boxes as it walks them: one that reaches past the
// end of the file tells a cut file (its index lost, or its last fragment) from a damaged one.
std::atomic<bool> rootBoxPastEnd{false};
// The reader's own words when a file's index contradicts itself.
std::atomic<bool> indexDamaged{false};

// A top-level box as the MOV reader walked it.
struct RootBox {
  char type[5] = {};
  int64_t at = 0, size = 0;  // size 0: it runs to the end of the file
};
std::map<int64_t, RootBox> rootBoxes;  // by where they start: a box read twice is one
// Where the first box of media (mdat, moof) that the reader found inside another box starts:
// a box whose size is damaged swallows the boxes after it, which no reader then plays. -1:
// none.
int64_t swallowedFrom = -1;
int64_t lastRootBox = -1;

// The boxes that hold a file's media and its index: a word of text read as a box is none.
bool IsMediaBox(const char* type) {
  for (const char* box : {"mdat", "moov", "moof", "mfra", "free", "skip", "wide"})
    if (std::strcmp(type, box) == 0) return true;
  return false;
}

bool HoldsMedia(const char* type) {
  return std::strcmp(type, "mdat") == 0 || std::strcmp(type, "moof") == 0;
}

// "type:'mdat' parent:'root' sz: SIZE READ-SO-FAR PARENT-SIZE", READ-SO-FAR counting the box's
// own header (8 or 16 bytes), which SIZE counts too. This line of the MOV reader's trace is the
// one place the libraries tell where each box lies.
void NoteBox(const char* format, va_list arguments) {
  char line[256];
  std::vsnprintf(line, sizeof line, format, arguments);
  char type[8], parent[8];
  int64_t size = 0, reached = 0, whole = 0;
  if (std::sscanf(line, ReaderWords::kBoxWalkLine, type, parent, &size, &reached, &whole) != 5)
    return;
  const bool atRoot = std::strcmp(parent, "root") == 0;
  if (atRoot && IsMediaBox(type) && size > 0 && reached > 0 && whole > 0 &&
      size - 16 > whole - reached)
    rootBoxPastEnd = true;
  if (atRoot) {
    RootBox box;
    std::memcpy(box.type, type, 4);
    box.at = reached - 8;
    box.size = size;
    if (rootBoxes.size() < 100000) rootBoxes[box.at] = box;
    lastRootBox = box.at;
    // Size 0 runs to the end of the file: only the media box may, as the last one.
    if (size == 0 && std::strcmp(type, "mdat") != 0 && swallowedFrom < 0) swallowedFrom = box.at;
  } else if (HoldsMedia(type) && swallowedFrom < 0 && lastRootBox >= 0) {
    swallowedFrom = lastRootBox;
  }
}

void Listen(void* context, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_TRACE || !context) return;
  if (level <= AV_LOG_WARNING && ReaderWords::TellsWrongSampleCount(format)) indexDamaged = true;
  if (ReaderWords::TellsBoxWalked(format)) NoteBox(format, arguments);
  // The reader met media inside the box it was reading: the box swallows the rest.
  if (ReaderWords::TellsMediaInsideABox(format) && swallowedFrom < 0) swallowedFrom = lastRootBox;
}

// FFmpeg's own limits hold: how much it reads to find the streams, how many it keeps.
int Open(AVFormatContext** context, const char* path) {
  return avformat_open_input(context, path, nullptr, nullptr);
}

// Why a file does not open: cut short (a box reaches past its end) or not readable media.
void AnswerUnopened(int opened) {
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(opened, reason, sizeof reason);
  Say(Key::kUnreadable, Escaped(reason));
  if (rootBoxPastEnd) Say(Key::kCut, "1");
}

const char* Kind(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return ProberProtocol::Kind::kPicture;
    case AVMEDIA_TYPE_AUDIO:
      return ProberProtocol::Kind::kSound;
    case AVMEDIA_TYPE_SUBTITLE:
      return ProberProtocol::Kind::kSubtitle;
    default:
      return ProberProtocol::Kind::kOther;
  }
}

struct Extent {
  double end = NAN;  // the end of the last packet read
};

// Back to the first packet: the reader stands wherever the last reading left it.
void Rewind(AVFormatContext* context) {
  if (avformat_seek_file(context, -1, INT64_MIN, 0, 0, 0) < 0)
    av_seek_frame(context, -1, 0, AVSEEK_FLAG_BYTE);
}

// Reads the packets (nothing is decoded) from a little before the stated end (else from the
// start, when `fromStart`) to the end of the data, noting where each stream's data ends; false when
// the data stops with an error rather than at its end.
bool ReadTail(AVFormatContext* context, double statedEnd, std::vector<Extent>& extents,
              bool fromStart) {
  if (!std::isnan(statedEnd) && statedEnd > 2) {
    const int64_t target = int64_t((statedEnd - 2) * AV_TIME_BASE);
    if (av_seek_frame(context, -1, target, AVSEEK_FLAG_BACKWARD) < 0)
      av_seek_frame(context, -1, 0, AVSEEK_FLAG_BACKWARD);
  } else if (fromStart) {
    Rewind(context);
  }
  AVPacket* packet = av_packet_alloc();
  int read = 0;
  while ((read = av_read_frame(context, packet)) >= 0) {
    if (packet->stream_index >= 0 && size_t(packet->stream_index) < extents.size()) {
      const AVStream* stream = context->streams[packet->stream_index];
      Extent& extent = extents[size_t(packet->stream_index)];
      const int64_t when = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      const int64_t lasts = std::max<int64_t>(packet->duration, 0);
      // A crafted time near the largest number is no end to add to.
      if (when != AV_NOPTS_VALUE && !(packet->flags & AV_PKT_FLAG_DISCARD) &&
          when <= INT64_MAX - lasts) {
        const double end = Seconds(when + lasts, stream->time_base);
        if (std::isnan(extent.end) || end > extent.end) extent.end = end;
      }
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return read == AVERROR_EOF;
}

// The presented time up to which a stream's indexed samples are in the file, or NaN when it
// has no index; its last indexed sample lies past the end of the file sets `cut`. Positions
// rise through a stream's index, so the last sample within the file is found by halving.
double IndexedEnd(AVStream* stream, int64_t fileSize, bool& cut) {
  const int count = avformat_index_get_entries_count(stream);
  if (count <= 0 || fileSize <= 0) return NAN;
  const auto inside = [&](int i) {
    const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
    return entry && entry->pos >= 0 && entry->size >= 0 && entry->pos <= fileSize - entry->size;
  };
  if (inside(count - 1)) return NAN;
  cut = true;
  int low = -1, high = count - 1;  // inside(low) or low == -1; !inside(high)
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    (inside(middle) ? low : high) = middle;
  }
  const AVIndexEntry* first = avformat_index_get_entry(stream, high);
  return first ? Seconds(first->timestamp, stream->time_base) : NAN;
}

// A track the file declares that the reader could not take as any kind: its header is damaged.
bool UnreadTrack(const AVFormatContext* context) {
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVCodecParameters* codec = context->streams[i]->codecpar;
    if ((codec->codec_type == AVMEDIA_TYPE_DATA || codec->codec_type == AVMEDIA_TYPE_UNKNOWN) &&
        codec->codec_tag == 0 && codec->codec_id == AV_CODEC_ID_NONE)
      return true;
  }
  return false;
}

// Media in the file that no stream reads, in the user's words; empty when there is none. A box
// whose size is damaged swallows the ones after it; a track whose header is damaged leaves its
// samples, still in the file, to no stream. (Cameras leave some bytes of their own in the
// media box too: a few, never a tenth of it.)
std::string UnreadMedia(AVFormatContext* context, int64_t fileSize) {
  if (swallowedFrom >= 0 && fileSize > swallowedFrom)
    return "its last " + std::to_string(fileSize - swallowedFrom) +
           " bytes lie in a box whose size is wrong, where they cannot be read";
  if (!UnreadTrack(context)) return {};
  int64_t media = 0, indexed = 0;
  for (const auto& [at, box] : rootBoxes)
    if (std::strcmp(box.type, "mdat") == 0)
      media += std::max<int64_t>((box.size > 0 ? box.size : fileSize - at) - 8, 0);
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* stream = context->streams[i];
    const int count = avformat_index_get_entries_count(stream);
    for (int k = 0; k < count; ++k)
      if (const AVIndexEntry* entry = avformat_index_get_entry(stream, k)) indexed += entry->size;
  }
  const int64_t lost = media - indexed;
  if (lost <= 4096 || lost <= media / 10) return {};
  return "a track of it cannot be read, while " + std::to_string(lost) +
         " bytes of its data belong to it";
}

// A picture stream, not cover art: the ones whose pace is measured.
bool IsMoving(const AVStream* stream) {
  return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
         !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// Its frames' times from the index, where the index lists every frame (MP4 and MOV do);
// else empty. Frames an edit leaves out are not presented and do not count.
std::vector<int64_t> IndexedTimes(AVStream* stream) {
  const int count = avformat_index_get_entries_count(stream);
  std::vector<int64_t> times;
  if (count < 2 || stream->nb_frames <= 0 || count < stream->nb_frames) return times;
  times.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
    if (entry && !(entry->flags & AVINDEX_DISCARD_FRAME)) times.push_back(entry->timestamp);
  }
  return times;
}

// The pictures a second of a stream's fastest part: over every run of frames that lasts
// about a second at its average pace, the most frames for the time they take, a tick more (a
// clock of whole milliseconds puts frames a tick early or late). NaN when fewer than two frames
// are timed.
double FastestRate(std::vector<int64_t> times, AVRational base) {
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  const size_t n = times.size();
  if (n < 2 || base.num <= 0 || base.den <= 0) return NAN;
  const double average = double(n - 1) / Seconds(times.back() - times.front(), base);
  const size_t run = std::clamp<size_t>(size_t(std::lround(average)), 1, n - 1);
  int64_t shortest = INT64_MAX;
  for (size_t i = 0; i + run < n; ++i) shortest = std::min(shortest, times[i + run] - times[i]);
  return double(run) / Seconds(shortest + 1, base);
}

// Within half a percent: the same pace.
bool SamePace(double rate, AVRational stated) {
  return stated.num > 0 && stated.den > 0 &&
         std::abs(rate - av_q2d(stated)) <= 0.005 * av_q2d(stated);
}

// The fastest pace of each moving picture stream (NaN for the others). An index holds its
// frames' decoding times, which are their pictures' times but for the first few, which
// reordering packs before the first picture's: where they show the pace the file states, that
// is its pace. Else, and where there is no index, the packets' own presentation times are read,
// once from the start (nothing is decoded); `read` then tells that the reader has moved on.
std::vector<double> FastestRates(AVFormatContext* context, bool& read) {
  std::vector<double> rates(context->nb_streams, NAN);
  std::vector<bool> reading(context->nb_streams, false);
  read = false;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    if (!IsMoving(stream)) continue;
    const std::vector<int64_t> indexed = IndexedTimes(context->streams[i]);
    rates[i] = FastestRate(indexed, stream->time_base);
    reading[i] = indexed.empty() || !(SamePace(rates[i], stream->avg_frame_rate) ||
                                      SamePace(rates[i], stream->r_frame_rate));
    read = read || reading[i];
  }
  if (!read) return rates;
  Rewind(context);
  std::vector<std::vector<int64_t>> times(context->nb_streams);
  constexpr size_t kMostFrames = 4 << 20;  // a day at 48 frames a second
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(context, packet) >= 0) {
    const int i = packet->stream_index;
    const int64_t when = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (i >= 0 && unsigned(i) < context->nb_streams && reading[size_t(i)] &&
        when != AV_NOPTS_VALUE && !(packet->flags & AV_PKT_FLAG_DISCARD) &&
        times[size_t(i)].size() < kMostFrames)
      times[size_t(i)].push_back(when);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  for (unsigned i = 0; i < context->nb_streams; ++i)
    if (reading[i]) rates[i] = FastestRate(times[i], context->streams[i]->time_base);
  return rates;
}

// The file's own facts: its container, times, recording date and kind of tags.
void SayFile(const AVFormatContext* context) {
  const double start = Seconds(context->start_time, AV_TIME_BASE_Q);
  Say(Key::kContainer, Escaped(context->iformat->name));
  Say(Key::kStart, Number(start));
  Say(Key::kLength, Number(Seconds(context->duration, AV_TIME_BASE_Q)));
  if (const AVDictionaryEntry* date = av_dict_get(context->metadata, "creation_time", nullptr, 0))
    Say(Key::kCreated, Escaped(date->value));
  // Keys named in reverse-domain style ("com.apple.quicktime.location.ISO6709") are what
  // phones write; only a list of keys can hold them.
  for (const AVDictionaryEntry* tag = nullptr;
       (tag = av_dict_get(context->metadata, "", tag, AV_DICT_IGNORE_SUFFIX));)
    if (std::strchr(tag->key, '.')) {
      Say(Key::kKeyed, "1");
      break;
    }
}

// The name of a sound's channel layout as FFmpeg names it: "5.1(side)", "6 channels".
std::string Layout(const AVCodecParameters* codec) {
  char name[128] = {};
  if (codec->codec_type != AVMEDIA_TYPE_AUDIO || codec->ch_layout.nb_channels <= 0 ||
      av_channel_layout_describe(&codec->ch_layout, name, sizeof name) < 0)
    return ProberProtocol::kUnknown;
  return Escaped(name);
}

// A stream's facts as the file states them, and the pace its frames' own times show.
void SayStream(unsigned index, const AVStream* stream, double fastest) {
  const AVCodecParameters* codec = stream->codecpar;
  const bool sound = codec->codec_type == AVMEDIA_TYPE_AUDIO;
  const AVDictionaryEntry* title = av_dict_get(stream->metadata, "title", nullptr, 0);
  const AVDictionaryEntry* handler = av_dict_get(stream->metadata, "handler_name", nullptr, 0);
  const char* fields = codec->field_order == AV_FIELD_UNKNOWN       ? ProberProtocol::kUnknown
                       : codec->field_order == AV_FIELD_PROGRESSIVE ? "progressive"
                                                                    : "interlaced";
  const AVRational rate =
      stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
  const AVRational clock{stream->time_base.den, stream->time_base.num};  // ticks a second
  FieldLine(Key::kStream)
      .add(Field::kIndex, index)
      .add(Field::kKind, Kind(codec->codec_type))
      .add(Field::kCodec, Escaped(avcodec_get_name(codec->codec_id)))
      .add(Field::kDefault, (stream->disposition & AV_DISPOSITION_DEFAULT) ? 1 : 0)
      .add(Field::kAttached, (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ? 1 : 0)
      .add(Field::kStart, Number(Seconds(stream->start_time, stream->time_base)))
      .add(Field::kLength, Number(Seconds(stream->duration, stream->time_base)))
      .add(Field::kFrames, stream->nb_frames)
      .add(Field::kWidth, codec->width)
      .add(Field::kHeight, codec->height)
      .add(Field::kFields, fields)
      .add(Field::kTransfer, int(codec->color_trc))
      .add(Field::kRate, Rate(rate))
      .add(Field::kBaseRate, Rate(stream->r_frame_rate))
      .add(Field::kFastest, Number(fastest))
      .add(Field::kSoundRate, sound ? codec->sample_rate : 0)
      .add(Field::kChannels, sound ? codec->ch_layout.nb_channels : 0)
      .add(Field::kLayout, Layout(codec))
      .add(Field::kClock, Rate(clock))
      .add(Field::kTitle, Escaped(title     ? title->value
                                  : handler ? handler->value
                                            : ""))
      .say();
}

// The file's chapters as it states them, in its order.
void SayChapters(const AVFormatContext* context) {
  for (unsigned i = 0; i < context->nb_chapters; ++i) {
    const AVChapter* chapter = context->chapters[i];
    const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0);
    FieldLine(Key::kChapter)
        .add(Field::kStart, Number(Seconds(chapter->start, chapter->time_base)))
        .add(Field::kEnd, Number(Seconds(chapter->end, chapter->time_base)))
        .add(Field::kTitle, Escaped(title ? title->value : ""))
        .say();
  }
}

// Where each stream's data ends, whether the file is cut, and what in it is damaged. Reading
// the tail moves the reader on, so this comes after the stated facts.
void SayData(AVFormatContext* context, bool readBefore) {
  const int64_t fileSize = context->pb ? avio_size(context->pb) : -1;
  const double start = Seconds(context->start_time, AV_TIME_BASE_Q);
  const double length = Seconds(context->duration, AV_TIME_BASE_Q);
  const double statedEnd = std::isnan(length) ? NAN : (std::isnan(start) ? 0 : start) + length;
  std::vector<Extent> extents(context->nb_streams);
  bool cut = !ReadTail(context, statedEnd, extents, readBefore);
  cut = cut || rootBoxPastEnd;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const double indexed = IndexedEnd(context->streams[i], fileSize, cut);
    if (!std::isnan(indexed) && (std::isnan(extents[i].end) || indexed < extents[i].end))
      extents[i].end = indexed;
    FieldLine(Key::kData).add(Field::kIndex, i).add(Field::kEnd, Number(extents[i].end)).say();
  }
  Say(Key::kCut, cut ? "1" : "0");
  if (fileSize >= 0) Say(Key::kSize, std::to_string(fileSize));
  if (indexDamaged)
    Say(Key::kDamaged, Escaped("the sizes of its samples do not match their count"));
  else if (const std::string lost = UnreadMedia(context, fileSize); !lost.empty())
    Say(Key::kDamaged, Escaped(lost.c_str()));
}

void Answer(const char* path) {
  rootBoxPastEnd = false;
  indexDamaged = false;
  rootBoxes.clear();
  swallowedFrom = lastRootBox = -1;
  AVFormatContext* context = nullptr;
  const int opened = Open(&context, path);
  if (opened < 0) {
    AnswerUnopened(opened);
    return;
  }
  if (avformat_find_stream_info(context, nullptr) < 0) {
    Say(Key::kUnreadable, Escaped("no stream can be read"));
    avformat_close_input(&context);
    return;
  }
  SayFile(context);
  bool read = false;
  const std::vector<double> fastest = FastestRates(context, read);
  for (unsigned i = 0; i < context->nb_streams; ++i) SayStream(i, context->streams[i], fastest[i]);
  SayChapters(context);
  SayData(context, read);
  avformat_close_input(&context);
}

}  // namespace

int main() {
#ifdef __GLIBC__
  // Each file's readers and decoders take some large blocks. Given back to the system at
  // every close and taken again, zeroed page by page, they cost most of an answer's time
  // (8 ms of 10 for a 3 s clip): kept in the heap instead, they are reused.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  // Every message reaches Listen, which keeps what it needs and prints nothing.
  av_log_set_level(AV_LOG_TRACE);
  av_log_set_callback(Listen);
  std::string path;
  for (int c; (c = std::getchar()) != EOF;) {
    if (c != 0) {
      path += char(c);
      continue;
    }
    Say(Key::kVersionKey, std::to_string(ProberProtocol::kVersion));
    Answer(path.c_str());
    std::printf("%s\n", Key::kEnd);
    std::fflush(stdout);
    path.clear();
  }
  return 0;
}
