// Files on Windows: wide names throughout, share modes, GetModuleFileNameW, MoveFileExW,
// FindFirstFileExW.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/os/files.h"
#include "platform/os/wide_name_win.h"

namespace vx::files {

namespace {

// Does the file work through the wide Windows API: names go in through wide and come back through
// narrow, and fail turns a GetLastError code into a FileError. Handle closes what the reading and
// inspecting functions open, also when they throw. placeFile writes and flushes a temporary file,
// closes it, and then moves it to the target's name. GetLastError has to be read before another
// API call can change it, which fixes the order of several steps below.
std::string narrow(std::wstring_view w) {
  std::string out;
  unicode::appendUtf16AsUtf8(
      out, std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
  return out;
}

// The reserved device names, in any folder and with any extension ("CON.db", "nul.txt",
// "COM1.x"), blanks before the dot ignored: Windows opens the device, not a file of that name.
bool isDeviceName(std::wstring_view path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  // "C:NUL" has a drive but no separator, so the two drive characters are dropped before the name
  // is compared.
  if (name.size() >= 2 && name[1] == L':' && slash == std::wstring_view::npos)
    name.remove_prefix(2);
  // Cut at the first dot or colon: "logs\nul .txt" becomes "nul ", then "nul" once the blank is
  // dropped, and "NUL" in upper case, which matches.
  name = name.substr(0, name.find_first_of(L".:"));
  while (!name.empty() && name.back() == L' ') name.remove_suffix(1);
  std::wstring upper;
  // Raises ASCII letters alone, so the result does not depend on the locale.
  for (wchar_t c : name) upper += (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL") return true;
  // Just four characters can match from here: "COM1" goes on to the digit test, "COM10" and "COMA"
  // are ordinary names.
  if (upper.size() != 4 || (upper.compare(0, 3, L"COM") != 0 && upper.compare(0, 3, L"LPT") != 0))
    return false;
  const wchar_t digit = upper[3];
  // Windows takes the superscript digits one, two and three as port numbers too.
  return (digit >= L'0' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' ||
         digit == L'\u00b3';
}

Failure classify(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Failure::NotFound;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return Failure::InvalidName;
    case ERROR_TOO_MANY_OPEN_FILES:
      return Failure::TooManyOpen;
    case ERROR_ACCESS_DENIED:
    // A file that another process holds open without the sharing asked for is reported as denied,
    // like missing permission.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Failure::AccessDenied;
    default:
      return Failure::Other;
  }
}

}  // namespace

// Without its line end and final full stop.
std::string systemMessage(int code) {
  const DWORD err = static_cast<DWORD>(code);
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast; LocalFree gives it back. IGNORE_INSERTS leaves placeholders such as %1 alone, since no
  // arguments are passed for them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, err, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  // "Access is denied.\r\n" becomes "Access is denied".
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.'))
    text.pop_back();
  // A code the system has no text for still gives a message, with its number in it.
  if (text.empty()) return "Windows error " + std::to_string(err);
  return narrow(text);
}

namespace {

// err is taken by value before the message is built, so the API calls in systemMessage cannot
// change the code reported.
[[noreturn]] void fail(DWORD err, Stage stage = Stage::Transfer) {
  throw FileError(classify(err), stage, static_cast<int>(err),
                  systemMessage(static_cast<int>(err)));
}

// Owns one file handle, with INVALID_HANDLE_VALUE for none, so the result of a failed CreateFileW
// can be put in and tested afterwards. Not copyable, as two owners would close the same handle
// twice.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  // Hands the handle over without closing it; the caller must close it. placeFile uses this to see
  // the result of CloseHandle.
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE h_;
};

}  // namespace

std::string executableDir() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return "./";
    // A path that does not fit is cut and n equals the buffer's size, so only a smaller n is a
    // whole path. Otherwise the buffer doubles, from 260 to 520 characters and so on.
    if (n < buffer.size()) {
      std::wstring_view path(buffer.data(), n);
      const auto sep = path.find_last_of(L"\\/");
      if (sep == std::wstring_view::npos) return "./";
      return narrow(path.substr(0, sep + 1));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string readFile(const std::string& path, Sharing sharing) {
  // ReadOnly refuses writers and deleters while the file is open, and the open itself fails when
  // someone already has it open for writing. Otherwise others may write, rename or delete it
  // meanwhile.
  const DWORD share = sharing == Sharing::ReadOnly
                          ? FILE_SHARE_READ
                          : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) fail(GetLastError(), Stage::Open);
  // A device or a pipe of that name is no file to read.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) fail(ERROR_ACCESS_DENIED);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) fail(GetLastError());
    // A successful read of zero bytes is the end of the file.
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

namespace {

// The bytes go to a temporary file in the same folder, which then takes the name: moved over it
// (replace), or moved only when the name is free. False when it was taken.
bool placeFile(const std::string& path, std::string_view bytes, bool replace) {
  // The folder's permissions decide who may read the file; a new name in the same folder
  // keeps the rename on one volume.
  const std::wstring target = wide(path);
  // For "app.db" and process 1234 the temporary name is "app.db.tmp1234". CREATE_NEW below fails
  // if that name exists, so a file already there is not overwritten.
  std::wstring temp = target + L".tmp" + std::to_wstring(GetCurrentProcessId());
  Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) fail(GetLastError(), Stage::Open);
  // Errors are collected from here on, so that the temporary file is closed and deleted before
  // fail throws.
  DWORD error = 0;
  std::size_t done = 0;
  while (error == 0 && done < bytes.size()) {
    DWORD put = 0;
    // WriteFile takes a 32-bit length; pieces of at most 1 MiB keep the cast exact. 2.5 MiB goes
    // out in three writes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!WriteFile(file.get(), bytes.data() + done, chunk, &put, nullptr)) error = GetLastError();
    done += put;
  }
  // The data is on disk before the move gives it the target's name.
  if (error == 0 && !FlushFileBuffers(file.get())) error = GetLastError();
  // The file was opened without sharing, so it must be closed before it can be moved. release
  // leaves the destructor nothing to close a second time.
  if (!CloseHandle(file.release()) && error == 0) error = GetLastError();
  bool taken = false;
  if (error == 0 &&
      !MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0))) {
    error = GetLastError();
    // Without MOVEFILE_REPLACE_EXISTING the move itself finds out whether the name is free. A
    // taken name is an answer, not an error, so error is cleared and the caller gets false.
    if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
      taken = true;
      error = 0;
    }
  }
  // After a successful move the temporary name no longer exists, so there is nothing to delete.
  if (error != 0 || taken) DeleteFileW(temp.c_str());
  if (error != 0) fail(error);
  return !taken;
}

}  // namespace

// The unnamed flag has no effect on Windows.
void replaceFile(const std::string& path, std::string_view bytes, bool) {
  placeFile(path, bytes, true);
}

bool writeNewFile(const std::string& path, std::string_view bytes, bool) {
  return placeFile(path, bytes, false);
}

Kind kindOf(const std::string& path) {
  const std::wstring name = wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Kind::Directory;
  // Not every device answers the open below (Wine's console with no access asked, for one).
  if (isDeviceName(name)) return Kind::Other;
  // Device names ("NUL", "CON", "COM1", also with a folder and an extension) open as devices.
  Handle file(CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // The attributes decide when the open fails: a file that exists but cannot be opened still
  // counts as Regular.
  if (file.get() == INVALID_HANDLE_VALUE)
    return attributes == INVALID_FILE_ATTRIBUTES ? Kind::Missing : Kind::Regular;
  return GetFileType(file.get()) == FILE_TYPE_DISK ? Kind::Regular : Kind::Other;
}

Identity identityOf(const std::string& path, Links links) {
  // BACKUP_SEMANTICS is what lets CreateFileW open a folder. OPEN_REPARSE_POINT opens the link
  // itself rather than its target.
  const DWORD flags =
      FILE_FLAG_BACKUP_SEMANTICS | (links == Links::Kept ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  Handle file(CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, flags, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (file.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.get(), &info))
    return {};
  // The later test wins: a junction has both the directory and the reparse attribute, and ends up
  // as Link.
  Identity::Kind kind = Identity::Kind::Regular;
  if (GetFileType(file.get()) != FILE_TYPE_DISK) kind = Identity::Kind::Other;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) kind = Identity::Kind::Directory;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) kind = Identity::Kind::Link;
  // The volume's serial number and the 64-bit file index identify the file. High 1 and low 2 give
  // 4294967298.
  return {kind, info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool endsWithSeparator(std::string_view path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

void remove(const std::string& path) {
  if (!DeleteFileW(wide(path).c_str())) {
    const DWORD err = GetLastError();
    // A file already gone counts as removed; a missing folder is another code and still throws.
    if (err != ERROR_FILE_NOT_FOUND) fail(err, Stage::Open);
  }
}

std::vector<FolderFile> regularFiles(const std::string& folder) {
  std::wstring pattern = wide(folder);
  // Both "C:\data" and "C:\data\" give the pattern "C:\data\*".
  if (!endsWithSeparator(folder)) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE find =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return {};  // a drive's root may have no entry at all
    fail(err, Stage::Open);
  }
  std::vector<FolderFile> found;
  DWORD err = 0;
  // The continue below jumps to the FindNextFileW test, so a skipped entry still moves the search
  // on.
  do {
    // Links and junctions are none of ours.
    if (data.dwFileAttributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
      continue;
    found.push_back(
        {narrow(data.cFileName), (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
  } while (FindNextFileW(find, &data));
  // Read before FindClose, which could replace it. ERROR_NO_MORE_FILES is the normal end; another
  // code means the list is incomplete, and it is not returned.
  err = GetLastError();
  FindClose(find);
  if (err != ERROR_NO_MORE_FILES) fail(err);
  return found;
}

std::string readStart(const std::string& path, std::size_t n) {
  // A link is opened as itself, so the attribute test below sees it and refuses it instead of
  // reading its target.
  Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) fail(GetLastError(), Stage::Open);
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    fail(ERROR_ACCESS_DENIED);
  std::string bytes(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    DWORD r = 0;
    if (!ReadFile(file.get(), bytes.data() + got, static_cast<DWORD>(n - got), &r, nullptr))
      fail(GetLastError());
    if (r == 0) break;
    got += r;
  }
  // A file shorter than n gives just the bytes it has.
  bytes.resize(got);
  return bytes;
}

void flushToDisk(const std::string& path) {
  // FlushFileBuffers needs write access; others may keep the file open meanwhile.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail(GetLastError(), Stage::Open);
  const BOOL flushed = FlushFileBuffers(h);
  // The code is saved before CloseHandle can change it, and the plain handle is closed before fail
  // throws.
  const DWORD err = flushed ? ERROR_SUCCESS : GetLastError();
  CloseHandle(h);
  if (!flushed) fail(err);
  noteDurableStep(DurableStep::Kind::FlushFile, path);
}

// Nothing is flushed here, the step is just noted; the moves in placeFile and renameOver ask for
// MOVEFILE_WRITE_THROUGH themselves.
void flushFolderOf(const std::string& path) noexcept {
  noteDurableStep(DurableStep::Kind::FlushFolderOf, path);
}

void renameOver(const std::string& from, const std::string& to) {
  if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    fail(GetLastError());
  noteDurableStep(DurableStep::Kind::Rename, from, to);
}

void failWith(int systemCode, Stage stage) {
  fail(static_cast<DWORD>(systemCode), stage);
}

}  // namespace vx::files
