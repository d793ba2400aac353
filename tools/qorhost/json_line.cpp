/*
 * Builds a JSON object as text: fields_ holds the members joined by commas, and Text puts the
 * braces around them. Each Add writes the key through Key and then exactly one value, and returns
 * the object for chaining. Repeated keys are not detected.
 */
#include "tools/qorhost/json_line.h"

#include <cstdio>

namespace qorhost {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

void JsonLine::Key(const std::string& key) {
  if (!fields_.empty()) fields_ += ",";
  fields_ += JsonString(key) + ":";
}

JsonLine& JsonLine::Add(const std::string& key, const std::string& value) {
  Key(key);
  fields_ += JsonString(value);
  return *this;
}

// Without this overload a string literal would convert to bool rather than to std::string.
JsonLine& JsonLine::Add(const std::string& key, const char* value) {
  return Add(key, std::string(value));
}

JsonLine& JsonLine::Add(const std::string& key, int64_t value) {
  Key(key);
  fields_ += std::to_string(value);
  return *this;
}

JsonLine& JsonLine::Add(const std::string& key, bool value) {
  Key(key);
  fields_ += value ? "true" : "false";
  return *this;
}

JsonLine& JsonLine::AddRaw(const std::string& key, const std::string& json) {
  Key(key);
  fields_ += json;
  return *this;
}

}  // namespace qorhost
