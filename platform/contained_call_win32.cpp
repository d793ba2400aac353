// The structured-exception frame around a registrant's callback, for the i686 build.
//
// MSVC throws a C++ exception as the structured exception 0xE06D7363 (RaiseException in
// _CxxThrowException), which the system dispatches along the thread's chain of exception
// registrations (fs:[0]); MSVC's frame handlers (__CxxFrameHandler3) look for a catch on the way
// and run destructors when the chain is unwound. GCC for i686 unwinds its own exceptions with
// DWARF tables and has no __try, so this file makes the frame by hand:
//
//   CallCallbackContained   puts a ContainedCall on its stack, links its registration in at the
//                           head of fs:[0], calls QorSehInvoke and unlinks it again, also when a
//                           C++ exception of this image's own runtime passes through (a guard
//                           object: QorSehInvoke carries DWARF unwind rules for that).
//   QorSehInvoke (asm)      saves the registers that a call must keep, notes its stack pointer in
//                           the ContainedCall, calls the callback and returns 1.
//   ContainHandler          called by the system's dispatcher for an exception raised below the
//                           frame. Anything but an MSVC C++ exception, and every call made while
//                           the chain is unwound: "continue the search", so the host's handlers
//                           see it as before. An MSVC C++ exception: QorSehUnwind, then the
//                           thrown object's destructor, then QorSehResume.
//   QorSehUnwind (asm)      RtlUnwind to the frame: every registration below it (the callee's) is
//                           called to unwind, so MSVC's frames run their destructors, and fs:[0]
//                           points at the frame again. RtlUnwind does not keep ebx, esi, edi, so
//                           the thunk saves them; it returns where it was called (TargetIp).
//   QorSehResume (asm)      takes the stack pointer noted by QorSehInvoke, restores the saved
//                           registers and returns 0 from QorSehInvoke, leaving the dispatcher's
//                           and the callee's frames behind (they are below it, and unwound).
//
// The thrown object lives in the thrower's frame, which is still intact while ContainHandler runs
// (the handler runs further down the same stack); MSVC's own catch destroys it at the same point,
// after the unwind and before leaving those frames. Its destructor is a __thiscall member named
// by the throw information that the exception carries.
//
// Windows accepts the handler because the image has no SafeSEH table (GNU ld writes none) and is
// not marked IMAGE_DLLCHARACTERISTICS_NO_SEH; the record lies on the thread's stack, above the
// callee's records, as the chain checks of SEHOP want.
#include <windows.h>

#include <cstdint>

#include "platform/contained_call.h"

#if !defined(__i386__)
#error "the frame below is written for 32-bit x86"
#endif

namespace {

// An exception registration record (its first two fields are what the system reads) and the
// stack pointer at which QorSehInvoke resumes. Lives in CallCallbackContained's frame.
struct ContainedCall {
  ContainedCall* next;  // the chain's next, older registration (at a higher address)
  void* handler;
  void* resumeStack;
};

}  // namespace

extern "C" {
int QorSehInvoke(ContainedCall* call, HookLogCallback callback, const WCHAR* text);
void QorSehUnwind(ContainedCall* call, EXCEPTION_RECORD* record);
[[noreturn]] void QorSehResume(ContainedCall* call);
}

// cdecl functions: arguments at 4(%esp), 8(%esp), ... on entry.
__asm__(
    ".text\n"
    ".globl _QorSehInvoke\n"
    ".def _QorSehInvoke; .scl 2; .type 32; .endef\n"
    "_QorSehInvoke:\n"
    ".cfi_startproc\n"
    "  pushl %ebp\n"
    ".cfi_def_cfa_offset 8\n"
    ".cfi_offset %ebp, -8\n"
    "  movl %esp, %ebp\n"
    ".cfi_def_cfa_register %ebp\n"
    "  pushl %ebx\n"
    ".cfi_offset %ebx, -12\n"
    "  pushl %esi\n"
    ".cfi_offset %esi, -16\n"
    "  pushl %edi\n"
    ".cfi_offset %edi, -20\n"
    "  movl 8(%ebp), %eax\n"  // call
    "  movl %esp, 8(%eax)\n"  // call->resumeStack: the saved edi, esi, ebx, ebp are above it
    "  pushl 16(%ebp)\n"      // text
    "  call *12(%ebp)\n"      // callback(text), cdecl
    "  addl $4, %esp\n"
    "  movl $1, %eax\n"
    "  jmp 1f\n"
    ".globl _QorSehResume\n"
    ".def _QorSehResume; .scl 2; .type 32; .endef\n"
    "_QorSehResume:\n"
    "  movl 4(%esp), %eax\n"  // call
    "  movl 8(%eax), %esp\n"  // back in QorSehInvoke's frame
    "  cld\n"
    "  xorl %eax, %eax\n"
    "1:\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n"
    ".cfi_endproc\n"
    "\n"
    ".globl _QorSehUnwind\n"
    ".def _QorSehUnwind; .scl 2; .type 32; .endef\n"
    "_QorSehUnwind:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl %ebp\n"
    "  pushl $0\n"        // ReturnValue
    "  pushl 12(%ebp)\n"  // ExceptionRecord
    "  pushl $2f\n"       // TargetIp: right here
    "  pushl 8(%ebp)\n"   // TargetFrame: the ContainedCall
    "  call *__imp__RtlUnwind@16\n"
    "2:\n"
    "  popl %ebp\n"  // RtlUnwind (stdcall) took its four arguments
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

namespace {

constexpr DWORD kMsvcCxxException = 0xE06D7363;  // 'msc' | 0xE0000000
constexpr DWORD kUnwindingFlags = EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;

// The throw information that _CxxThrowException passes (32-bit layout: plain pointers).
struct MsvcThrowInfo {
  uint32_t attributes;
  void* destructor;  // __thiscall, or null for a type without one
  void* forwardCompat;
  void* catchableTypes;
};
using ThisCallDestructor = void(__attribute__((thiscall)) *)(void* object);

// Code 0xE06D7363 with the three parameters of MSVC's runtime: a version magic (VC6, VC7,
// VC8 and later), the thrown object and its throw information.
bool IsMsvcCxxException(const EXCEPTION_RECORD& record) {
  if (record.ExceptionCode != kMsvcCxxException || record.NumberParameters != 3) return false;
  const ULONG_PTR magic = record.ExceptionInformation[0];
  return magic == 0x19930520 || magic == 0x19930521 || magic == 0x19930522;
}

void DestroyThrownObject(const EXCEPTION_RECORD& record) {
  void* object = reinterpret_cast<void*>(record.ExceptionInformation[1]);
  const auto* info = reinterpret_cast<const MsvcThrowInfo*>(record.ExceptionInformation[2]);
  if (object == nullptr || info == nullptr || info->destructor == nullptr) return;
  reinterpret_cast<ThisCallDestructor>(info->destructor)(object);
}

EXCEPTION_DISPOSITION __cdecl ContainHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                             void*) {
  if ((record->ExceptionFlags & kUnwindingFlags) != 0) return ExceptionContinueSearch;
  if (!IsMsvcCxxException(*record)) return ExceptionContinueSearch;
  auto* call = static_cast<ContainedCall*>(frame);
  QorSehUnwind(call, record);
  DestroyThrownObject(*record);
  QorSehResume(call);
}

// The head of this thread's registration chain, fs:[0] (the first field of the thread's
// information block). The asm statements are ordered with every other memory access.
struct ChainHead {
  static ContainedCall* Get() {
    ContainedCall* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head) : : "memory");
    return head;
  }
  static void Set(ContainedCall* head) {
    __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
  }
};

// Links `call` in for its lifetime.
class Linked {
 public:
  explicit Linked(ContainedCall& call) : call_(call) {
    call_.next = ChainHead::Get();
    call_.handler = reinterpret_cast<void*>(&ContainHandler);
    ChainHead::Set(&call_);
  }
  ~Linked() { ChainHead::Set(call_.next); }
  Linked(const Linked&) = delete;
  Linked& operator=(const Linked&) = delete;

 private:
  ContainedCall& call_;
};

}  // namespace

namespace platform {

bool CallCallbackContained(HookLogCallback callback, const WCHAR* text) {
  ContainedCall call{};
  Linked linked(call);
  return QorSehInvoke(&call, callback, text) != 0;
}

}  // namespace platform
