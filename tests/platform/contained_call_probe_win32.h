// The machine state around one contained call (i686): what the caller's callee-saved registers,
// stack pointer, frame pointer, chain head (fs:[0]) and direction flag are just before and just
// after platform::CallCallbackContained, with ebx, esi and edi set to marks of their own first.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "contract/qor_abi.h"

namespace platformtest {

struct MachineState {
  uint32_t ebx, esi, edi, ebp, esp, chain, direction;

  bool operator==(const MachineState& other) const {
    return ebx == other.ebx && esi == other.esi && edi == other.edi && ebp == other.ebp &&
           esp == other.esp && chain == other.chain && direction == other.direction;
  }
};

struct ProbedCall {
  bool returned = false;  // what CallCallbackContained returned
  MachineState before{};
  MachineState after{};
};

ProbedCall ProbeContainedCall(HookLogCallback callback, const WCHAR* text);

// Success when the call kept what a caller relies on: the callee-saved registers, the stack and
// frame pointers and the chain head as they were, the direction flag clear. The failure names
// each register that changed.
::testing::AssertionResult KeptMachineState(const ProbedCall& probed);

}  // namespace platformtest
