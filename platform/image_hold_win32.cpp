// Windows side of image_hold.h: a loader reference on the image that holds this function.
#include <windows.h>

#include "platform/image_hold.h"

namespace platform {

void* HoldOwnImage() {
  HMODULE image = nullptr;
  // Counted: the image stays until the matching FreeLibrary.
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&HoldOwnImage), &image)) {
    return nullptr;
  }
  return image;
}

void ReleaseOwnImage(void* hold) {
  if (hold != nullptr) ::FreeLibrary(static_cast<HMODULE>(hold));
}

void ReleaseOwnImageAndEndThread(void* hold, uint32_t exitCode) {
  if (hold != nullptr) ::FreeLibraryAndExitThread(static_cast<HMODULE>(hold), exitCode);
}

}  // namespace platform
