#pragma once

#include <QObject>
#include <functional>

// The tests wait for events, never for time: a condition is looked at as the event loop turns,
// however slow the machine.

// Runs `action` once, from the event loop, as soon as `condition` holds. The condition is looked
// at every millisecond the loop turns, for as long as `context` lives.
void WhenTrue(QObject* context, std::function<bool()> condition, std::function<void()> action);

// Turns the event loop until `condition` holds; false when it never did. The limit, two minutes,
// only keeps a broken build from hanging the suite.
bool WaitUntil(const std::function<bool()>& condition);
