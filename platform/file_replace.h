// The one way every rewritten file is replaced: whole, through symbolic links, keeping its owner, group and mode.
#pragma once

#include <string>
#include <string_view>

namespace lintelkit {

// How ReplaceFile put the new contents in place.
enum class ReplaceWay {
  Renamed,  // a complete new file beside the old one took its place in one rename
  InPlace,  // the old file itself was rewritten (same inode, owner, group and mode)
};

// How a replacement is made.
struct ReplaceOptions {
  bool sync = true;             // the new contents reach the disk before they take the old one's place
  std::string temporarySuffix;  // empty: a temporary name of its own each time; otherwise the one
                                // name target + suffix beside the target, for callers that replace
                                // under a lock: what a killed process left there is taken over
};

// Gives the file at linuxPath (a Linux path, already resolved) the bytes as its whole
// contents, so that a reader meets either the old file or the new one, never a part.
//  - Through a symbolic link the link's final target is replaced; the link stays.
//  - A new file beside the old one takes its owner, group and mode, then is renamed over it.
//    When the owner cannot be given back (the door runs as another user than the board), the
//    group is kept instead, as long as the group may do with the file what the owner could.
//  - When not even that is possible, when the directory forbids the rename (a sticky
//    directory, a directory the door may not write) or the file has further hard links or is
//    no plain file, the old file is rewritten in place, so the board keeps its own file.
//  - A file that does not exist yet is created with the mode the umask leaves of 0666.
// The fault point "replace-temporary-written" lies between the temporary's writing and the rename.
// Failures throw RuntimeError with the system's error number (76 when the directory is missing).
ReplaceWay ReplaceFile(const std::string& linuxPath, std::string_view bytes, const ReplaceOptions& options = {});

}  // namespace lintelkit
