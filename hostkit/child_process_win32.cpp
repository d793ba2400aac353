// Windows side of child_process.h: CreateProcessW with three anonymous pipes. The child gets a
// process group of its own, so that Interrupt can send it a console Ctrl-Break, and a job of its
// own that kills what is left in it when its handle closes.
//
// Windows hands a child every inheritable handle of the parent unless told otherwise, and a pipe
// end that a second child holds keeps the first child's stream open after it ends (its reader
// then never sees the end). So the pipes are made uninheritable, the child's three ends are made
// inheritable only for the moment of CreateProcessW, under one lock for every start of the
// process, and the child is given them by name (PROC_THREAD_ATTRIBUTE_HANDLE_LIST) where the
// system takes such a list.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "hostkit/child_process.h"

namespace hostkit {

struct ChildProcess::State {
  PROCESS_INFORMATION process{};
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
  HANDLE job = nullptr;
  bool started = false;
  std::atomic<bool> reaped{false};  // read by Kill, which another thread may call
  int status = -1;
};

namespace {
void CloseIf(HANDLE* handle) {
  if (*handle != nullptr) CloseHandle(*handle);
  *handle = nullptr;
}

// The first conversion only measures and the second fills the string. Empty input returns early
// because MultiByteToWideChar fails on a length of 0.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int count =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], count);
  return out;
}

// One argument quoted as the C runtime's command-line parser reads it back.
std::wstring Quote(const std::wstring& argument) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows their meaning. Before a quote they
    // are doubled and one more escapes the quote, so one backslash and a quote become three
    // backslashes and a quote; before anything else they stay as they are.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// Held across the inheritable moment of a start, so that no other child of this process takes
// this one's pipe ends.
std::mutex g_startLock;

// The attribute list that limits what a child inherits to `handles` (which must outlive it);
// null where the system refuses it (then the lock alone keeps the ends apart).
class InheritOnly {
 public:
  InheritOnly(HANDLE* handles, size_t count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  ~InheritOnly() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST List() const { return list_; }

 private:
  std::vector<char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// A job that kills the processes left in it when its last handle closes; null when none can be
// made.
HANDLE KillOnCloseJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// CreateProcessW with only `inherited` inherited, suspended (so that it joins its job before it
// runs); with the list where the system takes one.
BOOL CreateSuspended(std::wstring* line, HANDLE* inherited, PROCESS_INFORMATION* process) {
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = inherited[0];
  startup.StartupInfo.hStdOutput = inherited[1];
  startup.StartupInfo.hStdError = inherited[2];
  const DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  const InheritOnly only(inherited, 3);
  if (only.List() != nullptr) {
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = only.List();
    if (CreateProcessW(nullptr, &(*line)[0], nullptr, nullptr, TRUE,
                       flags | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                       process)) {
      return TRUE;
    }
    startup.StartupInfo.cb = sizeof startup.StartupInfo;  // the list refused: without it
  }
  return CreateProcessW(nullptr, &(*line)[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup.StartupInfo, process);
}

long ReadPipe(HANDLE pipe, char* buffer, size_t size) {
  DWORD read = 0;
  // A read fails with ERROR_BROKEN_PIPE once the write ends are closed and the pipe is drained;
  // that is the end of the stream, reported as 0.
  if (!ReadFile(pipe, buffer, static_cast<DWORD>(size), &read, nullptr)) {
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<long>(read);
}
}  // namespace

ChildProcess::ChildProcess() : state_(new State) {}

ChildProcess::~ChildProcess() {
  CloseIf(&state_->input);
  if (state_->started && !state_->reaped) {
    Kill();
    Wait();
  }
  CloseIf(&state_->output);
  CloseIf(&state_->error);
  if (state_->started) {
    CloseHandle(state_->process.hProcess);
    CloseHandle(state_->process.hThread);
  }
  CloseIf(&state_->job);  // and with it what the child left running
}

bool ChildProcess::Start(const std::vector<std::string>& commandLine,
                         const Environment& environment, std::string* error) {
  if (commandLine.empty()) {
    *error = "no program given";
    return false;
  }
  std::wstring line;
  for (const std::string& argument : commandLine)
    line += (line.empty() ? L"" : L" ") + Quote(Wide(argument));
  const std::lock_guard<std::mutex> starting(g_startLock);
  SECURITY_ATTRIBUTES own{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&inRead, &inWrite, &own, 0)) {
    *error = "cannot make pipes";
    return false;
  }
  if (!CreatePipe(&outRead, &outWrite, &own, 0)) {
    CloseHandle(inRead);
    CloseHandle(inWrite);
    *error = "cannot make pipes";
    return false;
  }
  if (!CreatePipe(&errRead, &errWrite, &own, 0)) {
    for (HANDLE handle : {inRead, inWrite, outRead, outWrite}) CloseHandle(handle);
    *error = "cannot make pipes";
    return false;
  }
  // The child's ends, inheritable for the moment of the start only.
  HANDLE inherited[3] = {inRead, outWrite, errWrite};
  for (HANDLE handle : inherited) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 1);

  // The environment changes are made in this process around CreateProcessW, which copies it.
  std::vector<std::pair<std::wstring, std::wstring>> saved;
  for (const auto& change : environment) {
    const std::wstring name = Wide(change.first);
    std::vector<wchar_t> old(32767);
    const DWORD length = GetEnvironmentVariableW(name.c_str(), old.data(), 32767);
    saved.emplace_back(name, length > 0 ? std::wstring(old.data(), length) : std::wstring());
    SetEnvironmentVariableW(name.c_str(),
                            change.second.empty() ? nullptr : Wide(change.second).c_str());
  }
  const BOOL ok = CreateSuspended(&line, inherited, &state_->process);
  const DWORD startError = GetLastError();
  for (const auto& entry : saved) {
    SetEnvironmentVariableW(entry.first.c_str(),
                            entry.second.empty() ? nullptr : entry.second.c_str());
  }
  for (HANDLE handle : inherited) CloseHandle(handle);
  if (!ok) {
    CloseHandle(inWrite);
    CloseHandle(outRead);
    CloseHandle(errRead);
    *error = "cannot start the program (error " + std::to_string(startError) + ")";
    return false;
  }
  state_->job = KillOnCloseJob();
  if (state_->job != nullptr && !AssignProcessToJobObject(state_->job, state_->process.hProcess)) {
    CloseIf(&state_->job);  // the child runs outside a job of its own
  }
  ResumeThread(state_->process.hThread);
  state_->started = true;
  state_->input = inWrite;
  state_->output = outRead;
  state_->error = errRead;
  return true;
}

bool ChildProcess::WriteInput(const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    DWORD written = 0;
    if (state_->input == nullptr ||
        !WriteFile(state_->input, data.data() + done, static_cast<DWORD>(data.size() - done),
                   &written, nullptr)) {
      return false;
    }
    // A write may take fewer bytes than offered, so the next one starts after those taken.
    done += written;
  }
  return true;
}

void ChildProcess::CloseInput() { CloseIf(&state_->input); }

long ChildProcess::ReadOutput(char* buffer, size_t size) {
  return ReadPipe(state_->output, buffer, size);
}

long ChildProcess::ReadError(char* buffer, size_t size) {
  return ReadPipe(state_->error, buffer, size);
}

bool ChildProcess::StopRequestsReachChild() { return false; }

void ChildProcess::Interrupt() {
  if (state_->started && !state_->reaped) {
    // The child was created as the root of a new process group, so its process id is also the
    // group id, and the event does not go to this process's own group.
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, state_->process.dwProcessId);
  }
}

void ChildProcess::Terminate() {
  // The exit codes given to TerminateProcess follow the 128 + signal rule of the Linux side: 128 +
  // 15 here, 128 + 1 in Hangup and 128 + 9 in Kill.
  if (state_->started && !state_->reaped) TerminateProcess(state_->process.hProcess, 143);
}

void ChildProcess::Hangup() {
  if (state_->started && !state_->reaped) TerminateProcess(state_->process.hProcess, 129);
}

void ChildProcess::Kill() {
  if (!state_->started || state_->reaped) return;
  // The job holds the child and what it started: all of it ends, releasing the pipes.
  if (state_->job == nullptr || !TerminateJobObject(state_->job, 137)) {
    TerminateProcess(state_->process.hProcess, 137);
  }
}

int ChildProcess::Wait() {
  if (!state_->started) return -1;
  if (state_->reaped) return state_->status;
  WaitForSingleObject(state_->process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(state_->process.hProcess, &code);
  state_->reaped = true;
  // Codes above the int range come out negative: 0xC0000005, an access violation, gives
  // -1073741819.
  state_->status = static_cast<int>(code);
  return state_->status;
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return std::string();
  char found[MAX_PATH] = {};
  // SearchPathA returns the length without the terminator, or the size it needs when the buffer is
  // too small, so a result of MAX_PATH or more means that found holds no usable path.
  const DWORD length = SearchPathA(nullptr, name.c_str(), ".exe", MAX_PATH, found, nullptr);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(found, length);
}

}  // namespace hostkit
