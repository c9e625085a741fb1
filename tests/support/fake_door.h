// A door on the tests' fake platform: a fresh door state, running a body as a door, and the
// state start-up leaves for a caller on the line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/door.h"
#include "tests/support/fake_platform.h"

namespace lintelkit::testing {

// A fresh door on a fake platform; resets the door's whole state.
struct FakeDoor {
  explicit FakeDoor(std::string commandTail = "LOCAL");
  ~FakeDoor();
  FakePlatform platform;
};

// Runs body as a door and returns the exit code (DoorExit/ReportError unwinds caught).
int RunFakeDoor(FakePlatform& platform, const std::function<void()>& body);

// Inside a running door: what start-up leaves for a caller on the line. Colour ANSI unless
// ansi says otherwise (AnsiEnabled and ColorEnabled take it), the local display on, "Jo
// Caller" of "Test BBS" on node 1, an hour left, a drop-file kind with nothing to write back,
// the status line drawn, the port open and the carrier watched.
void BeginRemoteCall(int16_t ansi = -1);

}  // namespace lintelkit::testing
