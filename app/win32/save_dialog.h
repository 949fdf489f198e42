// What the Win32 save dialog is given for one run: the structure GetSaveFileNameW takes.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <optional>
#include <string>
#include <vector>

namespace vx::win32 {

// The dialog's structure with the buffers it points into; it cannot be copied, as ofn points
// into its own members.
struct SaveDialogFields {
  SaveDialogFields() = default;
  SaveDialogFields(const SaveDialogFields&) = delete;
  SaveDialogFields& operator=(const SaveDialogFields&) = delete;

  std::vector<wchar_t> file;  // lpstrFile: in, the proposal; out, the chosen name
  std::wstring initialDir;    // lpstrInitialDir
  OPENFILENAMEW ofn{};
};

// Fills `fields` for one run of the dialog. From Windows 7 on, lpstrInitialDir gives way to the
// folder the user last picked, so the proposal goes into lpstrFile as a full path in `folder`
// (the folder alone, ending in '\', when proposedName is empty): the dialog opens there every
// time. `folder` gets a '\' when it ends in none. A proposal longer than the buffer (32767
// characters) is cut. Flags: the component library's defaults (read-only box hidden, sizeable),
// no overwrite prompt, the current folder free to follow the choice.
void fillSaveDialog(SaveDialogFields& fields, HWND owner, const std::wstring& folder,
                    const std::wstring& proposedName);

// Runs the dialog in `folder` with the proposed name; the chosen path, or nothing on a cancel.
// A proposal that is no file name (a ':' or a '*' in it) keeps the dialog from opening: it opens
// once more in the same folder with no name, instead of ending the run as a cancel.
std::optional<std::wstring> runSaveDialog(HWND owner, const std::wstring& folder,
                                          const std::wstring& proposedName);

}  // namespace vx::win32
