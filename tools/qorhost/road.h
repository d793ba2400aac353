// Which road a delivered record took, as far as the host can tell, and the module's debug lines.
//
// The host cannot see the module's threads, but it sees the module's debug channel in-process:
// the executable exports QorDebugCaptureW/A (contract/debug_capture.h), and the module's platform
// layer calls them on the thread that writes the line. The live event's handler announces every
// record it is about to deliver with the line "HookPlatformLog_<record>\n", on the message-queue
// thread that then calls the handlers. So a delivery is live when the delivering thread's latest
// such announcement carried the same text, and stored otherwise: the poller's thread announces
// nothing. The announcement is kept per thread (thread_local).
#pragma once

#include <string>

#include "contract/qor_abi.h"

namespace qorhost {

enum class Road { Live, Stored };

const char* RoadName(Road road);
// A delivery's columns for people, aligned whatever the type's length: "<type>  #<id>  <road>  "
// with the type padded to `typeWidth` characters and the identifier and road to fixed widths.
std::string DeliveryColumns(const std::string& type, int id, Road road, size_t typeWidth);
// The road of `text`, delivered now on the calling thread.
Road RoadOfDelivery(const WCHAR* text);

// Receives every debug line of the module in UTF-8 (narrow lines come in code page 936 on Windows,
// and are converted; in UTF-8 on Linux); called on the writing thread. Set before Load, cleared
// after Unload.
using DebugLineSink = void (*)(const std::string& line, bool wide);
void SetDebugLineSink(DebugLineSink sink);

}  // namespace qorhost
