// The parts of `run`'s summary that are told from what was counted: the stored rows that left
// the queue during the run without reaching its handlers, by cause, and the words for them.
#pragma once

#include <map>
#include <string>

#include "platform/utf.h"

namespace qorhost {

// "1 record", "2 records".
std::string Count(long n, const std::string& noun);

// The stored rows that left the queue during the run without reaching its handlers, by cause.
struct RowsThatLeft {
  long otherConsumer = 0;  // a record for this run's handlers, taken by another consumer
  long otherType = 0;      // its Type item names no registered type, or it has none
  long notXml = 0;         // no XML record
  long Total() const { return otherConsumer + otherType + notXml; }
};

// Of the rows `before` (by key, with their records) those missing from `after`, by cause: a row
// whose record is no XML, or whose Type item names no type of `handlers` (handlers by type), is
// taken by the module and dropped; one that the handlers would have received, once each, but the
// stored deliveries `received` (by record, UTF-8) do not hold, was taken by another consumer of
// the same file (another host).
RowsThatLeft TellRowsThatLeft(const std::map<std::string, platform::WideString>& before,
                              const std::map<std::string, platform::WideString>& after,
                              std::map<std::string, int> received,
                              const std::map<platform::WideString, int>& handlers);

// "; 3 stored rows left the queue without reaching this run's handlers: 1 taken by another
// consumer of the file, ...", or nothing when none did.
std::string LeftText(const RowsThatLeft& left);

}  // namespace qorhost
