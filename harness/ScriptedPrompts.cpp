/*
 * Fake dialogs for tests. Every call is recorded in shown, and questions, inputs and file or
 * folder choices are answered from separate queues in the order they were scripted. An empty queue
 * logs the dialog in unexpected and returns the cancel value, false or an empty string. The
 * queries filter shown by kind or by title.
 */
#include "ScriptedPrompts.h"

void ScriptedPrompts::message(const QString& text, const QString& title, Icon icon) {
  shown << Shown{QStringLiteral("message"), text, title, icon, {}};
  // Runs after recording, so the callback already finds this message in shown.
  if (onMessage) onMessage(text);
}

bool ScriptedPrompts::question(const QString& text, const QString& title, Default preferred) {
  shown << Shown{QStringLiteral("question"), text, title, Icon::None,
                 preferred == Default::Yes ? QStringLiteral("Yes") : QStringLiteral("No")};
  if (questions_.isEmpty()) {
    unexpected << QStringLiteral("question: ") + text;
    return false;
  }
  return questions_.takeFirst();
}

QString ScriptedPrompts::Answer(const QString& kind, const QString& text, const QString& title,
                                const QString& extra, QStringList& answers) {
  shown << Shown{kind, text, title, Icon::None, extra};
  if (answers.isEmpty()) {
    unexpected << kind + QStringLiteral(": ") + text;
    return QString();
  }
  return answers.takeFirst();
}

QString ScriptedPrompts::inputBox(const QString& prompt, const QString& title,
                                  const QString& defaultText) {
  return Answer(QStringLiteral("input"), prompt, title, defaultText, inputs_);
}

QString ScriptedPrompts::openFiles(const QString& title, const QString&,
                                   const QString& startFolder) {
  // The title is stored as both text and title, since a file dialog has no separate message; the
  // filter is not recorded.
  return Answer(QStringLiteral("files"), title, title, startFolder, files_);
}

QString ScriptedPrompts::browseForFolder(const QString& title, const QString& startFolder) {
  return Answer(QStringLiteral("folder"), title, title, startFolder, folders_);
}

QStringList ScriptedPrompts::messages() const {
  QStringList texts;
  for (const Shown& s : shown)
    if (s.kind == QLatin1String("message")) texts << s.text;
  return texts;
}

QList<ScriptedPrompts::Shown> ScriptedPrompts::shownOf(const QString& kind) const {
  QList<Shown> found;
  for (const Shown& s : shown)
    if (s.kind == kind) found << s;
  return found;
}

QStringList ScriptedPrompts::errors() const {
  QStringList texts;
  for (const Shown& s : shown)
    if (s.kind == QLatin1String("message") && s.title == QLatin1String("Application Error"))
      texts << s.text;
  return texts;
}
