// What the Win32 save dialog is given: the proposal as a full path in the program's folder, so
// Windows opens there on every run, whatever folder it remembers.
#include <gtest/gtest.h>

#include "app/win32/save_dialog.h"

namespace vx::win32 {
namespace {

TEST(SaveDialogFields, TheProposalGoesIntoTheFileBufferAsAFullPathInTheFolder) {
  const HWND owner = HWND(0x1234);
  struct Case {
    std::wstring folder, proposed, file, initialDir;
  };
  const Case cases[] = {
      {L"C:\\Dílna s mezerou\\vortamex2sqlite\\", L"servis 2019.db",
       L"C:\\Dílna s mezerou\\vortamex2sqlite\\servis 2019.db",
       L"C:\\Dílna s mezerou\\vortamex2sqlite\\"},
      // A folder without its separator gets one.
      {L"Z:\\tmp\\program", L"vortamex.db", L"Z:\\tmp\\program\\vortamex.db",
       L"Z:\\tmp\\program\\"},
      // The retry after an invalid proposal: the folder alone, so the dialog stays there.
      {L"C:\\Program\\", L"", L"C:\\Program\\", L"C:\\Program\\"},
      // A list text that is no file name is passed as it is; the dialog refuses it.
      {L"C:\\Program\\", L"a:b*.db", L"C:\\Program\\a:b*.db", L"C:\\Program\\"},
  };
  for (const Case& c : cases) {
    SaveDialogFields f;
    fillSaveDialog(f, owner, c.folder, c.proposed);
    SCOPED_TRACE(c.file.size());
    EXPECT_EQ(std::wstring(f.ofn.lpstrFile), c.file);
    EXPECT_EQ(std::wstring(f.ofn.lpstrInitialDir), c.initialDir);
    EXPECT_EQ(f.ofn.lpstrFile, f.file.data());
    EXPECT_EQ(f.ofn.nMaxFile, 32768u);
    EXPECT_EQ(f.ofn.lStructSize, sizeof(OPENFILENAMEW));
    EXPECT_EQ(f.ofn.hwndOwner, owner);
    EXPECT_EQ(f.ofn.Flags, DWORD(OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING));
    EXPECT_EQ(f.ofn.lpstrFilter, nullptr);
    EXPECT_EQ(f.ofn.lpstrDefExt, nullptr);
    EXPECT_EQ(f.ofn.lpstrTitle, nullptr);
  }
}

TEST(SaveDialogFields, AProposalLongerThanTheBufferIsCutAndEnded) {
  SaveDialogFields f;
  fillSaveDialog(f, nullptr, L"C:\\", std::wstring(40000, L'x'));
  const std::wstring file = f.ofn.lpstrFile;
  EXPECT_EQ(file.size(), 32767u);
  EXPECT_EQ(file.substr(0, 4), L"C:\\x");
}

}  // namespace
}  // namespace vx::win32
