#include "tools/qorhost/road.h"

#include <atomic>

#include "contract/debug_capture.h"
#include "hostkit/system_text.h"
#include "platform/kernel.h"
#include "platform/utf.h"

namespace qorhost {
namespace {

const WCHAR kAnnouncement[] = QOR_W("HookPlatformLog_");
constexpr size_t kAnnouncementLength = sizeof kAnnouncement / sizeof kAnnouncement[0] - 1;

// The record that the live event's handler last announced on this thread.
thread_local platform::WideString t_announced;
thread_local bool t_hasAnnounced = false;

std::atomic<DebugLineSink> g_sink{nullptr};

void NoteLine(const WCHAR* text) {
  const platform::WideString line(text);
  // Other debug lines leave the last announcement in place, so they may come between it and the
  // delivery.
  if (line.compare(0, kAnnouncementLength, kAnnouncement) != 0) return;
  t_announced = line.substr(kAnnouncementLength);
  if (!t_announced.empty() && t_announced.back() == WCHAR('\n')) t_announced.pop_back();
  t_hasAnnounced = true;
}

}  // namespace

std::string DeliveryColumns(const std::string& type, int id, Road road, size_t typeWidth) {
  // The width counts code points, as a terminal shows them (a UTF-8 continuation byte adds none).
  size_t shown = 0;
  // A two-byte character such as C3 A9 counts once: A9 is a continuation byte.
  for (const char c : type) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  std::string number = "#" + std::to_string(id);
  // Pads but never cuts: "#7" becomes four characters, "#1234" stays whole.
  if (number.size() < 4) number.resize(4, ' ');
  std::string roadName = RoadName(road);
  roadName.resize(6, ' ');
  return type + std::string(typeWidth > shown ? typeWidth - shown : 0, ' ') + "  " + number + "  " +
         roadName + "  ";
}

const char* RoadName(Road road) { return road == Road::Live ? "live" : "stored"; }

Road RoadOfDelivery(const WCHAR* text) {
  // The announcement is not used up, so each handler given the same record on this thread sees
  // Live.
  return t_hasAnnounced && t_announced == text ? Road::Live : Road::Stored;
}

void SetDebugLineSink(DebugLineSink sink) { g_sink.store(sink); }

}  // namespace qorhost

extern "C" QOR_EXPORT void QOR_CALL QorDebugCaptureW(const WCHAR* text) {
  if (text == nullptr) return;
  // Noted even when no sink is set, since RoadOfDelivery depends on it.
  qorhost::NoteLine(text);
  if (const qorhost::DebugLineSink sink = qorhost::g_sink.load()) {
    sink(platform::Utf16ToUtf8(text), true);
  }
}

extern "C" QOR_EXPORT void QOR_CALL QorDebugCaptureA(const char* text) {
  if (text == nullptr) return;
  if (const qorhost::DebugLineSink sink = qorhost::g_sink.load()) {
    // The narrow lines are in the encoding the module writes them in on this platform: code page
    // 936 where the channel carries the system's code page (Windows), UTF-8 elsewhere.
    static const char k936[] = "936", kUtf8[] = "utf8";
    const bool utf8 = platform::NarrowDebugText(k936, kUtf8) == kUtf8;
    std::string line;
    if (utf8 || !hostkit::CodePageToUtf8(936, text, &line)) line = text;
    sink(line, false);
  }
}
