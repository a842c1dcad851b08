#pragma once

#include <QString>
#include <functional>
#include "base/Outcome.h"

class Prompts;

inline const QString kProductName = QStringLiteral("Clipvario");
inline const QString kHomePage = QStringLiteral("https://www.quenwick.com/");

// The title of every message box that names none of its own: the product name, cut at its
// last blank until it is at most 40 characters long (at least one cut). A name without a
// blank to cut at stays whole.
QString ApplicationTitle(const QString& productName = kProductName);

// The user's desktop folder with a trailing separator; the home folder when there is no
// desktop folder. Fails (PathNotFound) when neither can be determined.
Outcome<QString> DesktopFolderPath();

// A whole number from 1 to 100, drawn from a generator seeded with the seconds since midnight.
int HomePageChance();

// On a draw of 7 (about one start in a hundred) opens the maker's home page.
void MaybeOpenHomePage(Prompts& prompts, const std::function<int()>& chance = HomePageChance);
