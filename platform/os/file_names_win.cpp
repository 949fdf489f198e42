// Names on Windows: GetFullPathNameW, GetFinalPathNameByHandleW on the folder, FindFirstFileW for
// the name as stored, GetFileInformationByHandle for the file's identity.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/os/file_names.h"
#include "platform/os/files.h"

namespace vx::files {

namespace {

// Paths turn wide as the file functions turn them.
std::wstring wide(const std::string& utf8) {
  return toPath(utf8).native();
}

// The full path as the system reads it: "/" as "\", "." and ".." gone, a name's trailing dots
// and blanks dropped.
std::wstring fullPath(const std::wstring& name) {
  const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (n == 0) return name;
  std::vector<wchar_t> buffer(n);
  const DWORD m = GetFullPathNameW(name.c_str(), n, buffer.data(), nullptr);
  return m == 0 || m >= n ? name : std::wstring(buffer.data(), m);
}

// The folder's final path: links and junctions followed, long names, the stored letter case.
std::wstring finalFolder(const std::wstring& folder) {
  HANDLE h = CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return folder;
  std::wstring result = folder;
  const DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
  if (n > 0) {
    std::vector<wchar_t> buffer(n + 1);
    const DWORD m = GetFinalPathNameByHandleW(h, buffer.data(), n + 1, FILE_NAME_NORMALIZED);
    if (m > 0 && m <= n) result.assign(buffer.data(), m);
  }
  CloseHandle(h);
  return result;
}

// The file's name as stored (its long name for a short one), or the name as given when there is
// no such file.
std::wstring storedName(const std::wstring& full, const std::wstring& name) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(full.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return name;
  FindClose(h);
  return found.cFileName;
}

std::wstring destination(const std::string& name) {
  const std::wstring full = fullPath(wide(name));
  const auto sep = full.find_last_of(L"\\/");
  if (sep == std::wstring::npos) return full;
  const std::wstring file = full.substr(sep + 1);
  // A drive's root keeps its separator: "C:\" is a folder, "C:" the current folder on C.
  const std::wstring folder = full.substr(0, sep == 2 && full[1] == L':' ? sep + 1 : sep);
  std::wstring resolved = finalFolder(folder);
  if (resolved.empty() || (resolved.back() != L'\\' && resolved.back() != L'/')) resolved += L'\\';
  return resolved + storedName(full, file);
}

bool identity(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h =
      CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  return ok;
}

}  // namespace

bool sameDestination(const std::string& a, const std::string& b) {
  const std::wstring da = destination(a), db = destination(b);
  // The file system's own rule: ordinal, without letter case.
  return CompareStringOrdinal(da.c_str(), static_cast<int>(da.size()), db.c_str(),
                              static_cast<int>(db.size()), TRUE) == CSTR_EQUAL;
}

bool sameExistingFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  return identity(a, ia) && identity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

NameLimit nameLimit(const std::string& path, std::size_t extra) {
  NameLimit result;
  // MAX_PATH counts the terminating NUL.
  result.fits = fullPath(wide(path)).size() + extra <= MAX_PATH - 1;
  result.limitText = std::to_string(MAX_PATH) + " znaků na celou cestu k souboru";
  return result;
}

}  // namespace vx::files
