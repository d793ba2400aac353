// What a test may do to the module's threads on this platform.
//
// EndCallingThread ends the calling thread from within, as a callback may (ExitThread on
// Windows): the thread stops at once, and none of its frames is unwound. The test then waits for
// that end (WaitForEndedThread) before it goes on. Linux has no such end for a thread of the
// module: pthread_exit unwinds the frames, which the module's C boundaries do not let through
// (the process ends). There CanEndThreads is false and the tests that need it are skipped.
//
// ThreadsHoldTheModule: whether the module's threads keep its image mapped past an unload of the
// library (platform/image_hold.h): Windows only.
#pragma once

namespace integrationtest {

bool CanEndThreads();
bool ThreadsHoldTheModule();
// Ends the calling thread; returns only where CanEndThreads is false. At most one ended thread is
// waited for at a time.
void EndCallingThread();
// Waits until a thread that called EndCallingThread (or is about to) has ended, and takes it: call
// it once for each such thread. At once where CanEndThreads is false.
void WaitForEndedThread();

}  // namespace integrationtest
