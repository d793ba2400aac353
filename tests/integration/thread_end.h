// Ends the calling thread from within, as a callback may (ExitThread on Windows): the thread
// stops at once, and none of its frames is unwound. The test then waits for that end
// (WaitForEndedThread) before it goes on.
//
// Linux has no such end for a thread of the module: pthread_exit unwinds the frames, which the
// module's C boundaries do not let through (the process ends). There CanEndThreads is false and
// the tests that need it are skipped.
#pragma once

namespace integrationtest {

bool CanEndThreads();
// Ends the calling thread; returns only where CanEndThreads is false. At most one ended thread is
// waited for at a time.
void EndCallingThread();
// Waits until the thread last ended by EndCallingThread has ended; at once when none was.
void WaitForEndedThread();

}  // namespace integrationtest
