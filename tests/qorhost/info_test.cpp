// `qorhost info`: the identity record and interfaces of our module and of one that is not ours,
// and a one-line message with status 1 for every file that is no usable module.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qorhook_version.h"
#include "tests/qorhost/qorhost_process.h"
#include "tests/support/temp_dir.h"

namespace {

using qorhosttest::JsonField;
using qorhosttest::JsonNumber;
using qorhosttest::Qorhost;

TEST(QorhostInfo, PrintsOurIdentityRecordDecoded) {
  const auto result = Qorhost({"info", qorhosttest::kModule});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* expected :
       {"key:        Velkar_QorHookPlatformLog", "number:     1",
        "category:   安全控制 (code page 936: B0 B2 C8 AB BF D8 D6 C6)",
        "name:       QorHookPlatformLog", "year:       2011", "reserved:   0, 0",
        "guid:       {7B86EBEB-C2F2-46C3-A443-6139D38B257C}",
        "interface:  {53B974F4-3C72-4DBA-8FC2-6F92FE013B8C}",
        "qorhost:    " QORHOOK_VERSION_STRING}) {
    // The added newline pins the end of the line, so "number:     1" is not satisfied by a number
    // 12. Where the line starts is not checked.
    EXPECT_NE(result.out.find(std::string(expected) + "\n"), std::string::npos)
        << expected << " in\n"
        << result.out;
  }
}

// The module's own version comes from its version resource, which only the DLL carries; a module
// without one says so.
TEST(QorhostInfo, ShowsTheModulesVersionWhereItCarriesOne) {
  // The expected text follows the module's file name, not the platform the test was built for. The
  // length test comes first because size() - 4 would wrap around on a shorter name and compare()
  // would throw.
  const bool windows =
      qorhosttest::kModule.size() > 4 &&
      qorhosttest::kModule.compare(qorhosttest::kModule.size() - 4, 4, ".dll") == 0;
  // The fake plugin's JSON value is null on both platforms, while the text for people gives a
  // different reason on each.
  const struct {
    std::string module;
    std::string human;
    std::string json;
  } cases[] = {
      {qorhosttest::kModule,
       windows ? "version:    " QORHOOK_VERSION_STRING ".0 (its version resource)"
               : "version:    none: a Linux shared object carries no version resource",
       windows ? "\"module_version\":\"" QORHOOK_VERSION_STRING ".0\"" : "\"module_version\":null"},
      {qorhosttest::kFakePlugin,
       windows ? "version:    none: the module carries no version resource"
               : "version:    none: a Linux shared object carries no version resource",
       "\"module_version\":null"},
  };
  for (const auto& c : cases) {
    const auto human = Qorhost({"info", c.module});
    ASSERT_EQ(human.status, 0) << human.err;
    EXPECT_NE(human.out.find(c.human + "\n"), std::string::npos) << human.out;
    const auto json = Qorhost({"info", "--json", c.module});
    EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
  }
}

// Whole outputs are compared, so no field may depend on how the module was chosen: by default, as
// a bare argument or with --module. Whether --json stands before or after the file must not matter
// either.
TEST(QorhostInfo, TheDefaultModuleIsTheOneBesideTheTool) {
  const auto chosen = Qorhost({"info", "--json"});
  const auto named = Qorhost({"info", qorhosttest::kModule, "--json"});
  const auto option = Qorhost({"info", "--module", qorhosttest::kModule, "--json"});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(chosen.out, named.out);
  EXPECT_EQ(chosen.out, option.out);
  EXPECT_EQ(JsonField(chosen.out, "qorhost_version"), QORHOOK_VERSION_STRING);
}

// The expected values repeat kInfo and kInterfaces in fake_plugin.cpp, so a change there needs one
// here.
TEST(QorhostInfo, DecodesAModuleThatIsNotOursAsJson) {
  const auto result = Qorhost({"info", "--json", qorhosttest::kFakePlugin});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = result.OutLines();
  ASSERT_EQ(lines.size(), 1u) << result.out;
  const std::string& line = lines[0];
  EXPECT_EQ(JsonField(line, "event"), "info");
  EXPECT_EQ(JsonField(line, "key"), "Other_TestPlugin");
  EXPECT_EQ(JsonNumber(line, "number"), 7);
  EXPECT_EQ(JsonField(line, "category"), "你好");
  EXPECT_EQ(JsonField(line, "category_bytes"), "C4 E3 BA C3");
  EXPECT_EQ(JsonField(line, "name"), "OtherPlugin");
  EXPECT_EQ(JsonField(line, "contact"), "someone@example.org");
  EXPECT_EQ(JsonField(line, "year"), "2024");
  EXPECT_EQ(JsonField(line, "web"), "https://example.org/");
  EXPECT_EQ(JsonNumber(line, "reserved1"), 3);
  EXPECT_EQ(JsonNumber(line, "reserved2"), 4);
  // The record's last eight bytes are split two and six: 01 23 make the fourth group, 45 to EF the
  // fifth.
  EXPECT_EQ(JsonField(line, "guid"), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  // The bracket right after the second GUID shows that the all-zero third entry ended the list and
  // was not printed.
  EXPECT_NE(line.find("\"interfaces\":[\"{11111111-2222-3333-4444-555555555555}\","
                      "\"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}\"]"),
            std::string::npos)
      << line;
}

TEST(QorhostInfo, AFileThatIsNoUsableModuleGetsOneLineAndStatus1) {
  testsupport::TempDir temp;
  const std::string text = temp.Path() + "/notes.txt";
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // qorhost opens it.
  std::ofstream(text) << "not a module\n";
  struct Case {
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {temp.Path() + "/missing.so", "missing.so: no such file"},
      {text, "notes.txt: not a loadable module"},
      {temp.Path(), "is a directory, not a module"},
      {qorhosttest::kNotAPlugin,
       "lacks the exports TVZTerminalPluginInfoEx, TVZTerminalPluginInterfaces, Load, Unload"},
      {qorhosttest::kFakePluginBadSize, "its identity record says it has"},
  };
  for (const Case& c : cases) {
    for (const char* json : {"", "--json"}) {
      std::vector<std::string> arguments{"info", c.file};
      // The empty string stands for a run without --json and is not passed on, as it would reach
      // qorhost as an argument of its own.
      if (*json != '\0') arguments.push_back(json);
      const auto result = Qorhost(arguments);
      EXPECT_EQ(result.status, 1) << c.file;
      EXPECT_TRUE(result.out.empty()) << result.out;
      EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
      // The first newline must be the last character. Empty output would pass here too, since npos
      // equals 0 - 1 in size_t; the message check above is what rules it out.
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
  }
}

}  // namespace
