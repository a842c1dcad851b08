#pragma once

#include <QString>
#include <optional>
#include <utility>

#include "base/Error.h"

// Why a call failed: the reason in the user's words and, where a caller tells failures
// apart, a run-time error number (ErrorCode). It becomes an Outcome of any kind.
struct Failure {
  QString reason;
  int code = 0;
};

// What a call that can fail gives back: its value (nothing for Outcome<>), or why it failed.
// Library functions return one; a guarded step turns a failure into AppError with orThrow().
template <class T = void>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}              // NOLINT: a value is an ok outcome
  Outcome(Failure failure) : failure_(std::move(failure)) {}  // NOLINT: as is a failure
  static Outcome Failed(QString reason, int code = 0) { return Failure{std::move(reason), code}; }

  bool ok() const { return value_.has_value(); }
  const QString& reason() const { return failure_.reason; }  // empty when ok
  int code() const { return failure_.code; }
  Failure failure() const { return failure_; }

  // The value; only when ok. Asked of a failure, it ends the program with the failure's reason
  // rather than read a value that is not there, in every build.
  const T& value() const& {
    expectValue();
    return *value_;
  }
  T& value() & {
    expectValue();
    return *value_;
  }
  T&& value() && {
    expectValue();
    return std::move(*value_);
  }
  const T* operator->() const {
    expectValue();
    return &*value_;
  }
  T* operator->() {
    expectValue();
    return &*value_;
  }

  // The value, or the failure thrown as AppError.
  T orThrow() && {
    if (!value_) throw AppError(failure_.reason, failure_.code);
    return std::move(*value_);
  }

 private:
  void expectValue() const {
    if (!value_) qFatal("Outcome::value() of a failure: %s", qUtf8Printable(failure_.reason));
  }

  std::optional<T> value_;
  Failure failure_;
};

template <>
class [[nodiscard]] Outcome<void> {
 public:
  Outcome() = default;      // ok
  Outcome(Failure failure)  // NOLINT: a failure is an outcome
      : failed_(true), failure_(std::move(failure)) {}
  static Outcome Failed(QString reason, int code = 0) { return Failure{std::move(reason), code}; }

  bool ok() const { return !failed_; }
  const QString& reason() const { return failure_.reason; }  // empty when ok
  int code() const { return failure_.code; }
  Failure failure() const { return failure_; }

  void orThrow() const {
    if (failed_) throw AppError(failure_.reason, failure_.code);
  }

 private:
  bool failed_ = false;
  Failure failure_;
};
