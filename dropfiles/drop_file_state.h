// What the drop-file readers keep for their writers beyond the call record's own fields: a text
// file's lines as read, a time left as the board gave it, and what one format alone needs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lintelkit {

struct DropFileState {
  // Any text format: the file's lines as its reader found them, so that its writer gives back
  // what the door did not change as it was.
  struct TextLines {
    std::string lineEnd = "\r\n";          // the file's usual line end ("\r\n" or "\n")
    // Each line's own end as read (index = line number; 0 unused): boards that write mixed
    // line ends, or leave the last line without its CR, get each line back with the end it had.
    std::vector<std::string> endOf;
    std::vector<std::string> asRead;       // each line exactly as read, blanks kept (index = line number)
    std::vector<std::string> behind;       // lines behind the format's last one, written back as read
  } text;
  // A time left as the board gave it, beyond what MinutesLeft holds.
  struct TimeLeft {
    int32_t minutesRead = 0;      // in minutes, as a text file gave them, beyond 32767 too
    int32_t secondsRead = 0;      // in seconds, as boards that count in seconds give it (WWIV)
    int64_t secondsReadAtMs = 0;  // the steady clock's reading when those seconds were read
  } timeLeft;
  // DOOR32.SYS: written back as read but for line 9.
  struct Door32Sys {
    std::array<std::string, 12> lines;  // lines 1-11 as read (index = line number)
    int16_t commType = 0;               // line 1: 0 local, 1 serial, 2 telnet
    int32_t handle = -1;                // line 2: the socket handle, -1 = standard input/output
    int16_t lineCount = 0;              // lines the file held (up to 11): the write-back keeps them
    bool secondsLeft = false;           // line 9 holds seconds, not minutes (WWIV writes seconds)
  } door32;
  // PCBOARD.SYS, also beside USERS.SYS.
  struct PcboardSys {
    bool secondsLeft = false;   // offset 109 holds seconds, not minutes (WWIV)
    std::string sysopFlagRead;  // SysopFlag as the reader left it; unchanged, byte 8 goes back as read
  } pcboardSys;
  // SFDOORS.DAT.
  struct SfDoorsDat {
    std::string line16Text;  // line 16 as read, so an unchanged value is written back as it was
  } sfDoors;
};

}  // namespace lintelkit
