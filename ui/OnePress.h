#pragma once

class QAbstractButton;

// A key held down repeats its presses, and Enter presses a focused button at each: the button
// takes only the first, so a held Enter presses it once. The Enter that closes a message box,
// held on, then presses nothing in the window behind it.
void PressOncePerHold(QAbstractButton* button);
