#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "base/Outcome.h"

// What a result is checked against.
struct ResultQuestion {
  QString source;       // the copy of the source the encoder read
  QString result;       // the file it wrote
  double multiplier;    // the result's length over the source's
  bool picture = true;  // the streams the command line asked for
  bool sound = true;
};

struct ResultVerdict {
  Outcome usable;  // ok, or why the result is not to be used
  // The source's data is cut short: the seconds of it that were converted, of the seconds
  // its index claims.
  std::optional<std::pair<double, double>> incomplete;
};

using ResultCheck = std::function<ResultVerdict(const ResultQuestion&)>;

// The result counts only when it opens as an MP4 with its index and all its data, holds the
// streams asked for, and its picture and sound last the source's times the multiplier.
ResultVerdict CheckResult(const ResultQuestion& question);
