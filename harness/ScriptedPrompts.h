#pragma once

#include <QList>
#include <QStringList>
#include <functional>

#include "steps/Prompts.h"

// Answers every dialog from a script, once per scripted answer, and records all it was shown.
// A dialog that comes without an answer is recorded in `unexpected` and cancelled.
class ScriptedPrompts : public Prompts {
 public:
  struct Shown {
    QString kind;  // "message", "question", "input", "files", "folder"
    QString text;
    QString title;
    Icon icon = Icon::None;
    // The input's default, the file or folder dialog's start folder, the question's default
    // answer ("Yes", "No").
    QString extra;
  };

  void answerQuestion(bool yes) { questions_ << yes; }
  void answerInput(const QString& text) { inputs_ << text; }
  void answerFiles(const QString& answer) { files_ << answer; }
  void answerFolder(const QString& folder) { folders_ << folder; }

  // Runs while a message box would be open (to act in the middle of a handler).
  std::function<void(const QString& text)> onMessage;

  void message(const QString& text, const QString& title, Icon icon) override;
  bool question(const QString& text, const QString& title,
                Default preferred = Default::Yes) override;
  QString inputBox(const QString& prompt, const QString& title,
                   const QString& defaultText) override;
  QString openFiles(const QString& title, const QString& filter,
                    const QString& startFolder) override;
  QString browseForFolder(const QString& title, const QString& startFolder) override;
  void openFolder(const QString& path) override { openedFolders << path; }
  void openWebAddress(const QString& address) override { openedAddresses << address; }

  // The texts of the message boxes shown, in order.
  QStringList messages() const;
  // Every dialog of one kind shown, in order.
  QList<Shown> shownOf(const QString& kind) const;
  // The texts of the "Application Error" boxes shown, in order.
  QStringList errors() const;
  // Every scripted answer was used and nothing came unasked.
  bool scriptDone() const {
    return unexpected.isEmpty() && questions_.isEmpty() && inputs_.isEmpty() && files_.isEmpty() &&
           folders_.isEmpty();
  }

  QList<Shown> shown;
  QStringList unexpected;
  QStringList openedFolders;
  QStringList openedAddresses;

 private:
  // Records a dialog and hands out its next scripted answer, or cancels.
  QString Answer(const QString& kind, const QString& text, const QString& title,
                 const QString& extra, QStringList& answers);

  QList<bool> questions_;
  QStringList inputs_;
  QStringList files_;
  QStringList folders_;
};
