// The Win32 save dialog, opened in the program's folder on every run.
#include "app/win32/save_dialog.h"

#include <cderr.h>

#include <algorithm>

namespace vx::win32 {

namespace {

constexpr std::size_t kFileBufferSize = 32768;

}  // namespace

void fillSaveDialog(SaveDialogFields& fields, HWND owner, const std::wstring& folder,
                    const std::wstring& proposedName) {
  fields.initialDir = folder;
  if (!fields.initialDir.empty() && fields.initialDir.back() != L'\\' &&
      fields.initialDir.back() != L'/')
    fields.initialDir += L'\\';
  const std::wstring full = fields.initialDir + proposedName;
  fields.file.assign(kFileBufferSize, L'\0');
  std::copy_n(full.begin(), std::min(full.size(), kFileBufferSize - 1), fields.file.begin());

  fields.ofn = OPENFILENAMEW{};
  fields.ofn.lStructSize = sizeof fields.ofn;
  fields.ofn.hwndOwner = owner;
  fields.ofn.lpstrFile = fields.file.data();
  fields.ofn.nMaxFile = DWORD(fields.file.size());
  fields.ofn.lpstrInitialDir = fields.initialDir.c_str();
  // The component library's defaults: read-only box hidden, a sizeable dialog. No overwrite
  // prompt (the export deletes the file itself), and the current folder may follow the choice.
  fields.ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
}

std::optional<std::wstring> runSaveDialog(HWND owner, const std::wstring& folder,
                                          const std::wstring& proposedName) {
  std::wstring proposed = proposedName;
  for (int attempt = 0; attempt < 2; ++attempt) {
    SaveDialogFields fields;
    fillSaveDialog(fields, owner, folder, proposed);
    if (GetSaveFileNameW(&fields.ofn)) return std::wstring(fields.file.data());
    if (CommDlgExtendedError() != FNERR_INVALIDFILENAME || proposed.empty()) break;
    proposed.clear();
  }
  return std::nullopt;
}

}  // namespace vx::win32
