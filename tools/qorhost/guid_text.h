// GUIDs in registry form ("{7B86EBEB-C2F2-46C3-A443-6139D38B257C}") and fresh random ones, for
// the identity record and for the Guid column of queued records. Thread-safe.
#pragma once

#include <string>

#include "contract/qor_abi.h"

namespace qorhost {

std::string GuidText(const QorGuid& guid);
// A new random GUID (version 4 layout), different on every call.
QorGuid NewGuid();
bool IsZeroGuid(const QorGuid& guid);

}  // namespace qorhost
