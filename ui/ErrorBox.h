#pragma once

#include <QString>
#include <exception>
#include <utility>

#include "base/Error.h"

class Prompts;

inline const QString kSupportAddress = QStringLiteral("support@quenwick.com");

// Where a report comes from; each ends in one blank.
namespace Location {
inline const QString FormLoad = QStringLiteral("in Spedrix2021/08/31.Form1.Form_Load ");
inline const QString AddFiles = QStringLiteral("in Spedrix2021/08/31.Form1.PushButton1_Click ");
inline const QString Convert = QStringLiteral("in Spedrix2021/08/31.Form1.PushButton2_Click ");
inline const QString AddFolder = QStringLiteral("in Spedrix2021/08/31.Form1.PushButton3_Click ");
inline const QString ClearList = QStringLiteral("in Spedrix2021/08/31.Form1.PushButton4_Click ");
inline const QString LoadSamples = QStringLiteral("in Spedrix2021/08/31.Form1.PushButton5_Click ");
inline const QString OutputFolder = QStringLiteral("in Spedrix2021/08/31.Form1.PushButton7_Click ");
inline const QString FolderWalk =
    QStringLiteral("in Tarnquist2021/08/31.AddFolder.GetSubDirectories2016 ");
}  // namespace Location

QString ApplicationErrorText(const QString& location, int step, const QString& description);

// The "Application Error" box.
void ShowApplicationError(Prompts& prompts, const QString& location, int step,
                          const QString& description);

// The description a caught failure carries.
QString DescribeFailure(const std::exception_ptr& failure);

// The one failure guard of every guarded procedure. Each numbered step runs through step():
// a failure shows the error box with the procedure's location and the step's number, and the
// procedure carries on with its next step.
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

  Prompts& prompts() const { return prompts_; }
  const QString& location() const { return location_; }

 private:
  Prompts& prompts_;
  QString location_;
};
