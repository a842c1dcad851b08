/*
 * Creates the application in the Fusion style, runs Form_Load on the main window before it is
 * shown, then runs the event loop until the application quits.
 */
#include <QApplication>
#include <QStyleFactory>

#include "app/Form1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setDesktopFileName(QStringLiteral("clipvario"));
  Form1 window;
  window.Form_Load();
  window.show();
  return application.exec();
}
