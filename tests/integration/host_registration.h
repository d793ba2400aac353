// A host that registers a log handler the moment the module offers its route: from within the
// module's Load, before Load starts the poller, so that the poller's first pass already watches
// the type. Used by the suites that drive the loaded module through its exports.
//
// Arm() before calling Load and Disarm() right after it; the registration runs on the host's
// thread inside Load. The object must outlive the Load call; it owns nothing.
#pragma once

#include <cstring>
#include <string>

#include "contract/names.h"
#include "contract/qor_abi.h"
#include "standins/provider/provider_control.h"
#include "tests/support/wide.h"

namespace integrationtest {

constexpr const char* kRoute = contract::kRegHookLogRoute;
constexpr const WCHAR* kEvent = contract::kAuditEventName;

class RegistrationOnOffer {
 public:
  RegistrationOnOffer(std::string type, HookLogCallback callback)
      : type_(testsupport::W(type)), callback_(callback) {}

  void Arm() {
    answer_ = -1;
    QorSE_SetRouteObserver(&RegistrationOnOffer::Offered, this);
  }
  void Disarm() { QorSE_SetRouteObserver(nullptr, nullptr); }
  // The handler identifier the module answered, -1 while the route was not offered.
  int Answer() const { return answer_; }

 private:
  static void QOR_CALL Offered(const char* route, void* context) {
    auto* self = static_cast<RegistrationOnOffer*>(context);
    if (route == nullptr || std::strcmp(route, kRoute) != 0) return;
    QorSE_CallRoute(route, self->type_.c_str(), self->callback_, &self->answer_);
  }

  platform::WideString type_;
  HookLogCallback callback_;
  int answer_ = -1;
};

}  // namespace integrationtest
