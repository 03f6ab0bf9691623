// GetCurrentProcessId, and OpenProcess as the existence test.
#include "platform/process_id.h"

#include <windows.h>

namespace corvalink {

long current_process_id() { return static_cast<long>(GetCurrentProcessId()); }

bool process_is_gone(long pid) {
  const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process; access denied means it runs
  // A process that has ended but whose handle someone still holds is gone too.
  const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
}

}  // namespace corvalink
