#include "standins/xml/xml_document.h"

#include <expat.h>

#include <string>

#include "platform/utf.h"
#include "standins/xml/parser_pool.h"
#include "standins/xml/strict_utf8.h"

namespace qorxml {

// Collects the root's children while expat walks the document. The handlers run inside expat's
// C code, so nothing may be thrown through them: a failure stops the parser instead.
class DocumentBuilder {
 public:
  DocumentBuilder(XML_Parser parser, Document& document) : parser_(parser), document_(document) {
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &DocumentBuilder::OnStart, &DocumentBuilder::OnEnd);
    XML_SetCharacterDataHandler(parser, &DocumentBuilder::OnText);
  }

  bool failed() const { return failed_; }

 private:
  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** /*attributes*/) {
    auto* self = static_cast<DocumentBuilder*>(data);
    if (++self->depth_ != kChildDepth) return;
    try {
      self->document_.items_.emplace_back();
      self->document_.items_.back().name = name;
      self->current_ = &self->document_.items_.back();
    } catch (...) {
      self->Fail();
    }
  }

  static void XMLCALL OnEnd(void* data, const XML_Char* /*name*/) {
    auto* self = static_cast<DocumentBuilder*>(data);
    if (self->depth_-- == kChildDepth) self->current_ = nullptr;
  }

  static void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    auto* self = static_cast<DocumentBuilder*>(data);
    if (self->current_ == nullptr) return;  // the root's own text, or after a failure
    try {
      self->current_->text.append(text, static_cast<size_t>(length));
    } catch (...) {
      self->Fail();
    }
  }

  void Fail() {
    failed_ = true;
    current_ = nullptr;
    XML_StopParser(parser_, XML_FALSE);
  }

  static constexpr int kChildDepth = 2;  // the root is at depth 1

  XML_Parser parser_;
  Document& document_;
  int depth_ = 0;
  Document::Item* current_ = nullptr;  // the open child of the root, if any
  bool failed_ = false;
};

namespace {
// Bytes of UTF-8 handed to expat at a time; a record usually fits in one chunk.
constexpr int kChunkBytes = 16 * 1024;
// Room for the children of a usual record, so that collecting them rarely reallocates.
constexpr size_t kUsualItems = 8;
}  // namespace

std::unique_ptr<Document> Document::Parse(const WCHAR* text) {
  if (text == nullptr) return nullptr;
  PooledParser parser(Parsers());
  if (parser.get() == nullptr) return nullptr;
  std::unique_ptr<Document> document(new Document());
  document->items_.reserve(kUsualItems);
  DocumentBuilder builder(parser.get(), *document);
  const WCHAR* cursor = text;
  const WCHAR* const end = text + std::char_traits<WCHAR>::length(text);
  for (;;) {
    void* buffer = XML_GetBuffer(parser.get(), kChunkBytes);
    if (buffer == nullptr) return nullptr;
    const int bytes = EncodeChunk(&cursor, end, static_cast<char*>(buffer), kChunkBytes);
    if (bytes < 0) return nullptr;
    const bool last = cursor == end;
    if (XML_ParseBuffer(parser.get(), bytes, last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      return nullptr;
    }
    if (builder.failed()) return nullptr;
    if (last) break;
  }
  return document;
}

const WCHAR* Document::ItemText(const WCHAR* name) {
  if (name == nullptr) return nullptr;
  for (Item& item : items_) {
    if (!EqualsUtf8(name, item.name)) continue;
    if (!item.widened) {
      item.wide = platform::Utf8ToUtf16(item.text);
      item.widened = true;
    }
    return item.wide.c_str();
  }
  return nullptr;
}

}  // namespace qorxml
