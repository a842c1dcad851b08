#pragma once

#include <QString>
#include <QStringList>

// Every modal dialog and every hand-off to the desktop goes through this one interface,
// owned by the window, so that tests answer them with a scripted fake and never block.
class Prompts {
 public:
  enum class Icon { None, Warning };

  virtual ~Prompts() = default;

  // A box with one OK button.
  virtual void message(const QString& text, const QString& title, Icon icon = Icon::None) = 0;
  // A box with Yes and No; true for Yes. Enter answers the default; Escape answers No.
  enum class Default { Yes, No };
  virtual bool question(const QString& text, const QString& title,
                        Default preferred = Default::Yes) = 0;
  // The typed text; empty when the user cancels.
  virtual QString inputBox(const QString& prompt, const QString& title,
                           const QString& defaultText) = 0;
  // One picked file as its full path; several as the folder followed by the bare names, or,
  // when they lie in different folders, as their full paths; all separated by NUL
  // characters; empty when the user cancels. It opens in `startFolder` when that is a folder.
  virtual QString openFiles(const QString& title, const QString& filter,
                            const QString& startFolder) = 0;
  // The chosen folder without a trailing separator (a root keeps its own); empty on cancel.
  virtual QString browseForFolder(const QString& title, const QString& startFolder) = 0;
  virtual void openFolder(const QString& path) = 0;
  virtual void openWebAddress(const QString& address) = 0;
};

// The shape of a file dialog's answer: one path; the folder then the names when every picked
// file lies in that folder; else the full paths; NUL-separated.
QString FileDialogAnswer(const QStringList& pickedPaths);
