// The text codecs on their own, on the texts of a delivery: a 1 KB record (1024 UTF-16 units) in
// ASCII, and one whose body mixes Chinese and ASCII.
//   - the platform's buffer conversions, as the store and the module's ANSI texts use them on
//     Linux (a counting call, then the writing one);
//   - the string forms, as the XML stand-in widens an item and the tools convert;
//   - the XML stand-in's strict encoder, as it feeds expat one chunk at a time;
//   - one parse and one "Type" read through the XML stand-in's table: what each handler of a
//     live delivery does.
// Not part of scripts/bench.sh: it measured the choice of codec (platform/utf.cpp and
// standins/xml/strict_utf8.cpp say what it found). Run build/release/bin/codec_bench.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "contract/closed_libraries.h"
#include "platform/utf.h"
#include "standins/xml/strict_utf8.h"
#include "tests/support/record_text.h"

namespace {

using platform::WideString;

WideString Text(int64_t kind) {
  if (kind == 0) return testsupport::RecordOfSize("Match", 1024);
  const std::string phrase =
      "\xE8\xBF\x9B\xE7\xA8\x8B\xE5\xB7\xB2\xE5\x90\xAF\xE5\x8A\xA8 started ";
  std::string body;
  while (platform::Utf8ToUtf16(body).size() < 1024 - 60) body += phrase;
  return platform::Utf8ToUtf16("<Audit><Type>\xE7\x99\xBB\xE5\xBD\x95</Type><Body>" + body +
                               "</Body></Audit>");
}

void Label(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "ascii" : "mixed"); }

void BM_NarrowBuffer(benchmark::State& state) {
  const WideString text = Text(state.range(0));
  std::vector<char> out(text.size() * 3 + 1);
  for (auto _ : state) {
    const int count = platform::Utf16ToUtf8Buffer(text.c_str(), -1, nullptr, 0);
    benchmark::DoNotOptimize(platform::Utf16ToUtf8Buffer(text.c_str(), -1, out.data(), count));
    benchmark::ClobberMemory();
  }
  Label(state);
}
BENCHMARK(BM_NarrowBuffer)->Arg(0)->Arg(1);

void BM_WidenBuffer(benchmark::State& state) {
  const std::string text = platform::Utf16ToUtf8(Text(state.range(0)));
  std::vector<WCHAR> out(text.size() + 1);
  for (auto _ : state) {
    const int count = platform::Utf8ToUtf16Buffer(text.c_str(), -1, nullptr, 0);
    benchmark::DoNotOptimize(platform::Utf8ToUtf16Buffer(text.c_str(), -1, out.data(), count));
    benchmark::ClobberMemory();
  }
  Label(state);
}
BENCHMARK(BM_WidenBuffer)->Arg(0)->Arg(1);

void BM_WidenString(benchmark::State& state) {
  const std::string text = platform::Utf16ToUtf8(Text(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::Utf8ToUtf16(text));
  Label(state);
}
BENCHMARK(BM_WidenString)->Arg(0)->Arg(1);

void BM_NarrowString(benchmark::State& state) {
  const WideString text = Text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(platform::Utf16ToUtf8(text));
  Label(state);
}
BENCHMARK(BM_NarrowString)->Arg(0)->Arg(1);

void BM_XmlEncodeChunk(benchmark::State& state) {
  const WideString text = Text(state.range(0));
  std::vector<char> out(16 * 1024);
  for (auto _ : state) {
    const WCHAR* cursor = text.c_str();
    benchmark::DoNotOptimize(qorxml::EncodeChunk(&cursor, text.c_str() + text.size(), out.data(),
                                                 static_cast<int>(out.size())));
    benchmark::ClobberMemory();
  }
  Label(state);
}
BENCHMARK(BM_XmlEncodeChunk)->Arg(0)->Arg(1);

void BM_XmlParseAndRead(benchmark::State& state) {
  const WideString text = Text(state.range(0));
  const XmlApi* api = QorGetXmlApi();
  const auto parse = reinterpret_cast<XmlParseFn>((*api)[kXmlApiParse]);
  const auto itemText = reinterpret_cast<XmlItemTextFn>((*api)[kXmlApiItemText]);
  const auto release = reinterpret_cast<XmlReleaseFn>((*api)[kXmlApiRelease]);
  for (auto _ : state) {
    XmlDocument document = parse(text.c_str(), 0, 0);
    benchmark::DoNotOptimize(itemText(document, QOR_W("Type")));
    release(document);
  }
  Label(state);
}
BENCHMARK(BM_XmlParseAndRead)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
