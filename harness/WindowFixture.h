#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "ScriptedPrompts.h"
#include "app/Form1.h"

// A window with everything it touches inside one temporary folder: its settings file, its
// program folder, its desktop folder, its fallback work folder (cache/); scripted prompts; the
// home page never drawn.
struct WindowFixture {
  WindowFixture();

  QString settingsFile() const { return dir.path() + QStringLiteral("/config/settings.ini"); }
  // In the system's own style, as the program names its own folder.
  QString programFolder() const {
    return QDir::toNativeSeparators(dir.path() + QStringLiteral("/program"));
  }
  QString desktop() const { return dir.path() + QStringLiteral("/Desktop/"); }
  // The record of the results the window's batch wrote.
  QString recordFile() const { return dir.path() + QStringLiteral("/data/converted"); }
  SettingsStore store() const { return SettingsStore(settingsFile()); }
  // Writes one key before the window is made.
  void preset(const QString& key, const QString& value) { store().WriteSetting(key, value); }

  // Makes the window; load() also runs its start-up.
  Form1& make(const std::function<void(Form1Environment&)>& tweak = {});
  Form1& load(const std::function<void(Form1Environment&)>& tweak = {});

  QTemporaryDir dir;
  ScriptedPrompts prompts;
  std::unique_ptr<Form1> form;
};

// A tweak that gives the window's batch this temporary folder, leaving TEMP alone.
std::function<void(Form1Environment&)> WithTemporaryFolder(const QString& folder);

// Presses "Start Converting" and turns the event loop, as the program's own does, until the
// batch has ended.
void ConvertAndWait(Form1& window);

// Writes a file (and its folders), returning its path.
QString WriteFile(const QString& path, const QByteArray& bytes = QByteArray("x"));
