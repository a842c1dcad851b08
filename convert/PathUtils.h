#pragma once

#include <QByteArray>
#include <QString>

#include "base/Platform.h"

// Windows paths use "\" and keep the two leading separators of a network path; POSIX paths
// use "/" and a leading run of separators means the root.
enum class PathStyle { Windows, Posix };

inline constexpr PathStyle kNativePathStyle =
    Platform::kWindowsPaths ? PathStyle::Windows : PathStyle::Posix;

QChar PathSeparator(PathStyle style = kNativePathStyle);

// Everything up to and including the last separator; empty when there is none.
QString FolderOfPath(const QString& path, PathStyle style = kNativePathStyle);
// Everything after the last separator; the whole path when there is none.
QString FileNameOfPath(const QString& path, PathStyle style = kNativePathStyle);
// The folder with one separator at its end: added unless it already ends in one (a root).
QString WithTrailingSeparator(const QString& folder, PathStyle style = kNativePathStyle);
// Folds each pair of adjacent separators into one in a single left-to-right pass. A leading
// run becomes two backslashes (Windows) or one slash (POSIX).
QString CollapseBackslashes(const QString& path, PathStyle style = kNativePathStyle);

// The file system. None of these reports a failure except WriteBytesToFile.
bool FileExistsByDate(const QString& path);  // its modification time can be read
bool FolderExists(const QString& path);      // an existing folder, trailing separator or not
bool IsExistingFile(const QString& path);    // an existing regular file (links followed)
void DeleteFileQuietly(const QString& path);
void WriteBytesToFile(const QByteArray& bytes, const QString& path);  // throws AppError

// Copies one file's bytes over the destination. The destination is replaced atomically: the
// copy is written beside it under a temporary name and renamed into place, so the destination
// holds either its old bytes or the complete copy, never a part, and a file that is replaced
// keeps its permissions. True when it was replaced.
bool FsoCopyFile(const QString& source, const QString& destination);
// FsoCopyFile when the source is an existing file and the destination's folder exists.
bool CopyFileChecked(const QString& source, const QString& destination);
