#include "tools/qorhost/enqueue_command.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "platform/environment.h"
#include "tools/qorhost/exit_status.h"
#include "tools/qorhost/guid_text.h"
#include "tools/qorhost/queue_database.h"
#include "tools/qorhost/record_check.h"
#include "tools/qorhost/record_lines.h"

namespace qorhost {
namespace {

// The longest values the module's queue store handles (its fixed buffers, terminator excluded).
constexpr size_t kMaxTypeBytes = 59;
constexpr size_t kMaxGuidBytes = 127;
constexpr size_t kMaxContentUnits = 2047;

// Checks one record line; "" when it may be queued, else why not.
std::string Refusal(const platform::WideString& text, const platform::WideString& type, bool raw,
                    Output& out, size_t lineNumber) {
  if (!raw && text.size() > kMaxContentUnits) {
    return "has " + std::to_string(text.size()) + " UTF-16 units; the module reads at most " +
           std::to_string(kMaxContentUnits) + " (use --raw to queue it anyway)";
  }
  if (raw) return std::string();
  const RecordCheck check = CheckRecord(text);
  if (!check.isXml) return "is not XML (use --raw to queue it anyway)";
  if (!check.hasType || check.type != type) {
    out.Problem("note: record " + std::to_string(lineNumber) + " has " +
                (check.hasType ? "the Type item \"" + platform::Utf16ToUtf8(check.type) + "\""
                               : std::string("no Type item")) +
                "; only handlers of that type receive it");
  }
  return std::string();
}

}  // namespace

int RunEnqueue(const EnqueueOptions& options, Output& out) {
  if (!options.systemDir.empty()) platform::SetEnv("QORHOOK_SYSTEM_DIR", options.systemDir);
  const platform::WideString type = platform::Utf8ToUtf16(options.type);
  if (ToAnsi(type).size() > kMaxTypeBytes) {
    out.Problem("--type: longer than " + std::to_string(kMaxTypeBytes) +
                " bytes, the module never fetches it");
    return kExitBadInput;
  }
  if (options.guid.size() > kMaxGuidBytes) {
    out.Problem("--guid: longer than " + std::to_string(kMaxGuidBytes) + " bytes");
    return kExitBadInput;
  }
  std::ifstream file;
  if (options.input != "-") {
    file.open(std::filesystem::u8path(options.input), std::ios::binary);
    if (!file) {
      out.Problem("cannot read " + options.input);
      return kExitBadInput;
    }
  }
  std::istream& in = options.input == "-" ? std::cin : file;
  std::vector<QueuedRecord> records;
  std::string refusal;
  size_t lineNumber = 0;
  ForEachRecordLine(in, [&](const std::string& line) {
    ++lineNumber;
    QueuedRecord record{platform::Utf8ToUtf16(options.guid), type, platform::Utf8ToUtf16(line)};
    refusal = Refusal(record.content, type, options.raw, out, lineNumber);
    if (!refusal.empty()) return false;
    if (options.guid.empty()) record.guid = platform::Utf8ToUtf16(GuidText(NewGuid()));
    records.push_back(std::move(record));
    return true;
  });
  if (!refusal.empty()) {
    out.Problem("record " + std::to_string(lineNumber) + " " + refusal + "; nothing queued");
    return kExitBadInput;
  }
  if (records.empty()) {
    out.Problem("no record in " + (options.input == "-" ? "standard input" : options.input));
    return kExitBadInput;
  }
  if (!options.guid.empty() && records.size() > 1) {
    out.Problem("--guid names one record, but the input has " + std::to_string(records.size()) +
                "; nothing queued");
    return kExitBadInput;
  }
  const std::string path = QueueDatabase::ModulePath();
  QueueDatabase database;
  std::string problem;
  if (!database.Open(path, &problem) || !database.Insert(records, &problem)) {
    out.Problem(problem);
    return kExitFailed;
  }
  const std::string typeText = platform::Utf16ToUtf8(type);
  for (const QueuedRecord& record : records) {
    const std::string guid = platform::Utf16ToUtf8(record.guid);
    out.Line("queued " + guid + " (type \"" + typeText + "\")", JsonLine()
                                                                    .Add("event", "queued")
                                                                    .Add("guid", guid)
                                                                    .Add("type", typeText)
                                                                    .Add("database", path));
  }
  out.Line(std::to_string(records.size()) + " record(s) queued in " + path,
           JsonLine()
               .Add("event", "summary")
               .Add("queued", static_cast<int64_t>(records.size()))
               .Add("database", path));
  return kExitOk;
}

}  // namespace qorhost
