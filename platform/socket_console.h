// The attachable sysop console: a door without a sysop's terminal listens on a Unix socket
// of its node, and trivolant-console shows the local screen and sends the sysop's keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/console_protocol.h"
#include "platform/platform.h"
#include "platform/virtual_screen.h"

namespace lintelkit {



// Listens for consoles of the node in directory. The directory must belong to the door's
// user or root and be writable by nobody else (a sticky one included); the socket is made with
// owner-only access and removed when the console goes. Only the door's user and root may
// attach, one console at a time: a second attach is refused while one is attached.
// Returns nullptr (with the reason in whyNot) when it cannot listen.
std::unique_ptr<SysopConsole> MakeSocketConsole(const std::string& directory, int node,
                                                std::string* whyNot = nullptr);

// Gives a platform that has no sysop's terminal (its console shows nothing and reads no
// keyboard) an attachable console for the node; leaves a real terminal alone. When it cannot
// listen, it tells the sysop why (TellSysop).
void AttachSocketConsoleIfNeeded(Platform& platform, int node);

}  // namespace lintelkit
