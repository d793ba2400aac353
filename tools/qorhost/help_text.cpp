#include "tools/qorhost/help_text.h"

#include <sstream>

namespace qorhost {

std::string Wrap(const std::string& text, size_t width) {
  std::string out;
  std::istringstream paragraphs(text);
  std::string paragraph;
  bool firstParagraph = true;
  while (std::getline(paragraphs, paragraph)) {
    if (!firstParagraph) out += '\n';
    firstParagraph = false;
    // An indented line (an example) is kept as it stands.
    if (paragraph.compare(0, 2, "  ") == 0) {
      out += paragraph;
      continue;
    }
    std::istringstream words(paragraph);
    std::string line;
    const size_t lineStart = 0;
    std::string word;
    while (words >> word) {
      if (line.size() > lineStart && line.size() + 1 + word.size() > width) {
        out += line + '\n';
        line = std::string(lineStart, ' ');
      } else if (line.size() > lineStart) {
        line += ' ';
      }
      line += word;
    }
    out += line;
  }
  return out;
}

namespace {

// A command's description heads its help as one paragraph as wide as a help line, though the
// list of commands shows the same text wrapped to its narrower column.
class Formatter : public CLI::Formatter {
 public:
  std::string make_description(const CLI::App* app) const override {
    std::string text = app->get_description();
    for (char& c : text) c = c == '\n' ? ' ' : c;
    return text.empty() ? std::string() : Wrap(text, kHelpWidth) + "\n";
  }
};

}  // namespace

std::shared_ptr<CLI::Formatter> HelpFormatter() {
  auto formatter = std::make_shared<Formatter>();
  formatter->column_width(kHelpNameWidth);
  return formatter;
}

}  // namespace qorhost
