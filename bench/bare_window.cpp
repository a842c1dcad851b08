// The reference for the start-up benchmark: a bare Qt window of Clipvario's size. With the
// argument "text" it shows one line of text too, which makes Qt read the system's fonts first.

#include <unistd.h>
#include <QApplication>
#include <QLabel>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QWidget window;
  window.setFixedSize(536, 512);
  if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("text"))
    (new QLabel(QStringLiteral("Start Converting"), &window))->move(16, 16);
  window.show();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &window, [&] {
    if (!window.windowHandle() || !window.windowHandle()->isExposed()) return;
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
    ::_exit(0);
  });
  poll.start(0);
  return application.exec();
}
