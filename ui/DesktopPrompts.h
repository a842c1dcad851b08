#pragma once

#include <QString>

#include "steps/Prompts.h"

class QWidget;

// The real dialogs, owned by a window.
class DesktopPrompts : public Prompts {
 public:
  explicit DesktopPrompts(QWidget* owner) : owner_(owner) {}

  // The program is ending: every open dialog is cancelled and none opens any more; each
  // answers as if cancelled.
  static void StopAsking();

  void message(const QString& text, const QString& title, Icon icon) override;
  bool question(const QString& text, const QString& title,
                Default preferred = Default::Yes) override;
  QString inputBox(const QString& prompt, const QString& title,
                   const QString& defaultText) override;
  QString openFiles(const QString& title, const QString& filter,
                    const QString& startFolder) override;
  QString browseForFolder(const QString& title, const QString& startFolder) override;
  void openFolder(const QString& path) override;
  void openWebAddress(const QString& address) override;

 private:
  QWidget* owner_;
  static inline bool stopped_ = false;
};
