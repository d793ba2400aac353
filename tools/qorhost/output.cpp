/*
 * Puts the tool's result lines on standard output, and its problems and progress on standard
 * error, under one mutex. The methods ending in Locked expect the caller to hold lock_, which is
 * not recursive, so a public method must not be called while it is held. A result line first wipes
 * the progress line, then is written and flushed; the first failure sets closed_ for good.
 * TimeText is independent of that state and has a lock of its own.
 */
#include "tools/qorhost/output.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qorhost {

void Output::ClearProgressLocked() {
  if (progressShown_ == 0) return;
  std::fputs(("\r" + std::string(progressShown_, ' ') + "\r").c_str(), stderr);
  std::fflush(stderr);
  progressShown_ = 0;
}

void Output::Progress(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!progressTerminal_) return;
  // Spaces over what is left of a longer line before it (no terminal escape is needed).
  const size_t pad = progressShown_ > text.size() ? progressShown_ - text.size() : 0;
  // The padding wipes the tail of a longer predecessor: after 10 characters, a text of 6 gets 4
  // spaces. The recorded length then stays 10, so ClearProgressLocked blanks the full width.
  std::fputs(("\r" + text + std::string(pad, ' ')).c_str(), stderr);
  std::fflush(stderr);
  progressShown_ = text.size() + pad;
}

void Output::EndProgress() {
  std::lock_guard<std::mutex> hold(lock_);
  ClearProgressLocked();
}

bool Output::WriteLocked(const std::string& text) {
  ClearProgressLocked();
  if (closed_) return false;
  // The flush is part of the test, because fwrite may only fill the buffer and a broken pipe then
  // shows only when it is flushed.
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return true;
  closed_ = true;
  std::clearerr(stdout);
  return false;
}

void Output::Line(const std::string& human, const JsonLine& json) {
  ClosedHook hook = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // WriteLocked returns false both for the first failure and for each later dropped line; the
    // earlier state tells them apart, so the hook runs for the first only.
    const bool wasClosed = closed_;
    if (WriteLocked((json_ ? json.Text() : human) + "\n") || wasClosed) return;
    hook = hook_;
  }
  // Called after the lock is released, so a hook that uses this object does not deadlock.
  if (hook != nullptr) hook(hookContext_);
}

void Output::Final(const std::string& human, const JsonLine& json) {
  // Line takes the lock itself, so it must come before the guard below. If this very write closes
  // the output, the human text still reaches standard error, in JSON mode too.
  Line(human, json);
  std::lock_guard<std::mutex> hold(lock_);
  if (!closed_) return;
  std::fprintf(stderr, "%s\n", human.c_str());
  std::fflush(stderr);
}

void Output::Problem(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  ClearProgressLocked();
  std::fprintf(stderr, "qorhost: %s\n", text.c_str());
  std::fflush(stderr);
}

void Output::Raw(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void Output::OnClosed(ClosedHook hook, void* context) {
  std::lock_guard<std::mutex> hold(lock_);
  hook_ = hook;
  hookContext_ = context;
}

bool Output::Closed() {
  std::lock_guard<std::mutex> hold(lock_);
  return closed_;
}

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long DaysFromCivil(long year, long month, long day) {
  year -= month <= 2 ? 1 : 0;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yearOfEra = year - era * 400;
  const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

std::string TimeText(bool iso, std::chrono::system_clock::time_point at) {
  // std::localtime shares one buffer in the C library: the lock keeps callers apart.
  static std::mutex lock;
  const auto now = at;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char text[40] = {};
  long offsetMinutes = 0;
  {
    std::lock_guard<std::mutex> hold(lock);
    const std::tm* local = std::localtime(&seconds);
    if (local != nullptr) {
      std::strftime(text, sizeof text, iso ? "%Y-%m-%dT%H:%M:%S" : "%H:%M:%S", local);
      // The offset is the local wall-clock time read as if it were UTC, less the time itself
      // (the C library's %z is no offset on every platform).
      const long long wall =
          DaysFromCivil(local->tm_year + 1900L, local->tm_mon + 1L, local->tm_mday) * 86400LL +
          local->tm_hour * 3600LL + local->tm_min * 60LL + local->tm_sec;
      offsetMinutes = static_cast<long>((wall - static_cast<long long>(seconds)) / 60);
    }
  }
  char full[96];
  if (!iso) {
    std::snprintf(full, sizeof full, "%s.%03d", text, static_cast<int>(millis));
  } else {
    // The sign is printed separately, so the division and remainder work on the magnitude: -210
    // minutes gives 3 and 30, hence "-03:30".
    const long magnitude = std::labs(offsetMinutes) % (24 * 60);
    std::snprintf(full, sizeof full, "%s.%03d%c%02ld:%02ld", text, static_cast<int>(millis),
                  offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  }
  return full;
}

}  // namespace qorhost
