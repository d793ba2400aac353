#include "tools/qorhost/info_command.h"

#include "hostkit/plugin_module.h"
#include "qorhook_version.h"
#include "tools/qorhost/exit_status.h"
#include "tools/qorhost/identity.h"
#include "tools/qorhost/module_version.h"

namespace qorhost {

int RunInfo(const InfoOptions& options, Output& out) {
  hostkit::PluginModule module;
  std::string problem;
  if (!module.Open(options.module, &problem)) {
    out.Problem(problem);
    return kExitFailed;
  }
  Identity identity;
  if (!DecodeIdentity(module.info(), module.interfaces(), &identity, &problem)) {
    out.Problem(options.module + ": " + problem);
    return kExitFailed;
  }
  const ModuleVersion version = ReadModuleVersion(module.Path());
  std::string human =
      "module:     " + module.Path() + "\n" + "key:        " + identity.key + "\n" +
      "number:     " + std::to_string(identity.number) + "\n" + "category:   " + identity.category +
      " (code page 936: " + identity.categoryBytes + ")\n" + "name:       " + identity.name + "\n" +
      "contact:    " + identity.contact + "\n" + "year:       " + identity.year + "\n" +
      "web:        " + identity.web + "\n" + "reserved:   " + std::to_string(identity.reserved1) +
      ", " + std::to_string(identity.reserved2) + "\n" + "guid:       " + identity.guid + "\n" +
      "record:     " + std::to_string(identity.size) + " bytes\n" + "version:    " +
      (version.found ? version.version + " (its version resource)" : version.note) + "\n" +
      "qorhost:    " + QORHOOK_VERSION_STRING;
  std::string list = "[";
  for (const std::string& guid : identity.interfaces) {
    human += "\ninterface:  " + guid;
    list += (list.size() > 1 ? "," : "") + JsonString(guid);
  }
  list += "]";
  JsonLine json;
  json.Add("event", "info")
      .Add("module", module.Path())
      .Add("key", identity.key)
      .Add("number", static_cast<int64_t>(identity.number))
      .Add("category", identity.category)
      .Add("category_bytes", identity.categoryBytes)
      .Add("name", identity.name)
      .Add("contact", identity.contact)
      .Add("year", identity.year)
      .Add("web", identity.web)
      .Add("reserved1", static_cast<int64_t>(identity.reserved1))
      .Add("reserved2", static_cast<int64_t>(identity.reserved2))
      .Add("guid", identity.guid)
      .Add("size", static_cast<int64_t>(identity.size))
      .AddRaw("interfaces", list)
      .AddRaw("module_version", version.found ? JsonString(version.version) : "null")
      .Add("qorhost_version", QORHOOK_VERSION_STRING);
  out.Line(human, json);
  module.Close();
  return kExitOk;
}

}  // namespace qorhost
