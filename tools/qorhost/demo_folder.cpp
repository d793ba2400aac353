#include "tools/qorhost/demo_folder.h"

#include <random>
#include <system_error>

namespace qorhost {

DemoFolder::DemoFolder() {
  std::random_device random;
  std::error_code ignored;
  const std::filesystem::path base =
      std::filesystem::absolute(std::filesystem::temp_directory_path(), ignored);
  for (;;) {
    path_ = base / ("qorhost-demo-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(path_, error)) break;
  }
  std::filesystem::create_directory(path_ / "system");
}

DemoFolder::~DemoFolder() {
  std::error_code error;
  for (const std::filesystem::path& file : adopted_) {
    std::filesystem::remove(file, error);
    std::filesystem::remove(file.string() + "-journal", error);
  }
  std::filesystem::remove_all(path_, error);
}

void DemoFolder::AdoptIfNew(const std::string& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error) && !error) adopted_.emplace_back(file);
}

}  // namespace qorhost
