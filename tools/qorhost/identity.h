// The module's identity record and interface list, read in place as the host reads them and
// decoded into printable texts (UTF-8). Pure functions of the module's static data.
#pragma once

#include <string>
#include <vector>

#include "contract/qor_abi.h"

namespace qorhost {

struct Identity {
  uint32_t size = 0;
  std::string key;
  uint32_t number = 0;
  std::string category;       // decoded from code page 936
  std::string categoryBytes;  // the raw bytes, in hex ("B0 B2 ...")
  std::string name;
  std::string contact;
  std::string year;
  std::string web;
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0;
  std::string guid;                     // registry form
  std::vector<std::string> interfaces;  // registry form, the closing zero GUID left out
};

// Decodes what `record` and `interfaces` point to. False with `problem` set when the record is
// null or its size field does not match this platform's layout, or the interface list is null
// or not closed by a zero GUID within a reasonable count.
bool DecodeIdentity(const void* record, const QorGuid* interfaces, Identity* identity,
                    std::string* problem);

}  // namespace qorhost
