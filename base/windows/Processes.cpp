// Child processes and termination requests on Windows.
#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <algorithm>

#include <windows.h>

#include "base/windows/Internal.h"

namespace Platform {
using namespace Internal;
namespace {

HANDLE TheJob() {
  static const HANDLE job = [] {
    HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
    if (made) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      ::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return made;  // never closed: the system closes it when this process ends, however
  }();
  return job;
}

std::function<void()>* g_onTermination = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
  if (!g_onTermination) return FALSE;
  QMetaObject::invokeMethod(QCoreApplication::instance(), *g_onTermination, Qt::QueuedConnection);
  return TRUE;
}

}  // namespace

void SetCommand(QProcess& process, const QStringList& command) {
  // Qt joins the arguments into one command line, quoted as programs here split it.
  process.setProgram(command.value(0));
  process.setArguments(command.mid(1));
  process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
    arguments->flags |= CREATE_NO_WINDOW;  // not even a console window for a moment
  });
}

void TieToParent(QProcess& process) {
  // In a job that ends with this process: the system kills its members when the last handle
  // to the job goes, which is when this process ends.
  QObject::connect(&process, &QProcess::started, &process, [&process] {
    const Handle child(
        ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId())));
    if (!child.valid()) return;
    if (const HANDLE job = TheJob()) ::AssignProcessToJobObject(job, child.get());
  });
}

void OnTerminationRequest(std::function<void()> handler) {
  // A window asked to end gets a close event from Qt already; this covers the console that
  // started the program (Ctrl+C, Ctrl+Break, its window closed).
  if (g_onTermination) return;
  g_onTermination = new std::function<void()>(std::move(handler));
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

QString CrashDescription(int code) {
  return QStringLiteral("exception 0x") +
         QString::number(quint32(code), 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

}  // namespace Platform
