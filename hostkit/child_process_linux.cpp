// Linux side of child_process.h: fork and exec with three pipes, every other descriptor closed in
// the child.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostkit/child_process.h"

// Start forks a child whose standard streams are three pipes, and leaves the pid and the parent's
// pipe ends in State, from which the later calls work. Output and error should be drained while
// input is written, since a full pipe can block both sides. Signals go out only until Wait has
// collected the child and kept its status. FindProgram stands apart: it turns a bare name into a
// path that Start can execute.
extern char** environ;

namespace hostkit {

struct ChildProcess::State {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  int error = -1;
  int status = -1;
  std::atomic<bool> reaped{false};  // read by Kill, which another thread may call
};

namespace {
void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

long ReadFd(int fd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    // A signal handler can interrupt a blocked read with EINTR before any data came; that is
    // retried, so -1 means a real error and 0 the end of the stream.
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}
}  // namespace

ChildProcess::ChildProcess() : state_(new State) {}

ChildProcess::~ChildProcess() {
  CloseFd(&state_->input);
  if (state_->pid > 0 && !state_->reaped) {
    // SIGKILL cannot be caught or ignored, so the Wait after it does not hang on a child that
    // disregards gentler signals.
    kill(state_->pid, SIGKILL);
    Wait();
  }
  CloseFd(&state_->output);
  CloseFd(&state_->error);
}

bool ChildProcess::Start(const std::vector<std::string>& commandLine,
                         const Environment& environment, std::string* error) {
  if (commandLine.empty()) {
    *error = "no program given";
    return false;
  }
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  // A child's write to a closed input must not kill the test.
  signal(SIGPIPE, SIG_IGN);
  std::vector<char*> argv;
  for (const std::string& argument : commandLine)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The child's environment is built here: between fork and exec only exec-safe calls are made.
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    // For "LANG=C" the name is "LANG". A change to LANG drops this entry; the loop below adds the
    // new one, or nothing when the value is empty, which unsets it.
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& change : environment) replaced = replaced || change.first == name;
    if (!replaced) entries.push_back(text);
  }
  for (const auto& change : environment) {
    if (!change.second.empty()) entries.push_back(change.first + "=" + change.second);
  }
  std::vector<char*> envp;
  // Pointers are taken only once `entries` is complete, because its growth would move the strings.
  for (std::string& entry : entries) envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Nothing else of this process reaches the child, not even a descriptor opened without
    // O_CLOEXEC: its streams then end when it and its own children end.
    close_range(3, ~0U, 0);
    signal(SIGPIPE, SIG_DFL);
    // No PATH search happens here, and execve returns only on failure. Start has then already
    // succeeded in the parent, which sees the message on the error pipe and exit status 127.
    execve(argv[0], argv.data(), envp.data());
    const char message[] = "cannot start the program\n";
    (void)!write(2, message, sizeof message - 1);
    _exit(127);
  }
  // While the parent held out[1] or err[1], its reads would never reach the end of the stream.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  state_->pid = pid;
  state_->input = in[1];
  state_->output = out[0];
  state_->error = err[0];
  return true;
}

bool ChildProcess::WriteInput(const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    if (state_->input < 0) return false;
    const ssize_t n = write(state_->input, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void ChildProcess::CloseInput() { CloseFd(&state_->input); }

long ChildProcess::ReadOutput(char* buffer, size_t size) {
  return ReadFd(state_->output, buffer, size);
}

long ChildProcess::ReadError(char* buffer, size_t size) {
  return ReadFd(state_->error, buffer, size);
}

bool ChildProcess::StopRequestsReachChild() { return true; }

void ChildProcess::Interrupt() {
  // A collected child's pid may be reused by another process, hence the `reaped` test.
  if (state_->pid > 0 && !state_->reaped) kill(state_->pid, SIGINT);
}

void ChildProcess::Terminate() {
  if (state_->pid > 0 && !state_->reaped) kill(state_->pid, SIGTERM);
}

void ChildProcess::Hangup() {
  if (state_->pid > 0 && !state_->reaped) kill(state_->pid, SIGHUP);
}

void ChildProcess::Kill() {
  if (state_->pid > 0 && !state_->reaped) kill(state_->pid, SIGKILL);
}

int ChildProcess::Wait() {
  if (state_->pid <= 0) return -1;
  if (state_->reaped) return state_->status;
  int status = 0;
  while (waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  state_->reaped = true;
  // Exit status 3 gives 3; death by SIGKILL (9) gives 137.
  state_->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return state_->status;
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return std::string();
  if (name.find('/') != std::string::npos) {
    return access(name.c_str(), X_OK) == 0 ? name : std::string();
  }
  const char* path = getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty entry means the current folder. With "/bin:" the last round has start = 5 = size,
    // which `<=` lets through, and tries ".".
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

}  // namespace hostkit
