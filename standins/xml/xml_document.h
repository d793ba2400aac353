// One parsed record of our XML stand-in (QorKvXml): the names and text contents of the root
// element's direct children, in document order.
//
// Made by Parse (slot 3 of the XmlApi table) and read by ItemText (slot 22), on any thread;
// destroyed by slot 2. Different documents may be parsed and read on different threads at once;
// one document is read by one thread at a time. A document owns every text it hands out, and
// those stay valid until it is destroyed.
//
// The item named N is the text content of the first direct child of the root named N: all the
// character data inside that element, that of nested elements and CDATA sections included, with
// entities and character references resolved; attribute values, comments and processing
// instructions are not part of it. Names compare exactly, code unit by code unit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "contract/qor_abi.h"

namespace qorxml {

class Document {
 public:
  // The parsed form of the zero-terminated `text`; null for a null text, a text that is not
  // well-formed XML (an unpaired surrogate included), or when memory runs out.
  static std::unique_ptr<Document> Parse(const WCHAR* text);

  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The text of the first item named `name`: null when there is none or `name` is null, the
  // empty text for an empty element. Converted to UTF-16 on first request and kept.
  const WCHAR* ItemText(const WCHAR* name);

 private:
  friend class DocumentBuilder;

  struct Item {
    std::string name;  // UTF-8, as expat reports it
    std::string text;  // UTF-8
    std::basic_string<WCHAR> wide;
    bool widened = false;
  };

  Document() = default;

  std::vector<Item> items_;
};

}  // namespace qorxml
