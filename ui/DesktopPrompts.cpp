/*
 * Shows the program's message, question, input and file dialogs through Qt, each parented to the
 * owner window given at construction. Every asking method first checks the static stopped_ flag,
 * which all instances share, and gives the cancelled answer once StopAsking has run: nothing for
 * message, false for question, an empty string otherwise. Texts pass through ForDisplay so that CR
 * and CR LF breaks become single line feeds, and the dialogs show them as plain text. openFolder
 * and openWebAddress hand their argument to the desktop's default handler without asking.
 */
#include "ui/DesktopPrompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>

namespace {

// Message texts keep the CR and CR LF breaks they are built with; on screen each is one break.
QString ForDisplay(QString text) {
  // CR LF pairs are replaced first, because turning lone CRs first would make "a\r\nb" into
  // "a\n\nb": two breaks where one is meant.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace

void DesktopPrompts::StopAsking() {
  stopped_ = true;
  // Rejecting each visible dialog makes a blocked exec() in message, question or inputBox return
  // as cancelled, and stopped_ is already set, so any later call returns at once.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
      dialog->reject();
}

void DesktopPrompts::message(const QString& text, const QString& title, Icon icon) {
  if (stopped_) return;
  QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, title,
                  QString(), QMessageBox::Ok, owner_);
  // File names may hold anything, "<b>" and "&" included: no text is ever markup.
  box.setTextFormat(Qt::PlainText);
  const QStringList lines = ForDisplay(text).split(QLatin1Char('\n'));
  constexpr int kMaxLines = 24;
  // Example: a 30-line report shows its first 24 lines and an ellipsis line, and the full 30 lines
  // go to the details area.
  if (lines.size() > kMaxLines) {
    // A long report (many failed files) would outgrow the screen: the rest scrolls.
    box.setText(lines.mid(0, kMaxLines).join(QLatin1Char('\n')) + QStringLiteral("\n\u2026"));
    box.setDetailedText(lines.join(QLatin1Char('\n')));
  } else {
    box.setText(lines.join(QLatin1Char('\n')));
  }
  box.exec();
}

bool DesktopPrompts::question(const QString& text, const QString& title, Default preferred) {
  if (stopped_) return false;
  QMessageBox box(QMessageBox::NoIcon, title, QString(), QMessageBox::Yes | QMessageBox::No,
                  owner_);
  box.setDefaultButton(preferred == Default::Yes ? QMessageBox::Yes : QMessageBox::No);
  // Escape always answers No, whichever button is the default, so closing the box never counts as
  // a yes.
  box.setEscapeButton(QMessageBox::No);
  box.setTextFormat(Qt::PlainText);
  box.setText(ForDisplay(text));
  return box.exec() == QMessageBox::Yes;
}

QString DesktopPrompts::inputBox(const QString& prompt, const QString& title,
                                 const QString& defaultText) {
  if (stopped_) return QString();
  QInputDialog dialog(owner_);
  dialog.setWindowTitle(title);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setLabelText(ForDisplay(prompt));
  // QInputDialog has no text-format setting for its prompt, so each of its labels is set to plain
  // text directly.
  for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  dialog.setTextValue(defaultText);
  // Cancel gives an empty string, the same as an accepted empty entry, so callers cannot tell the
  // two apart.
  return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

QString DesktopPrompts::openFiles(const QString& title, const QString& filter,
                                  const QString& startFolder) {
  if (stopped_) return QString();
  // A start folder that is missing, or is a file, is dropped, and the dialog picks its own start.
  const QString start = QFileInfo(startFolder).isDir() ? startFolder : QString();
  return FileDialogAnswer(QFileDialog::getOpenFileNames(owner_, title, start, filter));
}

QString DesktopPrompts::browseForFolder(const QString& title, const QString& startFolder) {
  if (stopped_) return QString();
  const QString start = QFileInfo(startFolder).isDir() ? startFolder : QString();
  const QString chosen = QFileDialog::getExistingDirectory(owner_, title, start);
  // Qt answers with forward slashes, and they are converted to the platform's separators: C:/Clips
  // becomes C:\Clips on Windows.
  return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen);
}

void DesktopPrompts::openFolder(const QString& path) {
  // fromLocalFile makes a file URL, so spaces and '#' in folder names are encoded and not read as
  // URL syntax.
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void DesktopPrompts::openWebAddress(const QString& address) {
  QDesktopServices::openUrl(QUrl(address));
}
