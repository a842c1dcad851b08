#pragma once

#include <QString>
#include <optional>

// The progress bar's arithmetic and texts, without the widget: the batch and the encoder
// runner reckon with them, the window shows them.

// What the bar says when nothing runs.
inline const QString kIdleBarText = QStringLiteral("Progress Bar");

// The bar's value in percent before `file` of `total` (from 1) is converted, or after it,
// rounded half to even.
int ProgressPercent(int file, int total, bool after);

// The bar's value while `file` of `total` (from 1) is converted and `fileDone` (0 to 1) of
// it is: the files before it and that share of its own.
int WorkPercent(int file, int total, double fileDone);

// The line beside the bar while a batch runs: "File 3 of 12 · 0:42 spent · about 1:10 left",
// the time left estimated from the share of the work done so far (none before any is done).
QString StatusLineText(int file, int total, qint64 spentMs, double workDone);

// A duration as the status line shows it: "0:42", "12:05", "1:02:03".
QString DurationText(qint64 ms);

// The bar's text at a wait tick of 50 or more: "caption, Please wait.. N".
QString WaitText(const QString& caption, int counter);

// The bar's value at a creeping tick: it moves by a tenth of the current file's share every
// 150 ticks and stops one step short of the next file. Throws AppError when total is 0.
int CreepValue(int counter, int startValue, std::optional<int> total);
