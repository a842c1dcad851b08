#include "base/Platform.h"

#include <QRandomGenerator>

// What the platform unit does alike on every system.
namespace Platform {

QString NewPartialName() {
  return QStringLiteral(".clipvario-%1.part")
      .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

}  // namespace Platform
