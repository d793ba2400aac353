// A small pool of expat parsers for the XML stand-in (QorKvXml), so that a parse reuses a
// parser (and its buffers) instead of making one per record.
//
// Used by Document::Parse on any thread. Thread-safe: one mutex guards the idle list, and a
// parser belongs to one thread from Acquire to Release. The pool owns its idle parsers and frees
// them when it is destroyed (library unload). Every parser reads its input as UTF-8, whatever a
// declaration inside the text says.
#pragma once

#include <expat.h>

#include <mutex>
#include <vector>

namespace qorxml {

class ParserPool {
 public:
  ParserPool() = default;
  ~ParserPool();
  ParserPool(const ParserPool&) = delete;
  ParserPool& operator=(const ParserPool&) = delete;

  // A parser ready for a new document, or null when none can be made.
  XML_Parser Acquire();
  // Takes `parser` back (null is ignored), ready for its next document.
  void Release(XML_Parser parser);

 private:
  static constexpr size_t kMaxIdle = 16;

  std::mutex mutex_;
  std::vector<XML_Parser> idle_;  // guarded by mutex_
};

// Owns one parser from Acquire to the end of its scope.
class [[nodiscard]] PooledParser {
 public:
  explicit PooledParser(ParserPool& pool) : pool_(pool), parser_(pool.Acquire()) {}
  ~PooledParser() { pool_.Release(parser_); }
  PooledParser(const PooledParser&) = delete;
  PooledParser& operator=(const PooledParser&) = delete;

  XML_Parser get() const { return parser_; }

 private:
  ParserPool& pool_;
  XML_Parser parser_;
};

// The process-wide pool of the library.
ParserPool& Parsers();

}  // namespace qorxml
