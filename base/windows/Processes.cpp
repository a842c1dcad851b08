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

void SetCommandLine(QProcess& process, const QString& commandLine) {
  const QStringList words = QProcess::splitCommand(commandLine);
  process.setProgram(words.isEmpty() ? QString() : words.first());
  if (words.isEmpty()) return;
  // Windows programs read their own command line: what follows the program goes as it stands.
  qsizetype i = 0;
  while (i < commandLine.size() && commandLine[i].isSpace()) ++i;
  if (i < commandLine.size() && commandLine[i] == QLatin1Char('"')) {
    const qsizetype close = commandLine.indexOf(QLatin1Char('"'), i + 1);
    i = close < 0 ? commandLine.size() : close + 1;
  } else {
    while (i < commandLine.size() && !commandLine[i].isSpace()) ++i;
  }
  process.setNativeArguments(commandLine.mid(i).trimmed());
}

void SetWindowStyle(QProcess& process, int style) {
  process.setCreateProcessArgumentsModifier([style](QProcess::CreateProcessArguments* arguments) {
    if (style == 0) {
      arguments->flags |= CREATE_NO_WINDOW;  // not even a console window for a moment
      return;
    }
    static constexpr WORD kShow[] = {SW_HIDE,           SW_SHOWNORMAL,     SW_SHOWMINIMIZED,
                                     SW_SHOWMAXIMIZED,  SW_SHOWNOACTIVATE, SW_SHOW,
                                     SW_SHOWMINNOACTIVE};
    arguments->flags &= ~DWORD(CREATE_NO_WINDOW);
    arguments->flags |= CREATE_NEW_CONSOLE;
    arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
    arguments->startupInfo->wShowWindow = kShow[std::clamp(style, 0, 6)];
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
