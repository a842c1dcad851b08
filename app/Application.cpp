#include "app/Application.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "base/Platform.h"
#include "filelist/Arguments.h"
#include "steps/TimedPart.h"
#include "ui/DesktopPrompts.h"

namespace {
bool g_endRequested = false;
}

bool EndRequested() {
  return g_endRequested;
}

void CloseOnTerminationRequest(Form1& window) {
  // Asked to end (logout, kill, Ctrl+C): close as the user would, so a running batch stops its
  // encoder and removes its files, then leave. A dialog open meanwhile, at start-up too, is
  // cancelled and no other opens, so nothing holds the program.
  Platform::OnTerminationRequest([&window] {
    g_endRequested = true;
    DesktopPrompts::StopAsking();
    window.close();
    QCoreApplication::quit();
  });
}

int RunApplication(int& argc, char* argv[], Form1Environment environment,
                   const std::function<void(Form1&)>& shown) {
  auto application = std::make_unique<TimedPart>("start-up: application");
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setDesktopFileName(QStringLiteral("clipvario"));
  application.reset();
  auto controls = std::make_unique<TimedPart>("start-up: controls");
  Form1 window(std::move(environment));
  CloseOnTerminationRequest(window);
  controls.reset();
  window.Form_Load();
  // Asked to end during start-up: the event loop, not yet running, missed it.
  if (g_endRequested) return 0;
  window.show();
  // "Open with", or a command line: the files and folders are added as a drop adds them, once
  // the window is up.
  const QStringList paths =
      PathsFromArguments(QCoreApplication::arguments().mid(1), QDir::currentPath());
  if (!paths.isEmpty())
    QTimer::singleShot(0, &window, [&window, paths] { window.ListView1_Drop(paths); });
  if (shown) {
    // Polls until the window system reports the window exposed.
    auto* poll = new QTimer(&window);
    auto firstPaint = std::make_shared<TimedPart>("start-up: show and first paint");
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, shown, firstPaint] {
      if (!window.windowHandle() || !window.windowHandle()->isExposed()) return;
      poll->stop();
      firstPaint->end();
      shown(window);
    });
    poll->start(0);
  }
  return app.exec();
}
