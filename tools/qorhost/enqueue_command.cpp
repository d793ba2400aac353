#include "tools/qorhost/enqueue_command.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <vector>

#include "hostkit/environment.h"
#include "store/audit_translate_db.h"
#include "tools/qorhost/ansi_check.h"
#include "tools/qorhost/exit_status.h"
#include "tools/qorhost/guid_text.h"
#include "tools/qorhost/queue_database.h"
#include "tools/qorhost/queue_location.h"
#include "tools/qorhost/record_check.h"
#include "tools/qorhost/record_lines.h"
#include "tools/qorhost/utf8_check.h"

namespace qorhost {
namespace {

// The longest values the module's queue store handles (its fixed buffers, terminator excluded).
constexpr size_t kMaxTypeBytes = 59;
constexpr size_t kMaxGuidBytes = 127;
// The most bytes of a row's Guid and Content, as stored, that the module takes: a larger row is
// passed over and stays queued.
constexpr size_t kMaxRowBytes = qorlog::CAuditTranslateDb::kDefaultFetchByteBound;

// Checks one record line; "" when it may be queued, else why not.
std::string Refusal(const QueuedRecord& record, const EnqueueOptions& options, Output& out,
                    const std::string& where) {
  const platform::WideString& text = record.content;
  const AnsiLoss loss = FirstAnsiLoss(text);
  if (loss.lost && !options.acceptLoss) {
    return "has " + AnsiLossText(loss) +
           ": it would arrive with \"?\" in its place (--accept-loss queues it so)";
  }
  const size_t bytes = ToAnsi(record.guid).size() + ToAnsi(text).size();
  if (!options.raw && bytes > kMaxRowBytes) {
    return "has " + std::to_string(bytes) +
           " bytes with its Guid, as stored; the module passes "
           "over a row of more than " +
           std::to_string(kMaxRowBytes) + " (use --raw to queue it anyway)";
  }
  if (options.raw) return std::string();
  const platform::WideString type = platform::Utf8ToUtf16(options.type);
  const RecordCheck check = CheckRecord(text);
  if (!check.isXml) return "is not XML (use --raw to queue it anyway)";
  if (!check.hasType || check.type != type) {
    out.Problem(where + "note: it has " +
                (check.hasType ? "the Type item \"" + platform::Utf16ToUtf8(check.type) + "\""
                               : std::string("no Type item")) +
                "; only handlers of that type receive it");
  }
  return std::string();
}

// Tells the user, once, that the database is locked and how long the wait may last; on a
// terminal it then counts the seconds, in a pipe it stays quiet.
struct LockWait {
  Output* out;
  std::string path;
  bool terminal;
  bool announced = false;
  int64_t shownSeconds = -1;

  static void OnBusy(void* context, int64_t waitedMs, int64_t limitMs) {
    auto* wait = static_cast<LockWait*>(context);
    try {
      wait->Show(waitedMs, limitMs);
    } catch (...) {  // called by SQLite: nothing may pass
    }
  }
  void Show(int64_t waitedMs, int64_t limitMs) {
    const int64_t limitS = limitMs / 1000;
    if (!announced) {
      announced = true;
      const std::string note = path + ": locked by another program; waiting for it, at most " +
                               std::to_string(limitS) + " s";
      if (out->Json()) {
        out->Line(note,
                  JsonLine().Add("event", "waiting").Add("database", path).Add("limit_s", limitS));
      } else {
        out->Problem(note);
      }
    }
    // The count is redrawn only when the whole second changes: after 2000 ms, 2300 ms prints
    // nothing and 3000 ms does. shownSeconds starts at -1 so that second 0 is drawn too.
    if (!terminal || waitedMs / 1000 == shownSeconds) return;
    shownSeconds = waitedMs / 1000;
    out->Raw("\r  waited " + std::to_string(shownSeconds) + " s of at most " +
             std::to_string(limitS) + " s ");
  }
  void End() {
    // Only a drawn count leaves the cursor in mid-line; without one there is no line to close.
    if (shownSeconds >= 0) out->Raw("\n");
  }
};

// The option values the module's queue can hold; false with a line when one is refused.
bool CheckValues(const EnqueueOptions& options, Output& out) {
  const platform::WideString type = platform::Utf8ToUtf16(options.type);
  if (ToAnsi(type).size() > kMaxTypeBytes) {
    out.Problem("--type: longer than " + std::to_string(kMaxTypeBytes) +
                " bytes, the module never fetches it");
    return false;
  }
  if (options.guid.size() > kMaxGuidBytes) {
    out.Problem("--guid: longer than " + std::to_string(kMaxGuidBytes) + " bytes");
    return false;
  }
  for (const auto& value : {std::make_pair("--type", type),
                            std::make_pair("--guid", platform::Utf8ToUtf16(options.guid))}) {
    const AnsiLoss loss = FirstAnsiLoss(value.second);
    if (loss.lost && !options.acceptLoss) {
      out.Problem(std::string(value.first) + ": " + AnsiLossText(loss) +
                  ", so the module's queue would hold another value (--accept-loss queues it so)");
      return false;
    }
  }
  return true;
}

// Reads every record of `in`; false with a line when one is refused (then none is queued).
bool ReadRecords(std::istream& in, const EnqueueOptions& options, Output& out,
                 std::vector<QueuedRecord>* records) {
  const platform::WideString type = platform::Utf8ToUtf16(options.type);
  std::string refusal;
  std::string where;
  size_t tooLong = 0;
  const LinesEnd end = ForEachRecordLine(
      in,
      [&](const RecordLine& line) {
        where = Where(options.input, line.line);
        const size_t invalid = options.raw ? std::string::npos : InvalidUtf8At(line.text);
        if (invalid != std::string::npos) {
          refusal = "record " + std::to_string(line.record) + " is not UTF-8 (byte " +
                    std::to_string(invalid + 1) +
                    "); use --raw to queue it with U+FFFD in its place";
          return false;
        }
        QueuedRecord record{platform::Utf8ToUtf16(options.guid), type,
                            platform::Utf8ToUtf16(line.text)};
        refusal = Refusal(record, options, out, where);
        if (!refusal.empty()) {
          refusal = "record " + std::to_string(line.record) + " " + refusal;
          return false;
        }
        if (options.guid.empty()) record.guid = platform::Utf8ToUtf16(GuidText(NewGuid()));
        records->push_back(std::move(record));
        return true;
      },
      &tooLong);
  if (end == LinesEnd::TooLong) {
    out.Problem(Where(options.input, tooLong) + TooLongText() + "; nothing queued");
  } else if (!refusal.empty()) {
    out.Problem(where + refusal + "; nothing queued");
  } else if (records->empty()) {
    out.Problem("no record in " + (options.input == "-" ? "standard input" : options.input));
  } else if (!options.guid.empty() && records->size() > 1) {
    out.Problem("--guid names one record, but the input has " + std::to_string(records->size()) +
                "; nothing queued");
  } else {
    return true;
  }
  return false;
}

void Report(const std::vector<QueuedRecord>& records, const std::string& path, Output& out) {
  for (const QueuedRecord& record : records) {
    const std::string guid = platform::Utf16ToUtf8(record.guid);
    const std::string type = platform::Utf16ToUtf8(record.type);
    out.Line("queued " + guid + " (type \"" + type + "\")", JsonLine()
                                                                .Add("event", "queued")
                                                                .Add("guid", guid)
                                                                .Add("type", type)
                                                                .Add("database", path));
  }
  out.Line(std::to_string(records.size()) + (records.size() == 1 ? " record" : " records") +
               " queued in " + path,
           JsonLine()
               .Add("event", "summary")
               .Add("queued", static_cast<int64_t>(records.size()))
               .Add("database", path));
}

}  // namespace

int RunEnqueue(const EnqueueOptions& options, Output& out) {
  if (!CheckValues(options, out)) return kExitUsage;
  std::ifstream file;
  if (options.input != "-") {
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::u8path(options.input), error)) {
      out.Problem(options.input + ": is a folder, not a file of records");
      return kExitFailed;
    }
    file.open(std::filesystem::u8path(options.input), std::ios::binary);
    if (!file) {
      out.Problem(options.input + ": cannot read it");
      return kExitFailed;
    }
  }
  std::vector<QueuedRecord> records;
  if (!ReadRecords(options.input == "-" ? std::cin : file, options, out, &records)) {
    return kExitFailed;
  }
  std::string path;
  std::string problem;
  if (!ChooseQueueDatabase(options.systemDir, &path, &problem)) {
    out.Problem(problem);
    return kExitFailed;
  }
  QueueDatabase database;
  LockWait wait{&out, path, !out.Json() && hostkit::StandardErrorIsTerminal()};
  if (!options.quiet) database.SetBusyHook(LockWait::OnBusy, &wait);
  const bool queued = database.Open(path, &problem) && database.Insert(records, &problem);
  wait.End();
  if (!queued) {
    out.Problem(problem);
    return kExitFailed;
  }
  if (!options.quiet) Report(records, path, out);
  return kExitOk;
}

}  // namespace qorhost
