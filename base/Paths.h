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

// Writes a whole file; why it could not, in the system's words (PermissionDenied). (Existence,
// removal and copies are the platform unit's: FileExistsByDate, FolderExists, IsExistingFile,
// DeleteFileQuietly, ReplaceWithCopy.)
Outcome<> WriteBytesToFile(const QByteArray& bytes, const QString& path);
