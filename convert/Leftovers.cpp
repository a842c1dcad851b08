#include "convert/Leftovers.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#include "base/Platform.h"
#include "convert/CarriedPrograms.h"
#include "convert/WorkFolder.h"

namespace {

const QString kPartialCopy = QStringLiteral("partial-copy");

// Removes the partial copy the note names, if it is still there, and the note.
void RemoveNotedPartialCopy(const QString& workFolder) {
  QFile note(workFolder + QDir::separator() + kPartialCopy);
  if (!note.open(QIODevice::ReadOnly)) return;
  const QList<QByteArray> parts = note.readAll().split('\0');
  if (parts.size() == 2)
    Platform::RemovePartialCopy(Platform::PathFromBytes(parts[0]),
                                Platform::PathFromBytes(parts[1]));
  note.remove();
}

}  // namespace

void NotePartialCopy(const QString& workFolder, const QString& folder, const QString& name) {
  QFile note(workFolder + QDir::separator() + kPartialCopy);
  if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
    note.write(Platform::PathBytes(folder) + '\0' + Platform::PathBytes(name));
}

void RemoveLeftovers(const QString& workFolder) {
  RemoveNotedPartialCopy(workFolder);
  // The work folder is the user's alone: whatever partial files are in it are the program's.
  Platform::RemovePartialCopies(workFolder);
  const QDir work(workFolder);
  for (const QString& name :
       work.entryList({QStringLiteral(".encoder-*")}, QDir::Files | QDir::Hidden))
    QFile::remove(work.filePath(name));
}

void ClearWorkFolder(const QString& workFolder) {
  RemoveLeftovers(workFolder);
  for (const QString& name : {WorkFiles::kTempInput, WorkFiles::kTempOutput, WorkFiles::kChapters,
                              WorkFiles::kSubtitles, EncoderFileName(), ProberFileName()})
    Platform::DeleteFileQuietly(workFolder + QDir::separator() + name);
}

void ClearWorkFoldersAtLaunch(const QString& temporaryFolder, const QString& fallbackFolder) {
  for (const QString& parent : {temporaryFolder, fallbackFolder}) {
    if (parent.isEmpty()) continue;
    Platform::PrivateFolder folder;
    if (!folder.open(parent, WorkFolderName(), Platform::PrivateFolder::Missing::Fail).ok())
      continue;
    // Emptied at an earlier launch, it stays until the next batch ends: no lock is needed.
    if (QDir(folder.path())
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      continue;
    QLockFile lock(folder.path() + QDir::separator() + WorkFiles::kLock);
    lock.setStaleLockTime(0);  // stale only when its holder is gone
    if (!lock.tryLock(0)) continue;
    ClearWorkFolder(folder.path());
    lock.unlock();
  }
}
