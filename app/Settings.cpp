#include "app/Settings.h"

#include <QSettings>
#include <cmath>
#include <memory>
#include <optional>

#include "convert/Numbers.h"
#include "ui/ErrorBox.h"

namespace {

std::unique_ptr<QSettings> Open(const QString& file) {
  if (file.isEmpty()) {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Quenwick"), QStringLiteral("Clipvario"));
  }
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

void Check(const QSettings& settings, const char* what) {
  switch (settings.status()) {
    case QSettings::NoError:
      return;
    case QSettings::AccessError:
      throw AppError(QStringLiteral("The settings store %1 cannot be %2.")
                         .arg(settings.fileName(), QLatin1String(what)),
                     ErrorCode::PermissionDenied);
    case QSettings::FormatError:
      throw AppError(QStringLiteral("The settings store %1 is damaged and cannot be %2.")
                         .arg(settings.fileName(), QLatin1String(what)));
  }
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
  auto settings = Open(file_);
  Check(*settings, "read");
  const QVariant value = settings->value(key);
  if (!value.isValid()) return defaultValue;
  return value.toString();
}

void SettingsStore::WriteSetting(const QString& key, const QString& value) {
  auto settings = Open(file_);
  settings->setValue(key, value);
  settings->sync();
  Check(*settings, "written");
}

QString SettingsStore::location() const {
  return Open(file_)->fileName();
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
