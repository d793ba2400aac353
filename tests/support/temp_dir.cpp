#include "tests/support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/environment.h"

namespace testsupport {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    const auto candidate =
        base / ("qorhook-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.generic_string();
      break;
    }
  }
  std::filesystem::create_directory(SystemDir());
  UseAsSystemDir();
}

TempDir::~TempDir() {
  platform::UnsetEnv("QORHOOK_SYSTEM_DIR");
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

void TempDir::UseAsSystemDir() const { platform::SetEnv("QORHOOK_SYSTEM_DIR", SystemDir()); }

}  // namespace testsupport
