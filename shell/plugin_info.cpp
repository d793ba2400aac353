#include "shell/plugin_info.h"

#include "qorhook_vendor.h"

namespace qorlog {

namespace {

// "安全控制" (security control) in code page 936, on every target.
const char kCategory[] = "\xB0\xB2\xC8\xAB\xBF\xD8\xD6\xC6";

const PluginInfo kPluginInfo = {
    sizeof(PluginInfo),
    "Velkar_QorHookPlatformLog",
    1,
    kCategory,
    "QorHookPlatformLog",
    QORHOOK_VENDOR_CONTACT,  // set at build time (QOR_VENDOR_CONTACT)
    "2011",
    QORHOOK_VENDOR_WEB,  // set at build time (QOR_VENDOR_WEB)
    0,
    0,
    {0x7B86EBEB, 0xC2F2, 0x46C3, {0xA4, 0x43, 0x61, 0x39, 0xD3, 0x8B, 0x25, 0x7C}},
};

// The all-zero entry ends the list, because ThePluginInterfaces returns a bare pointer without a
// count.
const QorGuid kInterfaces[2] = {
    {0x53B974F4, 0x3C72, 0x4DBA, {0x8F, 0xC2, 0x6F, 0x92, 0xFE, 0x01, 0x3B, 0x8C}},
    {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
};

}  // namespace

const PluginInfo* ThePluginInfo() noexcept { return &kPluginInfo; }
const QorGuid* ThePluginInterfaces() noexcept { return kInterfaces; }

}  // namespace qorlog
