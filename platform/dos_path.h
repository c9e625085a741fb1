// DOS-style paths on a case-sensitive Linux file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lintelkit {

// Resolves a DOS-style path to a Linux path. "\" and "/" both separate; a drive prefix such
// as "C:" maps to $<prefix>_DRIVE_C (TRIVOLANT_DRIVE_C for Trivolant) when set and is
// otherwise dropped. Each existing component is found by, in this order: its exact spelling;
// the spelling the sysop wrote for it (RememberSpelling) when it was upper-cased on the way;
// any spelling equal ignoring case (several: the first in sorted order). A component that does not exist keeps the sysop's
// spelling when one is known and the name as given otherwise, so a file that is created gets
// the name the configuration, the drop file or the command line wrote.
//
// missing says what a name that the directory holds in no spelling costs the next time: by
// default each resolution lists the directory again once it has changed; ProvenOnce lists it
// once per directory and process, and takes the answer for the rest of the process (a name a
// door looks for again and again that most boards do not have: its exact and the sysop's
// spelling are still looked for each time, but a file made meanwhile in another case is seen
// by the next call only).
enum class MissingNames : int8_t { LookAgain, ProvenOnce };
std::string ResolveDosPath(std::string_view dosPath, MissingNames missing = MissingNames::LookAgain);

// The directory search that tests whether a file exists (same resolver).
bool DosFileExists(std::string_view dosPath);
// The same test for a path ResolveDosPath already gave: no second search.
bool LinuxFileExists(const std::string& linuxPath);

// Notes how the sysop spelled a path (a configuration line, a drop-file path, a word of the
// command line) before the door upper-cased it: each of its components is remembered under
// its upper-case form. Components already all upper case, or holding no letter, add nothing.
void RememberSpelling(std::string_view asWritten);
// Forgets every remembered spelling and every cached directory (tests).
void ForgetSpellingsAndDirectories();

// How many directory listings the resolver has read since the process started (the
// case-insensitive search reads one only when its cache of that directory is out of date).
uint64_t DirectoryListingsRead();
// How many paths the resolver has resolved (ResolveDosPath and DosFileExists calls) since the
// process started.
uint64_t PathsResolved();
// Told of every directory listing the resolver reads: the directory and the name it looks for
// there. Tests give their own; nullptr (the default) tells nobody.
using ListingObserver = void (*)(const std::string& directory, const std::string& name);
void SetListingObserver(ListingObserver observer);

// The moment the resolver compares directory change times with, in nanoseconds since
// 1970-01-01 UTC (the file system's time). Tests give their own; nullptr puts the system's back.
using FileSystemNow = int64_t (*)();
void SetFileSystemNow(FileSystemNow now);

}  // namespace lintelkit
