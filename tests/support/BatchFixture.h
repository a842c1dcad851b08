#pragma once

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "Fixtures.h"
#include "convert/Batch.h"
#include "convert/ResultCheck.h"

// Fake encoder steps (FakeProgram) that log the arguments (one line a run) to $FAKE_LOG and
// write "converted:" and the input's bytes to the output.
extern const QByteArray kConverts;

// A fake encoder writes no MP4: its results are taken as they are, as long as they are not
// empty (the batch refuses empty results itself).
ResultVerdict TakeFakeResult(const ResultQuestion&);

// A file's bytes, or "<missing>".
QByteArray Contents(const QString& path);

// The runs a fake encoder logged, one line of arguments each.
QStringList EncoderRuns(const QString& log);

// A batch with a fake encoder (its bytes), its files in the fixture's folder: sources below src/,
// results in out/, the encoder's runs in log() through FAKE_LOG, a temporary folder of its own
// and the fallback folder cache/. No window is made: equip() gives a batch all that, as
// BatchFixture gives it to the window's batch.
// The batch is given temporaryFolder as its temporary folder or, with Temp::FromProcess,
// reads TEMP as the program does. A fake encoder writes no MP4, so its results are taken
// when they are not empty, unless Check::Real asks for the program's own check.
struct FakeEncoderFixture : WindowFixture {
  enum class Temp { Given, FromProcess };
  enum class Check { NotEmpty, Real };
  explicit FakeEncoderFixture(const QByteArray& encoder = FakeProgram(kConverts),
                              Temp from = Temp::Given, Check check = Check::NotEmpty);

  // Paths in the system's own style, as the window's dialogs give them.
  QString out() const { return QDir::toNativeSeparators(dir.path() + QStringLiteral("/out/")); }
  QString log() const { return dir.path() + QStringLiteral("/encoder.log"); }
  // The private work folder inside the given temporary folder.
  QString work() const;
  // Writes a source file below src/; its path.
  QString writeSource(const QString& name, const QByteArray& bytes) const;
  // The encoder's runs, one line of arguments each.
  QStringList runs() const;
  QStringList leftInWork() const;
  void equip(ConversionBatch& batch);

  QTemporaryDir temp;
  // Read at each batch: a test may point it elsewhere.
  QString temporaryFolder = temp.path();

 private:
  QByteArray encoder_;
  Temp from_;
  Check check_;
  ScopedVariable fakeLog_{"FAKE_LOG"};
};

// A started window whose batch is equipped so and converts at factor 2 into out().
struct BatchFixture : FakeEncoderFixture {
  explicit BatchFixture(const QByteArray& encoder = FakeProgram(kConverts), Temp from = Temp::Given,
                        Check check = Check::NotEmpty);

  // Writes a source file below src/ and lists it; its path.
  QString source(const QString& name, const QByteArray& bytes = "source bytes");
  void convert();
};

// A fake encoder's hand-shake with its test: the encoder tells that it runs by writing a file
// and waits until the test writes another, so the test acts while the batch is in the middle
// of a row, however slow the machine.
class HandShake {
 public:
  // The fake encoder's first steps (FakeProgram): announce, then wait for the release.
  QByteArray encoderWaits() const;
  // Runs `act` on the window's event loop once the encoder runs, then releases the encoder;
  // or releases it first, for an act that lasts beyond the encoder's run.
  enum class Order { ActThenRelease, ReleaseThenAct };
  void whenStarted(const std::function<void()>& act, Order order = Order::ActThenRelease);

 private:
  QString started() const { return dir_.filePath(QStringLiteral("started")); }
  QString release() const { return dir_.filePath(QStringLiteral("release")); }

  QTemporaryDir dir_;
  QObject waits_;  // a wait not over yet ends with the hand-shake
};
