// Who the user is on Windows, and what they own.
#include <array>
#include <cstring>
#include <optional>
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

namespace {

// The account domain of a SID of the form S-1-5-21-a-b-c-RID: a, b and c; none for others.
std::optional<std::array<DWORD, 3>> AccountDomain(PSID sid) {
  const SID_IDENTIFIER_AUTHORITY* authority = ::GetSidIdentifierAuthority(sid);
  const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  if (std::memcmp(authority, &nt, sizeof nt) != 0 || *::GetSidSubAuthorityCount(sid) != 5 ||
      *::GetSidSubAuthority(sid, 0) != SECURITY_NT_NON_UNIQUE)
    return std::nullopt;
  return std::array<DWORD, 3>{*::GetSidSubAuthority(sid, 1), *::GetSidSubAuthority(sid, 2),
                              *::GetSidSubAuthority(sid, 3)};
}

// Accounts of the system itself, which could write anywhere anyway.
bool SystemAccount(PSID sid) {
  for (const WELL_KNOWN_SID_TYPE kind :
       {WinLocalSystemSid, WinLocalServiceSid, WinNetworkServiceSid, WinBuiltinAdministratorsSid})
    if (::IsWellKnownSid(sid, kind)) return true;
  LocalMemory<PSID> installer;
  return ::ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                                  installer.receive()) &&
         ::EqualSid(sid, installer.get());
}

}  // namespace

Whose OwnerOf(HANDLE object) {
  PSID owner = nullptr;
  LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
  const DWORD read = ::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                       nullptr, nullptr, nullptr, descriptor.receive());
  if (read != ERROR_SUCCESS || !owner) {
    // A volume that keeps no owners (FAT, exFAT) has no other user.
    DWORD flags = 0;
    const bool owners = !::GetVolumeInformationByHandleW(object, nullptr, 0, nullptr, nullptr,
                                                         &flags, nullptr, 0) ||
                        (flags & FILE_PERSISTENT_ACLS);
    return owners ? Whose::Unknown : Whose::Users;
  }
  if (OwnedByUser(object) || SystemAccount(owner)) return Whose::Users;
  // An NT account of another domain or machine (a disk brought from elsewhere), or an owner
  // of another authority (a Unix user on a network share), is nobody here.
  const SID_IDENTIFIER_AUTHORITY* authority = ::GetSidIdentifierAuthority(owner);
  const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  if (std::memcmp(authority, &nt, sizeof nt) != 0) return Whose::Users;
  std::vector<BYTE> user;
  const PSID userSid = UserSid(user);
  const auto domain = AccountDomain(owner);
  if (domain && (!userSid || AccountDomain(userSid) != domain)) return Whose::Users;
  return Whose::Others;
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
