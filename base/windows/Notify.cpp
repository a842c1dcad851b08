// Desktop notifications on Windows: the balloon of a notification-area icon that is there for
// as long as the balloon lasts.
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <memory>

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "base/Platform.h"
#include "base/windows/Internal.h"

namespace Platform {

namespace {

template <size_t N>
void CopyInto(wchar_t (&field)[N], const QString& text) {
  const qsizetype length = std::min<qsizetype>(text.size(), N - 1);
  std::copy_n(Internal::Wide(text), length, field);
  field[length] = L'\0';
}

// The icon goes with its window; the balloon stays in the notification centre.
void RemoveIcon(HWND owner) {
  NOTIFYICONDATAW gone{};
  gone.cbSize = sizeof gone;
  gone.hWnd = owner;
  gone.uID = 1;
  ::Shell_NotifyIconW(NIM_DELETE, &gone);
  ::DestroyWindow(owner);
}

}  // namespace

void Notify(const QString& title, const QString& text) {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  // A message-only window owns the icon.
  HWND owner =
      ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!owner) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner;
  data.uID = 1;
  data.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
  // The program's own icon; a build without one (a test) shows the system's.
  data.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), L"IDI_ICON1");
  if (!data.hIcon) data.hIcon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
  CopyInto(data.szTip, QStringLiteral("Clipvario"));
  CopyInto(data.szInfoTitle, title);
  CopyInto(data.szInfo, text);
  data.dwInfoFlags = NIIF_INFO;
  if (!::Shell_NotifyIconW(NIM_ADD, &data)) {
    ::DestroyWindow(owner);
    return;
  }
  auto* timer = new QTimer(app);
  timer->setSingleShot(true);
  auto removed = std::make_shared<bool>(false);
  const auto remove = [owner, timer, removed] {
    if (*removed) return;
    *removed = true;
    RemoveIcon(owner);
    timer->deleteLater();
  };
  QObject::connect(timer, &QTimer::timeout, timer, remove);
  QObject::connect(app, &QCoreApplication::aboutToQuit, timer, remove);
  timer->start(15000);
}

}  // namespace Platform
