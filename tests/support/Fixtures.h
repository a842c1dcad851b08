#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "WindowFixture.h"

// What "Options..." beside the slider is set to: as the user leaves it when empty or false.
struct SpeedChoices {
  QString exactSpeed = {};  // typed in the box
  bool keepPicture = false;
  QString slowMotion = {};  // "Repeat", "Blend", "Interpolate"
};
// Sets them in the window's options dialog and presses its OK; false when it did not close.
bool ChooseInOptions(Form1& window, const SpeedChoices& choices);

// Turns the event loop until the window's batch has ended; false when it never did.
bool BatchEnds(const Form1& window);

// One source converted through the window as a user does it: the output folder typed in the
// system's own style, the factor on the slider, the row listed, "Start Converting" pressed.
// The messages it showed.
QStringList ConvertInWindow(const QString& source, int factor, const QString& outputFolder,
                            const SpeedChoices& choices = {});
// The same, into the folder `out`: the result's path, or empty (the messages warned) unless
// the batch said only "Done.".
QString ConvertedInWindow(const QString& source, int factor, const QString& out,
                          const SpeedChoices& choices = {});
// The same with "Save results in folder of original file": the result replaces the source.
QStringList ConvertBesideInWindow(const QString& source, int factor);

// Windows: adds attribute bits (2 hidden, 4 system) to a file or folder, as SetFileAttributesW
// does; true when done. Elsewhere there are no such bits: false.
bool AddAttributes(const QString& path, int bits);

// The Windows tests run under Wine, which leaves out some of what the system enforces.
bool UnderWine();

class QMimeData;
// Drags the data over the window's list and lets it go; true when the list accepted it.
bool DragAndDrop(Form1& window, const QMimeData& data);
// The same with a list of local files.
bool DropFiles(Form1& window, const QStringList& paths);

// A rooted path written with "/" in the system's own style: as it is on POSIX, on drive C:
// with "\" on Windows ("/v/a.mp4" is "C:\v\a.mp4").
QString SystemPath(const QString& path);

// The rows below root, relative to it.
QStringList Relative(const QString& root, const QStringList& rows);

class QWidget;
// Hands the next modal dialog to `look` once it is open, then rejects it unless `look` closed
// it: the real dialogs are read with nobody at the keyboard. Waits on event-loop turns only.
void OnNextDialog(std::function<void(QWidget* dialog)> look);

// Makes writing fail for as long as it lives, whoever runs the tests, root included.
// ReadOnlyFile: the one file cannot be changed (immutable for root, no write bits for others).
// FullDisk: no file of this process may grow, as on a full disk.
class WritesFail {
 public:
  // ReadOnlyFolder: the file's folder takes no new file, which is how a store is replaced.
  enum class Kind { ReadOnlyFile, ReadOnlyFolder, FullDisk };
  WritesFail(Kind kind, const QString& file);
  ~WritesFail() { end(); }
  WritesFail(const WritesFail&) = delete;
  WritesFail& operator=(const WritesFail&) = delete;

  // False when this machine cannot block writes that way; why() then tells why.
  bool active() const { return active_; }
  const QString& why() const { return why_; }
  // Writing works again.
  void end();

 private:
  Kind kind_;
  QString file_;
  bool active_ = false;
  bool immutable_ = false;
  QString why_;
  long long softLimit_ = 0;
  void (*oldHandler_)(int) = nullptr;
};

// A tmpfs of this size and these options ("size=480k", "size=4m,noexec") mounted on a fresh
// folder for as long as it lives. It needs a POSIX system and root; where it cannot be
// mounted, path() is empty and why() tells why.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const QString& options);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  QString path() const { return mounted_ ? folder_.path() : QString(); }
  const QString& why() const { return why_; }

 private:
  QTemporaryDir folder_;
  bool mounted_ = false;
  QString why_;
};

// Sets or clears one variable of this process's environment for as long as it lives, then
// puts back what was there before, set or not.
class ScopedVariable {
 public:
  explicit ScopedVariable(const char* name);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  void set(const QByteArray& value) { qputenv(name_, value); }
  void unset() { qunsetenv(name_); }

 private:
  const char* name_;
  std::optional<QByteArray> before_;
};

// Makes `link` a symbolic link to `target`, a file or a folder. Empty when done, else why it
// cannot be.
QString Link(const QString& target, const QString& link);

// The fake encoder program carrying these steps, one a line (tests/fake_encoder.cpp lists
// them): it runs as the encoder on every system.
QByteArray FakeProgram(const QByteArray& steps);
