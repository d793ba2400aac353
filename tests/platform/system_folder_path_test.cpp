// A file's path beside the system directory: the name the caller gives, joined in the parent
// folder, and named by the one line of a path that cannot be formed.
#include "platform/system_folder_path.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/kernel.h"
#include "platform/utf.h"
#include "tests/support/debug_capture.h"
#include "tests/support/wide.h"

namespace {

using platform::WideString;
using testsupport::W;

TEST(SystemFolderPath, JoinsTheGivenNameInTheParentFolder) {
  const WideString separator(1, static_cast<WCHAR>(platform::kPathSeparator));
  const WideString folder = W(platform::kPathSeparator == '/' ? "/" : "C:\\") + W("win");
  char path[platform::kAnsiPathBytes];
  ASSERT_TRUE(platform::FormPathBesideSystemDirectory((folder + separator + W("system")).c_str(),
                                                      "other.db", path));
  EXPECT_EQ(W(path), folder + separator + W("other.db"));
}

TEST(SystemFolderPath, TheRefusalLineNamesTheGivenFile) {
  testsupport::ClearDebugLines();
  char path[platform::kAnsiPathBytes];
  EXPECT_FALSE(platform::FormPathBesideSystemDirectory(W("system").c_str(), "other.db", path));
  EXPECT_EQ(path[0], '\0');
  const auto lines = testsupport::CapturedWideLinesUtf8();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("other.db: no path from the system directory \"system\": it holds no "
                          "separator"),
            std::string::npos)
      << lines[0];
}

}  // namespace
