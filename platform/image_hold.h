// A hold on the module's own image (the library this code is linked into) for a thread of the
// module's: taken by the thread that starts it and handed to the new thread, which gives it back
// as its very last act. So an unload of the library while such a thread runs (a host's
// FreeLibrary without Unload) leaves the image mapped until that thread has ended, instead of
// pulling the thread's code from under it.
//
// Windows: GetModuleHandleExW on an address of this image (a reference of the loader's), given
// back by FreeLibraryAndExitThread, which ends the thread without returning into the image.
// Linux: no hold is taken (HoldOwnImage gives null). A thread cannot drop the last reference of a
// library and end without returning into it, so dlclose without Unload stays the host's fault.
#pragma once

#include <cstdint>

namespace platform {

// A hold on this image, or null when none was taken (then nothing keeps the image).
void* HoldOwnImage();
// Gives `hold` back on a thread that goes on running in the image (a thread that never started).
void ReleaseOwnImage(void* hold);
// Gives `hold` back and ends the calling thread with `exitCode`; returns only when `hold` is null.
void ReleaseOwnImageAndEndThread(void* hold, uint32_t exitCode);

}  // namespace platform
