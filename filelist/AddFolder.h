#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "base/Platform.h"
#include "steps/EventTurns.h"

class Prompts;

inline const QString kExtensionPrompt = QStringLiteral(
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc "
    "files, etc.)");
inline const QString kChooseFolderTitle = QStringLiteral("Please select folder:");

namespace Attribute = Platform::Attribute;

// True when a folder name holds a character the walk refuses: below 32, 127 to 159, "?" or
// anything beyond the 8-bit range.
bool HasUnsafeChars(const QString& name);

// Case-insensitive wildcard match: "*" any run, "?" one character; "*.*" matches every name.
bool MatchesWildcard(QStringView name, QStringView pattern);

// The walk enters a folder unless it is hidden + system (22), or that and a link (1046);
// a root is always entered.
bool IsWalkableFolder(int attributes, bool isRoot);

// A drive's or a share's root, with or without its last separator: "/" on POSIX; "C:",
// "\server\share" on Windows (whose roots report 22).
bool IsRootFolder(const QString& folder);

// A listed file is added unless its name starts with "~" or its attribute word is exactly 34.
bool IsAddableFile(const QString& name, int attributes);

// The names of the files in a folder that match the pattern, hidden ones included, sorted by
// name as a file manager shows them. A missing folder has none; a folder that cannot be read
// throws AppError. breathe runs now and then while a large folder is read.
QStringList ListFilesInFolder(const QString& folder, const QString& pattern,
                              const std::function<void()>& breathe = {});

// One scan of folders for files, reporting through the window's prompts from the caller's
// location and handing every file found to addRow. Each real folder is walked at most once, so link
// loops end, and read once: the walk keeps what it read of each folder for the listing of its
// files.
class FolderScan {
 public:
  FolderScan(Prompts& prompts, QString location, std::function<void(const QString&)> addRow);

  // Extends the scan list (paths ending in a separator) in level order with every walkable
  // folder below its entries. Entries whose subfolders cannot be listed are removed.
  void GetSubDirectories2016(QStringList& scanList, bool recurse);

  // Adds the addable files of one scan-list entry that match the pattern.
  void AddMatchingFiles(const QString& entry, const QString& pattern);

  // The scan stops early once this flag turns true (the window is closing).
  void setStopFlag(const bool* stop) { stop_ = stop; }
  bool stopped() const { return stop_ && *stop_; }

  // Lets the window handle its events when ~10 ms of work have passed since it last did.
  void Breathe();

 private:
  struct Folder {
    int attributes = -1;
    bool listed = false;  // its entries were read; a folder the walk does not enter is not
    QStringList files;    // the regular files, sorted
  };
  // Reads a folder's entries: its subfolders (ids recorded) and its files. Throws AppError
  // with code 70 or 76 when the folder cannot be listed.
  QStringList ReadFolder(const QString& folder, Folder& info);
  bool FirstVisit(quint64 device, quint64 inode);

  Prompts& prompts_;
  QString location_;
  QHash<QString, Folder> read_;
  std::function<void(const QString&)> addRow_;
  QSet<QPair<quint64, quint64>> visited_;
  EventTurns turns_;
  const bool* stop_ = nullptr;
};
