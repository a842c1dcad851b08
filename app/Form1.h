#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/Settings.h"
#include "base/Platform.h"
#include "convert/Batch.h"
#include "convert/EncoderRunner.h"
#include "ui/Pointer.h"

class FailureGuard;
class FileListView;
class OptionButton;
class ProgressBar;
class Prompts;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;
class SkinEngine;

// What the window takes from its surroundings; tests replace each part.
struct Form1Environment {
  SettingsStore settings;                           // the user's store unless given
  Prompts* prompts = nullptr;                       // none: the real dialogs
  QString programFolder;                            // empty: the executable's folder
  std::function<int()> homePageChance;              // none: a draw from the clock
  std::function<Outcome<QString>()> desktopFolder;  // none: the real desktop folder
  std::function<QByteArray()> encoder;              // none: the carried encoder
  std::function<QString()> temporaryFolder;         // none: TEMP, else the system's, at each use
  std::function<QString()> fallbackFolder;          // none: the user's cache folder
  std::function<QString()> recordFile;              // none: the user's record of results
  ResultCheck resultCheck;                          // none: the MP4 check of every result
  SkinEngine* skinEngine = nullptr;                 // none: the built-in style-sheet engine
  // Tells the desktop (title, text, what it offers to do); none: the desktop's notifications.
  std::function<void(const QString&, const QString&, const Platform::NotifyOffer&)> notify;
};

// The one window of the program.
class Form1 : public QWidget {
  Q_OBJECT
 public:
  explicit Form1(Form1Environment environment = {}, QWidget* parent = nullptr);
  ~Form1() override;

  // The start-up sequence; runs once, before the window is shown.
  void Form_Load();

  // The handlers, one per user event.
  void PushButton1_Click();  // "Add MP4 File(s)"
  void PushButton2_Click();  // "Start Converting"
  void PushButton3_Click();  // "Add All MP4 File(s) In Folder"
  void PushButton4_Click();  // "Clear List"
  void PushButton5_Click();  // "Load Sample/Example Files"
  void PushButton7_Click();  // "..." (output folder)
  void Option_Click(OptionButton* clicked);
  void Text1_Change();
  void Slider1_Change();
  // "Options...": the choices beside the slider, kept when OK is pressed.
  void OptionsButton_Click();
  const BatchChoices& choices() const { return choices_; }
  void ListView1_Remove();
  void ListView1_Drop(const QStringList& paths);

  const QString& applicationTitle() const { return applicationTitle_; }
  const QString& programFolder() const { return programFolder_; }
  MousePointer& pointer() { return pointer_; }
  Prompts& prompts() const { return *prompts_; }
  SettingsStore& settings() { return settings_; }
  EncoderRunner& runner() { return runner_; }
  ConversionBatch& batch() { return batch_; }
  // From "Start Converting" until its batch has ended.
  bool IsConverting() const { return batch_.state() != ConversionBatch::State::Idle; }
  // Snaps a slider position to the speed factor: odd positions move away from zero to the
  // next even one; positions outside -8..8 give 0.
  static int SetSliderValue(int prev);
  // Twips to this screen's pixels.
  int Twips(int twips) const;

  // The controls, under the names the rest of the program knows them by.
  QPushButton* Command1;
  FileListView* ListView1;
  ProgressBar* ProgressBar1;
  QPushButton* PushButton1;
  QPushButton* PushButton3;
  QPushButton* PushButton2;
  QPushButton* PushButton4;
  QPushButton* PushButton5;
  QGroupBox* Frame5;
  OptionButton* Option1;
  OptionButton* Option2;
  QGroupBox* Frame1;
  QLineEdit* Text1;
  QPushButton* PushButton7;
  QGroupBox* Frame2;
  QSlider* Slider1;
  // Beside the slider: any factor, the picture kept, slow motion.
  QPushButton* OptionsButton;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void BuildListAndButtons();
  void BuildSaveOptionFrame();
  void BuildSpeedFrame();
  void SetTabOrder();
  // Sets a control's geometry from its design in twips.
  void Place(QWidget* control, int left, int top, int width, int height) const;
  void ConnectHandlers();
  class WindowBatchView;
  // The step numbers of a tree's three guarded steps, as its handler numbers them.
  struct TreeSteps {
    int start;  // the scan list seeded with the folder
    int walk;   // the folders below it found
    int add;    // each folder's matching files added
  };
  // Seeds a scan list with the folder, walks it and adds its files that match, level by level.
  void AddTree(FailureGuard& guard, const TreeSteps& steps, const QString& folder,
               const QString& pattern);
  // The handlers without a guard report a store they cannot write once per run.
  void NoteUnsavedSetting(const QString& description);
  void StoreQuietly(const std::function<void()>& write);
  // The speed frame's caption: the factor typed beside the slider, else the slider's.
  void ShowSpeed();
  // A slider position chosen by the user: the factor typed beside it no longer holds.
  void ClearExactSpeed();
  void TakeChoices(const BatchChoices& chosen);
  // The choices beside the slider as the store keeps them; its defaults when it cannot be read.
  void RestoreChoices();

  SettingsStore settings_;
  std::unique_ptr<Prompts> ownPrompts_;
  Prompts* prompts_;
  QString programFolder_;
  std::function<int()> homePageChance_;
  std::function<Outcome<QString>()> desktopFolder_;
  std::function<QString()> temporaryFolder_;  // where the batch's work folder is, as it reads it
  std::function<QString()> fallbackFolder_;
  std::function<void(const QString&, const QString&, const Platform::NotifyOffer&)> notify_;
  SkinEngine* skinEngine_;
  std::unique_ptr<SkinEngine> ownSkinEngine_;
  QString applicationTitle_;
  MousePointer pointer_;
  EncoderRunner runner_;
  ConversionBatch batch_;
  std::unique_ptr<WindowBatchView> batchView_;  // what the running batch sees of the window
  BatchChoices choices_;
  QString resultsFolder_;  // where the last batch's results are, offered at its end
  double dpi_ = 96.0;
  bool warnedUnsaved_ = false;
  bool closing_ = false;
};
