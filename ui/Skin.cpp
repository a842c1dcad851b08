/*
 * Loads a Qt style-sheet skin and applies it to the main window, or to the whole application when
 * dialogs are skinned too. ApplySkin looks for the skin file beside the program and paints the
 * window and the given containers in the palette's button colour. It then drives the engine
 * through load, options, dialogs, children and apply, in that order; the flags set before
 * ApplyWindow decide where the sheet goes.
 */
#include "ui/Skin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QWidget>

#include "base/Platform.h"
#include "steps/FailureGuard.h"

Outcome<> StyleSheetSkinEngine::LoadSkin(const QString& file) {
  QFile skin(file);
  if (!skin.open(QIODevice::ReadOnly | QIODevice::Text))
    return Failure{QStringLiteral("Cannot read the skin %1: %2").arg(file, skin.errorString()),
                   ErrorCode::PermissionDenied};
  sheet_ = QString::fromUtf8(skin.readAll());
  return {};
}

void StyleSheetSkinEngine::ApplyWindow(QWidget* window) {
  // The dialogs flag wins: with both flags set, as ApplySkin leaves them, the sheet goes to the
  // application and the window takes it from there.
  if (dialogs_ && qApp)
    qApp->setStyleSheet(sheet_);  // message boxes and dialogs inherit it
  else if (children_ && window)
    window->setStyleSheet(sheet_);
}

QString SkinFilePath(const QString& programFolder) {
  const QChar separator = QDir::separator();
  return programFolder + separator + QStringLiteral("x") + separator + QStringLiteral("o.cjs");
}

bool SkinFileExists(const QString& path) {
  // A hidden or a system file counts as absent.
  namespace Attribute = Platform::Attribute;
  // The file counts only when this value is not negative and has neither bit set, and Qt also sees
  // a regular, visible file whose name does not begin with a dot.
  const int attributes = Platform::AttributesOf(path);
  const QFileInfo info(path);
  return attributes >= 0 && !(attributes & (Attribute::Hidden | Attribute::System)) &&
         info.isFile() && !info.isHidden() && !info.fileName().startsWith(QLatin1Char('.'));
}

Outcome<> ApplySkin(const QString& programFolder, QWidget& window,
                    const QList<QWidget*>& containers, SkinEngine& engine) {
  const QString file = SkinFilePath(programFolder);
  if (!SkinFileExists(file)) return {};

  // The colour is read from the application palette before any sheet is loaded.
  const QColor buttonFace = QApplication::palette().color(QPalette::Button);
  const auto paint = [&](QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, buttonFace);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
  };
  paint(window);
  for (QWidget* container : containers) paint(*container);

  // A failed load returns after the window is already painted, so the colour stays and the sheet
  // is not applied.
  if (Outcome<> loaded = engine.LoadSkin(file); !loaded.ok()) return loaded;
  // The options are read and OR-ed, so any bits the engine already holds are kept.
  engine.SetOptions(engine.Options() | 1);
  engine.SetSkinDialogs(true);
  engine.SetSkinChildren(true);
  engine.ApplyWindow(&window);
  return {};
}
