#pragma once

#include <QString>

class FileListView;
class Prompts;
class SettingsStore;

inline const QString kSampleKey = QStringLiteral("brindlew");
inline const QString kOpenSamplesQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?");

// The samples folder beside the program.
QString SamplesFolder(const QString& programFolder);

// Each byte moves up by the code of the key's next character, wrapping above 255 to 1;
// unscrambling moves it back. Bytes are 1 to 255. Throws AppError beyond 32767 bytes.
QByteArray ScrambleBytes(const QByteArray& bytes, const QString& key);
QByteArray UnscrambleBytes(const QByteArray& bytes, const QString& key);

// Each byte of the text's UTF-8 form is moved up by the code of the key's next character,
// wrapping above 255 to 1. The result holds one character per byte, each from 1 to 255.
QString ScrambleText(const QString& text, const QString& key);
// The inverse: gives back the text that ScrambleText was given.
QString UnscrambleText(const QString& text, const QString& key);

// Records the files of the samples folder, scrambled, under Snapshot (also when none).
void PrepareSampleList(SettingsStore& settings, const QString& programFolder);

// True when a row's text equals the path exactly.
bool IsPathInList(const FileListView& list, const QString& path);

// Adds every recorded sample that still exists and is not listed yet, then offers to open
// the samples folder.
void LoadSampleFiles(FileListView& list, SettingsStore& settings, Prompts& prompts,
                     const QString& programFolder, const QString& title);
