// The built stand-in libraries, loaded at run time as a host loads them: their file names and
// the contract's exports (and the control API) under their plain names. Also that a library
// whose dispatcher threads still run can be unloaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/qor_abi.h"
#include "hostkit/dynamic_library.h"

namespace {

struct LibraryCase {
  const char* base;
  std::vector<const char*> exports;
};

const LibraryCase kLibraries[] = {
    {"QorKvMQApi",
     {"Init", "MQHookEvent", "MQUnHookEvent", "QorMQ_SetAvailable", "QorMQ_Publish",
      "QorMQ_WaitIdle", "QorMQ_GetStats", "QorMQ_Reset", "QorMQ_SetCallObserver",
      "QorMQ_SetUnhookWaits", "QorMQ_SetDispatcher"}},
    {"QorSEProvider", {"g_VelkarPluginLink", "QorSE_CallRoute", "QorSE_RouteCount", "QorSE_Reset"}},
    {"QorKvXml", {"QorGetXmlApi"}},
};

// Loads the built library from the build's folder, or else by its plain file name (the folder of
// the executable, which is the same folder, comes first on Windows).
hostkit::DynamicLibrary Load(const char* base) {
  hostkit::DynamicLibrary library;
  const std::string file = hostkit::ModuleFileName(base);
  std::string error;
  if (!library.Open(QOR_STANDIN_DIR + file, &error)) library.Open(file, &error);
  EXPECT_TRUE(library.IsOpen()) << file << ": " << error;
  return library;
}

TEST(StandinExportsTest, EachLibraryExportsItsNames) {
  for (const LibraryCase& c : kLibraries) {
    SCOPED_TRACE(c.base);
    hostkit::DynamicLibrary library = Load(c.base);
    ASSERT_TRUE(library.IsOpen());
    for (const char* name : c.exports) EXPECT_NE(library.Symbol(name), nullptr) << name;
    EXPECT_EQ(library.Symbol("NoSuchExport"), nullptr);
  }
}

TEST(StandinExportsTest, ExportedTablesHaveTheirSlots) {
  hostkit::DynamicLibrary provider = Load("QorSEProvider");
  auto* link = static_cast<PluginLink**>(provider.Symbol("g_VelkarPluginLink"));
  ASSERT_NE(link, nullptr);
  ASSERT_NE(*link, nullptr);
  EXPECT_NE((**link)[kPluginLinkRegisterRoute], nullptr);

  hostkit::DynamicLibrary xml = Load("QorKvXml");
  auto getApi = xml.Function<QorGetXmlApiFn>("QorGetXmlApi");
  ASSERT_NE(getApi, nullptr);
  const XmlApi* api = getApi();
  ASSERT_NE(api, nullptr);
  for (int slot : {kXmlApiRelease, kXmlApiParse, kXmlApiItemText}) {
    EXPECT_NE((*api)[slot], nullptr) << slot;
  }
}

int QOR_CALL CountingCallback(const WCHAR*, void* context) {
  ++*static_cast<int*>(context);
  return 0;
}

TEST(StandinExportsTest, BusIsResetBeforeItsLibraryUnloads) {
  int calls = 0;
  {
    hostkit::DynamicLibrary mq = Load("QorKvMQApi");
    auto hook = mq.Function<MQHookEventFn>("MQHookEvent");
    auto publish = mq.Function<int(QOR_CALL*)(const WCHAR*, const WCHAR*)>("QorMQ_Publish");
    auto waitIdle = mq.Function<int(QOR_CALL*)(uint32_t)>("QorMQ_WaitIdle");
    auto reset = mq.Function<void(QOR_CALL*)(void)>("QorMQ_Reset");
    ASSERT_TRUE(hook && publish && waitIdle && reset);
    ASSERT_NE(hook(QOR_W("E"), &CountingCallback, &calls), 0);
    EXPECT_EQ(publish(QOR_W("E"), QOR_W("p")), 1);  // starts the dispatcher threads
    EXPECT_EQ(waitIdle(30000), 1);
    reset();  // stops them, as a host does before unloading
  }
  EXPECT_EQ(calls, 1);
}

}  // namespace
