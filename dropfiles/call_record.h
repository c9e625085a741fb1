// The call record: the process-wide description of the caller, the line, the time and the board,
// filled by start-up and the drop-file readers and written back by the drop-file writers.
#pragma once

#include <cstdint>
#include <string>

#include "dropfiles/drop_file_state.h"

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

// The fields keep their classic names. They are grouped by who reads them: the kit (start-up,
// output and input, the time watch, the status line, the sysop's keys, the exit) and with it
// every door; the game or a door that wants to know about its caller; and the drop-file
// formats alone, which carry a field from their reader to their writer. A field marked "ours:"
// is one this kit added. Flags read from drop files hold -1 and 0; the kit's own flags hold 1
// and 0; texts are empty and numbers 0 until something sets them.
struct CallRecord {
  // ---- The caller: the kit and every door ----
  std::string UserName;         // caller's full name, first name first (status line; the game's player)
  std::string FirstName;        // caller's first name; start-up takes it from UserName when empty
  std::string LastName;         // caller's last name (DORINFOx.DEF, GTUSER.BBS)
  std::string CallerAlias;      // caller's alias (the game plays under it with "/ALAIS")
  std::string City;             // caller's location
  int32_t SecurityLevel = 0;    // the status line; the sysop's Left and Right keys change it by 1
  int16_t TimesOn = 0;          // number of calls (status line)
  std::string LastDateOn;       // previous call, mm-dd-yy (status line)
  int16_t IsSysop = 0;          // 1/0: the caller is the sysop (CallerIsSysop; the game's replay)
  int32_t TotalUploads = 0, TotalDownloads = 0;  // file counts (status line)

  // ---- Time, minutes of the day (hours*60 + minutes) unless said otherwise: the kit ----
  int16_t MinutesLeft = 0;      // minutes left when the board handed over
  int16_t MinutesLeftNow = 0;   // minutes left now, worked out by the status line's clock routine
  int16_t MinutesUsed = 0;      // minutes since LogonMinute
  int16_t MinutesInDoor = 0;    // minutes since DoorStartMinute
  int16_t NowMinute = 0;        // current minute as the clock routine last saw it
  int16_t DoorStartMinute = 0;  // minute at which start-up ran
  int16_t MinutesDeducted = 0;  // minutes the sysop took away (Down +5, Up -5; chat gives back)
  std::string LogonTime;        // hh:mm the caller logged on
  int16_t LogonMinute = 0;      // LogonTime as a minute of the day

  // ---- Line and terminal: start-up, output and input ----
  int16_t ComPort = 0;          // 1-4; larger is an I/O base address; 0 opens no port
  std::string ComPortText;      // the port as written in the drop file
  int16_t IrqNumber = 0;        // interrupt line from the command line
  int16_t UseFossil = 0;        // 1/0: "/FD" was given
  int16_t FossilStatus = 0;     // the driver's answer to the open (0x1954 present)
  std::string ConnectSpeed;     // "LOCAL" when nobody is on the line
  std::string PortSpeed;        // speed of the port
  int16_t ErrorCorrecting = 0;  // non-zero: an error-correcting connection (status line)
  int16_t LocalMode = 0;        // 1/0: no caller, nothing goes to or comes from the line
  int16_t ScreenDisplay = 0;    // flag: the local screen shows the call (F9)
  int16_t AnsiEnabled = 0;      // flag: the caller takes ANSI cursor control (the game asks for it)
  int16_t ColorEnabled = 0;     // flag: the caller takes ANSI colour
  int16_t PrinterOn = 0, PageBell = 0, CallerAlarm = 0;  // flags: F3, F4, F7
  int16_t NodeNumber = 0;       // board node number
  // ours: the link a Linux board handed over (these calls are remote although their port is 0).
  int32_t SocketHandle = -1;    // ours: inherited socket descriptor (DOOR.SYS COM0:SOCKETn, DOOR32.SYS type 2)
  int16_t UseStdio = 0;         // ours: 1/0: the caller is on standard input/output (COM0:STDIO, DOOR32.SYS handle -1, "/FD")
  int16_t SpeakTelnet = 0;      // ours: 1/0: strip incoming telnet commands, double an outgoing 255
  int16_t SendUtf8 = 0;         // ours: 1/0: the caller gets code page 437 as UTF-8 ("/UTF8")

  // ---- Board, sysop and configuration: start-up, the status line, the goodbye ----
  std::string CommandLine;      // the command tail; start-up cuts it to its first word
  std::string DropFilePath;     // configuration line 1, upper-cased, markers replaced
  int16_t DropFileKind = 0;     // which reader ran (DropFileKindValue)
  std::string BbsName;          // configuration line 2
  std::string SysopFirstName, SysopLastName;  // configuration lines 3 and 4 (the game's sysop record)
  std::string SysopName;        // SysopFirstName + " " + SysopLastName
  std::string SysopFlag;        // " ", "N" or "X" (PCBOARD.SYS and USERS.SYS calls); Alt-N and Alt-X

  // ---- The door's titles: set by the door before start-up, shown by the kit ----
  std::string DoorName;         // title with one trailing blank (status line, goodbye, error line)
  std::string DoorShortName;    // four-letter short name
  std::string DoorVersion;      // version with one trailing blank (status line)

  // ---- The caller's account as several drop files carry it: read and written back, no door
  // of this tree reads them ----
  std::string HomePhone;        // voice telephone number
  std::string DataPhone;        // data telephone number
  std::string Password;         // kept only to be written back; never shown or logged
  std::string BirthDate;        // caller's birth date
  int16_t UserRecordNumber = 0; // record number in the board's user file (1: the sysop)
  std::string ExpertMode;       // "Y" or "N"
  int16_t PageLength = 0;       // caller's screen lines
  std::string DefaultProtocol;  // file-transfer protocol letter
  std::string ExpirationDate;   // subscription expiry date
  std::string UserComment;      // comment field of the user record
  std::string LastScanDate;     // last new-files scan
  std::string ConferencesText;  // conferences joined
  std::string CurrentConference;// conference the caller came from
  int32_t DailyDownloadK = 0, MaxDailyDownloadK = 0;            // kilobytes today and limit
  int32_t TotalKUploaded = 0, TotalKDownloaded = 0;             // kilobyte totals
  int32_t FilesDownloadedToday = 0;                             // files today
  int16_t TimeAllowed = 0;      // minutes allowed for the call
  std::string GraphicsText;     // graphics field as read
  std::string DropBbsName;      // the board's name as DORINFOx.DEF, TRIBBS.SYS and DOOR32.SYS give it

  // ---- One format's write-back alone: lines and fields that travel from its reader to its writer ----
  // PCBOARD.SYS and USERS.SYS, with the board's users file.
  std::string PcbSysRecord;     // PCBOARD.SYS, 128 bytes
  std::string UsersFileRecord;  // the caller's 400-byte record of the board's users file
  std::string UsersSysRecord;   // USERS.SYS, 258 or 285 bytes
  std::string UsersFilePath;    // the board's users file, from PCBOARD.DAT line 29
  int16_t UsersSysVersion = 0;  // version number of USERS.SYS
  std::string LanguageExt;      // language extension from PCBOARD.SYS
  std::string NodeChatFlag;     // node-chat flag of PCBOARD.SYS
  int16_t ElapsedTimeOn = 0;    // elapsed-minutes field of the board's user record
  int32_t DownloadBytesAllowed = 0;  // PCBOARD.SYS's download limit, in bytes
  // DOOR.SYS (AnsiNgText also USERINFO.DAT).
  int16_t DataBits = 0;         // parity/data-bits number
  std::string DoorSysSpeedText; // line 2 as read
  std::string MainDirPath, GenDirPath, AnsiNgText, RecordLockText;  // lines 33, 34, 39, 40 as read
  std::string DoorSysSysopName; // line 35
  std::string LastCallTime, EventTime, SecondsLeftText;  // lines 45, 37, 18 as read
  int32_t MaxDailyFiles = 0, MessagesLeft = 0;                  // lines 46, 52
  int16_t DoorsOpened = 0, TimeCredits = 0, DefaultColor = 0;   // lines 51, 42, 41
  // USERINFO.DAT.
  std::string UserInfoLine3, UserInfoLine6, UserInfoLine7, UserInfoLine9, UserInfoLine12,
      UserInfoLine14, UserInfoLine16;
  int16_t UserInfoLine10 = 0, UserInfoLine11 = 0, UserInfoLine13 = 0;
  int32_t UserInfoLine17 = 0, UserInfoLine18 = 0;
  // CALLINFO.BBS.
  std::string CallInfoLine10, CallInfoLine11, CallInfoLine24, CallInfoLine27,
      CallInfoLine28, CallInfoLine32, CallInfoLine34, CallInfoLine36;
  int32_t CallInfoLine16 = 0;
  std::string MnpText, LastDateRaw;  // lines 33 and 18 as read
  // DORINFOx.DEF.
  std::string DorinfoSysopFirst, DorinfoSysopLast;  // lines 2 and 3
  std::string DorinfoBaudLine;  // line 5 as read
  std::string DorinfoLine6, DorinfoLine13;
  // SFDOORS.DAT.
  int32_t SfLine8 = 0, SfLine16 = 0, SfLine25 = 0, SfLogonSeconds = 0;
  std::string SfLine9, SfGraphicsText, SfLine17, SfLine18, SfLine19, SfLine20, SfLine22,
      SfLine23, SfLine33;
  // TRIBBS.SYS.
  std::string TribbsLine15;

  // ours: what the readers keep for their writers beyond these fields (a text file's lines as
  // read, a time left as the board gave it, DOOR32.SYS's lines, ...).
  DropFileState dropFile;
};

}  // namespace lintelkit
