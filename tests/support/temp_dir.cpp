#include "tests/support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>

#include "hostkit/environment.h"
#include "hostkit/queue_writer.h"
#include "platform/kernel.h"

namespace testsupport {
namespace {

// Including the slash keeps a sibling out: "/tmp/a" does not contain "/tmp/ab/x".
bool IsInside(const std::string& file, const std::string& directory) {
  return file.compare(0, directory.size() + 1, directory + "/") == 0;
}

}  // namespace

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const std::filesystem::path base(folder);
  for (;;) {
    // create_directory returns false for a name already taken, so a clash with another process
    // just tries the next candidate.
    const auto candidate =
        base / ("qorhook-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.generic_string();
      break;
    }
  }
  std::filesystem::create_directory(SystemDir());
  // Must come before QueueDatabasePath, whose answer depends on this variable on Linux.
  UseAsSystemDir();
  database_ = hostkit::QueueDatabasePath();
  removesSharedDatabase_ = hostkit::GetEnv("QOR_TEST_WITHOUT_SHARED_DB") != "1";
}

TempDir::~TempDir() {
  hostkit::UnsetEnv("QORHOOK_SYSTEM_DIR");
  std::error_code error;
  if (!IsInside(database_, path_) && removesSharedDatabase_) {
    // The machine's one queue database (Windows): leave none behind for the next test.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      // SQLite's side files go too, as a leftover journal could be applied to the next database.
      // The error_code overload keeps the destructor from throwing.
      std::filesystem::remove(database_ + suffix, error);
    }
  }
  std::filesystem::remove_all(path_, error);
}

std::string MemoryBackedBase() {
  const std::filesystem::path shm("/dev/shm");
  std::error_code error;
  if (std::filesystem::is_directory(shm, error)) return shm.string();
  return std::filesystem::temp_directory_path().string();
}

void TempDir::UseAsSystemDir() const { hostkit::SetEnv("QORHOOK_SYSTEM_DIR", SystemDir()); }

}  // namespace testsupport
