/*
 * Builds the program's one window, wires its controls to their handlers and runs its start-up,
 * then serves each user action and the conversion batch. The constructor fills every part of the
 * environment not given with a default, then builds the controls in twips and connects their
 * signals; Form_Load must run after that and before the window is shown. Most handlers run their
 * work as numbered steps of a FailureGuard, while setting writes made outside a guard go through
 * StoreQuietly, which warns once per window. A batch reads the window through WindowBatchView.
 * Closing or destroying the window aborts the batch, and closing_ stops drops and folder walks
 * part way.
 */
#include "app/Form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>

#include "app/Locations.h"
#include "app/OutputLocation.h"
#include "app/Samples.h"
#include "app/SpeedOptions.h"
#include "app/Startup.h"
#include "base/Paths.h"
#include "convert/ClosingReport.h"
#include "convert/Leftovers.h"
#include "convert/SpeedFilters.h"
#include "convert/WorkFolder.h"
#include "filelist/AddFiles.h"
#include "filelist/AddFolder.h"
#include "filelist/FileList.h"
#include "steps/FailureGuard.h"
#include "steps/TimedPart.h"
#include "steps/VisibleText.h"
#include "ui/DesktopPrompts.h"
#include "ui/HandCursor.h"
#include "ui/Icon.h"
#include "ui/OnePress.h"
#include "ui/PointerHandlers.h"
#include "ui/ProgressBar.h"
#include "ui/Skin.h"

namespace {

// The status line at a batch's end: how many converted, and a link to where they are.
QString EndLine(const QString& folder, int converted, int rows) {
  // Singular and plural wording: 1 of 3 gives "1 of 3 files converted.", 2 of 5 gives "2 of 5
  // files converted.".
  QString text = converted == 1
                     ? QStringLiteral("1 of %1 files converted.").arg(rows)
                     : QStringLiteral("%1 of %2 files converted.").arg(converted).arg(rows);
  // The link is added only when something was converted and a folder is known. The text becomes
  // markup only in this branch, so it and the folder are escaped here. The link's target is not
  // read: the list's link handler opens resultsFolder_ whatever it is.
  if (converted > 0 && !folder.isEmpty())
    text = text.toHtmlEscaped() + QStringLiteral(" <a href=\"open\">Open the folder</a> (") +
           VisibleText(folder).toHtmlEscaped() + QLatin1Char(')');
  return text;
}

// The batch's marks are the list's row states, value for value.
static_assert(int(BatchView::RowMark::Failed) == int(FileListModel::RowState::Failed) &&
              int(BatchView::RowMark::Skipped) == int(FileListModel::RowState::Skipped) &&
              int(BatchView::RowMark::InPart) == int(FileListModel::RowState::InPart));

QFont ArialBold(double points) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(points);
  font.setBold(true);
  return font;
}

// Every push button except Command1 and OptionsButton is made here, so they share the 11.25 pt
// bold font and the Enter behaviour.
QPushButton* Button(const QString& text, QWidget* parent, const char* name) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  button->setFont(ArialBold(11.25));
  // Enter and the keypad's Enter press the button that has the focus, as Space does; once
  // however long the key is held.
  button->setAutoDefault(true);
  PressOncePerHold(button);
  return button;
}

QGroupBox* Frame(const QString& title, QWidget* parent, const char* name) {
  auto* frame = new QGroupBox(title, parent);
  frame->setObjectName(QLatin1String(name));
  return frame;
}

}  // namespace

// batch_ is given runner_ while being built, so runner_ must stay declared before batch_ for it to
// exist first.
Form1::Form1(Form1Environment environment, QWidget* parent)
    : QWidget(parent),
      settings_(std::move(environment.settings)),
      prompts_(environment.prompts),
      programFolder_(environment.programFolder),
      homePageChance_(std::move(environment.homePageChance)),
      desktopFolder_(std::move(environment.desktopFolder)),
      temporaryFolder_(std::move(environment.temporaryFolder)),
      fallbackFolder_(std::move(environment.fallbackFolder)),
      notify_(std::move(environment.notify)),
      skinEngine_(environment.skinEngine),
      pointer_(this),
      batch_(runner_, Location::Convert) {
  // Without injected prompts the window owns real desktop dialogs, parented to itself. prompts_ is
  // never null after this.
  if (!prompts_) {
    ownPrompts_ = std::make_unique<DesktopPrompts>(this);
    prompts_ = ownPrompts_.get();
  }
  if (programFolder_.isEmpty())
    programFolder_ = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
  if (!homePageChance_) homePageChance_ = HomePageChance;
  if (!desktopFolder_) desktopFolder_ = DesktopFolderPath;
  if (!notify_) notify_ = Platform::Notify;
  if (!skinEngine_) {
    ownSkinEngine_ = std::make_unique<StyleSheetSkinEngine>();
    skinEngine_ = ownSkinEngine_.get();
  }
  if (environment.encoder) batch_.setEncoderSource(std::move(environment.encoder));
  // The folder sources go to the batch only when supplied, before the defaults below are filled
  // in. A batch without them keeps its own choice, while the window's copies get defaults for the
  // leftover cleanup at start-up.
  if (temporaryFolder_) batch_.setTemporaryFolder(temporaryFolder_);
  if (fallbackFolder_) batch_.setFallbackFolder(fallbackFolder_);
  if (!temporaryFolder_) temporaryFolder_ = TemporaryFolder;
  if (!fallbackFolder_) fallbackFolder_ = FallbackWorkParent;
  if (environment.recordFile) batch_.setRecordFile(std::move(environment.recordFile));
  if (environment.resultCheck) batch_.setResultCheck(std::move(environment.resultCheck));
  // dpi_ stays 96 when the widget has no screen yet.
  if (const QScreen* screen = QWidget::screen()) dpi_ = screen->logicalDotsPerInchX();

  // Controls must exist before ConnectHandlers takes their addresses.
  BuildControls();
  ConnectHandlers();
}

Form1::~Form1() {
  batch_.abort();  // a batch never outlives what it shows its progress in
}

// Example at 96 dpi: 1440 twips is 96 px, and the window's 8040 twips give qRound(8040 * 96 /
// 1440) = 536 px.
int Form1::Twips(int twips) const {
  return qRound(twips * dpi_ / 1440.0);
}

void Form1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  // At 96 dpi this is 536 by 512 px, and the user cannot resize it.
  setFixedSize(Twips(8040), Twips(7680));
  setFont(ArialBold(9));
  // A white window background, painted by the widget itself because auto-fill is on.
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);

  // Created in tab order.
  BuildListAndButtons();
  BuildSaveOptionFrame();
  BuildSpeedFrame();
  SetTabOrder();
}

void Form1::Place(QWidget* control, int left, int top, int width, int height) const {
  control->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
}

void Form1::BuildListAndButtons() {
  // At -720 twips it lies off the window's left edge (-48 px at 96 dpi). It still takes the focus
  // at start and at every show, so no visible control starts focused.
  Command1 = new QPushButton(QStringLiteral("Command1"), this);  // left of the client area
  Command1->setObjectName(QStringLiteral("Command1"));
  Place(Command1, -720, 2640, 615, 495);
  ListView1 = new FileListView(this);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  // Rows are Arial 9 pt bold; set on the list itself so that they stay so whatever a theme or
  // a skin does to the window's font.
  ListView1->setFont(ArialBold(9));
  Place(ListView1, 120, 120, 7800, 2535);
  ProgressBar1 = new ProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setText(kIdleBarText);
  Place(ProgressBar1, 120, 7160, 7800, 405);
  ListView1->setAccessibleName(QStringLiteral("MP4 files to convert"));
  ProgressBar1->setAccessibleName(QStringLiteral("Progress"));
  PushButton1 = Button(QStringLiteral("Add MP4 File(s)"), this, "PushButton1");
  Place(PushButton1, 120, 2750, 3840, 405);
  PushButton3 = Button(QStringLiteral("Add All MP4 File(s) In Folder"), this, "PushButton3");
  Place(PushButton3, 4080, 2750, 3840, 405);
  PushButton2 = Button(QStringLiteral("Start Converting"), this, "PushButton2");
  Place(PushButton2, 120, 6640, 7800, 405);
  PushButton4 = Button(QStringLiteral("Clear List"), this, "PushButton4");
  Place(PushButton4, 120, 3260, 3840, 405);
  PushButton5 = Button(QStringLiteral("Load Sample/Example Files"), this, "PushButton5");
  Place(PushButton5, 4080, 3260, 3840, 405);
}

void Form1::BuildSaveOptionFrame() {
  Frame5 = Frame(QStringLiteral("Save Option"), this, "Frame5");
  Place(Frame5, 120, 4710, 7800, 1815);
  // Option1 starts checked; Form_Load then sets both options from the store.
  Option1 = new OptionButton(QStringLiteral("Save results to this folder:"), Frame5);
  Option1->setObjectName(QStringLiteral("Option1"));
  Place(Option1, 240, 300, 3615, 255);
  Option1->setChecked(true);
  Option2 = new OptionButton(QStringLiteral("Save results in folder of original file"), Frame5);
  Option2->setObjectName(QStringLiteral("Option2"));
  Place(Option2, 240, 1410, 3615, 255);
  Frame1 = Frame(QString(), Frame5, "Frame1");
  Place(Frame1, 480, 510, 6840, 810);
  Text1 = new QLineEdit(Frame1);
  Text1->setObjectName(QStringLiteral("Text1"));
  Place(Text1, 240, 300, 5670, 345);
  PushButton7 = Button(QStringLiteral("..."), Frame1, "PushButton7");
  Place(PushButton7, 6000, 300, 600, 345);
  // What a screen reader says of controls whose text is not their purpose.
  Text1->setAccessibleName(QStringLiteral("Output folder"));
  PushButton7->setAccessibleName(QStringLiteral("Choose the output folder"));

  // The option texts are wider than their design boxes in some fonts: let them show whole.
  for (OptionButton* option : {Option1, Option2})
    option->resize(std::max(option->width(), option->sizeHint().width()), option->height());
}

void Form1::BuildSpeedFrame() {
  Frame2 = Frame(QStringLiteral("Speed"), this, "Frame2");
  Place(Frame2, 120, 3710, 7800, 945);
  Slider1 = new QSlider(Qt::Horizontal, Frame2);
  Slider1->setObjectName(QStringLiteral("Slider1"));
  // Even steps over -8..8, so keys and page clicks land on even factors. Odd values reached by
  // dragging are snapped in Slider1_Change.
  Slider1->setRange(-8, 8);
  Slider1->setSingleStep(2);
  Slider1->setPageStep(2);
  Slider1->setTickPosition(QSlider::TicksBelow);
  Slider1->setTickInterval(2);
  Slider1->setValue(0);
  Place(Slider1, 240, 300, 7335, 495);
  // On the frame's top line, clear of the slider and of the caption.
  OptionsButton = new QPushButton(QStringLiteral("Options..."), Frame2);
  OptionsButton->setObjectName(QStringLiteral("OptionsButton"));
  OptionsButton->setFont(ArialBold(8));
  OptionsButton->setAccessibleName(QStringLiteral("Speed options"));
  // Top 0 puts it on the group box's title line.
  Place(OptionsButton, 6255, 0, 1320, 285);
}

void Form1::SetTabOrder() {
  QWidget* order[] = {Command1,    ListView1,    ProgressBar1, PushButton1, PushButton3,
                      PushButton2, PushButton4,  PushButton5,  Frame5,      Option1,
                      Option2,     Frame1,       Text1,        PushButton7, Frame2,
                      Slider1,     OptionsButton};
  // The widgets are chained pair by pair: 17 widgets give 16 setTabOrder calls.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  Command1->setFocus();
}

void Form1::ConnectHandlers() {
  connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
  connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
  connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
  connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
  connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
  connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
  // Escape stops a running batch and keeps the window; it means nothing otherwise.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Off until the batch reports Running, so Escape does nothing while the window is idle.
  escape->setEnabled(false);
  connect(escape, &QShortcut::activated, &batch_, &ConversionBatch::stop);
  connect(&batch_, &ConversionBatch::stateChanged, escape, [escape](ConversionBatch::State state) {
    // Every state change sets it again, so Escape is off once the batch leaves Running.
    escape->setEnabled(state == ConversionBatch::State::Running);
  });
  // Connected to clicked rather than toggled, so a checked state set by code does not reach
  // Option_Click. Form_Load's restoreOption calls it itself for that reason.
  connect(Option1, &QRadioButton::clicked, this, [this] { Option_Click(Option1); });
  connect(Option2, &QRadioButton::clicked, this, [this] { Option_Click(Option2); });
  connect(Text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
  connect(Slider1, &QSlider::valueChanged, this, &Form1::Slider1_Change);
  // valueChanged fires only when the value changes; release also runs the handler when it does
  // not.
  connect(Slider1, &QSlider::sliderReleased, this, &Form1::Slider1_Change);  // its click
  // Keys, clicks and drags; never a position set by the program.
  connect(Slider1, &QSlider::actionTriggered, this, &Form1::ClearExactSpeed);
  connect(Slider1, &QSlider::sliderPressed, this, &Form1::ClearExactSpeed);
  connect(OptionsButton, &QPushButton::clicked, this, &Form1::OptionsButton_Click);
  connect(ListView1, &QAbstractItemView::doubleClicked, this, &Form1::ListView1_Remove);
  connect(ListView1, &FileListView::deletePressed, this, &Form1::ListView1_Remove);
  connect(ListView1, &FileListView::filesDropped, this, &Form1::ListView1_Drop);
  // Any activated link opens resultsFolder_, the folder kept by the last batch that converted
  // something.
  connect(ListView1->statusLine(), &QLabel::linkActivated, this,
          [this] { prompts().openFolder(resultsFolder_); });
  new PointerHandlers(
      pointer_, {this, Frame1, Frame2, Frame5, Option1, Option2, Text1, ListView1->viewport()},
      {PushButton1, PushButton2, PushButton3, PushButton4, PushButton5, PushButton7}, this);
}

void Form1::Form_Load() {
  // Each step below carries its number, and the guard is built for the FormLoad location. The
  // TimedPart sections are closed by end() in order: skin, icon, cursor, stored settings,
  // leftovers.
  FailureGuard guard(prompts(), Location::FormLoad);
  TimedPart skin("start-up: skin");
  guard.step(100, [&] {
    ApplySkin(programFolder_, *this, {Frame1, Frame2, Frame5, Option1, Option2}, *skinEngine_)
        .orThrow();
  });
  skin.end();
  TimedPart icon("start-up: title and icon");
  guard.step(102, [&] {
    setWindowTitle(kProductName);
    setWindowIcon(ApplicationIcon());
    applicationTitle_ = ApplicationTitle(kProductName);
  });
  icon.end();
  TimedPart cursor("start-up: hand cursor");
  bool handCursorFound = false;
  guard.step(104,
             [&] { handCursorFound = Platform::FileExistsByDate(HandCursorPath(programFolder_)); });
  // The cursor file is loaded only when step 104 found it; otherwise the pointer keeps its own
  // icon.
  if (handCursorFound)
    guard.step(106, [&] {
      pointer_.setMouseIcon(LoadHandCursor(HandCursorPath(programFolder_)).orThrow());
    });
  cursor.end();
  TimedPart stored("start-up: settings, samples and list");
  guard.step(108, [&] { MaybeOpenHomePage(prompts(), homePageChance_); });
  guard.step(110, [&] {
    // An empty stored snapshot is taken as a first run, and the sample list is prepared for it.
    if (settings_.read(Settings::Snapshot).isEmpty()) PrepareSampleList(settings_, programFolder_);
  });
  guard.step(112, [&] {
    // orThrow fails this step when the desktop folder cannot be had, and Text1 then keeps its
    // empty text.
    const QString desktop = desktopFolder_().orThrow();
    // Handlers are already connected, so this setText also runs Text1_Change and writes the value
    // back to the store.
    Text1->setText(settings_.read(Settings::Text1, desktop));
  });
  guard.step(114, [&] { ListView1->rowsModel()->addColumn(QStringLiteral("MP4 File(s)")); });
  guard.step(116, [&] { ListView1->setColumnWidth(0, Twips(7000)); });
  // Example: Option1 is checked from BuildSaveOptionFrame. With Option2 stored true, step 118
  // leaves Option1 alone (already checked) and step 120 checks Option2 and runs Option_Click,
  // which unchecks Option1. So Option2 wins when both are stored true.
  const auto restoreOption = [&](OptionButton* option, const Setting<bool>& setting) {
    const bool selected = settings_.read(setting);
    const bool wasSelected = option->isChecked();
    option->setChecked(selected);
    // Becoming selected runs the click handling; staying selected or clearing does not.
    if (selected && !wasSelected) Option_Click(option);
  };
  guard.step(118, [&] { restoreOption(Option1, Settings::Option1); });
  guard.step(120, [&] { restoreOption(Option2, Settings::Option2); });
  bool folderOption = false;
  guard.step(122, [&] { folderOption = Option1->isChecked(); });
  // Frame1 holds the folder box and its button; it is usable only when saving to that folder.
  if (folderOption)
    guard.step(124, [&] { Frame1->setEnabled(true); });
  else
    guard.step(126, [&] { Frame1->setEnabled(false); });
  guard.step(128, [&] {
    // The snapping rule sees the stored value before the slider would clamp it to an end.
    Slider1->setValue(SetSliderValue(settings_.read(Settings::Speed)));
  });
  // Runs after the slider is set, so a typed factor replaces the slider's caption.
  guard.step(129, [&] { RestoreChoices(); });
  stored.end();
  TimedPart leftovers("start-up: leftovers of a killed batch");
  // A copy of a source may be among them, and nothing else removes them until the next batch.
  guard.step(130, [&] { ClearWorkFoldersAtLaunch(temporaryFolder_(), fallbackFolder_()); });
}

void Form1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Every time the window is shown, the focus goes back to the off-screen Command1.
  Command1->setFocus();
}

void Form1::closeEvent(QCloseEvent* event) {
  // Nothing to ask and nothing to store; a running encoder must not outlive the window.
  closing_ = true;
  batch_.abort();
  event->accept();
}

// The window as the batch sees it: its list, slider, options and output folder, read afresh
// at every use.
class Form1::WindowBatchView final : public BatchView {
 public:
  explicit WindowBatchView(Form1& w) : w_(w) {}
  QStringList rows() const override { return ListRows(*w_.ListView1); }
  int factor() const override { return w_.Slider1->value(); }
  BatchChoices choices() const override { return w_.choices(); }
  void focusFactor() override { w_.Slider1->setFocus(); }
  QString outputFolderText() const override { return w_.Text1->text(); }
  bool toOutputFolder() const override { return w_.Option1->isChecked(); }
  bool besideSource() const override { return w_.Option2->isChecked(); }
  int progressValue() const override { return w_.ProgressBar1->value(); }
  void setProgressValue(int percent) override { w_.ProgressBar1->setValueSoon(percent); }
  QString progressText() const override { return w_.ProgressBar1->text(); }
  void setProgressText(const QString& text) override { w_.ProgressBar1->setText(text); }
  void setBusy(bool busy) override {
    // The hourglass is shown while the batch works, and the default pointer is restored when it
    // stops.
    w_.pointer_.set(busy ? MousePointer::Hourglass : MousePointer::Default);
  }
  Prompts& prompts() override { return w_.prompts(); }
  QString title() const override { return w_.applicationTitle_; }
  // A batch that ends while the user works elsewhere is told by the desktop too, which offers
  // to open where the results are.
  void ended(const QString& message) override {
    // No desktop notice when the window is active; the user sees the end in the window.
    if (w_.isActiveWindow()) return;
    Platform::NotifyOffer offer;
    if (!w_.resultsFolder_.isEmpty()) {
      offer.label = QStringLiteral("Open the folder");
      // The offer can be taken after the window is gone: QPointer turns it into nothing then, and
      // the folder is captured by value at this moment.
      offer.taken = [window = QPointer<Form1>(&w_), folder = w_.resultsFolder_] {
        if (window) window->prompts().openFolder(folder);
      };
    }
    w_.notify_(w_.applicationTitle_, EndSummary(message), offer);
  }
  void setStatusLine(const QString& text) override {
    w_.ListView1->setStatusLine(text.toHtmlEscaped());
  }
  void markRow(int row, RowMark mark) override {
    FileListModel& model = *w_.ListView1->rowsModel();
    // A negative row clears every row's state instead of marking one.
    if (row < 0) return model.clearStates();
    // The cast holds because the static_assert above ties each mark to the row state of the same
    // value.
    model.setState(row, static_cast<FileListModel::RowState>(mark));
  }
  void resultsIn(const QString& folder, int converted, int rows) override {
    // Cleared when nothing was converted, so neither the status link nor a later notice points to
    // a stale folder.
    w_.resultsFolder_ = converted > 0 ? folder : QString();
    w_.ListView1->setStatusLine(EndLine(folder, converted, rows));
  }

 private:
  Form1& w_;
};

void Form1::NoteUnsavedSetting(const QString& description) {
  // One warning per window, however many writes fail afterwards.
  if (warnedUnsaved_) return;
  warnedUnsaved_ = true;
  prompts().message(QStringLiteral("Your settings cannot be saved, so changes made now will be "
                                   "forgotten when Clipvario closes.\r\n\r\n") +
                        description,
                    applicationTitle_, Prompts::Icon::Warning);
}

void Form1::StoreQuietly(const std::function<void()>& write) {
  // Only AppError is caught; any other exception leaves the handler.
  try {
    write();
  } catch (const AppError& error) {
    NoteUnsavedSetting(error.description());
  }
}

void Form1::PushButton1_Click() {
  FailureGuard guard(prompts(), Location::AddFiles);
  QString answer;
  guard.step(100, [&] {
    answer = prompts().openFiles(kAddFilesTitle, kAddFilesFilter,
                                 settings_.read(Settings::AddFilesFolder));
  });
  // An empty answer means the dialog was cancelled: no folder is stored and nothing is added.
  if (answer.isEmpty()) return;  // 102: cancelled
  QStringList paths;
  guard.step(104, [&] { paths = PathsFromFileDialog(answer); });
  // The dialog opens where the user last picked from, after a restart too.
  if (!paths.isEmpty())
    StoreQuietly([&] {
      settings_.write(Settings::AddFilesFolder,
                      QDir::toNativeSeparators(QFileInfo(paths.first()).path()));
    });
  // Each path is its own step 106, so the guard reports which add failed.
  for (const QString& path : paths) guard.step(106, [&] { AddListRow(*ListView1, path); });
}

void Form1::PushButton2_Click() {
  // Created at the first Start and kept for the window's life; every later run is given the same
  // view.
  if (!batchView_) batchView_ = std::make_unique<WindowBatchView>(*this);
  batch_.run(*batchView_);
}

void Form1::PushButton3_Click() {
  FailureGuard guard(prompts(), Location::AddFolder);
  QString answer;
  guard.step(100, [&] {
    answer = prompts().inputBox(kExtensionPrompt, applicationTitle_,
                                settings_.read(Settings::Extension));
  });
  // The extension is stored before the emptiness test, so an empty answer leaves the stored one as
  // it was.
  guard.step(102, [&] {
    if (!answer.isEmpty()) settings_.write(Settings::Extension, answer);
  });
  if (answer.isEmpty()) return;  // 104
  QString folder;
  guard.step(106, [&] {
    folder = prompts().browseForFolder(kChooseFolderTitle, settings_.read(Settings::LastFolder));
  });
  if (folder.isEmpty()) return;  // 108
  guard.step(110, [&] { settings_.write(Settings::LastFolder, folder); });
  guard.step(112, [&] { pointer_.set(MousePointer::Hourglass); });
  // Example: answering "mp4" searches the folder tree with "*.mp4".
  AddTree(guard, {114, 116, 118}, folder, QStringLiteral("*.") + answer);
  // A batch that runs meanwhile keeps the window busy until it ends itself.
  guard.step(
      120, [&] { pointer_.set(IsConverting() ? MousePointer::Hourglass : MousePointer::Default); });
}

void Form1::PushButton4_Click() {
  FailureGuard guard(prompts(), Location::ClearList);
  guard.step(100, [&] { ClearList(*ListView1, pointer_); });
}

void Form1::PushButton5_Click() {
  FailureGuard guard(prompts(), Location::LoadSamples);
  guard.step(100, [&] {
    LoadSampleFiles(*ListView1, settings_, prompts(), programFolder_, applicationTitle_);
  });
}

void Form1::PushButton7_Click() {
  FailureGuard guard(prompts(), Location::OutputFolder);
  QString chosen;
  guard.step(100, [&] {
    chosen = prompts().browseForFolder(kChooseFolderTitle, settings_.read(Settings::LastFolderDot));
  });
  // A cancelled browse leaves the folder box and the store untouched.
  if (chosen.isEmpty()) return;  // 102: cancelled
  guard.step(104, [&] { settings_.write(Settings::LastFolderDot, chosen); });
  // 106 to 110: one separator added, except when the folder already ends in one.
  guard.step(106, [&] { Text1->setText(WithTrailingSeparator(chosen)); });
}

void Form1::Option_Click(OptionButton* clicked) {
  // The other option is cleared only when the clicked one is checked, and settings and Frame1
  // follow in either case.
  OptionButton* other = clicked == Option1 ? Option2 : Option1;
  if (clicked->isChecked()) other->setChecked(false);
  StoreQuietly([&] { ApplyOutputOption(settings_, *Option1, *Option2, *Frame1); });
}

void Form1::Text1_Change() {
  StoreQuietly([&] { settings_.write(Settings::Text1, Text1->text()); });
}

int Form1::SetSliderValue(int prev) {
  // Examples: 3 gives 4, -3 gives -4 (C++ gives -3 % 2 == -1, so the odd test holds for
  // negatives), 6 stays 6, and 9 or -9 gives 0.
  if (prev < -8 || prev > 8) return 0;
  if (prev % 2 == 0) return prev;
  return prev > 0 ? prev + 1 : prev - 1;
}

void Form1::Slider1_Change() {
  // Example: a drag stops at 3. setValue(4) emits valueChanged, and that inner call finds 4
  // already even, so its own setValue changes nothing. It stores 4 and sets the caption, then this
  // call stores 4 again.
  Slider1->setValue(SetSliderValue(Slider1->value()));  // may run this handler once more
  StoreQuietly([&] { settings_.write(Settings::Speed, Slider1->value()); });
  ShowSpeed();
}

void Form1::RestoreChoices() {
  // Read quietly: a store that cannot be read has said so at the steps before, and the
  // choices' defaults are the slider's own behaviour. A stored factor that is none is still
  // shown, and refused in words at Start.
  try {
    choices_.exactSpeed = settings_.read(Settings::ExactSpeed).trimmed();
    choices_.keepPicture = settings_.read(Settings::KeepPicture);
    choices_.slowMotion = SlowMotionOf(settings_.read(Settings::SlowMotion));
  } catch (const AppError&) {
    // Any read that fails resets all three choices, even those read before it.
    choices_ = {};
  }
  // The caption stays as the slider left it unless a typed factor rules.
  if (!choices_.exactSpeed.isEmpty()) ShowSpeed();
}

void Form1::ShowSpeed() {
  // Examples: a typed "1.5" gives "Speed (x 1.5)"; with none, slider value -4 gives "Speed (x
  // -4)".
  const QString factor =
      choices_.exactSpeed.isEmpty() ? QString::number(Slider1->value()) : choices_.exactSpeed;
  Frame2->setTitle(QStringLiteral("Speed (x ") + factor + QLatin1Char(')'));
}

void Form1::ClearExactSpeed() {
  // Returns early when there is no typed factor, so ordinary slider moves do not write the store.
  if (choices_.exactSpeed.isEmpty()) return;
  choices_.exactSpeed.clear();
  StoreQuietly([&] { settings_.write(Settings::ExactSpeed, QString()); });
  ShowSpeed();
}

void Form1::OptionsButton_Click() {
  // Beside the window, not in a loop of its own: a running batch goes on meanwhile.
  auto* dialog = new SpeedOptions(choices_, this);
  // open() shows the dialog without its own event loop and returns at once. The dialog deletes
  // itself when closed, and choices are taken only on accepted.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] { TakeChoices(dialog->choices()); });
  dialog->open();
}

void Form1::TakeChoices(const BatchChoices& chosen) {
  choices_ = chosen;
  // All three writes share one StoreQuietly, so a failure at one skips the writes after it.
  StoreQuietly([&] {
    settings_.write(Settings::ExactSpeed, choices_.exactSpeed);
    settings_.write(Settings::KeepPicture, choices_.keepPicture);
    settings_.write(Settings::SlowMotion, SlowMotionText(choices_.slowMotion));
  });
  ShowSpeed();
}

void Form1::ListView1_Remove() {
  RemoveSelectedRow(*ListView1, pointer_);
}

void Form1::ListView1_Drop(const QStringList& paths) {
  FailureGuard guard(prompts(), Location::Drop);
  for (const QString& path : paths) {
    // Checked before each path, so a window closed during a long drop stops adding.
    if (closing_) break;
    bool folder = false;
    guard.step(100, [&] { folder = Platform::FolderExists(path); });
    if (!folder) {
      // Anything that is not a folder is handed to AddListRow as given.
      guard.step(102, [&] { AddListRow(*ListView1, path); });  // a file: as it is
      continue;
    }
    // Each dropped folder is walked with a scan list of its own; every file counts.
    AddTree(guard, {104, 106, 108}, path, QStringLiteral("*.*"));
  }
}

// TreeSteps lets each caller keep its own step numbers: PushButton3 uses 114, 116 and 118, and a
// drop uses 104, 106 and 108. The scan adds every match to ListView1 and stops early once closing_
// is set.
void Form1::AddTree(FailureGuard& guard, const TreeSteps& steps, const QString& folder,
                    const QString& pattern) {
  FolderScan scan(prompts(), Location::FolderWalk,
                  [this](const QString& path) { AddListRow(*ListView1, path); });
  scan.setStopFlag(&closing_);
  QStringList scanList;
  // The list starts as one entry: the folder with a separator appended, passed through
  // CollapseBackslashes.
  guard.step(steps.start, [&] { scanList = {CollapseBackslashes(folder + QDir::separator())}; });
  guard.step(steps.walk, [&] { scan.GetSubDirectories2016(scanList, true); });
  for (const QString& entry : scanList) {
    // Also checked between folders, so closing the window ends the walk before the next folder's
    // files are added.
    if (closing_) break;
    guard.step(steps.add, [&] { scan.AddMatchingFiles(entry, pattern); });
  }
}
