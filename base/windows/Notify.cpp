// Desktop notifications on Windows: the balloon of a notification-area icon that is there for
// as long as the balloon lasts. A click on the balloon takes its offer.
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "base/Platform.h"
#include "base/windows/Internal.h"

namespace Platform {

namespace {

// The shell tells of the icon with this message: the event in the low word of lParam.
constexpr UINT kIconMessage = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"ClipvarioNotification";

template <size_t N>
void CopyInto(wchar_t (&field)[N], const QString& text) {
  const qsizetype length = std::min<qsizetype>(text.size(), N - 1);
  std::copy_n(Internal::Wide(text), length, field);
  field[length] = L'\0';
}

// One balloon: its icon, the message-only window that owns it, and its offer. It goes with the
// balloon's time, a click on it, or the program's end; the balloon stays in the notification
// centre.
class Balloon final : public QObject {
 public:
  Balloon(HWND owner, std::function<void()> taken)
      : QObject(QCoreApplication::instance()), owner_(owner), taken_(std::move(taken)) {
    ::SetWindowLongPtrW(owner_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    QTimer::singleShot(15000, this, &QObject::deleteLater);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Balloon::remove);
  }
  ~Balloon() override { remove(); }

  void clicked() {
    // Taken on the next turn, not inside the shell's message.
    if (taken_)
      QMetaObject::invokeMethod(QCoreApplication::instance(), taken_, Qt::QueuedConnection);
    taken_ = nullptr;
    deleteLater();
  }

 private:
  void remove() {
    if (!owner_) return;
    NOTIFYICONDATAW gone{};
    gone.cbSize = sizeof gone;
    gone.hWnd = owner_;
    gone.uID = 1;
    ::Shell_NotifyIconW(NIM_DELETE, &gone);
    ::SetWindowLongPtrW(owner_, GWLP_USERDATA, 0);
    ::DestroyWindow(std::exchange(owner_, nullptr));
  }

  HWND owner_;
  std::function<void()> taken_;
};

LRESULT CALLBACK BalloonWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kIconMessage && LOWORD(lParam) == NIN_BALLOONUSERCLICK) {
    if (auto* balloon = reinterpret_cast<Balloon*>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
      balloon->clicked();
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window of a class whose procedure hears the icon's clicks.
HWND OwnerWindow() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = BalloonWindow;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return ::RegisterClassExW(&windowClass) != 0;
  }();
  if (!registered) return nullptr;
  return ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           ::GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

void Notify(const QString& title, const QString& text, const NotifyOffer& offer) {
  if (!QCoreApplication::instance()) return;
  HWND owner = OwnerWindow();
  if (!owner) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner;
  data.uID = 1;
  data.uFlags = NIF_ICON | NIF_TIP | NIF_INFO | NIF_MESSAGE;
  data.uCallbackMessage = kIconMessage;
  // The program's own icon; a build without one (a test) shows the system's.
  data.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), L"IDI_ICON1");
  if (!data.hIcon) data.hIcon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
  CopyInto(data.szTip, QStringLiteral("Clipvario"));
  CopyInto(data.szInfoTitle, title);
  // A balloon has no buttons: its text says what a click does.
  CopyInto(data.szInfo,
           offer.taken ? text + QStringLiteral("\n") + offer.label + QLatin1Char('.') : text);
  data.dwInfoFlags = NIIF_INFO;
  if (!::Shell_NotifyIconW(NIM_ADD, &data)) {
    ::DestroyWindow(owner);
    return;
  }
  new Balloon(owner, offer.taken);
}

}  // namespace Platform
