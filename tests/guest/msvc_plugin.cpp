// A plugin built for MSVC's ABI (clang-cl, lld-link), with MSVC's C++ exceptions and no C runtime:
// its throw and its frame handlers are vcruntime140.dll's (_CxxThrowException,
// __CxxFrameHandler3). Its callbacks throw through two frames with a local that counts its
// destructor, or write to address 0.
using Wchar = wchar_t;

namespace {

volatile long g_locals = 0;  // destructors of the throwers' locals that ran
volatile long g_thrown = 0;  // destructors of thrown objects that ran

struct Local {
  ~Local() { g_locals = g_locals + 1; }
};

struct Thrown {
  explicit Thrown(int c) : code(c) {}
  Thrown(const Thrown& other) : code(other.code) {}
  ~Thrown() { g_thrown = g_thrown + 1; }
  int code;
};

__declspec(noinline) void Throw(int code) {
  Local local;
  throw Thrown(code);
}

}  // namespace

// Two locals on the way out, one thrown object.
extern "C" __declspec(dllexport) int __cdecl MsvcThrowingCallback(const Wchar*) {
  Local local;
  Throw(7);
  return 0;
}

// The plugin's own catch: 7 when MSVC's throw works in this process at all.
extern "C" __declspec(dllexport) int __cdecl MsvcCatchesItsOwn() {
  try {
    Throw(7);
  } catch (const Thrown& thrown) {
    return thrown.code;
  }
  return 0;
}

extern "C" __declspec(dllexport) int __cdecl MsvcNullWriteCallback(const Wchar*) {
  *static_cast<volatile int*>(nullptr) = 1;
  return 0;
}

extern "C" __declspec(dllexport) long __cdecl MsvcLocalsDestroyed() { return g_locals; }
extern "C" __declspec(dllexport) long __cdecl MsvcThrownDestroyed() { return g_thrown; }
extern "C" __declspec(dllexport) void __cdecl MsvcResetCounts() {
  g_locals = 0;
  g_thrown = 0;
}
