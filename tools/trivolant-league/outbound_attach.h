// File attaches in a Binkley-style outbound: a line in the node's flow file, changed only while
// the node's busy flag is ours, as binkd and the other BSO programs take turns.
#pragma once

#include <string>

#include "tools/trivolant-league/ftn_address.h"

namespace league {

struct AttachOptions {
  std::string outbound;       // the default zone's outbound directory
  int defaultZone = 0;        // its zone
  Flavour flavour = Flavour::Normal;
  int busyWaitSeconds = 60;   // how long a busy flag (the mailer in a session with the node) is waited for
};

// Makes the directory and those above it that are missing.
void MakeDirectories(const std::string& path);

// Attaches file (an absolute path) to the address: "^file" (the mailer deletes the file once it
// is sent) is added to the flow file of the flavour. Lines of the flow file that name files
// beginning with supersede (earlier attaches of this tool that the mailer has not sent yet)
// are taken out, and their files removed: the new file takes their place. The flow file is
// replaced whole. Throws LeagueFailure; then the flow file is as it was.
// Returns the flow file's path.
std::string AttachFile(const AttachOptions& options, const FtnAddress& address, const std::string& file,
                       const std::string& supersede);

}  // namespace league
