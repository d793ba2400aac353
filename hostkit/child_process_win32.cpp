// Windows side of child_process.h: CreateProcessW with three anonymous pipes. The child gets a
// process group of its own, so that Interrupt can send it a console Ctrl-Break.
#include <windows.h>

#include <string>

#include "hostkit/child_process.h"

namespace hostkit {

// Runs a child through CreateProcessW with its standard streams on three pipes, and keeps the
// process handles, this process's pipe ends and the exit status in State. Start fills the pipe
// fields only once the process exists, and started and reaped then decide whether a stop request
// or a wait still has a target. The process handle stays open after Wait and is closed by the
// destructor, which first ends and reaps a child not yet waited for.
struct ChildProcess::State {
  PROCESS_INFORMATION process{};
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
  bool started = false;
  bool reaped = false;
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
}

bool ChildProcess::Start(const std::vector<std::string>& commandLine,
                         const Environment& environment, std::string* error) {
  if (commandLine.empty()) {
    *error = "no program given";
    return false;
  }
  // Both ends of each pipe start out inheritable, and the flag is then cleared on ours. A child
  // that inherited inWrite would keep its own input open and never see it end.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&inRead, &inWrite, &inherit, 0) ||
      !CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    *error = "cannot make pipes";
    return false;
  }
  // Our ends stay in this process only.
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

  std::wstring line;
  for (const std::string& argument : commandLine)
    line += (line.empty() ? L"" : L" ") + Quote(Wide(argument));
  // The environment changes are made in this process around CreateProcessW, which copies it.
  std::vector<std::pair<std::wstring, std::wstring>> saved;
  for (const auto& change : environment) {
    const std::wstring name = Wide(change.first);
    wchar_t old[32767];
    const DWORD length = GetEnvironmentVariableW(name.c_str(), old, 32767);
    // An unset variable gives length 0 and is saved as an empty string, which the loop after
    // CreateProcessW turns back into a removal.
    saved.emplace_back(name, length > 0 ? std::wstring(old, length) : std::wstring());
    SetEnvironmentVariableW(name.c_str(),
                            change.second.empty() ? nullptr : Wide(change.second).c_str());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  // The command line is passed as a writable buffer because CreateProcessW may modify it. With no
  // application name given, its first quoted token names the program. Handle inheritance must be
  // on for the three pipe ends to reach the child.
  const BOOL ok = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE,
                                 CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                 nullptr, &startup, &state_->process);
  // This runs before the result is checked, so a failed start restores the environment too.
  for (const auto& entry : saved) {
    SetEnvironmentVariableW(entry.first.c_str(),
                            entry.second.empty() ? nullptr : entry.second.c_str());
  }
  // The child has its own copies by now. If outWrite or errWrite stayed open here, the reads would
  // never see the pipe break.
  CloseHandle(inRead);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (!ok) {
    CloseHandle(inWrite);
    CloseHandle(outRead);
    CloseHandle(errRead);
    *error = "cannot start the program (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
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
  if (state_->started && !state_->reaped) TerminateProcess(state_->process.hProcess, 137);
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
