// Named points in multi-step file updates, and the handler tests install there.
#include "platform/fault_point.h"

#include <utility>

namespace lintelkit {

namespace {

// Tests only: what runs at each FaultPoint (nothing in the door).
std::function<void(std::string_view)>& FaultHandler() {
  static std::function<void(std::string_view)> handler;
  return handler;
}

}  // namespace

void FaultPoint(std::string_view name) {
  if (FaultHandler()) FaultHandler()(name);
}

void SetFaultHandler(std::function<void(std::string_view)> handler) { FaultHandler() = std::move(handler); }

}  // namespace lintelkit
