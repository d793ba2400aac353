// A host that registers log handlers the moment the module offers its route: from within the
// module's Load, before Load starts the poller, so that the poller's first pass already watches
// the type. Used by the suites that drive the loaded module through its exports.
//
// During(call) offers the registrations while `call` (the module's Load) runs and withdraws the
// offer when it returns; the registrations run on the host's thread inside Load. The object must
// outlive the call; it owns nothing of the module's.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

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
      : RegistrationOnOffer(std::move(type), std::vector<HookLogCallback>{callback}) {}
  // Each callback registered for `type`, in this order.
  RegistrationOnOffer(std::string type, std::vector<HookLogCallback> callbacks)
      : type_(testsupport::W(type)), callbacks_(std::move(callbacks)) {}

  // Runs `call` with the registrations on offer; returns what it returns.
  template <typename Call>
  auto During(Call call) {
    answer_ = -1;
    QorSE_SetRouteObserver(&RegistrationOnOffer::Offered, this);
    auto result = call();
    QorSE_SetRouteObserver(nullptr, nullptr);
    return result;
  }
  // The handler identifier the module answered for the last callback, -1 while the route was
  // not offered.
  int Answer() const { return answer_; }

 private:
  static void QOR_CALL Offered(const char* route, void* context) {
    auto* self = static_cast<RegistrationOnOffer*>(context);
    if (route == nullptr || std::strcmp(route, kRoute) != 0) return;
    for (HookLogCallback callback : self->callbacks_) {
      QorSE_CallRoute(route, self->type_.c_str(), callback, &self->answer_);
    }
  }

  platform::WideString type_;
  std::vector<HookLogCallback> callbacks_;
  int answer_ = -1;
};

}  // namespace integrationtest
