// The call record: the process-wide description of the caller, the line, the time and the board,
// filled by start-up and the drop-file readers and written back by the drop-file writers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lintelkit {

// Which reader filled the call record.
enum DropFileKindValue : int16_t {
  kNoDropFile = 0,
  kPcboardSys = 1,
  kUsersSys = 2,
  kDoorSys = 3,
  kCallInfoBbs = 4,
  kDorinfoDef = 6,
  kSfDoorsDat = 7,
  kUserInfoDat = 8,
  kGtUserBbs = 9,
  kTriBbsSys = 10,
  kDoor32Sys = 11,
};

// Flags read from drop files hold -1 and 0; the framework's own flags hold 1 and 0.
struct CallRecord {
  // Caller and account.
  std::string UserName;         // caller's full name, first name first
  std::string FirstName;        // caller's first name
  std::string LastName;         // caller's last name
  std::string CallerAlias;      // caller's alias
  std::string City;             // caller's location
  std::string HomePhone;        // voice telephone number
  std::string DataPhone;        // data telephone number
  std::string Password;         // kept only to be written back; never shown or logged
  std::string BirthDate;        // caller's birth date
  int32_t SecurityLevel = 0;    // the sysop's Left and Right keys change it by 1
  int16_t TimesOn = 0;          // number of calls
  std::string LastDateOn;       // previous call, mm-dd-yy
  int16_t UserRecordNumber = 0; // record number in the board's user file
  int16_t IsSysop = 0;          // 1/0: the caller is the sysop
  std::string ExpertMode;       // "Y" or "N"
  int16_t PageLength = 0;       // caller's screen lines
  std::string DefaultProtocol;  // file-transfer protocol letter
  std::string ExpirationDate;   // subscription expiry date
  std::string UserComment;      // comment field of the user record
  std::string LastScanDate;     // last new-files scan
  std::string ConferencesText;  // conferences joined
  std::string CurrentConference;// conference the caller came from
  int32_t TotalUploads = 0, TotalDownloads = 0;                 // file counts
  int32_t DailyDownloadK = 0, MaxDailyDownloadK = 0;            // kilobytes today and limit
  int32_t TotalKUploaded = 0, TotalKDownloaded = 0;             // kilobyte totals
  int32_t FilesDownloadedToday = 0, MaxDailyFiles = 0;          // file counters
  int32_t DownloadBytesAllowed = 0, MessagesLeft = 0;           // further limits
  int16_t DoorsOpened = 0, TimeCredits = 0, DefaultColor = 0;   // further counters

  // Time: minutes of the day (hours*60 + minutes) unless said otherwise.
  int16_t MinutesLeft = 0;      // minutes left when the board handed over
  int32_t MinutesLeftRead = 0;  // ours: those minutes as a text drop file gave them, beyond 32767 too
  int16_t MinutesLeftNow = 0;   // minutes left now, worked out by the status line's clock routine
  int16_t MinutesUsed = 0;      // minutes since LogonMinute
  int16_t MinutesInDoor = 0;    // minutes since DoorStartMinute
  int16_t NowMinute = 0;        // current minute as the clock routine last saw it
  int16_t DoorStartMinute = 0;  // minute at which start-up ran
  int16_t MinutesDeducted = 0;  // minutes the sysop took away (Down +5, Up -5; chat gives back)
  int16_t TimeAllowed = 0;      // minutes allowed for the call
  std::string LogonTime;        // hh:mm the caller logged on
  int16_t LogonMinute = 0;      // LogonTime as a minute of the day
  std::string LastCallTime;     // kept to be written back
  std::string EventTime;        // kept to be written back
  std::string SecondsLeftText;  // kept to be written back
  int16_t ElapsedTimeOn = 0;    // elapsed-minutes field of the board's user record

  // Line and terminal.
  int16_t ComPort = 0;          // 1-4; larger is an I/O base address; 0 opens no port
  std::string ComPortText;      // the port as written in the drop file
  int16_t IrqNumber = 0;        // interrupt line from the command line
  int16_t UseFossil = 0;        // 1/0: "/FD" was given
  int16_t FossilStatus = 0;     // the driver's answer to the open (0x1954 present)
  std::string ConnectSpeed;     // "LOCAL" when nobody is on the line
  std::string PortSpeed;        // speed of the port
  int16_t ErrorCorrecting = 0;  // non-zero: an error-correcting connection
  int16_t LocalMode = 0;        // 1/0: no caller, nothing goes to or comes from the line
  int16_t ScreenDisplay = 0;    // flag: the local screen shows the call (F9)
  int16_t AnsiEnabled = 0;      // flag: the caller takes ANSI cursor control
  int16_t ColorEnabled = 0;     // flag: the caller takes ANSI colour
  std::string GraphicsText;     // graphics field as read
  int16_t PrinterOn = 0, PageBell = 0, CallerAlarm = 0;  // flags: F3, F4, F7
  int16_t NodeNumber = 0;       // board node number
  std::string NodeChatFlag;     // node-chat flag of PCBOARD.SYS
  int16_t DataBits = 0;         // DOOR.SYS parity/data-bits number
  // The link a Linux board handed over (these calls are remote although their port is 0).
  int32_t SocketHandle = -1;    // inherited socket descriptor (DOOR.SYS COM0:SOCKETn, DOOR32.SYS type 2)
  int16_t UseStdio = 0;         // 1/0: the caller is on standard input/output (COM0:STDIO, DOOR32.SYS handle -1, "/FD")
  int16_t SpeakTelnet = 0;      // 1/0: strip incoming telnet commands, double an outgoing 255
  int16_t SendUtf8 = 0;         // 1/0: the caller gets code page 437 as UTF-8 ("/UTF8")

  // Board, sysop and configuration.
  std::string CommandLine;      // the command tail; start-up cuts it to its first word
  std::string DropFilePath;     // configuration line 1, upper-cased, markers replaced
  int16_t DropFileKind = 0;     // which reader ran (DropFileKindValue)
  std::string BbsName;          // configuration line 2
  std::string SysopFirstName, SysopLastName;  // configuration lines 3 and 4
  std::string SysopName;        // SysopFirstName + " " + SysopLastName
  std::string SysopFlag;        // " ", "N" or "X" (PCBOARD.SYS); Alt-N and Alt-X
  std::string DropBbsName, DorinfoSysopFirst, DorinfoSysopLast, DoorSysSysopName;  // as drop files give them
  std::string UsersFilePath;    // the board's users file, from PCBOARD.DAT line 29
  int16_t UsersSysVersion = 0;  // version number of USERS.SYS
  std::string LanguageExt;      // language extension from PCBOARD.SYS
  // Drop-file lines held exactly as read, for the write-back.
  std::string MainDirPath, GenDirPath, AnsiNgText, RecordLockText, MnpText, LastDateRaw,
      DoorSysSpeedText, DorinfoBaudLine;

  // Lines that only travel from a format's reader to its writer.
  std::string UserInfoLine3, UserInfoLine6, UserInfoLine7, UserInfoLine9, UserInfoLine12,
      UserInfoLine14, UserInfoLine16;
  int16_t UserInfoLine10 = 0, UserInfoLine11 = 0, UserInfoLine13 = 0;
  int32_t UserInfoLine17 = 0, UserInfoLine18 = 0;
  std::string CallInfoLine10, CallInfoLine11, CallInfoLine24, CallInfoLine27,
      CallInfoLine28, CallInfoLine32, CallInfoLine34, CallInfoLine36;
  int32_t CallInfoLine16 = 0;
  std::string DorinfoLine6, DorinfoLine13;
  int32_t SfLine8 = 0, SfLine16 = 0, SfLine25 = 0, SfLogonSeconds = 0;
  std::string SfLine9, SfGraphicsText, SfLine17, SfLine18, SfLine19, SfLine20, SfLine22,
      SfLine23, SfLine33;
  std::string SfLine16Text;     // line 16 as read, so an unchanged value is written back as it was
  std::string TribbsLine15;
  std::array<std::string, 12> Door32Lines;  // DOOR32.SYS lines 1-11 as read (index 1-11)
  int16_t Door32CommType = 0;   // DOOR32.SYS line 1: 0 local, 1 serial, 2 telnet
  int32_t Door32Handle = -1;    // DOOR32.SYS line 2: the socket handle, -1 = standard input/output
  int16_t Door32LineCount = 0;  // lines DOOR32.SYS held (up to 11), so the write-back keeps their number
  int16_t Door32SecondsLeft = 0;// 1/0: line 9 holds seconds, not minutes (WWIV writes seconds)
  int16_t PcbSysSecondsLeft = 0;// 1/0: PCBOARD.SYS offset 109 holds seconds, not minutes (WWIV)
  int32_t SecondsLeftRead = 0;  // a time left the drop file gave in seconds, as it gave it
  int64_t SecondsLeftReadAtMs = 0;// the steady clock's reading when that was read
  std::vector<std::string> DropFileTrailingLines;  // lines behind the format's last line, written back as read

  // Binary records kept for the write-back.
  std::string PcbSysRecord;     // PCBOARD.SYS, 128 bytes
  std::string UsersFileRecord;  // the caller's 400-byte record of the board's users file
  std::string UsersSysRecord;   // USERS.SYS, 258 or 285 bytes
  std::string PcbSysSysopFlagRead;  // SysopFlag as the reader left it; unchanged, byte 8 goes back as read

  // Line ends of the text drop file as read ("\r\n" or "\n"), kept by the write-back.
  std::string DropFileLineEnd = "\r\n";
  // Each line's own end as read (index = line number; 0 unused): boards that write mixed line
  // ends, or leave the last line without its CR, get each line back with the end it had.
  std::vector<std::string> DropFileLineEnds;
  // The text drop file's lines exactly as read, blanks kept (index = line number; 0 unused),
  // so the write-back can give back a text line the door did not change as it was.
  std::vector<std::string> DropFileLinesAsRead;

  // Set by the game before start-up.
  std::string DoorName;         // title with one trailing blank
  std::string DoorShortName;    // four-letter short name
  std::string DoorVersion;      // version with one trailing blank
};

}  // namespace lintelkit
