// The probe of contained_call_probe_win32.h: an asm caller that marks the registers, notes the
// state, calls and notes it again.
#include "tests/platform/contained_call_probe_win32.h"

#include "platform/contained_call.h"

namespace {

using Contained = bool (*)(HookLogCallback, const WCHAR*);

}  // namespace

extern "C" int QorProbeContained(Contained contained, HookLogCallback callback, const WCHAR* text,
                                 platformtest::MachineState* before,
                                 platformtest::MachineState* after);

// cdecl: contained, callback, text, before, after at 8(%ebp) .. 24(%ebp).
__asm__(
    ".text\n"
    ".globl _QorProbeContained\n"
    ".def _QorProbeContained; .scl 2; .type 32; .endef\n"
    "_QorProbeContained:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl $0x1b1b1b1b, %ebx\n"
    "  movl $0x51515151, %esi\n"
    "  movl $0xd1d1d1d1, %edi\n"
    "  movl 20(%ebp), %edx\n"
    "  call 3f\n"
    "  pushl 16(%ebp)\n"
    "  pushl 12(%ebp)\n"
    "  call *8(%ebp)\n"
    "  addl $8, %esp\n"
    "  movzbl %al, %ecx\n"
    "  movl 24(%ebp), %edx\n"
    "  call 3f\n"
    "  movl %ecx, %eax\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n"
    // Writes the state into (%edx), as the caller of this helper sees it; keeps ecx.
    "3:\n"
    "  movl %ebx, 0(%edx)\n"
    "  movl %esi, 4(%edx)\n"
    "  movl %edi, 8(%edx)\n"
    "  movl %ebp, 12(%edx)\n"
    "  leal 4(%esp), %eax\n"
    "  movl %eax, 16(%edx)\n"
    "  movl %fs:0, %eax\n"
    "  movl %eax, 20(%edx)\n"
    "  pushfl\n"
    "  popl %eax\n"
    "  andl $0x400, %eax\n"
    "  movl %eax, 24(%edx)\n"
    "  ret\n");

namespace platformtest {

ProbedCall ProbeContainedCall(HookLogCallback callback, const WCHAR* text) {
  ProbedCall probed;
  probed.returned = QorProbeContained(&platform::CallCallbackContained, callback, text,
                                      &probed.before, &probed.after) != 0;
  return probed;
}

::testing::AssertionResult KeptMachineState(const ProbedCall& probed) {
  const MachineState& was = probed.before;
  const MachineState& is = probed.after;
  const struct {
    const char* name;
    uint32_t before, after;
  } kept[] = {{"ebx", was.ebx, is.ebx},
              {"esi", was.esi, is.esi},
              {"edi", was.edi, is.edi},
              {"ebp", was.ebp, is.ebp},
              {"esp", was.esp, is.esp},
              {"fs:[0]", was.chain, is.chain},
              {"direction flag", 0u, is.direction}};
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  bool changed = false;
  for (const auto& value : kept) {
    if (value.before == value.after) continue;
    if (!changed) result = ::testing::AssertionFailure();
    changed = true;
    result << value.name << " was " << std::hex << value.before << ", is " << value.after << "; ";
  }
  return result;
}

}  // namespace platformtest
