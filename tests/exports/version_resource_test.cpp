// The version resource of QorHookPlatformLog.dll read back the way Windows tools read it
// (GetFileVersionInfoW and VerQueryValueW of version.dll), against the project's version from
// qorhook_version.h. Built for the Windows target only: the resource exists only there.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "hostkit/running_process.h"
#include "qorhook_version.h"

namespace {

// The first call only measures, and with length -1 its count includes the terminator: "1.2" gives
// 4, and the final resize leaves 3. If the conversion fails, count is 0, the buffer holds one
// character, and the result is an empty string.
std::wstring Widen(const std::string& text) {
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(count > 0 ? count : 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], count);
  wide.resize(wide.size() - 1);
  return wide;
}

// The module beside the test executable, as the build places them.
std::wstring ModulePath() {
  std::wstring path = Widen(hostkit::ExecutablePath());
  const size_t slash = path.find_last_of(L"\\/");
  // Keeping slash + 1 characters retains the separator: for C:\t\x.exe the last slash is at 4 and
  // the folder is C:\t\. Without any separator the bare file name remains.
  return path.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"QorHookPlatformLog.dll";
}

class VersionResource : public testing::Test {
 protected:
  void SetUp() override {
    const std::wstring path = ModulePath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource in the module, error " << GetLastError();
    block.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
  }

  // The string value `name` of the block for US English, Unicode; empty when it is missing.
  std::wstring Text(const std::wstring& name) {
    void* value = nullptr;
    UINT length = 0;
    // The key joins language 0409 and code page 04B0 in hexadecimal, the same pair that
    // TranslationIsUsEnglishUnicode checks as numbers.
    const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || value == nullptr) {
      return std::wstring();
    }
    const wchar_t* text = static_cast<const wchar_t*>(value);
    // The reported length can count the terminator. A std::wstring would keep it as a character
    // and compare unequal to the expected text, so trailing zeros are stripped below.
    std::wstring result(text, length);
    while (!result.empty() && result.back() == L'\0') result.pop_back();
    return result;
  }

  // VerQueryValueW hands out pointers into this buffer, so it must stay unchanged while a test
  // still reads through one.
  std::vector<unsigned char> block;
};

TEST_F(VersionResource, FixedPartCarriesTheProjectVersionForFileAndProduct) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each DWORD packs two 16-bit parts, the more significant one on top. Version 2.3.4 would give
  // high 0x00020003 and low 0x00040000, so the fourth part of the version has to be zero.
  const DWORD high = (QORHOOK_VERSION_MAJOR << 16) | QORHOOK_VERSION_MINOR;
  const DWORD low = QORHOOK_VERSION_PATCH << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  // Only the debug bit is tested; other flags may be set without failing.
  EXPECT_EQ(fixed->dwFileFlags & VS_FF_DEBUG, 0u);
}

TEST_F(VersionResource, TextsNameTheModuleAndItsVersion) {
  const std::wstring version = Widen(QORHOOK_VERSION_STRING);
  const struct {
    const wchar_t* name;
    std::wstring expected;
  } cases[] = {
      {L"FileVersion", version},
      {L"ProductVersion", version},
      {L"ProductName", L"QorHookPlatformLog"},
      {L"InternalName", L"QorHookPlatformLog"},
      {L"OriginalFilename", L"QorHookPlatformLog.dll"},
  };
  // EXPECT rather than ASSERT lets one run report every text that differs.
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.name), c.expected) << "value " << c.name;
  }
  // Only a case-sensitive fragment is required, so the rest of the description can be reworded
  // freely. A missing value reads as empty and fails here.
  EXPECT_NE(Text(L"FileDescription").find(L"audit"), std::wstring::npos);
}

TEST_F(VersionResource, TranslationIsUsEnglishUnicode) {
  WORD* pair = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&pair), &length));
  // The length is in bytes, and one language and code page pair takes 4. This guards the two reads
  // below; further pairs are allowed but not looked at.
  ASSERT_GE(length, 4u);
  // 0x0409 is US English, and 1200 is 0x04B0, the UTF-16 code page.
  EXPECT_EQ(pair[0], 0x0409);
  EXPECT_EQ(pair[1], 1200);
}

}  // namespace
