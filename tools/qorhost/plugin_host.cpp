#include "tools/qorhost/plugin_host.h"

#include <atomic>
#include <cstring>

#include "contract/names.h"
#include "hostkit/dynamic_library.h"
#include "standins/provider/provider_control.h"
#include "tools/qorhost/json_line.h"

namespace qorhost {

const char kDefaultPluginStart[] = "QorHookPlugin_Start";

namespace {

typedef int(QOR_CALL* StartFunction)(int(QOR_CALL*)(const char*, const WCHAR*, HookLogCallback,
                                                    int*));

std::atomic<PluginHost*> g_active{nullptr};

bool IsCName(const std::string& text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
  for (const char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && c != '_' && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Never freed: the plugins stay mapped until the process ends.
void Pin(hostkit::DynamicLibrary library) {
  static auto* const pinned = new std::vector<hostkit::DynamicLibrary>();
  pinned->push_back(std::move(library));
}

}  // namespace

PluginArgument ParsePluginSpec(const std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos && colon > 0 && IsCName(text.substr(colon + 1))) {
    return {text.substr(0, colon), text.substr(colon + 1)};
  }
  return {text, kDefaultPluginStart};
}

PluginHost::PluginHost(Output& out, DeliverySink* sink, TypeHook hook, void* context)
    : out_(out), sink_(sink), hook_(hook), context_(context) {
  g_active.store(this);
}

PluginHost::~PluginHost() { Detach(); }

void PluginHost::Detach() {
  PluginHost* self = this;
  g_active.compare_exchange_strong(self, nullptr);
}

bool PluginHost::Start(const PluginArgument& plugin, std::string* problem) {
  hostkit::DynamicLibrary library;
  if (!library.Open(plugin.file, problem)) return false;
  const auto start = library.Function<StartFunction>(plugin.start.c_str());
  if (start == nullptr) {
    *problem = plugin.file + ": no start function " + plugin.start +
               " (give its name as --plugin FILE:START)";
    return false;
  }
  Pin(std::move(library));
  {
    std::lock_guard<std::mutex> hold(lock_);
    current_ = plugin.file;
  }
  const int answer = start(&PluginHost::CallRoute);
  out_.Line("started plugin " + plugin.file + " (" + plugin.start + " answered " +
                std::to_string(answer) + ")",
            JsonLine()
                .Add("event", "plugin")
                .Add("plugin", plugin.file)
                .Add("start", plugin.start)
                .Add("answer", answer));
  return true;
}

std::vector<PluginHandler> PluginHost::Handlers() {
  std::lock_guard<std::mutex> hold(lock_);
  return handlers_;
}

int QOR_CALL PluginHost::CallRoute(const char* route, const WCHAR* type, HookLogCallback callback,
                                   int* answer) {
  PluginHost* const host = g_active.load();
  const bool ours = route != nullptr && type != nullptr && callback != nullptr &&
                    std::strcmp(route, contract::kRegHookLogRoute) == 0;
  if (host == nullptr || !ours) return QorSE_CallRoute(route, type, callback, answer);
  return host->Register(route, type, callback, answer);
}

int PluginHost::Register(const char* route, const WCHAR* type, HookLogCallback callback,
                         int* answer) {
  std::lock_guard<std::mutex> hold(lock_);
  const platform::WideString wide(type);
  if (hook_ != nullptr) hook_(wide, context_);
  int id = 0;
  std::string problem;
  if (!RegisterForwarding(wide, callback, sink_, &id, &problem)) {
    // The route has no handler, or no slot is left: the framework decides, unseen.
    out_.Problem("plugin " + current_ + ": a handler for type \"" + platform::Utf16ToUtf8(wide) +
                 "\" is not shown or counted: " + problem);
    return QorSE_CallRoute(route, type, callback, answer);
  }
  const std::string utf8 = platform::Utf16ToUtf8(wide);
  handlers_.push_back({current_, utf8, id});
  out_.Line("plugin " + current_ + " registered handler #" + std::to_string(id) + " for type \"" +
                utf8 + "\"",
            JsonLine()
                .Add("event", "registered")
                .Add("type", utf8)
                .Add("id", id)
                .Add("plugin", current_));
  if (answer != nullptr) *answer = id;
  return 1;
}

}  // namespace qorhost
