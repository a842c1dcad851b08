#pragma once

#include <QString>
#include <optional>

// One value kept between runs: the name it is stored under and the text an absent key reads
// as, in stored form. T is its kind: QString (the text as it is), bool ("True"/"False"),
// int (a whole number in decimal text).
template <class T>
struct Setting {
  QString key;
  std::optional<QString> defaultText;  // none: known only at run time, given by the reader
};

// Every setting the program keeps.
namespace Settings {
// The save options: results to the folder in Text1, results beside their sources.
inline const Setting<bool> Option1{QStringLiteral("Option1"), QStringLiteral("1")};
inline const Setting<bool> Option2{QStringLiteral("Option2"), QStringLiteral("0")};
// The output-folder box, as typed; the desktop folder when absent.
inline const Setting<QString> Text1{QStringLiteral("Text1"), std::nullopt};
// The output-folder chooser's start folder.
inline const Setting<QString> LastFolderDot{QStringLiteral("LastFolderDot"), QString()};
// The speed slider's position.
inline const Setting<int> Speed{QStringLiteral("Speed"), QStringLiteral("0")};
// Any factor typed beside the slider ("1.5", "-2.5"); empty for the slider's. Choosing a slider
// position clears it.
inline const Setting<QString> ExactSpeed{QStringLiteral("ExactSpeed"), QString()};
// The picture copied as it is where its file allows, rather than encoded again.
inline const Setting<bool> KeepPicture{QStringLiteral("KeepPicture"), QStringLiteral("False")};
// How slowed pictures fill the time between them: Repeat, Blend or Interpolate.
inline const Setting<QString> SlowMotion{QStringLiteral("SlowMotion"), QStringLiteral("Repeat")};
// The last folder scan's extension and folder.
inline const Setting<QString> Extension{QStringLiteral("Extension"), QStringLiteral("mp4")};
inline const Setting<QString> LastFolder{QStringLiteral("LastFolder"), QString()};
// The folder the add-files dialog last picked from, where it opens next.
inline const Setting<QString> AddFilesFolder{QStringLiteral("AddFilesFolder"), QString()};
// The samples found at the first start, scrambled.
inline const Setting<QString> Snapshot{QStringLiteral("Snapshot"), QString()};
}  // namespace Settings

// The per-user store: one text value per key, in the user's one file (the registry on
// Windows). A store that cannot be read or written, or a damaged one that is read, throws
// AppError; an absent key is no failure and yields the default. A write to a damaged
// store stores its value and writes the store anew with what could be read in it.
class SettingsStore {
 public:
  // The user's own store.
  SettingsStore() = default;
  // A store in one file (tests, tools).
  explicit SettingsStore(QString file) : file_(std::move(file)) {}

  QString ReadSetting(const QString& key, const QString& defaultValue) const;
  void WriteSetting(const QString& key, const QString& value);

  // The stored text as the setting's kind; stored text of another kind throws AppError.
  bool read(const Setting<bool>& setting) const;
  int read(const Setting<int>& setting) const;
  QString read(const Setting<QString>& setting) const;
  // For a setting whose default is known only at run time.
  QString read(const Setting<QString>& setting, const QString& defaultText) const;

  void write(const Setting<bool>& setting, bool value);  // "True" or "False"
  void write(const Setting<int>& setting, int value);    // decimal text
  void write(const Setting<QString>& setting, const QString& value);
  // A value of another kind is a mistake, not a conversion.
  template <class T, class Value>
  void write(const Setting<T>& setting, const Value& value) = delete;

 private:
  QString file_;
};

// "True", "False" (any letter case) or a decimal number, 0 being false.
bool SettingAsBoolean(const QString& text);
// A decimal number, rounded half to even, within the 16-bit range.
int SettingAsWholeNumber(const QString& text);
