#pragma once

#include <QString>
#include <stdexcept>

// A failure that a guarded procedure reports (error numbers and the other ways to fail:
// docs/CONVENTIONS.md). `code` carries the run-time error number where
// a caller tells failures apart (70 permission denied, 76 path not found).
class AppError : public std::runtime_error {
 public:
  explicit AppError(const QString& description, int code = 0)
      : std::runtime_error(description.toStdString()), description_(description), code_(code) {}
  const QString& description() const { return description_; }
  int code() const { return code_; }

 private:
  QString description_;
  int code_;
};

// Run-time error numbers that callers test for.
namespace ErrorCode {
inline constexpr int DivisionByZero = 11;
inline constexpr int BadFileName =
    52;  // a name the system cannot take: too long, or bad characters
inline constexpr int FileNotFound = 53;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathNotFound = 76;
inline constexpr int Overflow = 6;
inline constexpr int TypeMismatch = 13;
}  // namespace ErrorCode
