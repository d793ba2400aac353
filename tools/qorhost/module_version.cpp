/*
 * Finds a module's file version by searching the raw bytes of its file, so no platform resource
 * call is needed. ReadModuleVersion loads the whole file and turns failures into a note;
 * FindModuleVersion does the search. Either `found` is set with a version, or `note` says why
 * there is none.
 */
#include "tools/qorhost/module_version.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qorhost {
namespace {

// The resource's key, "VS_VERSION_INFO" in UTF-16LE with its terminator, and the signature of
// the fixed part that follows it (VS_FIXEDFILEINFO, 0xFEEF04BD) after at most 4 bytes of padding.
const std::string& VersionKey() {
  static const std::string key = [] {
    std::string text;
    // Each ASCII character becomes itself and a zero byte, so the 15 characters and the terminator
    // make 32 bytes.
    for (const char c : std::string("VS_VERSION_INFO")) text += std::string{c, '\0'};
    return text + std::string(2, '\0');
  }();
  return key;
}
const char kSignature[] = {'\xBD', '\x04', '\xEF', '\xFE'};

uint32_t Little32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // Starts at the highest byte: BD 04 EF FE gives 0xFEEF04BD.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

ModuleVersion FindModuleVersion(const std::string& bytes) {
  ModuleVersion result;
  // The literal is split because E is a hex digit and would be taken into the \x7f escape.
  if (bytes.compare(0, 4,
                    "\x7f"
                    "ELF") == 0) {
    result.note = "none: a Linux shared object carries no version resource";
    return result;
  }
  // The key's bytes may also occur elsewhere, so a match without the signature behind it only
  // moves the search on.
  for (size_t at = bytes.find(VersionKey()); at != std::string::npos;
       at = bytes.find(VersionKey(), at + 1)) {
    const size_t end = at + VersionKey().size();
    // The bound of 16 covers the last read, bytes 12 to 15 of the fixed part.
    for (size_t fixed = end; fixed <= end + 4 && fixed + 16 <= bytes.size(); ++fixed) {
      if (bytes.compare(fixed, 4, kSignature, 4) != 0) continue;
      const uint32_t high = Little32(bytes, fixed + 8);  // dwFileVersionMS
      const uint32_t low = Little32(bytes, fixed + 12);  // dwFileVersionLS
      result.found = true;
      result.version = std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
                       std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
      return result;
    }
  }
  result.note = "none: the module carries no version resource";
  return result;
}

ModuleVersion ReadModuleVersion(const std::string& path) {
  try {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) return {false, "", "unknown: the file could not be read"};
    return FindModuleVersion(bytes);
  } catch (...) {
    return {false, "", "unknown: the file could not be read"};
  }
}

}  // namespace qorhost
