// Named points in the middle of multi-step file updates, where tests stop a process as a kill
// or a crash would.
#pragma once

#include <functional>
#include <string_view>

namespace lintelkit {

// Marks a point between two steps of an update. Does nothing unless a test installed a
// handler, which may end the process there.
void FaultPoint(std::string_view name);
void SetFaultHandler(std::function<void(std::string_view)> handler);

}  // namespace lintelkit
