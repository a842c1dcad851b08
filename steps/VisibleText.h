#pragma once

#include <QString>

// A name as it is shown: characters that would break a line, move the text or turn its
// direction (line breaks, tabs and other controls, bidirectional marks and overrides) become
// visible marks, so a file name can neither forge a line of a message nor show reversed.
// Control characters below 32 show as their picture (U+2400 + code), others as <U+XXXX>.
QString VisibleText(const QString& text);
