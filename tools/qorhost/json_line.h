// One JSON object on one line, built field by field, for the tool's --json output.
// A value type; not shared between threads.
#pragma once

#include <cstdint>
#include <string>

namespace qorhost {

class JsonLine {
 public:
  JsonLine& Add(const std::string& key, const std::string& value);
  JsonLine& Add(const std::string& key, const char* value);
  JsonLine& Add(const std::string& key, int64_t value);
  JsonLine& Add(const std::string& key, int value) { return Add(key, static_cast<int64_t>(value)); }
  JsonLine& Add(const std::string& key, bool value);
  // `json` is inserted as it stands: an array or object built elsewhere.
  JsonLine& AddRaw(const std::string& key, const std::string& json);
  // The object's text, without a line end.
  std::string Text() const { return "{" + fields_ + "}"; }

 private:
  void Key(const std::string& key);
  std::string fields_;
};

// `text` (UTF-8) as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace qorhost
