// Another plugin of the host process, built by MinGW-w64 with its shared runtime
// (libstdc++-6.dll, libgcc_s_dw2-1.dll): a program that imports it has that runtime loaded
// before its own start-up code runs.
#include <stdexcept>

// 1 when this plugin's own exceptions work (its throw, its catch, its runtime).
extern "C" __declspec(dllexport) int NeighbourThrowsAndCatches() {
  try {
    throw std::runtime_error("neighbour");
  } catch (const std::exception&) {
    return 1;
  }
  return 0;
}
