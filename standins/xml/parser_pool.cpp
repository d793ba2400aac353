#include "standins/xml/parser_pool.h"

#include <cstdint>
#include <random>

namespace qorxml {
namespace {
// Forced on every parser: the text was converted to UTF-8 before expat sees it.
constexpr XML_Char kEncoding[] = "UTF-8";

// The hash salt of every parser, drawn once per process. Without one expat asks the system for
// fresh entropy at the start of every document, a system call per record.
unsigned long ProcessSalt() {
  static const unsigned long salt = [] {
    unsigned long value = 0;
    try {
      std::random_device device;
      value = (static_cast<unsigned long>(device()) << 16) ^ device();
    } catch (...) {
      value = reinterpret_cast<uintptr_t>(&value);  // no device: an address still varies
    }
    return value != 0 ? value : 1;  // 0 would mean "draw one yourself"
  }();
  return salt;
}

// Readies `parser` for a new document; false when expat refuses.
bool Prepare(XML_Parser parser) { return XML_SetHashSalt(parser, ProcessSalt()) != 0; }
}  // namespace

ParserPool::~ParserPool() {
  for (XML_Parser parser : idle_) XML_ParserFree(parser);
}

XML_Parser ParserPool::Acquire() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      XML_Parser parser = idle_.back();
      idle_.pop_back();
      return parser;
    }
  }
  XML_Parser parser = XML_ParserCreate(kEncoding);
  if (parser != nullptr && !Prepare(parser)) {
    XML_ParserFree(parser);
    return nullptr;
  }
  return parser;
}

void ParserPool::Release(XML_Parser parser) {
  if (parser == nullptr) return;
  // Reset clears the handlers and the document state; a parser that cannot be reset goes.
  if (XML_ParserReset(parser, kEncoding) == XML_TRUE && Prepare(parser)) {
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      if (idle_.size() < kMaxIdle) {
        idle_.push_back(parser);
        return;
      }
    } catch (...) {
      // No room in the list: the parser is freed below.
    }
  }
  XML_ParserFree(parser);
}

ParserPool& Parsers() {
  static ParserPool pool;
  return pool;
}

}  // namespace qorxml
