#include "app/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cmath>
#include <memory>
#include <optional>

#include "base/Error.h"
#include "base/Numbers.h"
#include "base/Platform.h"

namespace {

const QString kOrganisation = QStringLiteral("Quenwick");
const QString kApplication = QStringLiteral("Clipvario");

// The user's one store and nothing else: the library would also read the organisation's
// file and those for every user, and fail on any of them it cannot read.
std::unique_ptr<QSettings> Open(const QString& file) {
  if (!file.isEmpty()) return std::make_unique<QSettings>(file, QSettings::IniFormat);
  return Platform::UserSettings(kOrganisation, kApplication);
}

// Whether the store's file itself can be read: absent counts, as it reads as empty.
bool FileReadable(const QSettings& settings) {
  if (settings.format() != QSettings::IniFormat) return false;  // the registry: no file
  const QFileInfo info(settings.fileName());
  if (!info.exists()) return true;
  QFile file(settings.fileName());
  return info.isFile() && file.open(QIODevice::ReadOnly);
}

// A store in a file is written as results are: never through a link or folder of another
// user's, nor over a file that another user put in a folder others can write to. Folders the
// write is still to make are judged by the nearest one that is there.
Outcome<> MayWrite(const QSettings& settings) {
  if (settings.format() != QSettings::IniFormat) return {};  // the registry: no file
  const QFileInfo file(settings.fileName());
  QString folder = file.path();
  while (Platform::AttributesOf(folder) == -1) {
    const QString parent = QFileInfo(folder).path();
    if (parent == folder) break;
    folder = parent;
  }
  if (folder == file.path()) return Platform::ReplaceTarget(file.filePath()).allowed;
  Platform::HeldFolder held;
  return held.open(folder);
}

AppError Unreadable(const QSettings& settings) {
  return AppError(QStringLiteral("The settings store %1 cannot be read.").arg(settings.fileName()),
                  ErrorCode::PermissionDenied);
}

// The decimal numbers a stored value may hold: blanks around, optional sign, digits with an
// optional fraction, an optional exponent.
std::optional<double> DecimalNumber(const QString& text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  const auto digits = [&] {
    const qsizetype from = i;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) ++i;
    return i - from;
  };
  if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
  qsizetype mantissa = digits();
  if (i < t.size() && t[i] == QLatin1Char('.')) {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
    ++i;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  bool ok = false;
  const double value = t.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

QString SettingsStore::ReadSetting(const QString& key, const QString& defaultValue) const {
  const auto settings = Open(file_);
  const QVariant value = settings->value(key);  // parses the key's section: damage shows here
  switch (settings->status()) {
    case QSettings::NoError:
      break;
    case QSettings::FormatError:
      throw AppError(QStringLiteral("The settings store %1 is damaged and cannot be read. The next "
                                    "setting that changes writes it anew, keeping what can be "
                                    "read in it.")
                         .arg(settings->fileName()));
    case QSettings::AccessError:
      // Opening a store retries a write that failed earlier in this run: that is no failure
      // to read.
      if (!FileReadable(*settings)) throw Unreadable(*settings);
      break;
  }
  return value.isValid() ? value.toString() : defaultValue;
}

void SettingsStore::WriteSetting(const QString& key, const QString& value) {
  // Every QSettings of one file shares one copy of its contents in this process. Parsing it
  // all here first leaves nothing for the write to parse, so the writer's status tells of
  // the write alone: a damaged store is written anew, which is no failure.
  const auto reader = Open(file_);
  if (const Outcome<> allowed = MayWrite(*reader); !allowed.ok())
    throw AppError(QStringLiteral("The settings store %1 cannot be written: %2.")
                       .arg(reader->fileName(), allowed.reason()),
                   ErrorCode::PermissionDenied);
  reader->allKeys();
  const std::optional<QVariant> stored =
      reader->contains(key) ? std::optional<QVariant>(reader->value(key)) : std::nullopt;
  // The same value again, as each start stores what it has just restored, changes nothing on
  // the disk: the write and its flush are left out. A store that cannot be written (the file,
  // or its folder, where the new file is made) is still tried, so that start-up tells of it
  // before the user changes anything.
  const QFileInfo file(reader->fileName());
  if (stored && reader->status() == QSettings::NoError && stored->typeId() == QMetaType::QString &&
      stored->toString() == value && file.isWritable() && QFileInfo(file.path()).isWritable())
    return;
  const auto settings = Open(file_);
  settings->setValue(key, value);
  settings->sync();
  if (settings->status() != QSettings::AccessError) return;
  // Left in the shared copy, the unsaved value would be retried, and fail, whenever the store
  // is opened again, and it would be read as if it were stored.
  if (stored)
    settings->setValue(key, *stored);
  else
    settings->remove(key);
  throw AppError(
      QStringLiteral("The settings store %1 cannot be written.").arg(settings->fileName()),
      ErrorCode::PermissionDenied);
}

bool SettingsStore::read(const Setting<bool>& setting) const {
  return SettingAsBoolean(ReadSetting(setting.key, setting.defaultText.value_or(QString())));
}

int SettingsStore::read(const Setting<int>& setting) const {
  return SettingAsWholeNumber(ReadSetting(setting.key, setting.defaultText.value_or(QString())));
}

QString SettingsStore::read(const Setting<QString>& setting) const {
  Q_ASSERT(setting.defaultText);  // else its reader must be given the default
  return ReadSetting(setting.key, setting.defaultText.value_or(QString()));
}

QString SettingsStore::read(const Setting<QString>& setting, const QString& defaultText) const {
  return ReadSetting(setting.key, defaultText);
}

void SettingsStore::write(const Setting<bool>& setting, bool value) {
  WriteSetting(setting.key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void SettingsStore::write(const Setting<int>& setting, int value) {
  WriteSetting(setting.key, QString::number(value));
}

void SettingsStore::write(const Setting<QString>& setting, const QString& value) {
  WriteSetting(setting.key, value);
}

bool SettingAsBoolean(const QString& text) {
  if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  if (const auto number = DecimalNumber(text)) return *number != 0.0;
  throw AppError(QStringLiteral("Type mismatch"), ErrorCode::TypeMismatch);
}

int SettingAsWholeNumber(const QString& text) {
  const auto number = DecimalNumber(text);
  if (!number) throw AppError(QStringLiteral("Type mismatch"), ErrorCode::TypeMismatch);
  const double rounded = RoundHalfEven(*number);
  if (rounded < -32768.0 || rounded > 32767.0)
    throw AppError(QStringLiteral("Overflow"), ErrorCode::Overflow);
  return static_cast<int>(rounded);
}
