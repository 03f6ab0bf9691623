// ReadFile at an offset (OVERLAPPED on a synchronous handle): positioned reads that several
// threads may make at once, as pread on POSIX.
#include "platform/file_reader.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <limits>

#include "platform/windows/wide_text.h"

namespace corvalink {

// Anything but a regular file (a folder, a device) is refused.
FileReader::FileReader(const std::string& path) {
  const HANDLE h = CreateFileW(win::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return;
  }
  // The handle is kept as a CRT descriptor so that the class looks the same on every system.
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd_ < 0) CloseHandle(h);
}

FileReader::~FileReader() {
  if (fd_ >= 0) _close(fd_);
}

std::size_t FileReader::read_at(std::uint64_t offset, void* out, std::size_t n) {
  if (fd_ < 0) return 0;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  std::size_t got = 0;
  while (got < n) {
    const std::uint64_t at = offset + got;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - got, std::numeric_limits<DWORD>::max()));
    DWORD read = 0;
    if (!ReadFile(h, static_cast<char*>(out) + got, want, &read, &where) || read == 0) break;  // EOF or error
    got += read;
  }
  return got;
}

}  // namespace corvalink
