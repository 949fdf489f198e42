// File access on Windows: access lists (DACLs) and the hidden, system and read-only attributes.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <string>
#include <vector>

#include "platform/file_access.h"
#include "platform/files.h"

namespace vx::file_access {

namespace {

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

[[noreturn]] void fail(DWORD err, files::Stage stage) {
  files::failWith(static_cast<int>(err), stage);
}

std::wstring wide(const std::string& path) {
  return files::toPath(path).wstring();
}

// The user the process runs as, from its token.
std::vector<BYTE> currentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    fail(GetLastError(), files::Stage::Open);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  const BOOL got = size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  const DWORD err = got ? ERROR_SUCCESS : GetLastError();
  CloseHandle(token);
  if (!got) fail(err, files::Stage::Open);
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

}  // namespace

bool createOwnerOnlyFile(const std::string& path) {
  // Protected, so the folder's inheritable entries (Users: read, ...) stay out.
  std::vector<BYTE> sid = currentUserSid();
  std::vector<BYTE> aclBytes(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid.size());
  auto* acl = reinterpret_cast<PACL>(aclBytes.data());
  SECURITY_DESCRIPTOR sd;
  if (!InitializeAcl(acl, static_cast<DWORD>(aclBytes.size()), ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid.data()) ||
      !InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    fail(GetLastError(), files::Stage::Open);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &sd, FALSE};
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return true;
  }
  const DWORD err = GetLastError();
  if (err != ERROR_FILE_EXISTS) fail(err, files::Stage::Open);
  return false;
}

bool isReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         (attributes & FILE_ATTRIBUTE_READONLY);
}

Taken takeAccessOf(const std::string& replaced, const std::string& replacement) {
  const std::wstring from = wide(replaced);
  std::wstring to = wide(replacement);
  const DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) fail(err, files::Stage::Open);
    // What a file created in the folder gets: its inheritable entries alone.
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION))
      fail(GetLastError(), files::Stage::Transfer);
    const DWORD rc =
        SetNamedSecurityInfoW(to.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &empty, nullptr);
    if (rc != ERROR_SUCCESS) fail(rc, files::Stage::Transfer);
    return Taken::All;
  }

  // Before the list, which may not let this user change attributes.
  const DWORD own = GetFileAttributesW(to.c_str());
  if (own == INVALID_FILE_ATTRIBUTES) fail(GetLastError(), files::Stage::Transfer);
  const DWORD wanted = (own & ~kKeptAttributes) | (attributes & kKeptAttributes);
  if (wanted != own && !SetFileAttributesW(to.c_str(), wanted))
    fail(GetLastError(), files::Stage::Transfer);

  Taken taken = Taken::All;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  DWORD rc = GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                   nullptr, &dacl, nullptr, &sd);
  if (rc == ERROR_ACCESS_DENIED) {
    // Its list is not for this user to see: the replacement stays for its owner alone.
    taken = Taken::OwnerOnly;
  } else if (rc != ERROR_SUCCESS) {
    fail(rc, files::Stage::Open);
  } else {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    // Entries the old file inherited are dropped here and inherited again from the folder.
    const SECURITY_INFORMATION info =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    rc = SetNamedSecurityInfoW(to.data(), SE_FILE_OBJECT, info, nullptr, nullptr, dacl, nullptr);
    LocalFree(sd);
    if (rc != ERROR_SUCCESS) fail(rc, files::Stage::Transfer);
  }

  return taken;
}

}  // namespace vx::file_access
