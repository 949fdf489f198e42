// File access on Windows: access lists (DACLs) and the hidden, system and read-only attributes.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/file_access.h"
#include "platform/os/files.h"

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

// A file's security descriptor with its access list (DACL), freed with it.
class SecurityInfo {
 public:
  SecurityInfo() = default;
  ~SecurityInfo() {
    if (sd_) LocalFree(sd_);
  }
  SecurityInfo(const SecurityInfo&) = delete;
  SecurityInfo& operator=(const SecurityInfo&) = delete;

  // ERROR_SUCCESS, or the system's error code.
  DWORD read(const std::wstring& path) {
    return GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                 nullptr, &dacl_, nullptr, &sd_);
  }
  PACL dacl() const { return dacl_; }
  bool isProtected() const {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    return GetSecurityDescriptorControl(sd_, &control, &revision) && (control & SE_DACL_PROTECTED);
  }

 private:
  PACL dacl_ = nullptr;  // null: no list, everyone may do everything
  PSECURITY_DESCRIPTOR sd_ = nullptr;
};

// Whether two lists hold the same entries in the same order.
bool sameEntries(PACL a, PACL b) {
  if (!a || !b) return a == b;
  if (a->AceCount != b->AceCount) return false;
  for (WORD i = 0; i < a->AceCount; ++i) {
    void* x = nullptr;
    void* y = nullptr;
    if (!GetAce(a, i, &x) || !GetAce(b, i, &y)) return false;
    const auto size = static_cast<const ACE_HEADER*>(x)->AceSize;
    if (size != static_cast<const ACE_HEADER*>(y)->AceSize || std::memcmp(x, y, size) != 0)
      return false;
  }
  return true;
}

// The list's bytes with every entry marked as the file's own, not inherited; empty for no list.
std::vector<BYTE> explicitCopy(PACL dacl) {
  if (!dacl) return {};
  const BYTE* bytes = reinterpret_cast<const BYTE*>(dacl);
  std::vector<BYTE> copy(bytes, bytes + dacl->AclSize);
  auto* acl = reinterpret_cast<PACL>(copy.data());
  for (WORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (GetAce(acl, i, &ace)) static_cast<ACE_HEADER*>(ace)->AceFlags &= ~INHERITED_ACE;
  }
  return copy;
}

void setDacl(std::wstring& path, PACL dacl, SECURITY_INFORMATION inheritance) {
  const DWORD rc =
      SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance,
                            nullptr, nullptr, dacl, nullptr);
  if (rc != ERROR_SUCCESS) fail(rc, files::Stage::Transfer);
}

// Whether the list, set on a new file beside path with its inherited entries inherited again
// from the folder, comes out as it is: not when the folder now gives more or other entries, or
// the system keeps no inheritance (Wine), nor when the trial fails. Tried on an empty file, so
// the data is never open to more than the old file's readers.
bool inheritsAlike(PACL dacl, const std::wstring& path) {
  // As long as path (whose name is unique), so no name limit is passed that path did not pass.
  std::wstring name = path;
  name.back() = name.back() == L'~' ? L'_' : L'~';
  const std::string trial = files::fromPath(name);
  try {
    if (!createOwnerOnlyFile(trial)) return false;
  } catch (const files::FileError&) {
    return false;
  }
  SecurityInfo now;
  const bool alike =
      SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS &&
      now.read(name) == ERROR_SUCCESS && sameEntries(dacl, now.dacl());
  files::removeQuietly(trial);
  return alike;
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
    setDacl(to, &empty, UNPROTECTED_DACL_SECURITY_INFORMATION);
    return Taken::All;
  }

  // Before the list, which may not let this user change attributes.
  const DWORD own = GetFileAttributesW(to.c_str());
  if (own == INVALID_FILE_ATTRIBUTES) fail(GetLastError(), files::Stage::Transfer);
  const DWORD wanted = (own & ~kKeptAttributes) | (attributes & kKeptAttributes);
  if (wanted != own && !SetFileAttributesW(to.c_str(), wanted))
    fail(GetLastError(), files::Stage::Transfer);

  SecurityInfo old;
  const DWORD rc = old.read(from);
  if (rc == ERROR_ACCESS_DENIED) {
    // Its list is not for this user to see: the replacement stays for its owner alone.
    return Taken::OwnerOnly;
  }
  if (rc != ERROR_SUCCESS) fail(rc, files::Stage::Open);
  if (!old.isProtected() && inheritsAlike(old.dacl(), to)) {
    setDacl(to, old.dacl(), UNPROTECTED_DACL_SECURITY_INFORMATION);
    return Taken::All;
  }
  // The old entries as they were, none inherited any more. Set as they are: the named call
  // would merge the folder's entries in anyway under Wine.
  std::vector<BYTE> copy = explicitCopy(old.dacl());
  SECURITY_DESCRIPTOR sd;
  if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(
          &sd, TRUE, copy.empty() ? nullptr : reinterpret_cast<PACL>(copy.data()), FALSE) ||
      !SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED) ||
      !SetFileSecurityW(to.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        &sd))
    fail(GetLastError(), files::Stage::Transfer);
  return Taken::All;
}

}  // namespace vx::file_access
