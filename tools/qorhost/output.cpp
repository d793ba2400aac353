#include "tools/qorhost/output.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace qorhost {

void Output::Line(const std::string& human, const JsonLine& json) {
  std::lock_guard<std::mutex> hold(lock_);
  const std::string text = (json_ ? json.Text() : human) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Output::Problem(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  std::fprintf(stderr, "qorhost: %s\n", text.c_str());
  std::fflush(stderr);
}

std::string TimeText(bool iso) {
  // std::localtime shares one buffer in the C library: the lock keeps callers apart.
  static std::mutex lock;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char text[40] = {};
  {
    std::lock_guard<std::mutex> hold(lock);
    const std::tm* local = std::localtime(&seconds);
    if (local != nullptr) {
      std::strftime(text, sizeof text, iso ? "%Y-%m-%dT%H:%M:%S" : "%H:%M:%S", local);
    }
  }
  char full[48];
  std::snprintf(full, sizeof full, "%s.%03d", text, static_cast<int>(millis));
  return full;
}

}  // namespace qorhost
