// Owner-only files through an access list: a protected DACL that grants the current user alone,
// set at creation and set again on a file or folder found looser. A file is opened as itself
// (a link or junction is not followed) and judged by its open handle: its attributes and owner.
#include "platform/private_file.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/process_id.h"
#include "platform/windows/wide_text.h"

namespace corvalink {

namespace {

struct LocalFreeDeleter {
  void operator()(void* p) const { LocalFree(p); }
};
using LocalPtr = std::unique_ptr<void, LocalFreeDeleter>;

PrivateError error_at(PrivateFault fault, const std::string& path) { return {fault, path, ""}; }

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

PrivateError from_error(DWORD err, const std::string& path) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return error_at(PrivateFault::kMissing, path);
    case ERROR_WRITE_PROTECT: return error_at(PrivateFault::kReadOnlyFs, path);
    case ERROR_ACCESS_DENIED: return error_at(PrivateFault::kNotWritable, path);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return error_at(PrivateFault::kFull, path);
    case ERROR_DIRECTORY: return error_at(PrivateFault::kNotAFolder, path);
    case ERROR_CANT_RESOLVE_FILENAME: return error_at(PrivateFault::kLink, path);
    default: return {PrivateFault::kOther, path, "Windows error " + std::to_string(err)};
  }
}

// One SID of this process's token (its user, or the owner its new files get), copied out; empty
// when the token cannot be read.
std::vector<unsigned char> token_sid(TOKEN_INFORMATION_CLASS what) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD len = 0;
  GetTokenInformation(token, what, nullptr, 0, &len);
  std::vector<unsigned char> buf(len);
  const bool ok = len > 0 && GetTokenInformation(token, what, buf.data(), len, &len);
  CloseHandle(token);
  if (!ok) return {};
  const PSID sid = what == TokenUser ? reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid
                                     : reinterpret_cast<TOKEN_OWNER*>(buf.data())->Owner;
  std::vector<unsigned char> out(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(out.size()), out.data(), sid)) return {};
  return out;
}

// The user's own, or made by this user when elevated: an administrator's new files belong to the
// Administrators group, the token's default owner.
bool owned_by_us(PSID owner) {
  if (!owner) return false;
  for (const TOKEN_INFORMATION_CLASS what : {TokenUser, TokenOwner}) {
    std::vector<unsigned char> sid = token_sid(what);
    if (!sid.empty() && EqualSid(owner, sid.data())) return true;
  }
  return false;
}

// "D:P(A;<inheritance>;FA;;;<user>)": full access for this process's user, nothing inherited and
// nobody else. nullptr when the user cannot be read.
LocalPtr owner_only(bool folder) {
  std::vector<unsigned char> user = token_sid(TokenUser);
  if (user.empty()) return nullptr;
  wchar_t* sid = nullptr;
  if (!ConvertSidToStringSidW(user.data(), &sid)) return nullptr;
  const std::wstring sddl = std::wstring(L"D:P(A;") + (folder ? L"OICI" : L"") + L";FA;;;" + sid + L")";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) return nullptr;
  return LocalPtr(sd);
}

PACL dacl_of(const LocalPtr& sd) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!sd || !GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted)) return nullptr;
  return dacl;
}

constexpr SECURITY_INFORMATION kProtectedDacl = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;

// The first line, read until a line end or until more than kPrivateLineMax bytes came without one.
PrivateRead first_line(HANDLE h, const std::string& path) {
  PrivateRead out;
  std::string text;
  char buf[512];
  DWORD n = 0;
  while (text.find('\n') == std::string::npos && text.size() <= kPrivateLineMax) {
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      out.error = from_error(GetLastError(), path);
      return out;
    }
    if (n == 0) break;
    text.append(buf, n);
  }
  const std::size_t end = std::min(text.find('\n'), text.size());
  if (end <= kPrivateLineMax) out.line = text.substr(0, end);
  return out;
}

// Opens the file itself, never what a link or junction points to; with WRITE_DAC when the
// system grants it (the owner always has it), without it for a stranger's file.
HANDLE open_as_itself(const std::wstring& path, bool& can_tighten) {
  constexpr DWORD kFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;  // folders open too
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL | WRITE_DAC, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         kFlags, nullptr);
  can_tighten = h != INVALID_HANDLE_VALUE;
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    h = CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING, kFlags, nullptr);
  }
  return h;
}

// Why an open file may not be used; none when it is a plain disk file of this user's.
PrivateError judge(HANDLE h, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return from_error(GetLastError(), path);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return error_at(PrivateFault::kLink, path);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(h) != FILE_TYPE_DISK) {
    return error_at(PrivateFault::kNotRegular, path);
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
      ERROR_SUCCESS) {
    return error_at(PrivateFault::kNotYours, path);
  }
  const LocalPtr held(sd);
  return owned_by_us(owner) ? PrivateError{} : error_at(PrivateFault::kNotYours, path);
}

}  // namespace

PrivateError make_private_dir(const std::string& dir) {
  const std::wstring path = win::widen(dir);
  const LocalPtr sd = owner_only(true);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd.get(), FALSE};
  if (CreateDirectoryW(path.c_str(), sd ? &attributes : nullptr)) return {};
  const DWORD err = GetLastError();
  if (err != ERROR_ALREADY_EXISTS) return from_error(err, parent_of(dir));
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return from_error(GetLastError(), dir);
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return error_at(PrivateFault::kNotAFolder, dir);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR owner_sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                            &owner_sd) != ERROR_SUCCESS) {
    return error_at(PrivateFault::kNotYours, dir);
  }
  const LocalPtr held(owner_sd);
  if (!owned_by_us(owner)) return error_at(PrivateFault::kNotYours, dir);
  if (PACL dacl = dacl_of(sd)) {
    SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, kProtectedDacl, nullptr, nullptr, dacl,
                          nullptr);
  }
  return {};
}

PrivateRead read_private_line(const std::string& path) {
  bool can_tighten = false;
  const HANDLE h = open_as_itself(win::widen(path), can_tighten);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return {};
    return {std::nullopt, from_error(err, path)};
  }
  PrivateRead out;
  out.error = judge(h, path);
  if (!out.error) {
    const LocalPtr sd = owner_only(false);
    if (PACL dacl = dacl_of(sd); dacl && can_tighten) {
      SetSecurityInfo(h, SE_FILE_OBJECT, kProtectedDacl, nullptr, nullptr, dacl, nullptr);
    }
    out = first_line(h, path);
  }
  CloseHandle(h);
  return out;
}

PrivateError write_private_file(const std::string& path, std::string_view text) {
  const std::string dir = parent_of(path);
  const std::wstring target = win::widen(path);
  const std::wstring fresh = win::widen(path + "." + std::to_string(current_process_id()) + ".new");
  const LocalPtr sd = owner_only(false);
  if (!sd) return {PrivateFault::kOther, dir, "this process's user could not be read"};  // never written readable by others
  DeleteFileW(fresh.c_str());  // left by a killed run with the same id; a link there goes, its target stays
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd.get(), FALSE};
  // CREATE_NEW fails on anything already at the name, a link included.
  const HANDLE h = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return from_error(GetLastError(), dir);
  DWORD written = 0;
  DWORD err = 0;
  if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) err = GetLastError();
  if (err == 0 && written != text.size()) err = ERROR_HANDLE_DISK_FULL;
  if (err == 0 && !FlushFileBuffers(h)) err = GetLastError();
  CloseHandle(h);
  // Replacing moves the new file over the name: a link found there is replaced, not followed.
  if (err == 0 && !MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = GetLastError();
  }
  if (err == 0) return {};
  DeleteFileW(fresh.c_str());
  return from_error(err, dir);
}

}  // namespace corvalink
