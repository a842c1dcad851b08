/*
 * Builds a Form1 for tests around ScriptedPrompts and folders inside the fixture's directory, with
 * a hook that adjusts the environment before the window is made. Helpers write files, swap the
 * temporary folder and run a conversion to its end.
 */
#include "WindowFixture.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

WindowFixture::WindowFixture() {
  QDir().mkpath(programFolder());
  QDir().mkpath(desktop());
  QDir().mkpath(QFileInfo(settingsFile()).path());
}

Form1& WindowFixture::make(const std::function<void(Form1Environment&)>& tweak) {
  Form1Environment environment;
  environment.settings = store();
  environment.prompts = &prompts;
  environment.programFolder = programFolder();
  environment.homePageChance = [] { return 50; };
  const QString folder = desktop();
  // Each lambda holds its own copy of the path, so the environment keeps no reference to these
  // locals.
  environment.desktopFolder = [folder] { return Outcome<QString>(folder); };
  const QString cache = dir.path() + QStringLiteral("/cache");
  environment.fallbackFolder = [cache] { return cache; };
  const QString record = recordFile();
  environment.recordFile = [record] { return record; };
  // tweak runs last, so it can replace any of these defaults.
  if (tweak) tweak(environment);
  // Replaces any earlier window, which is destroyed here.
  form = std::make_unique<Form1>(std::move(environment));
  return *form;
}

Form1& WindowFixture::load(const std::function<void(Form1Environment&)>& tweak) {
  make(tweak).Form_Load();
  return *form;
}

std::function<void(Form1Environment&)> WithTemporaryFolder(const QString& folder) {
  return [folder](Form1Environment& environment) {
    environment.temporaryFolder = [folder] { return folder; };
  };
}

QString WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  // An empty result tells the caller the write failed or was short.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
  return path;
}

void ConvertAndWait(Form1& window) {
  QEventLoop loop;
  // Connected before the click, so an Idle sent while the batch runs is not missed.
  QObject::connect(&window.batch(), &ConversionBatch::stateChanged, &loop,
                   [&loop](ConversionBatch::State state) {
                     if (state == ConversionBatch::State::Idle) loop.quit();
                   });
  window.PushButton2_Click();
  // Waits only while a conversion runs; a batch that ended within the click needs no loop.
  if (window.IsConverting()) loop.exec();
}
