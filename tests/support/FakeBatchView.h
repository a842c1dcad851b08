#pragma once

#include <QString>
#include <QStringList>

#include "ScriptedPrompts.h"
#include "convert/Batch.h"

// What the batch reads of a window, without the window or any widget: values the test sets,
// scripted prompts, and the bar and the pointer as plain values.
class FakeBatchView final : public BatchView {
 public:
  QStringList listed;
  int speed = 2;
  QString folderText;
  bool toFolder = true;
  bool beside = false;
  int focusRequests = 0;  // how often the batch asked for the speed to be set
  QString boxTitle = QStringLiteral("Clipvario");
  ScriptedPrompts dialogs;
  int barValue = 0;
  QString barText;
  bool busy = false;

  QStringList rows() const override { return listed; }
  int factor() const override { return speed; }
  void focusFactor() override { ++focusRequests; }
  QString outputFolderText() const override { return folderText; }
  bool toOutputFolder() const override { return toFolder; }
  bool besideSource() const override { return beside; }
  int progressValue() const override { return barValue; }
  void setProgressValue(int percent) override { barValue = percent; }
  QString progressText() const override { return barText; }
  void setProgressText(const QString& text) override { barText = text; }
  void setBusy(bool on) override { busy = on; }
  Prompts& prompts() override { return dialogs; }
  QString title() const override { return boxTitle; }
};
