// The identity record and the interface list of the module as the host reads them, loaded the way
// the host loads it. On the 32-bit target the record is checked byte by byte at its fixed offsets
// (56 bytes, 4-byte pointers); on Linux the same fields keep their order with native pointers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "contract/plugin_exports.h"
#include "qorhook_vendor.h"
#include "tests/support/module_under_test.h"

namespace {

// The record with the pointer size of the running target.
struct NativePluginInfo {
  // With 4-byte pointers the ten scalar fields fill bytes 0 to 39 and guid ends at 56. With 8-byte
  // pointers the compiler pads after size and number, so key moves to offset 8 and guid to 72;
  // only the order is common to both.
  uint32_t size;
  const char* key;
  uint32_t number;
  const char* category;
  const char* name;
  const char* contact;
  const char* year;
  const char* web;
  uint32_t reserved1;
  uint32_t reserved2;
  unsigned char guid[16];
};

// Both identifiers are kept as bytes in memory order, because the tests compare them with memcmp
// or byte by byte and no integer fields get swapped.
const unsigned char kPluginGuid[16] = {0xEB, 0xEB, 0x86, 0x7B, 0xF2, 0xC2, 0xC3, 0x46,
                                       0xA4, 0x43, 0x61, 0x39, 0xD3, 0x8B, 0x25, 0x7C};
const unsigned char kInterfaceGuid[16] = {0xF4, 0x74, 0xB9, 0x53, 0x72, 0x3C, 0xBA, 0x4D,
                                          0x8F, 0xC2, 0x6F, 0x92, 0xFE, 0x01, 0x3B, 0x8C};
// Eight bytes plus the terminator, written as escapes so that the expected value does not depend
// on the encoding of this source file.
const char kCategory936[] = "\xB0\xB2\xC8\xAB\xBF\xD8\xD6\xC6";

class PluginInfo : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, which is why the tests call info_ and
  // interfaces_ without checking them again.
  void SetUp() override {
    ASSERT_TRUE(module_.Loaded());
    info_ = module_.info;
    interfaces_ = module_.interfaces;
    ASSERT_NE(info_, nullptr);
    ASSERT_NE(interfaces_, nullptr);
  }

  testsupport::ModuleUnderTest module_;
  PluginInfoFn info_ = nullptr;
  PluginInterfacesFn interfaces_ = nullptr;
};

TEST_F(PluginInfo, IsTheSameRecordOnEveryCall) {
  // These compare addresses, not contents: an export that filled a fresh but equal record on each
  // call would fail.
  EXPECT_EQ(info_(), info_());
  EXPECT_EQ(interfaces_(), interfaces_());
}

TEST_F(PluginInfo, FieldsInOrder) {
  const auto* info = reinterpret_cast<const NativePluginInfo*>(info_());
  EXPECT_STREQ(info->key, "Velkar_QorHookPlatformLog");
  EXPECT_EQ(info->number, 1u);
  EXPECT_STREQ(info->category, kCategory936);
  EXPECT_STREQ(info->name, "QorHookPlatformLog");
  EXPECT_NE(std::strchr(info->contact, '@'), nullptr) << info->contact;
  EXPECT_STREQ(info->contact, QORHOOK_VENDOR_CONTACT);  // as the build was configured
  EXPECT_STREQ(info->year, "2011");
  EXPECT_GT(std::strlen(info->web), 0u);
  EXPECT_STREQ(info->web, QORHOOK_VENDOR_WEB);
  EXPECT_EQ(info->reserved1, 0u);
  EXPECT_EQ(info->reserved2, 0u);
  EXPECT_EQ(std::memcmp(info->guid, kPluginGuid, 16), 0);
}

// Copying with memcpy avoids alignment and aliasing trouble; the value comes out in the byte order
// of the running machine.
uint32_t Word(const unsigned char* bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes + offset, 4);
  return value;
}

// The word is widened through uintptr_t so that this compiles on 64-bit targets too, but it yields
// a usable address only where pointers have 4 bytes. Callers must have ruled out the rest first.
const char* Text(const unsigned char* bytes, size_t offset) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(Word(bytes, offset)));
}

TEST_F(PluginInfo, ThirtyTwoBitLayoutByteByByte) {
  // A run-time check, so the body is still compiled for every target; the return inside GTEST_SKIP
  // keeps Text from following half a pointer.
  if (sizeof(void*) != 4) GTEST_SKIP() << "the fixed offsets hold for 4-byte pointers";
  const auto* bytes = reinterpret_cast<const unsigned char*>(info_());
  const unsigned char head[4] = {56, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, head, 4), 0);
  EXPECT_STREQ(Text(bytes, 4), "Velkar_QorHookPlatformLog");
  const unsigned char one[4] = {1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes + 8, one, 4), 0);
  EXPECT_EQ(std::memcmp(Text(bytes, 12), kCategory936, 9), 0);  // with the terminator
  EXPECT_STREQ(Text(bytes, 16), "QorHookPlatformLog");
  EXPECT_NE(std::strchr(Text(bytes, 20), '@'), nullptr);
  EXPECT_STREQ(Text(bytes, 24), "2011");
  EXPECT_GT(std::strlen(Text(bytes, 28)), 0u);
  const unsigned char zeros[8] = {};
  EXPECT_EQ(std::memcmp(bytes + 32, zeros, 8), 0);
  EXPECT_EQ(std::memcmp(bytes + 40, kPluginGuid, 16), 0);
  // Ties the struct used by FieldsInOrder to the raw offsets above: 40 bytes of fields and 16 of
  // GUID.
  EXPECT_EQ(sizeof(NativePluginInfo), 56u);
}

TEST_F(PluginInfo, InterfaceListIsOneGuidAndTheClosingZeroGuid) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(interfaces_());
  std::vector<unsigned char> expected(kInterfaceGuid, kInterfaceGuid + 16);
  // The 16 added zeros are the closing entry, so a second interface or a missing end would both
  // show as a difference. The comparison reads 32 bytes from the export whatever it holds.
  expected.resize(32, 0);
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 32), expected);
}

}  // namespace
