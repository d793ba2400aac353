// Linux side of system_text.h: the arguments are UTF-8 already; code pages through iconv, named
// "CP<number>".
#include <iconv.h>

#include <cerrno>
#include <string>
#include <vector>

#include "hostkit/system_text.h"

namespace hostkit {

unsigned AnsiCodePage() { return 65001; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool CodePageToUtf8(unsigned codePage, const std::string& bytes, std::string* utf8) {
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t converter = iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> input(bytes.begin(), bytes.end());
  std::vector<char> output(bytes.size() * 4 + 4);
  char* in = input.data();
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  const size_t rc = iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return false;
  utf8->assign(output.data(), output.size() - outLeft);
  return true;
}

}  // namespace hostkit
