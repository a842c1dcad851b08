#include "Prober.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "Waits.h"
#include "convert/CarriedPrograms.h"
#include "convert/MediaProber.h"

MediaFacts ProbeFile(const QString& path) {
  // One prober for the test program, written out of the program's resources as a batch does.
  static QTemporaryDir folder;
  // Left to end with the test program, which its prober does not outlive.
  static MediaProber* prober = new MediaProber([] {
    const QString program = folder.filePath(ProberFileName());
    QFile file(program);
    if (file.open(QIODevice::WriteOnly)) file.write(CarriedProber().orThrow());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
  }());
  std::optional<MediaFacts> facts;
  prober->probe(QDir::toNativeSeparators(path), [&facts](MediaFacts answer) { facts = answer; });
  if (!WaitUntil([&facts] { return facts.has_value(); })) return MediaFacts();
  return *facts;
}
