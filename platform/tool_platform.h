// The platform of a sysop's tool that runs the door's file code without a caller: the system
// clock, no screen to show, nothing to wait for and no line to open.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace lintelkit {

class ToolPlatform : public Platform {
 public:
  ToolPlatform() {
    clock_ = &clock;
    console_ = MakeNullConsole();
  }
  void WaitForInput(int64_t) override {}
  void WaitForKey(int64_t) override {}
  void Pause(int64_t) override {}
  bool HangupRequested() const override { return false; }
  std::unique_ptr<Link> CreateLink(LinkKind, int) override { return nullptr; }

 private:
  SystemClock clock;
};

}  // namespace lintelkit
