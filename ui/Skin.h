#pragma once

#include <QList>
#include <QString>

#include "base/Outcome.h"

class QWidget;

// The skin engine's five members, called by ApplySkin in this order: LoadSkin, Options then
// SetOptions, SetSkinDialogs, SetSkinChildren, ApplyWindow.
class SkinEngine {
 public:
  virtual ~SkinEngine() = default;
  virtual Outcome<> LoadSkin(const QString& file) = 0;
  virtual int Options() const = 0;
  virtual void SetOptions(int options) = 0;
  virtual void SetSkinDialogs(bool on) = 0;   // dialogs opened later wear the skin too
  virtual void SetSkinChildren(bool on) = 0;  // every control of a window wears it
  virtual void ApplyWindow(QWidget* window) = 0;
};

// Our engine: the skin file is a Qt style sheet; LoadSkin says why it cannot be read.
class StyleSheetSkinEngine : public SkinEngine {
 public:
  Outcome<> LoadSkin(const QString& file) override;
  int Options() const override { return options_; }
  void SetOptions(int options) override { options_ = options; }
  void SetSkinDialogs(bool on) override { dialogs_ = on; }
  void SetSkinChildren(bool on) override { children_ = on; }
  void ApplyWindow(QWidget* window) override;

  const QString& styleSheet() const { return sheet_; }

 private:
  QString sheet_;
  int options_ = 0;
  bool dialogs_ = false;
  bool children_ = false;
};

// The skin file beside the program.
QString SkinFilePath(const QString& programFolder);

// True for a normal file: not hidden, not a folder.
bool SkinFileExists(const QString& path);

// When the skin file exists: the window and its plain containers take the button-face colour,
// then the engine loads the skin and applies it to the window. Otherwise nothing changes. A
// skin that cannot be loaded is not applied, and says why.
Outcome<> ApplySkin(const QString& programFolder, QWidget& window,
                    const QList<QWidget*>& containers, SkinEngine& engine);
