/*
 * Identifies a file by its size and a SHA-256 of at most its first and last mebibyte, and keeps a
 * record of results with their factors. The record file is read once on first use. Lookups are
 * then answered from memory. Each add rewrites the whole file through QSaveFile.
 */
#include "convert/ConvertedRecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

#include "base/Platform.h"

namespace {

constexpr qint64 kStampedPart = 1 << 20;

bool HashPart(QFile& file, qint64 from, qint64 length, QCryptographicHash& hash) {
  // Short reads are still hashed, but false makes StampOf fail, so no partial stamp is returned.
  if (!file.seek(from)) return false;
  const QByteArray bytes = file.read(length);
  hash.addData(bytes);
  return bytes.size() == length;
}

}  // namespace

Outcome<ContentStamp> StampOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Outcome<ContentStamp>::Failed(file.errorString());
  ContentStamp stamp;
  stamp.size = file.size();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Head and tail never overlap: a 1.5 MiB file hashes its first MiB and then the remaining half;
  // a file of 1 MiB or less has an empty tail.
  const qint64 head = std::min(stamp.size, kStampedPart);
  const qint64 tail = std::min(stamp.size - head, kStampedPart);
  if (!HashPart(file, 0, head, hash) || !HashPart(file, stamp.size - tail, tail, hash))
    return Outcome<ContentStamp>::Failed(file.errorString());
  stamp.digest = hash.result().toHex();
  return stamp;
}

void ConvertedRecord::load() {
  // The list exists before the file is opened, so a missing file is an empty record and is never
  // read again.
  if (entries_) return;
  entries_.emplace();
  QFile file(file_);
  if (!file.open(QIODevice::ReadOnly)) return;  // none yet
  // "SIZE DIGEST FACTOR" a line; a line of another shape is passed over.
  while (!file.atEnd()) {
    const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
    bool sized = false;
    Entry entry;
    entry.stamp.size = fields.value(0).toLongLong(&sized);
    // A digest must have 64 characters, the hex length of SHA-256.
    if (fields.size() != 3 || !sized || fields[1].size() != 64) continue;
    entry.stamp.digest = fields[1];
    entry.factor = QString::fromLatin1(fields[2]);
    entries_->append(entry);
  }
}

std::optional<QString> ConvertedRecord::factorOf(const QString& path) {
  load();
  // Only a file of a recorded size is read for its digest.
  const qint64 size = QFileInfo(path).size();
  // Matching sizes first spares hashing a file that no entry could match.
  if (std::none_of(entries_->cbegin(), entries_->cend(),
                   [size](const Entry& entry) { return entry.stamp.size == size; }))
    return std::nullopt;
  const Outcome<ContentStamp> stamp = StampOf(path);
  if (!stamp.ok()) return std::nullopt;
  // Searched newest first, so a file recorded twice gives its latest factor.
  for (auto it = entries_->crbegin(); it != entries_->crend(); ++it)
    if (it->stamp == stamp.value()) return it->factor;
  return std::nullopt;
}

Outcome<> ConvertedRecord::add(const ContentStamp& stamp, const QString& factor) {
  load();
  entries_->append({stamp, factor});
  // With 5001 entries, the oldest is dropped.
  if (entries_->size() > kLimit) entries_->remove(0, entries_->size() - kLimit);
  // Written as results are: never through another user's link, nor over a file another user
  // put in a folder others can write to.
  if (!QDir().mkpath(QFileInfo(file_).absolutePath()))
    return Outcome<>::Failed(QStringLiteral("its folder cannot be made"));
  const Platform::WriteTarget target = Platform::ReplaceTarget(file_);
  if (!target.allowed.ok()) return target.allowed;
  QSaveFile file(target.path);
  if (!file.open(QIODevice::WriteOnly)) return Outcome<>::Failed(file.errorString());
  for (const Entry& entry : *entries_)
    file.write(QByteArray::number(entry.stamp.size) + ' ' + entry.stamp.digest + ' ' +
               entry.factor.toLatin1() + '\n');
  // The record file changes only when commit succeeds; otherwise the old one stays.
  if (!file.commit()) return Outcome<>::Failed(file.errorString());
  return {};
}

QString DefaultConvertedRecordFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Quenwick/Clipvario/converted");
}
