// Linux side of process_slots.h: every free pthread key is taken and deleted again; the open
// descriptors are the entries of /proc/self/fd.
#include <dirent.h>
#include <malloc.h>
#include <pthread.h>

#include <vector>

#include "hostkit/process_slots.h"

namespace hostkit {
namespace {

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

}  // namespace hostkit
