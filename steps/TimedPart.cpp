/*
 * Defines the timing category; QtWarningMsg keeps its debug output off by default.
 */
#include "steps/TimedPart.h"

Q_LOGGING_CATEGORY(lcTiming, "clipvario.timing", QtWarningMsg)
