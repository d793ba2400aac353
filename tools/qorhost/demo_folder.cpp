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

DemoFolder::~DemoFolder() { Remove(Leftovers()); }

std::vector<std::string> DemoFolder::Leftovers() const {
  std::vector<std::string> leftovers{path_.string()};
  for (const std::filesystem::path& file : adopted_) {
    leftovers.push_back(file.string());
    leftovers.push_back(file.string() + "-journal");
  }
  return leftovers;
}

void DemoFolder::Remove(const std::vector<std::string>& leftovers) {
  // Another thread may still be creating files in the folder (the queue database and its
  // journal): a removal that meets a new entry is tried again, a bounded number of times.
  for (int attempt = 0; attempt < 50; ++attempt) {
    bool left = false;
    for (const std::string& leftover : leftovers) {
      std::error_code error;
      std::filesystem::remove_all(leftover, error);
      left = left || std::filesystem::exists(leftover, error);
    }
    if (!left) return;
  }
}

void DemoFolder::AdoptIfNew(const std::string& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error) && !error) adopted_.emplace_back(file);
}

}  // namespace qorhost
