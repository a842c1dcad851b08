#pragma once

#include <QString>
#include <utility>

#include "base/Error.h"

// What a call that can fail gives back when it is not a guarded step: ok, or the reason in
// the user's words and, where a caller tells failures apart, a run-time error number
// (ErrorCode). A guarded step turns it into AppError with orThrow().
class [[nodiscard]] Outcome {
 public:
  Outcome() = default;  // ok
  static Outcome Failed(QString reason, int code = 0) {
    Outcome outcome;
    outcome.failed_ = true;
    outcome.reason_ = std::move(reason);
    outcome.code_ = code;
    return outcome;
  }

  bool ok() const { return !failed_; }
  const QString& reason() const { return reason_; }  // empty when ok
  int code() const { return code_; }

  void orThrow() const {
    if (failed_) throw AppError(reason_, code_);
  }

 private:
  bool failed_ = false;
  QString reason_;
  int code_ = 0;
};
