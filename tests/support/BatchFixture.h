#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include "Fixtures.h"

// A fake encoder that writes "converted:" and its input's bytes to its output, logging its
// arguments (one line a run) to $FAKE_LOG.
extern const QByteArray kConverts;

// A file's bytes, or "<missing>".
QByteArray Contents(const QString& path);

// A started window whose batch carries a fake encoder, converts at factor 2 into out(),
// with its own temporary folder as TEMP.
struct BatchFixture : WindowFixture {
  explicit BatchFixture(const QByteArray& encoderBody = kConverts);
  ~BatchFixture();

  QString out() const { return dir.path() + QStringLiteral("/out/"); }
  QString log() const { return dir.path() + QStringLiteral("/encoder.log"); }
  // The private work folder inside TEMP.
  QString work() const;
  // Writes a source file below src/ and lists it.
  QString source(const QString& name, const QByteArray& bytes = "source bytes");
  // The encoder's runs, one line of arguments each.
  QStringList runs() const;
  QStringList leftInWork() const;
  void convert();

  QTemporaryDir temp;
};
