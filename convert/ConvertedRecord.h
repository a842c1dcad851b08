#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "base/Outcome.h"

// A file known by its content: its size and a digest of its first and last mebibyte. A copy
// elsewhere keeps it; an edit that writes the file anew (a trim, new tags, another encoding)
// changes it.
struct ContentStamp {
  qint64 size = 0;
  QByteArray digest;  // SHA-256, in hexadecimal

  bool operator==(const ContentStamp&) const = default;
};

Outcome<ContentStamp> StampOf(const QString& path);

// The results this program wrote, kept between runs in one file of the user's, so that a
// result listed again is not retimed again unasked. It holds the newest kLimit of them, each
// with the factor it was converted at ("2", "-4").
class ConvertedRecord {
 public:
  static constexpr int kLimit = 5000;

  explicit ConvertedRecord(QString file) : file_(std::move(file)) {}

  // The factor the file at `path` was converted at, when the record holds its content.
  std::optional<QString> factorOf(const QString& path);
  // Adds a result's stamp, newest last, and writes the record anew.
  Outcome<> add(const ContentStamp& stamp, const QString& factor);

 private:
  struct Entry {
    ContentStamp stamp;
    QString factor;
  };
  void load();

  QString file_;
  std::optional<QList<Entry>> entries_;  // read once, at the first question
};

// Where the user's record is kept: beside the program's other data of the user's.
QString DefaultConvertedRecordFile();
