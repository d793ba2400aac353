#include "tools/qorhost/demo_folder.h"

#include <random>
#include <system_error>

namespace qorhost {

DemoFolder::DemoFolder() {
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("qorhost-demo-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(path_, error)) break;
  }
  std::filesystem::create_directory(path_ / "system");
}

DemoFolder::~DemoFolder() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

}  // namespace qorhost
