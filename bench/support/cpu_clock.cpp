#include "bench/support/cpu_clock.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "hostkit/running_process.h"

namespace bench {
namespace {

// The first number of a task's schedstat: the nanoseconds it has run on a processor.
double TaskSeconds(const std::filesystem::path& schedstat) {
  std::FILE* file = std::fopen(schedstat.string().c_str(), "r");
  if (file == nullptr) return 0;  // the task has just ended
  unsigned long long ns = 0;
  const int read = std::fscanf(file, "%llu", &ns);
  std::fclose(file);
  return read == 1 ? static_cast<double>(ns) * 1e-9 : 0;
}

}  // namespace

CpuClock::CpuClock() {
  const char* id = std::getenv("QOR_UNIX_PID");
  if (id != nullptr && *id != '\0') {
    taskFolder_ = std::string("Z:/proc/") + id + "/task";
    if (SumOfTasks() <= 0) taskFolder_.clear();
  }
  constexpr int kReadings = 20;
  const double start = Seconds();
  for (int i = 0; i < kReadings; ++i) Seconds();
  readingCost_ = (Seconds() - start) / (kReadings + 1);
}

double CpuClock::SumOfTasks() const {
  std::lock_guard<std::mutex> hold(tasksLock_);
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(taskFolder_, error)) {
    const double seconds = TaskSeconds(task.path() / "schedstat");
    if (seconds > 0) tasks_[task.path().filename().string()] = seconds;
  }
  // A task that has ended keeps the time it was last seen with.
  double sum = 0;
  for (const auto& task : tasks_) sum += task.second;
  return sum;
}

double CpuClock::Seconds() const {
  return taskFolder_.empty() ? hostkit::ProcessCpuSeconds() : SumOfTasks();
}

const char* CpuClock::Source() const {
  return taskFolder_.empty() ? "process times" : "kernel task run times";
}

}  // namespace bench
