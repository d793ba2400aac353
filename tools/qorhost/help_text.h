// The help screens' text: descriptions wrapped to the terminal's usual 80 columns, and a
// formatter that lays them out under CLI11's option list.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>

namespace qorhost {

// The width of the option column, and of a help line.
constexpr size_t kHelpNameWidth = 30;
constexpr size_t kHelpWidth = 79;

// `text` with line ends put between words, so that no line (but a single long word) is wider
// than `width`. Line ends already in `text` stay, and a line indented by two spaces (an
// example) stays as it is.
std::string Wrap(const std::string& text, size_t width);
// A description for the option column: wrapped to what is left of a help line.
inline std::string Describe(const std::string& text) {
  return Wrap(text, kHelpWidth - kHelpNameWidth);
}

// The formatter of every command: the option column as wide as kHelpNameWidth, and a command's
// description wrapped to a whole help line at the head of its help.
std::shared_ptr<CLI::Formatter> HelpFormatter();

}  // namespace qorhost
