// Who the user is on Windows, and what they own.
#include <vector>

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include "base/windows/Internal.h"

namespace Platform::Internal {
namespace {

// One piece of token information of this process; empty when it cannot be read.
std::vector<BYTE> TokenInformation(TOKEN_INFORMATION_CLASS kind) {
  Handle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.receive())) return {};
  DWORD size = 0;
  ::GetTokenInformation(token.get(), kind, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.get(), kind, buffer.data(), size, &size))
    buffer.clear();
  return buffer;
}

}  // namespace

PSID UserSid(std::vector<BYTE>& buffer) {
  buffer = TokenInformation(TokenUser);
  return buffer.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
}

bool OwnedByUser(HANDLE object) {
  PSID owner = nullptr;
  LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
  if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, descriptor.receive()) != ERROR_SUCCESS)
    return false;
  std::vector<BYTE> user;
  const PSID userSid = UserSid(user);
  const std::vector<BYTE> defaultOwner = TokenInformation(TokenOwner);
  const PSID ownerSid = defaultOwner.empty()
                            ? nullptr
                            : reinterpret_cast<const TOKEN_OWNER*>(defaultOwner.data())->Owner;
  return owner &&
         ((userSid && ::EqualSid(owner, userSid)) || (ownerSid && ::EqualSid(owner, ownerSid)));
}

LocalMemory<PSECURITY_DESCRIPTOR> OwnerOnlyDescriptor() {
  std::vector<BYTE> user;
  const PSID sid = UserSid(user);
  LocalMemory<LPWSTR> text;
  LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
  if (!sid || !::ConvertSidToStringSidW(sid, text.receive())) return descriptor;
  const QString sddl = QStringLiteral("D:P(A;OICI;FA;;;%1)(A;OICI;FA;;;SY)")
                           .arg(QString::fromWCharArray(text.get()));
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(sddl), SDDL_REVISION_1,
                                                              descriptor.receive(), nullptr))
    descriptor.reset();
  return descriptor;
}

}  // namespace Platform::Internal
