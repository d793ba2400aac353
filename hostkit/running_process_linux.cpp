// Linux side of running_process.h: the link /proc/self/exe, the process's and the thread's
// CPU-time clocks, every free pthread key taken and deleted again, the entries of /proc/self/fd,
// and mallinfo2.
#include <dirent.h>
#include <malloc.h>
#include <pthread.h>
#include <time.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "hostkit/running_process.h"

namespace hostkit {
namespace {

double ClockSeconds(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return 0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;  // the descriptor of the listing itself
}

}  // namespace

std::string ExecutablePath() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

double ProcessCpuSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }
double ThreadCpuSeconds() { return ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }

ProcessSlots CountProcessSlots() {
  ProcessSlots slots;
  std::vector<pthread_key_t> taken;
  taken.reserve(2048);
  pthread_key_t key;
  while (taken.size() < taken.capacity() && pthread_key_create(&key, nullptr) == 0) {
    taken.push_back(key);
  }
  for (const pthread_key_t each : taken) pthread_key_delete(each);
  slots.freeTlsSlots = static_cast<int>(taken.size());
  slots.openHandles = OpenDescriptors();
  const struct mallinfo2 heap = mallinfo2();
  slots.memoryInUse = static_cast<long long>(heap.uordblks + heap.hblkhd);
  return slots;
}

bool ProcessIsEnding() { return false; }

}  // namespace hostkit
