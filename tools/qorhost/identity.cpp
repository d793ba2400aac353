#include "tools/qorhost/identity.h"

#include <cstdio>
#include <cstring>

#include "contract/qor_abi.h"
#include "hostkit/system_text.h"
#include "platform/kernel.h"
#include "platform/utf.h"
#include "tools/qorhost/guid_text.h"

namespace qorhost {
namespace {

// Longest interface list read before the closing zero GUID is given up on.
constexpr int kMaxInterfaces = 256;

// A text of the record in the ANSI code page, as UTF-8; "" for a null pointer.
std::string AnsiText(const char* text) {
  if (text == nullptr) return std::string();
  const int count = platform::AnsiToWide(text, -1, nullptr, 0);
  if (count <= 0) return text;
  platform::WideString wide(static_cast<size_t>(count), WCHAR());
  platform::AnsiToWide(text, -1, &wide[0], count);
  wide.resize(static_cast<size_t>(count) - 1);
  return platform::Utf16ToUtf8(wide);
}

std::string HexBytes(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    char hex[4];
    // Without the cast a signed char such as B0 would be widened to a negative int and print as
    // FFFFFFB0.
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
    out += (out.empty() ? "" : " ") + std::string(hex);
  }
  return out;
}

}  // namespace

// On false, `identity` may already be partly filled: a bad interface list is found after the
// record's fields are written.
bool DecodeIdentity(const void* record, const QorGuid* interfaces, Identity* identity,
                    std::string* problem) {
  if (record == nullptr) {
    *problem = "its identity record is missing (TVZTerminalPluginInfoEx gave null)";
    return false;
  }
  PluginInfo info;
  // Only the size field is read until it matches, because a record of another layout may be
  // shorter than PluginInfo.
  std::memcpy(&info.size, record, sizeof info.size);
  if (info.size != sizeof(PluginInfo)) {
    *problem = "its identity record says it has " + std::to_string(info.size) +
               " bytes, the host's layout has " + std::to_string(sizeof(PluginInfo));
    return false;
  }
  std::memcpy(&info, record, sizeof info);
  identity->size = info.size;
  identity->key = AnsiText(info.key);
  identity->number = info.number;
  const std::string category = info.category != nullptr ? info.category : "";
  identity->categoryBytes = HexBytes(category);
  if (!hostkit::CodePageToUtf8(936, category, &identity->category)) {
    identity->category = "(not code page 936: " + identity->categoryBytes + ")";
  }
  identity->name = AnsiText(info.name);
  identity->contact = AnsiText(info.contact);
  identity->year = AnsiText(info.year);
  identity->web = AnsiText(info.web);
  identity->reserved1 = info.reserved1;
  identity->reserved2 = info.reserved2;
  identity->guid = GuidText(info.id);

  if (interfaces == nullptr) {
    *problem = "its interface list is missing (TVZTerminalPluginInterfaces gave null)";
    return false;
  }
  identity->interfaces.clear();
  for (int i = 0;; ++i) {
    // Tested before the read, so at most 256 entries are touched: 255 interfaces and the closing
    // zero GUID.
    if (i == kMaxInterfaces) {
      *problem = "its interface list is not closed by a zero GUID within " +
                 std::to_string(kMaxInterfaces) + " entries";
      return false;
    }
    QorGuid guid;
    std::memcpy(&guid, interfaces + i, sizeof guid);
    if (IsZeroGuid(guid)) break;
    identity->interfaces.push_back(GuidText(guid));
  }
  return true;
}

}  // namespace qorhost
