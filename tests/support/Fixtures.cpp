#include "Fixtures.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "filelist/FileList.h"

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
  environment.desktopFolder = [folder] { return folder; };
  if (tweak) tweak(environment);
  form = std::make_unique<Form1>(std::move(environment));
  return *form;
}

Form1& WindowFixture::load(const std::function<void(Form1Environment&)>& tweak) {
  make(tweak).Form_Load();
  return *form;
}

QString WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
  return path;
}

void OnNextDialog(std::function<void(QWidget* dialog)> look) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, look = std::move(look)] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    look(dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  poll->start(0);
}

QByteArray FakeEncoder(const QByteArray& body) {
  return "#!/bin/sh\n" + body + "\n";
}

bool DragAndDrop(Form1& window, const QMimeData& data) {
  QWidget* target = window.ListView1->viewport();
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  const bool accepted = move.isAccepted();
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return accepted;
}

bool DropFiles(Form1& window, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  return DragAndDrop(window, data);
}

QStringList Relative(const QString& root, const QStringList& rows) {
  QStringList relative;
  for (const QString& row : rows)
    relative << (row.startsWith(root + "/") ? row.mid(root.size() + 1) : row);
  return relative;
}
