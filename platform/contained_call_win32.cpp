// The structured-exception frame around a registrant's callback, for the i686 build.
//
// MSVC throws a C++ exception as the structured exception 0xE06D7363 (RaiseException in
// _CxxThrowException), which the system dispatches along the thread's chain of exception
// registrations (fs:[0]); MSVC's frame handlers (__CxxFrameHandler3) look for a catch on the way
// and run destructors when the chain is unwound. GCC for i686 unwinds its own exceptions with
// DWARF tables and has no __try, so this file makes the frame by hand, in the shape of an MSVC
// function with one `try { callback(text); } catch (...) {}`:
//
//   ebp+12  text            ebp-4   state: 0 while the callback runs, -1 otherwise
//   ebp+8   callback        ebp-8   handler: QorSehContainHandler
//   ebp+4   return address  ebp-12  next registration  <- the registration, linked at fs:[0]
//   ebp     saved ebp       ebp-16  the stack pointer at which the frame resumes
//                           ebp-20, -24, -28: the saved ebx, esi, edi
//
//   QorSehInvoke (asm)      builds that frame, links its registration in, calls the callback and
//                           returns 1. Every way out (QorSehContinue) unlinks the registration,
//                           clears the direction flag and takes the stack pointer and the saved
//                           registers from the frame pointer: a callee that popped its own
//                           argument (a __stdcall function handed over with a cast) changes
//                           nothing.
//   QorSehContainHandler    called by the system's dispatcher for an exception raised below the
//                           frame. Anything but an MSVC C++ exception, and every call made while
//                           the chain is unwound: "continue the search", so the host's handlers
//                           see it as before. An MSVC C++ exception goes to the __CxxFrameHandler3
//                           of the runtime that threw it, with the description of the catch-all
//                           above (kCatchAll): that runtime unwinds the callee's frames, calls
//                           QorSehCatchAll, destroys the thrown object (its own bookkeeping says
//                           whether a rethrow or a throw inside a catch block still holds it) and
//                           resumes at QorSehContinue, which returns 0.
//   Own road                when the thrower's runtime is not found (the thrower's image does not
//                           import __CxxFrameHandler3, e.g. one with the runtime linked in
//                           statically): QorSehUnwind (RtlUnwind to the frame, so MSVC's frames
//                           run their destructors; RtlUnwind keeps none of ebx, esi, edi, so the
//                           thunk saves them), then the thrown object's destructor, then
//                           QorSehResume, which resumes at QorSehContinue as the runtime does.
//
// A C++ exception of the module's own runtime (possible only when the callback is linked into
// the same image, as in the test programs) passes through QorSehInvoke by its DWARF unwind
// rules; the caller's guard then puts fs:[0] back as it was.
//
// Windows accepts the handler because the image has no SafeSEH table (GNU ld writes none) and is
// not marked IMAGE_DLLCHARACTERISTICS_NO_SEH; the record lies on the thread's stack, above the
// callee's records, as the chain checks of SEHOP want.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "platform/contained_call.h"

#if !defined(__i386__)
#error "the frame below is written for 32-bit x86"
#endif

namespace {

// MSVC's description of a function's states and try blocks (the 32-bit layout of the version
// with flags, magic 0x19930522), as __CxxFrameHandler3 reads it from eax.
struct UnwindEntry {
  int32_t toState;
  void* action;
};
struct CatchEntry {
  uint32_t adjectives;
  void* type;  // null: catch (...)
  int32_t objectOffset;
  void* handler;
};
struct TryEntry {
  int32_t tryLow;
  int32_t tryHigh;
  int32_t catchHigh;
  int32_t catchCount;
  const CatchEntry* catches;
};
struct FunctionInfo {
  uint32_t magic;
  int32_t stateCount;
  const UnwindEntry* unwind;
  uint32_t tryCount;
  const TryEntry* tries;
  uint32_t ipMapCount;
  void* ipMap;
  void* exceptionSpec;
  uint32_t flags;  // 1: synchronous (/EHs): structured exceptions are no C++ exceptions
};

}  // namespace

extern "C" {
int QorSehInvoke(HookLogCallback callback, const WCHAR* text);
void QorSehCatchAll();
void QorSehUnwind(void* frame, EXCEPTION_RECORD* record);
[[noreturn]] void QorSehResume(void* frame);
EXCEPTION_DISPOSITION QorSehForward(void* frameHandler, const void* functionInfo,
                                    EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                    void* dispatcher);
EXCEPTION_DISPOSITION __cdecl QorSehContainHandler(EXCEPTION_RECORD* record, void* frame,
                                                   CONTEXT* context, void* dispatcher);
}

namespace {

// The description of QorSehInvoke: state 0 inside the try, 1 inside the catch, nothing to
// destroy in either.
const UnwindEntry kUnwind[2] = {{-1, nullptr}, {-1, nullptr}};
const CatchEntry kCatches[1] = {{0, nullptr, 0, reinterpret_cast<void*>(&QorSehCatchAll)}};
const TryEntry kTries[1] = {{0, 0, 1, 1, kCatches}};
const FunctionInfo kCatchAll = {0x19930522, 2, kUnwind, 1, kTries, 0, nullptr, nullptr, 1};

}  // namespace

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
    "  pushl $-1\n"                     // state
    "  pushl $_QorSehContainHandler\n"  // handler
    "  pushl %fs:0\n"                   // next
    "  subl $4, %esp\n"                 // the stack pointer to resume at
    "  pushl %ebx\n"
    ".cfi_offset %ebx, -28\n"
    "  pushl %esi\n"
    ".cfi_offset %esi, -32\n"
    "  pushl %edi\n"
    ".cfi_offset %edi, -36\n"
    "  movl %esp, -16(%ebp)\n"
    "  leal -12(%ebp), %eax\n"
    "  movl %eax, %fs:0\n"
    "  movl $0, -4(%ebp)\n"
    "  pushl 12(%ebp)\n"  // text
    "  call *8(%ebp)\n"   // callback(text): cdecl, or stdcall by mistake
    "  movl $-1, -4(%ebp)\n"
    "  movl $1, %eax\n"
    "  jmp 1f\n"
    "_QorSehContinue:\n"  // after a contained throw: ebp is the frame's, esp its -16(%ebp)
    "  xorl %eax, %eax\n"
    "1:\n"
    "  movl -12(%ebp), %ecx\n"
    "  movl %ecx, %fs:0\n"
    "  cld\n"
    "  leal -28(%ebp), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  movl %ebp, %esp\n"
    "  popl %ebp\n"
    "  ret\n"
    ".cfi_endproc\n"
    "\n"
    // The catch block, called by the runtime with the frame's ebp: returns where to resume.
    ".globl _QorSehCatchAll\n"
    ".def _QorSehCatchAll; .scl 2; .type 32; .endef\n"
    "_QorSehCatchAll:\n"
    "  movl $_QorSehContinue, %eax\n"
    "  ret\n"
    "\n"
    ".globl _QorSehResume\n"
    ".def _QorSehResume; .scl 2; .type 32; .endef\n"
    "_QorSehResume:\n"
    "  movl 4(%esp), %eax\n"  // the registration
    "  leal 12(%eax), %ebp\n"
    "  movl -4(%eax), %esp\n"
    "  jmp _QorSehContinue\n"
    "\n"
    ".globl _QorSehForward\n"
    ".def _QorSehForward; .scl 2; .type 32; .endef\n"
    "_QorSehForward:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl 28(%ebp)\n"       // dispatcher
    "  pushl 24(%ebp)\n"       // context
    "  pushl 20(%ebp)\n"       // frame
    "  pushl 16(%ebp)\n"       // record
    "  movl 12(%ebp), %eax\n"  // the function's description, where MSVC's handlers take it
    "  call *8(%ebp)\n"
    "  movl %ebp, %esp\n"
    "  popl %ebp\n"
    "  ret\n"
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
    "  pushl 8(%ebp)\n"   // TargetFrame: the registration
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

// The address that the image holding `address` imports as __CxxFrameHandler3, or null.
void* ImportedFrameHandler(const void* address) {
  HMODULE module = nullptr;
  if (address == nullptr || GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                               static_cast<LPCWSTR>(address), &module) == 0) {
    return nullptr;
  }
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE ||
      nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) {
    return nullptr;
  }
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (const auto* descriptor =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    if (descriptor->OriginalFirstThunk == 0) continue;  // no names to read
    const auto* names =
        reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + descriptor->OriginalFirstThunk);
    const auto* bound = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + descriptor->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++bound) {
      if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "__CxxFrameHandler3") == 0) {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(bound->u1.Function));
      }
    }
  }
  return nullptr;
}

void DestroyThrownObject(const EXCEPTION_RECORD& record) {
  void* object = reinterpret_cast<void*>(record.ExceptionInformation[1]);
  const auto* info = reinterpret_cast<const MsvcThrowInfo*>(record.ExceptionInformation[2]);
  if (object == nullptr || info == nullptr || info->destructor == nullptr) return;
  reinterpret_cast<ThisCallDestructor>(info->destructor)(object);
}

// Puts the head of this thread's registration chain (fs:[0], the first field of the thread's
// information block) back as it was, also when a C++ exception of this image passes through.
class ChainKept {
 public:
  ChainKept() { __asm__ volatile("movl %%fs:0, %0" : "=r"(head_) : : "memory"); }
  ~ChainKept() { __asm__ volatile("movl %0, %%fs:0" : : "r"(head_) : "memory"); }
  ChainKept(const ChainKept&) = delete;
  ChainKept& operator=(const ChainKept&) = delete;

 private:
  void* head_;
};

}  // namespace

extern "C" EXCEPTION_DISPOSITION __cdecl QorSehContainHandler(EXCEPTION_RECORD* record, void* frame,
                                                              CONTEXT* context, void* dispatcher) {
  if ((record->ExceptionFlags & kUnwindingFlags) != 0) return ExceptionContinueSearch;
  if (!IsMsvcCxxException(*record)) return ExceptionContinueSearch;
  void* const runtime =
      ImportedFrameHandler(reinterpret_cast<const void*>(record->ExceptionInformation[2]));
  // The thrower's runtime catches it and does not come back here; should it decline, the frame
  // contains it itself.
  if (runtime != nullptr) QorSehForward(runtime, &kCatchAll, record, frame, context, dispatcher);
  QorSehUnwind(frame, record);
  DestroyThrownObject(*record);
  QorSehResume(frame);
}

namespace platform {

bool CallCallbackContained(HookLogCallback callback, const WCHAR* text) {
  ChainKept kept;
  return QorSehInvoke(callback, text) != 0;
}

}  // namespace platform
