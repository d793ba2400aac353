// A counting global operator new for the registration benchmark: every allocation of the
// process (the module's static code included) is counted with the size that was asked for.
//
// The figure is the bytes the code asks for and still holds, not what the allocator spends on
// them (its headers and rounding, about 8 to 16 bytes a block with glibc): that keeps it the same
// on every allocator and lets it be compared with the sizes of the objects themselves. Any thread.
#pragma once

#include <cstdint>

namespace bench {

// Bytes asked for by live allocations.
int64_t LiveHeapBytes();
// Allocations made since the process began.
int64_t HeapAllocations();

}  // namespace bench
