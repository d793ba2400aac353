// Linux side of image_hold.h: no hold (see there).
#include "platform/image_hold.h"

namespace platform {

void* HoldOwnImage() { return nullptr; }

void ReleaseOwnImage(void* /*hold*/) {}

void ReleaseOwnImageAndEndThread(void* /*hold*/, uint32_t /*exitCode*/) {}

}  // namespace platform
