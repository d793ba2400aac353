// The process's CPU time, counted as finely as the machine lets a benchmark read it.
//
// Windows' CPU clocks count in steps as long as the system's timer tick; under Wine those are
// 10 ms, longer than a whole pass of the poller. Where the process's Linux id is named in
// QOR_UNIX_PID (scripts/bench.sh sets it for the Wine runs) and its tasks can be read through
// Wine's Z: drive, the clock is the sum of its threads' run times as the Linux kernel keeps them,
// in nanoseconds (/proc/<id>/task/*/schedstat). Everywhere else it is
// hostkit::ProcessCpuSeconds, which on Linux already counts in nanoseconds. A thread that has ended
// counts with the time it had at the last reading that saw it: what it ran after that reading is
// missed, so read across spans in which no thread ends. Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace bench {

class CpuClock {
 public:
  CpuClock();

  // The process's CPU so far, in seconds.
  double Seconds() const;
  // What one reading costs the process, in seconds (measured once, at construction): a span
  // between two readings holds about one reading's cost beside the work.
  double ReadingCost() const { return readingCost_; }
  // What the clock reads: "kernel task run times" or "process times".
  const char* Source() const;

 private:
  double SumOfTasks() const;

  std::string taskFolder_;  // empty: hostkit::ProcessCpuSeconds
  mutable std::mutex tasksLock_;
  mutable std::map<std::string, double> tasks_;  // each task's run time when last read
  double readingCost_ = 0;
};

}  // namespace bench
