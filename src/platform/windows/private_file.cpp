// Owner-only files through an access list: a protected DACL that grants the current user alone,
// set at creation and set again on a file or folder found looser.
#include "platform/private_file.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/windows/wide_text.h"

namespace corvalink {

namespace {

struct LocalFreeDeleter {
  void operator()(void* p) const { LocalFree(p); }
};

// "D:P(A;<inheritance>;FA;;;<user>)": full access for this process's user, nothing inherited and
// nobody else. nullptr when the user cannot be read.
std::unique_ptr<void, LocalFreeDeleter> owner_only(bool folder) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  unsigned char buf[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
  DWORD len = 0;
  const bool ok = GetTokenInformation(token, TokenUser, buf, sizeof buf, &len);
  CloseHandle(token);
  if (!ok) return nullptr;
  wchar_t* sid = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &sid)) return nullptr;
  const std::wstring sddl = std::wstring(L"D:P(A;") + (folder ? L"OICI" : L"") + L";FA;;;" + sid + L")";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) return nullptr;
  return std::unique_ptr<void, LocalFreeDeleter>(sd);
}

// Puts the owner-only DACL on an existing file or folder.
void tighten(const std::wstring& path, bool folder) {
  const auto sd = owner_only(folder);
  if (!sd) return;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted)) return;
  SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr);
}

}  // namespace

void make_private_dir(const std::string& dir) {
  const std::wstring path = win::widen(dir);
  const auto sd = owner_only(true);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd.get(), FALSE};
  if (!CreateDirectoryW(path.c_str(), sd ? &attributes : nullptr)) tighten(path, true);
}

bool write_private_file(const std::string& path, std::string_view text) {
  const std::wstring wpath = win::widen(path);
  const auto sd = owner_only(false);
  if (!sd) return false;  // never written readable by others
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd.get(), FALSE};
  const HANDLE h = CreateFileW(wpath.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  tighten(wpath, false);  // CREATE_ALWAYS keeps the access list of a file that already existed
  DWORD written = 0;
  const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(h);
  return ok;
}

std::optional<std::string> read_private_first_line(const std::string& dir, const std::string& path) {
  const std::wstring wpath = win::widen(path);
  const HANDLE h = CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return std::nullopt;
  }
  tighten(wpath, false);
  tighten(win::widen(dir), true);
  std::string text;
  char buf[256];
  DWORD n = 0;
  bool failed = false;
  while (text.find('\n') == std::string::npos) {
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      failed = true;
      break;
    }
    if (n == 0) break;
    text.append(buf, n);
  }
  CloseHandle(h);
  if (failed && text.empty()) return std::nullopt;
  return text.substr(0, text.find('\n'));
}

}  // namespace corvalink
