// Where the queue database of `run` and `enqueue` lies: one choice for both, so that records
// that `enqueue` queues are the ones a `run` fetches, and never silently the current folder.
//
// The module finds the file in the parent folder of the system directory the platform reports.
// On Linux that is $QORHOOK_SYSTEM_DIR; when neither --system-dir nor the variable gives one, it
// is "qorhost/system" under the user's state folder ($XDG_STATE_HOME or ~/.local/state), so
// the database is ~/.local/state/qorhost/AuditTranslate.db. A relative directory is made
// absolute. On Windows the system reports its own directory and nothing here changes it: the
// path is the one the module will use. Main thread only (it sets the process environment).
#pragma once

#include <string>

namespace qorhost {

// Chooses the system directory (`systemDir`: the --system-dir argument, empty when not given),
// creating the default folder when it is the one chosen, and sets QORHOOK_SYSTEM_DIR to match.
// On success `database` is the absolute path of the file the module will use. False with
// `problem` set when no absolute location can be had.
bool ChooseQueueDatabase(const std::string& systemDir, std::string* database, std::string* problem);

// For the help screens: where the database is when --system-dir is not given, without creating
// anything ("~/.local/state/qorhost/AuditTranslate.db", as an absolute path).
std::string DefaultQueueDatabase();

}  // namespace qorhost
