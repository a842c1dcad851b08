#pragma once

#include <QString>
#include <exception>
#include <utility>

#include "base/Error.h"

class Prompts;

inline const QString kSupportAddress = QStringLiteral("support@quenwick.com");

QString ApplicationErrorText(const QString& location, int step, const QString& description);

// The "Application Error" box.
void ShowApplicationError(Prompts& prompts, const QString& location, int step,
                          const QString& description);

// The description a caught failure carries.
QString DescribeFailure(const std::exception_ptr& failure);

// The one failure guard of every guarded procedure (step numbers: docs/CONVENTIONS.md). Each
// numbered step runs through step(): a failure shows the error box with the procedure's location
// and the step's number, and the procedure carries on with its next step.
class FailureGuard {
 public:
  FailureGuard(Prompts& prompts, QString location)
      : prompts_(prompts), location_(std::move(location)) {}

  // True when the step ran to its end.
  template <class Action>
  bool step(int number, Action&& action) {
    try {
      std::forward<Action>(action)();
      return true;
    } catch (...) {
      ShowApplicationError(prompts_, location_, number, DescribeFailure(std::current_exception()));
      return false;
    }
  }

 private:
  Prompts& prompts_;
  QString location_;
};
