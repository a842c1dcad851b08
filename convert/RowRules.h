#pragma once

#include <QString>
#include <optional>

#include "base/Outcome.h"

// A row the closing message names: one that could not be converted and why, one converted
// only in part, one listed more than once, one skipped as a result converted before, or one
// whose result took a free name (the reason names it).
struct RowFailure {
  enum class Kind { Failed, Incomplete, Repeated, Skipped, Renamed };
  QString source;
  QString reason;
  Kind kind = Kind::Failed;
};

// What the batch has found out about one listed file and where its result would go, before
// anything is copied. The rules below read nothing else.
struct RowFacts {
  QString source;
  QString output;                 // where the result goes; empty when no save option is selected
  QString setupFailure;           // why no row can be converted; empty when the encoder is ready
  bool regular = true;            // the source is a regular file
  bool alreadyConverted = false;  // the same file was converted earlier in the batch
  Outcome<> writable;             // the output path (or the file its link leads to) may be written
  bool outputExists = false;      // something is at the output path's target now
  bool outputIsSource = false;    // ... and it is the source itself
  bool outputListed = false;      // ... or another listed file
  bool outputWritten = false;     // ... or another row's result of this batch
  bool outputReadOnly = false;    // ... and it is read-only
};

// Why a row is not converted, by the first rule that refuses it; none when it may be.
std::optional<RowFailure> RowRefusal(const RowFacts& row);
