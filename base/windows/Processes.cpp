// Child processes and termination requests on Windows.
#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <algorithm>
#include <map>
#include <memory>

#include <windows.h>

#include "base/windows/Internal.h"

namespace Platform {
using namespace Internal;
namespace {

// One job for each memory limit (0: none), all made on the window's thread.
HANDLE TheJob(qint64 memoryLimit) {
  static std::map<qint64, HANDLE> jobs;
  if (const auto found = jobs.find(memoryLimit); found != jobs.end()) return found->second;
  HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
  if (made) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (memoryLimit > 0) {
      limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
      limits.ProcessMemoryLimit = SIZE_T(memoryLimit);
    }
    ::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  jobs[memoryLimit] = made;  // never closed: the system closes it when this process ends
  return made;
}

std::function<void()>* g_onTermination = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
  if (!g_onTermination) return FALSE;
  QMetaObject::invokeMethod(QCoreApplication::instance(), *g_onTermination, Qt::QueuedConnection);
  return TRUE;
}

// Adds to what a process's creation already changes: each of these functions adds its own part.
void AlsoModify(QProcess& process, std::function<void(QProcess::CreateProcessArguments*)> more) {
  process.setCreateProcessArgumentsModifier(
      [before = process.createProcessArgumentsModifier(),
       more = std::move(more)](QProcess::CreateProcessArguments* arguments) {
        if (before) before(arguments);
        more(arguments);
      });
}

}  // namespace

void SetCommand(QProcess& process, const QStringList& command) {
  // Qt joins the arguments into one command line, quoted as programs here split it.
  process.setProgram(command.value(0));
  process.setArguments(command.mid(1));
  AlsoModify(process, [](QProcess::CreateProcessArguments* arguments) {
    arguments->flags |= CREATE_NO_WINDOW;  // not even a console window for a moment
  });
}

void TieToParent(QProcess& process, qint64 memoryLimit) {
  // In a job that ends with this process: the system kills its members when the last handle
  // to the job goes, which is when this process ends. The child is made suspended and runs
  // only once it is in the job, so a program that ends in between leaves nothing running.
  // Qt keeps the creation's handles until the process ends; `started` comes straight after it.
  auto created = std::make_shared<PROCESS_INFORMATION*>(nullptr);
  AlsoModify(process, [created](QProcess::CreateProcessArguments* arguments) {
    arguments->flags |= CREATE_SUSPENDED;
    *created = arguments->processInformation;
  });
  QObject::connect(&process, &QProcess::started, &process, [created, memoryLimit] {
    const PROCESS_INFORMATION* child = std::exchange(*created, nullptr);
    if (!child) return;
    if (const HANDLE job = TheJob(memoryLimit)) ::AssignProcessToJobObject(job, child->hProcess);
    ::ResumeThread(child->hThread);
  });
}

qint64 ChildMemoryLimit() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  const qint64 physical = ::GlobalMemoryStatusEx(&status) ? qint64(status.ullTotalPhys) : 0;
  return std::clamp(physical / 2, qint64(4) << 30, qint64(16) << 30);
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
