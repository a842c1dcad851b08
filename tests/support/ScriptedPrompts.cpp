/*
 * Records each prompt in `shown` and answers it from the matching queue of scripted answers, in
 * the order they were queued. When a queue runs dry, the prompt is noted in `unexpected` and
 * answered with false or an empty string, so a test can check both what appeared and what was
 * never scripted. messages() and errors() filter the record afterwards.
 */
#include "ScriptedPrompts.h"

void ScriptedPrompts::message(const QString& text, const QString& title, Icon icon) {
  shown << Shown{QStringLiteral("message"), text, title, icon, {}};
  if (onMessage) onMessage(text);
}

bool ScriptedPrompts::question(const QString& text, const QString& title) {
  shown << Shown{QStringLiteral("question"), text, title, Icon::None, {}};
  // An unscripted question is answered no, so the code under test carries on instead of waiting
  // for an answer.
  if (questions_.isEmpty()) {
    unexpected << QStringLiteral("question: ") + text;
    return false;
  }
  return questions_.takeFirst();
}

QString ScriptedPrompts::inputBox(const QString& prompt, const QString& title,
                                  const QString& defaultText) {
  shown << Shown{QStringLiteral("input"), prompt, title, Icon::None, defaultText};
  if (inputs_.isEmpty()) {
    unexpected << QStringLiteral("input: ") + prompt;
    return QString();
  }
  return inputs_.takeFirst();
}

QString ScriptedPrompts::openFiles(const QString& title, const QString& filter) {
  // The title serves as both text and title; the filter is kept in `extra`.
  shown << Shown{QStringLiteral("files"), title, title, Icon::None, filter};
  if (files_.isEmpty()) {
    unexpected << QStringLiteral("files: ") + title;
    return QString();
  }
  return files_.takeFirst();
}

QString ScriptedPrompts::browseForFolder(const QString& title, const QString& startFolder) {
  shown << Shown{QStringLiteral("folder"), title, title, Icon::None, startFolder};
  if (folders_.isEmpty()) {
    unexpected << QStringLiteral("folder: ") + title;
    return QString();
  }
  return folders_.takeFirst();
}

QStringList ScriptedPrompts::messages() const {
  QStringList texts;
  for (const Shown& s : shown)
    if (s.kind == QLatin1String("message")) texts << s.text;
  return texts;
}

QStringList ScriptedPrompts::errors() const {
  QStringList texts;
  for (const Shown& s : shown)
    if (s.kind == QLatin1String("message") && s.title == QLatin1String("Application Error"))
      texts << s.text;
  return texts;
}
