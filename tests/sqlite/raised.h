// What a call raised: the layer's tests check the code and the message of the exception as well
// as the state after it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sqlite/sqlite_exception.h"

namespace layertest {

struct Raised {
  bool raised = false;
  int code = 0;
  std::string message;
};

// Runs `call` and reports the CSqliteException it raised (a copy of it, which must keep its own
// message after the original is gone).
template <typename Call>
Raised RaisedBy(Call call) {
  Raised result;
  try {
    call();
  } catch (const qorlog::CSqliteException& failure) {
    result.raised = true;
    result.code = failure.Code();
    result.message = failure.Message() != nullptr ? failure.Message() : "<null>";
  }
  return result;
}

inline const char kNoStatement[] = "CSQLITE_ERROR[1000]: Null Virtual Machine pointer";
inline const char kNotOpen[] = "CSQLITE_ERROR[1000]: Database not open";
inline const char kInvalidField[] = "CSQLITE_ERROR[1000]: Invalid field name requested";

}  // namespace layertest
