// Runs "Start Converting" in a process of its own, as the program would, so that the fault
// tests can kill it in the middle of a batch.
//   clipvario_batch_tool SETTINGS_FILE beside|OUTPUT_FOLDER SPEED FILE...
// FAKE_ENCODER names a fake encoder carried in place of the encoder, whose results are taken as
// they are; TEMP as for the program.
// Prints every message box it was shown, one per line.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <cstdio>

#include "BatchFixture.h"
#include "ScriptedPrompts.h"
#include "app/Application.h"
#include "app/Form1.h"
#include "app/OutputLocation.h"
#include "filelist/FileList.h"

int main(int argc, char* argv[]) {
  // The Windows build carries only its own platform plugin; its tests run in a virtual screen.
#ifndef Q_OS_WIN
  qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 5) {
    std::fprintf(stderr, "usage: clipvario_batch_tool SETTINGS beside|FOLDER SPEED FILE...\n");
    return 2;
  }
  ScriptedPrompts prompts;
  Form1Environment environment;
  environment.settings = SettingsStore(arguments[1]);
  environment.prompts = &prompts;
  environment.homePageChance = [] { return 50; };
  // The results written are recorded beside the settings.
  const QString record = QFileInfo(arguments[1]).absolutePath() + QStringLiteral("/converted");
  environment.recordFile = [record] { return record; };
  if (const QString fake = qEnvironmentVariable("FAKE_ENCODER"); !fake.isEmpty()) {
    QFile encoder(fake);
    if (!encoder.open(QIODevice::ReadOnly)) return 3;
    const QByteArray bytes = encoder.readAll();
    environment.encoder = [bytes] { return bytes; };
    environment.resultCheck = TakeFakeResult;
  }
  Form1 window(std::move(environment));
  CloseOnTerminationRequest(window);
  window.Form_Load();
  if (arguments[2] == QLatin1String("beside")) {
    window.Option2->click();
  } else {
    window.Option1->click();
    window.Text1->setText(arguments[2]);
  }
  window.Slider1->setValue(arguments[3].toInt());
  for (const QString& file : arguments.mid(4)) AddListRow(*window.ListView1, file);
  ConvertAndWait(window);
  for (const QString& message : prompts.messages())
    std::printf("%s\n", message.toUtf8().replace('\n', "\\n").replace('\r', "\\r").constData());
  return 0;
}
