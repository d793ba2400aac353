/*
 * Checks how the exception of the SQLite wrapper turns a result code and a text into one message
 * of the form NAME[code]: text. The exceptions are built directly, so no database is opened. Code
 * and message are then read back from a constructed, a copied and a caught exception.
 */
#include "sqlite/sqlite_exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The codes sit on both sides of each gap in the table: 25 has a name and 26 has none, 99 and 102
// frame the pair 100 and 101. 266 is 10 + 256, an extended I/O code, and must not be cut down to
// SQLITE_IOERR.
TEST(SqliteException, CodeNamesCoverTheTableAndNothingElse) {
  const struct {
    int code;
    const char* name;
  } cases[] = {
      {0, "SQLITE_OK"},       {1, "SQLITE_ERROR"},     {5, "SQLITE_BUSY"},
      {10, "SQLITE_IOERR"},   {13, "SQLITE_FULL"},     {19, "SQLITE_CONSTRAINT"},
      {25, "SQLITE_RANGE"},   {26, "UNKNOWN_ERROR"},   {99, "UNKNOWN_ERROR"},
      {100, "SQLITE_ROW"},    {101, "SQLITE_DONE"},    {102, "UNKNOWN_ERROR"},
      {999, "UNKNOWN_ERROR"}, {1000, "CSQLITE_ERROR"}, {1001, "UNKNOWN_ERROR"},
      {-1, "UNKNOWN_ERROR"},  {266, "UNKNOWN_ERROR"},  {INT32_MIN, "UNKNOWN_ERROR"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(qorlog::CSqliteException::CodeName(c.code), c.name) << c.code;
  }
}

TEST(SqliteException, MessageIsNameCodeAndText) {
  // A null text gives the same empty tail as "". The percent signs must come out unchanged, which
  // fails if the text is ever used as a format string.
  const struct {
    int code;
    const char* text;
    const char* message;
  } cases[] = {
      {qorlog::CSQLITE_ERROR, "Database not open", "CSQLITE_ERROR[1000]: Database not open"},
      {1, "", "SQLITE_ERROR[1]: "},
      {5, nullptr, "SQLITE_BUSY[5]: "},
      {-7, "odd", "UNKNOWN_ERROR[-7]: odd"},
      {14, "100% sure %s", "SQLITE_CANTOPEN[14]: 100% sure %s"},
  };
  for (const auto& c : cases) {
    const qorlog::CSqliteException failure(c.code, c.text);
    EXPECT_EQ(failure.Code(), c.code);
    ASSERT_NE(failure.Message(), nullptr);
    EXPECT_STREQ(failure.Message(), c.message);
  }
}

TEST(SqliteException, CopyOwnsItsMessage) {
  auto original = std::make_unique<qorlog::CSqliteException>(19, "UNIQUE constraint failed: t.x");
  const qorlog::CSqliteException copy(*original);
  EXPECT_NE(copy.Message(), original->Message());
  // Destroying the original first means that a copy sharing its buffer would now read freed
  // memory.
  original.reset();
  EXPECT_EQ(copy.Code(), 19);
  EXPECT_STREQ(copy.Message(), "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.x");
}

TEST(SqliteException, ThrownByValueCaughtByReference) {
  try {
    throw qorlog::CSqliteException(qorlog::CSQLITE_ERROR, "Invalid field name requested");
  } catch (const qorlog::CSqliteException& failure) {
    EXPECT_STREQ(failure.Message(), "CSQLITE_ERROR[1000]: Invalid field name requested");
  }
}

}  // namespace
