#pragma once

#include <QString>

// Every key the program keeps between runs.
namespace SettingKey {
inline const QString Option1 = QStringLiteral("Option1");  // "True"/"False": results to one folder
inline const QString Option2 = QStringLiteral("Option2");  // "True"/"False": results beside sources
inline const QString Text1 = QStringLiteral("Text1");      // the output-folder box, as typed
inline const QString LastFolderDot = QStringLiteral("LastFolderDot");  // last output folder chosen
inline const QString Speed = QStringLiteral("Speed");            // slider position, decimal text
inline const QString Extension = QStringLiteral("Extension");    // last folder-scan extension
inline const QString LastFolder = QStringLiteral("LastFolder");  // last folder scanned
inline const QString Snapshot = QStringLiteral("Snapshot");      // scrambled list of samples
}  // namespace SettingKey

// The defaults that the readers pass.
namespace SettingDefault {
inline const QString Option1 = QStringLiteral("1");
inline const QString Option2 = QStringLiteral("0");
inline const QString Speed = QStringLiteral("0");
inline const QString Extension = QStringLiteral("mp4");
}  // namespace SettingDefault

// The per-user store: one text value per key, in the user's one file (the registry on
// Windows). A store that cannot be read or written, or a damaged one that is read, throws
// AppError; an absent key is no failure and yields the caller's default. A write to a damaged
// store stores its value and writes the store anew with what could be read in it.
class SettingsStore {
 public:
  // The user's own store.
  SettingsStore() = default;
  // A store in one file (tests, tools).
  explicit SettingsStore(QString file) : file_(std::move(file)) {}

  QString ReadSetting(const QString& key, const QString& defaultValue) const;
  void WriteSetting(const QString& key, const QString& value);

  // Where the values live, for messages.
  QString location() const;

 private:
  QString file_;
};

// "True", "False" (any letter case) or a decimal number, 0 being false.
bool SettingAsBoolean(const QString& text);
// A decimal number, rounded half to even, within the 16-bit range.
int SettingAsWholeNumber(const QString& text);
