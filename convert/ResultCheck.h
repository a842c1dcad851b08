#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "base/Outcome.h"
#include "convert/MediaFacts.h"

// What a result is checked against: what the prober read of the source and of the result.
struct ResultQuestion {
  const MediaFacts& source;
  const MediaFacts& result;
  double multiplier;    // the result's length over the source's
  bool picture = true;  // the streams the command line asked for
  bool sound = true;
  double origin = 0;         // the time in the source that is zero in the result
  bool keptPicture = false;  // the source's pictures copied, each retimed, none added
  // The codecs the command wrote; empty where any will do.
  QString pictureCodec = {};
  QString soundCodec = {};
};

// How much of a source cut short was read: the seconds of it that were converted, and the
// seconds the file states, when it states them.
struct IncompleteSeconds {
  double converted = 0;
  std::optional<double> stated;
};

struct ResultVerdict {
  Outcome<> usable;  // ok, or why the result is not to be used
  // The source's data is cut short, and how much of it the result holds.
  std::optional<IncompleteSeconds> incomplete;
};

using ResultCheck = std::function<ResultVerdict(const ResultQuestion&)>;

// The result counts only when it reads whole, holds the streams asked for, each ends where the
// source's ends times the multiplier (a lead-in kept) and holds the frames its length needs;
// and only when the source's lengths are known, so that the result can be measured by them.
ResultVerdict CheckResult(const ResultQuestion& question);

// Seconds as the messages say them, to a tenth: "2.0".
QString SecondsText(double seconds);
