/*
 * Builds and shows the box that FailureGuard::step raises when a step fails: DescribeFailure turns
 * the caught exception into a description, VisibleText neutralises its controls, and
 * ApplicationErrorText lays out description, location, step number and support line.
 */
#include "steps/FailureGuard.h"

#include "steps/Prompts.h"
#include "steps/VisibleText.h"

QString ApplicationErrorText(const QString& location, int step, const QString& description) {
  // No separator is added between the location and "at line", so any space has to come with the
  // location itself.
  return description + QLatin1String("\r\n") + location + QLatin1String("at line ") +
         QString::number(step) + QLatin1String("\r\r") +
         QLatin1String("Please email screenshot of this message to ") + kSupportAddress;
}

void ShowApplicationError(Prompts& prompts, const QString& location, int step,
                          const QString& description) {
  // A description may carry a file's name, which must not forge lines of the box.
  prompts.message(ApplicationErrorText(location, step, VisibleText(description)),
                  QStringLiteral("Application Error"), Prompts::Icon::Warning);
}

QString DescribeFailure(const std::exception_ptr& failure) {
  try {
    // Rethrowing is the only way to learn what an exception_ptr holds; AppError is tried first so
    // its own description is used.
    std::rethrow_exception(failure);
  } catch (const AppError& error) {
    return error.description();
  } catch (const std::exception& error) {
    return QString::fromLocal8Bit(error.what());
  } catch (...) {
    return QStringLiteral("Unexpected failure");
  }
}
