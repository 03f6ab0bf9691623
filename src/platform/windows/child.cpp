// CreateProcessW. The child is handed duplicates of the three standard handles and nothing else
// (PROC_THREAD_ATTRIBUTE_HANDLE_LIST): sockets are inheritable by default, so inheriting without
// a list would give every tool the phones' connections and the listener, while not inheriting at
// all would leave the child without the bridge's output when that goes to a file or a pipe.
#include "platform/child.h"

#include <windows.h>

#include <climits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/command_line.h"
#include "platform/windows/child_table.h"
#include "platform/windows/wide_text.h"

namespace corvalink {

namespace {

// Exit code of a child stopped by the bridge.
constexpr UINT kTerminatedExitCode = 1;

// Children not yet reaped, by id. While its handle is open Windows gives the id to no other
// process, so an id found here always names our own child.
std::mutex children_mu;
std::unordered_map<pid_t, HANDLE> children;

// Removes the child from the table; its handle is the caller's to close.
HANDLE take_child(pid_t pid) {
  std::lock_guard lock(children_mu);
  const auto it = children.find(pid);
  if (it == children.end()) return nullptr;
  const HANDLE h = it->second;
  children.erase(it);
  return h;
}

// The job that children dying with the bridge join. Its handle is never closed by us: Windows
// closes it when the bridge's process ends, however it ends, and the kill-on-close limit then
// ends every child in it.
HANDLE bridge_job() {
  static const HANDLE job = [] {
    const HANDLE j = CreateJobObjectW(nullptr, nullptr);
    if (!j) return HANDLE{};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(j);
      return HANDLE{};
    }
    return j;
  }();
  return job;
}

// Inheritable duplicates of the bridge's standard handles, made for one start and closed after
// it. A missing one (no console, say) stays null, and the child has none either.
struct StandardHandles {
  HANDLE in = nullptr, out = nullptr, err = nullptr;

  StandardHandles() {
    in = inheritable(STD_INPUT_HANDLE);
    out = inheritable(STD_OUTPUT_HANDLE);
    err = inheritable(STD_ERROR_HANDLE);
  }
  ~StandardHandles() {
    for (const HANDLE h : {in, out, err}) {
      if (h) CloseHandle(h);
    }
  }
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

  // Duplicates, not the handles themselves: those need not be inheritable, and the same handle
  // twice (output and error on one console) would make the list invalid.
  static HANDLE inheritable(DWORD which) {
    const HANDLE own = GetStdHandle(which);
    if (!own || own == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE dup = nullptr;
    const HANDLE self = GetCurrentProcess();
    return DuplicateHandle(self, own, self, &dup, 0, TRUE, DUPLICATE_SAME_ACCESS) ? dup : nullptr;
  }
};

// The attribute list naming the only handles the child inherits.
class InheritList {
 public:
  explicit InheritList(const StandardHandles& std_handles) {
    for (const HANDLE h : {std_handles.in, std_handles.out, std_handles.err}) {
      if (h) handles_.push_back(h);
    }
    if (handles_.empty()) return;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  ~InheritList() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;

  // Null when there is nothing to inherit, or the list could not be made: the child then
  // inherits nothing.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;  // the list points into this
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Codes with the top bit set are failure statuses (an access violation, an unhandled exception):
// the counterpart of a death by signal, which is -1 on POSIX too.
int exit_status(HANDLE process) {
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code) || code > static_cast<DWORD>(INT_MAX)) return -1;
  return static_cast<int>(code);
}

}  // namespace

pid_t start_child(const ChildCommand& command) {
  const std::optional<std::string> line = windows_command_line(command.argv);
  if (!line) return -1;
  std::wstring wide_line = win::widen(*line);  // CreateProcessW may write into it
  // No path: Windows looks argv[0] up itself (the bridge's folder, the system folders, PATH), and
  // adds ".exe".
  const std::wstring application = win::widen(command.path);

  const StandardHandles std_handles;
  const InheritList inherit(std_handles);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT;
  if (inherit.get()) {
    startup.lpAttributeList = inherit.get();
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = std_handles.in;
    startup.StartupInfo.hStdOutput = std_handles.out;
    startup.StartupInfo.hStdError = std_handles.err;
  }
  // Suspended until it is in the job, so that nothing it starts itself escapes the job.
  if (command.dies_with_bridge) flags |= CREATE_SUSPENDED;

  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), wide_line.data(), nullptr, nullptr,
                      inherit.get() != nullptr, flags, nullptr, nullptr, &startup.StartupInfo, &info)) {
    return -1;
  }
  if (command.dies_with_bridge) {
    // A child that could outlive the bridge is not run at all, as on Linux when the parent is
    // already gone.
    const HANDLE job = bridge_job();
    if (!job || !AssignProcessToJobObject(job, info.hProcess) || ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
      TerminateProcess(info.hProcess, kTerminatedExitCode);
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
      return -1;
    }
  }
  CloseHandle(info.hThread);
  const auto pid = static_cast<pid_t>(info.dwProcessId);
  std::lock_guard lock(children_mu);
  children[pid] = info.hProcess;
  return pid;
}

int wait_child(pid_t pid) {
  const HANDLE process = take_child(pid);
  if (!process) return -1;
  const int status = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 ? exit_status(process) : -1;
  CloseHandle(process);
  return status;
}

namespace win {

bool reap_child_if_ended(pid_t pid) {
  std::lock_guard lock(children_mu);
  const auto it = children.find(pid);
  if (it == children.end()) return true;
  if (WaitForSingleObject(it->second, 0) == WAIT_TIMEOUT) return false;
  CloseHandle(it->second);
  children.erase(it);
  return true;
}

bool terminate_child(pid_t pid) {
  // Under the lock, so that a reap cannot close the handle in between.
  std::lock_guard lock(children_mu);
  const auto it = children.find(pid);
  return it != children.end() && TerminateProcess(it->second, kTerminatedExitCode);
}

}  // namespace win

}  // namespace corvalink
