#include "standins/xml/parser_pool.h"

namespace qorxml {
namespace {
// Forced on every parser: the text was converted to UTF-8 before expat sees it.
constexpr XML_Char kEncoding[] = "UTF-8";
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
  return XML_ParserCreate(kEncoding);
}

void ParserPool::Release(XML_Parser parser) {
  if (parser == nullptr) return;
  // Reset clears the handlers and the document state; a parser that cannot be reset goes.
  if (XML_ParserReset(parser, kEncoding) == XML_TRUE) {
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
