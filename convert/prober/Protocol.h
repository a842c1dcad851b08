#pragma once

// The prober's answers, as the prober writes them and the program reads them
// (convert/MediaFacts.h says what each fact means). An answer is lines "KEY VALUE", a
// stream's facts as "name=value" fields on its line; texts are escaped with "%XX" so that
// each fact is one line. It starts with the version line and ends with the end line.
// Plain C++: the prober is built without Qt.
namespace ProberProtocol {

// Raised whenever a key or a field changes its meaning: the program reads only the answers
// of the prober it was built with.
inline constexpr int kVersion = 4;
inline constexpr char kVersionKey[] = "prober";
inline constexpr char kEnd[] = "end";

// The file's facts.
inline constexpr char kUnreadable[] = "unreadable";
inline constexpr char kDamaged[] = "damaged";
inline constexpr char kCut[] = "cut";
inline constexpr char kContainer[] = "container";
inline constexpr char kStart[] = "start";
inline constexpr char kLength[] = "length";
inline constexpr char kCreated[] = "created";
inline constexpr char kSize[] = "size";
inline constexpr char kKeyed[] = "keyed";
// A stream's facts, and where its data ends ("data index=N end=T").
inline constexpr char kStream[] = "stream";
inline constexpr char kData[] = "data";
// A chapter, one line each in the file's order: "chapter start=T end=T title=TEXT".
inline constexpr char kChapter[] = "chapter";

// The fields of a stream's line, of its data's line and of a chapter's line.
namespace Field {
inline constexpr char kIndex[] = "index";
inline constexpr char kKind[] = "kind";
inline constexpr char kCodec[] = "codec";
inline constexpr char kDefault[] = "default";
inline constexpr char kAttached[] = "attached";
inline constexpr char kStart[] = "start";
inline constexpr char kLength[] = "length";
inline constexpr char kFrames[] = "frames";
inline constexpr char kWidth[] = "width";
inline constexpr char kHeight[] = "height";
inline constexpr char kFields[] = "fields";
inline constexpr char kTransfer[] = "transfer";
inline constexpr char kRate[] = "rate";
inline constexpr char kBaseRate[] = "baserate";
inline constexpr char kFastest[] = "fastest";
inline constexpr char kSoundRate[] = "soundrate";
inline constexpr char kChannels[] = "channels";
inline constexpr char kLayout[] = "layout";
inline constexpr char kClock[] = "clock";
inline constexpr char kTitle[] = "title";
inline constexpr char kEnd[] = "end";
}  // namespace Field

// A stream's kinds, as its "kind" field names them.
namespace Kind {
inline constexpr char kPicture[] = "picture";
inline constexpr char kSound[] = "sound";
inline constexpr char kSubtitle[] = "subtitle";
inline constexpr char kOther[] = "other";
}  // namespace Kind

// A number the file does not state.
inline constexpr char kUnknown[] = "-";

}  // namespace ProberProtocol
