// Whole files on Windows: the volume serial number and file index name a file, its size, write
// and change times tell whether it changed.
#include "platform/whole_file.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace corvalink {

namespace {

std::int64_t nanoseconds(LARGE_INTEGER filetime) { return filetime.QuadPart * 100; }  // 100 ns ticks

// nullopt for anything but a regular file: a folder, a device, a link itself.
std::optional<FileIdentity> identity_of(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO times{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &times, sizeof times)) {
    return std::nullopt;
  }
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                      nanoseconds(times.LastWriteTime), nanoseconds(times.ChangeTime)};
}

// Closes the handle on every way out.
struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::optional<FileIdentity> identify_file(const std::string& path) {
  const Handle file{CreateFileW(win::widen(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) return std::nullopt;
  return identity_of(file.h);
}

std::optional<WholeFile> read_whole_file(const std::string& path) {
  // The link itself is opened, not what it leads to, and then refused.
  const Handle file{CreateFileW(win::widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileIdentity> identity = identity_of(file.h);
  if (!identity) return std::nullopt;
  WholeFile whole{std::string(static_cast<std::size_t>(identity->size), '\0'), *identity};
  std::size_t got = 0;
  while (got < whole.bytes.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(whole.bytes.size() - got, 1u << 30));
    if (!ReadFile(file.h, whole.bytes.data() + got, want, &n, nullptr) || n == 0) return std::nullopt;  // error, or it shrank
    got += n;
  }
  char extra;
  DWORD n = 0;
  if (!ReadFile(file.h, &extra, 1, &n, nullptr) || n != 0) return std::nullopt;  // it grew
  return whole;
}

}  // namespace corvalink
