// Child processes and termination requests on Linux.
#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/Platform.h"

namespace Platform {
namespace {

// Written by the signal handler, read on the event loop.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

void SetCommand(QProcess& process, const QStringList& command) {
  process.setProgram(command.value(0));
  process.setArguments(command.mid(1));
}

void TieToParent(QProcess& process, qint64 memoryLimit) {
  const pid_t parent = ::getpid();
  process.setChildProcessModifier([parent, memoryLimit] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent ended before the tie was made
    if (memoryLimit > 0) {
      const struct rlimit limit { rlim_t(memoryLimit), rlim_t(memoryLimit) };
      ::setrlimit(RLIMIT_AS, &limit);
    }
  });
}

qint64 ChildMemoryLimit() {
#if defined(__SANITIZE_ADDRESS__)
  return 0;  // the address sanitizer reserves terabytes of addresses in every program it builds
#endif
  const qint64 physical = qint64(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
  return std::clamp(physical / 2, qint64(4) << 30, qint64(16) << 30);
}

void OnTerminationRequest(std::function<void()> handler) {
  if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier =
      new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
    char bytes[16];
    while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    handler();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
}

QString CrashDescription(int code) {
  return QStringLiteral("signal %1").arg(code);
}

}  // namespace Platform
