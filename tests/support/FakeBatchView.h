#pragma once

#include <QString>
#include <QStringList>

#include "ScriptedPrompts.h"
#include "convert/Batch.h"
#include "ui/Pointer.h"
#include "ui/ProgressBar.h"

// What the batch reads of a window, without the window: values the test sets, scripted
// prompts, a bar of its own and a pointer over nothing.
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
  ProgressBar progressBar;
  MousePointer mousePointer{nullptr};

  QStringList rows() const override { return listed; }
  int factor() const override { return speed; }
  void focusFactor() override { ++focusRequests; }
  QString outputFolderText() const override { return folderText; }
  bool toOutputFolder() const override { return toFolder; }
  bool besideSource() const override { return beside; }
  ProgressBar& bar() override { return progressBar; }
  MousePointer& pointer() override { return mousePointer; }
  Prompts& prompts() override { return dialogs; }
  QString title() const override { return boxTitle; }
};
