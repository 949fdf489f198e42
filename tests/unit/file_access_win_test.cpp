// File access on Windows, as far as Wine keeps it: the private file's own access list, the
// replaced file's list and attributes taken over, the read-only attribute.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/os/file_access.h"
#include "platform/os/files.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// A file's access list as SDDL text (D:P(A;;FA;;;S-1-5-...)...), "?" when it cannot be read.
std::wstring daclOf(const fs::path& path) {
  // sd receives one block that holds the whole descriptor and must go back through LocalFree. When
  // the call fails there is no block to free, so the early return leaks nothing.
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return L"?";
  wchar_t* text = nullptr;
  std::wstring result = L"?";
  // The conversion allocates a second block for the text, apart from sd. If it fails, text stays
  // null, must not be copied, and the result remains "?".
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
          sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    result = text;
    LocalFree(text);
  }
  LocalFree(sd);
  return result;
}

// The ASSERT lines end only this helper, not the test that called it. A test has to look at the
// file's list itself before it relies on it.
void setDacl(const fs::path& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(
      ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr));
  // dacl is no copy: it points into sd, so sd may be freed only after the list has been set on the
  // file.
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  // The call takes its name as a pointer to non-const characters, hence a writable copy instead of
  // path.c_str().
  std::wstring name = path.wstring();
  // The PROTECTED flag cuts the file off from its folder's inheritable entries, so that only the
  // entries from sddl are asked for.
  const DWORD rc = SetNamedSecurityInfoW(
      name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      nullptr, nullptr, dacl, nullptr);
  // Freed before the check, because a failing ASSERT_EQ returns at once and would skip the
  // release.
  LocalFree(sd);
  ASSERT_EQ(rc, static_cast<DWORD>(ERROR_SUCCESS));
}

// Gives the SID of the process's user as text (S-1-5-...), ready to be put into an SDDL entry.
std::wstring currentUser() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  // The first call has no buffer and only reports the needed size. The second one fills a buffer
  // of that size.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  CloseHandle(token);
  wchar_t* text = nullptr;
  // User.Sid points into buffer, which therefore has to live until the text is made. The token
  // itself is no longer needed by then.
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
  std::wstring sid = text;
  LocalFree(text);
  return sid;
}

// Gives each test its own folder. Files are looked at directly in it, so tests should not put
// files with special attributes into subfolders.
class FileAccessWin : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder_); }
  void TearDown() override {
    // Windows refuses to delete a read-only file, so attributes are reset first. Without this
    // remove_all would throw after the read-only test.
    for (const auto& e : fs::directory_iterator(folder_))
      SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(folder_);
  }

  // Only builds the path; nothing is created on disk.
  std::string file(const char* name) { return files::fromPath(folder_ / name); }

  fs::path folder_ =
      fs::temp_directory_path() / ("vx-access-" + std::to_string(std::random_device{}()));
};

// Wine keeps access as the Unix mode, so it adds SYSTEM and drops the protection.
TEST_F(FileAccessWin, APrivateFileIsItsUsersAlone) {
  const std::string name = file("cil.db.~vxabcdefgh.tmp");
  ASSERT_TRUE(file_access::createOwnerOnlyFile(name));
  // The second call meets the file made by the first and must refuse it rather than open or empty
  // it.
  EXPECT_FALSE(file_access::createOwnerOnlyFile(name));
  const std::wstring list = daclOf(files::toPath(name));
  const std::wstring user = L"(A;;FA;;;" + currentUser() + L")";
  EXPECT_TRUE(list == L"D:P" + user || list == L"D:(A;;FA;;;SY)" + user) << list;
  EXPECT_EQ(fs::file_size(files::toPath(name)), 0u);
}

// The old file's list as the system keeps it comes back, with hidden and system; the trial
// file that checks the folder's inheritance is gone.
TEST_F(FileAccessWin, TheReplacementTakesTheAccessListAndHiddenAndSystem) {
  const std::string old = file("cil.db");
  std::ofstream(files::toPath(old)) << "stary";
  // The second entry, read access for everyone (WD), is the mark that tells this list from the one
  // a private file gets.
  const std::wstring set = L"D:P(A;;FA;;;" + currentUser() + L")(A;;FR;;;WD)";
  setDacl(files::toPath(old), set.c_str());
  const std::wstring list = daclOf(files::toPath(old));
  // If the mark had been lost on the way, the comparison after the rename could pass without
  // proving anything.
  ASSERT_NE(list.find(L";;;WD)"), std::wstring::npos) << list;
  ASSERT_TRUE(SetFileAttributesW(files::toPath(old).c_str(),
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  const std::string replacement = file("cil.db.~vxabcdefgh.tmp");
  ASSERT_TRUE(file_access::createOwnerOnlyFile(replacement));

  // Has to come before the rename, while the old file and its list still exist under their own
  // name.
  EXPECT_EQ(file_access::takeAccessOf(old, replacement), file_access::Taken::All);
  files::renameOver(replacement, old);
  EXPECT_EQ(daclOf(files::toPath(old)), list);
  const DWORD attributes = GetFileAttributesW(files::toPath(old).c_str());
  // The mask leaves out attributes such as archive, which the system may set by itself. Read-only
  // is in the mask to show that it was not added.
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // Two files were made, and the rename put one over the other, so one entry is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// Here the target does not exist, so there is no list to take over. The result is still All, and
// the list must equal that of an ordinary file created in the same folder.
TEST_F(FileAccessWin, ANewFileInheritsFromItsFolder) {
  const std::string replacement = file("novy.db.~vxabcdefgh.tmp");
  ASSERT_TRUE(file_access::createOwnerOnlyFile(replacement));
  EXPECT_EQ(file_access::takeAccessOf(file("novy.db"), replacement), file_access::Taken::All);
  std::ofstream(files::toPath(file("jiny.db"))) << "x";
  EXPECT_EQ(daclOf(files::toPath(replacement)), daclOf(files::toPath(file("jiny.db"))));
}

// Hidden alone does not count, and neither a missing file nor a folder is reported as read-only.
TEST_F(FileAccessWin, OnlyTheReadOnlyAttributeMakesAFileReadOnly) {
  const std::string readOnly = file("jen-pro-cteni.db");
  const std::string hidden = file("skryty.db");
  for (const std::string& name : {readOnly, hidden}) std::ofstream(files::toPath(name)) << "x";
  ASSERT_TRUE(SetFileAttributesW(files::toPath(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesW(files::toPath(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(file_access::isReadOnly(readOnly));
  EXPECT_FALSE(file_access::isReadOnly(hidden));
  EXPECT_FALSE(file_access::isReadOnly(file("chybi.db")));
  EXPECT_FALSE(file_access::isReadOnly(files::fromPath(folder_)));
}

}  // namespace
}  // namespace vx
