// PCBOARD.SYS, USERS.SYS, PCBOARD.DAT and the board's users file: the binary readers and their in-place write-back.
#include <algorithm>
#include <cstdint>

#include "text/blanks_and_case.h"
#include "dropfiles/dates_and_times.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_files.h"
#include "text/number_text.h"
#include "text/record_fields.h"
#include "dropfiles/text_file.h"
#include "platform/dos_path.h"
#include "platform/file_replace.h"

namespace lintelkit {
namespace {

constexpr size_t kPcbSysLength = 128;
constexpr size_t kUsersFileLength = 400;
constexpr size_t kUsersSysShortLength = 258;
constexpr size_t kUsersSysLongLength = 285;
constexpr int kUsersSysAliasVersion = 1500;
constexpr const char* kPcbSysShortMessage = "Error reading PCBOARD.SYS";

// A field of a binary record: where it starts and how many bytes it has. Each field of the three
// records is named once here, for its reader and its writer.
struct Field {
  size_t offset, width;
};

// PCBOARD.SYS, one 128-byte record.
namespace pcbsys {
constexpr Field kScreenDisplay{0, 2}, kPrinterOn{2, 2}, kPageBell{4, 2}, kCallerAlarm{6, 2};
constexpr Field kSysopFlag{8, 1}, kErrorCorrecting{9, 2}, kGraphics{11, 1}, kNodeChat{12, 1};
constexpr Field kPortSpeed{13, 5}, kConnectSpeed{18, 5}, kUserRecord{23, 2}, kFirstName{25, 15};
constexpr Field kPassword{40, 12}, kLogonMinute{52, 2}, kMinutesUsed{54, 2}, kLogonTime{56, 5};
constexpr Field kTimeAllowed{61, 2}, kDownloadK{63, 2}, kConference{65, 1}, kLanguage{80, 4};
constexpr Field kUserName{84, 25}, kMinutesLeft{109, 2}, kNode{111, 1}, kComPort{125, 1};
}  // namespace pcbsys

// The caller's 400-byte record of the board's users file.
namespace usersfile {
constexpr Field kCity{25, 24}, kDataPhone{61, 13}, kHomePhone{74, 13}, kLastDateOn{87, 6};
constexpr Field kExpertMode{98, 1}, kProtocol{99, 1}, kLastScanDate{101, 6}, kSecurityLevel{107, 1};
constexpr Field kTimesOn{108, 2}, kPageLength{110, 1}, kUploads{111, 2}, kDownloads{113, 2};
constexpr Field kComment{123, 30}, kElapsedTimeOn{183, 2}, kExpirationDate{185, 6};
}  // namespace usersfile

// USERS.SYS, one record of 258 or (from version 1500) 285 bytes.
namespace userssys {
constexpr Field kVersion{0, 2}, kWrittenBack{39, 1}, kUserName{40, 26}, kCity{66, 25};
constexpr Field kPassword{91, 13}, kDataPhone{104, 14}, kHomePhone{118, 14}, kTimeOfDay{134, 6};
constexpr Field kExpertMode{140, 1}, kProtocol{141, 1}, kSecurityLevel{145, 2}, kTimesOn{147, 2};
constexpr Field kPageLength{149, 1}, kUploads{150, 2}, kDownloads{152, 2}, kComment{158, 31};
constexpr Field kElapsedTimeOn{220, 2}, kExpirationDay{222, 2}, kAliasMarker{258, 1}, kAlias{259, 26};
}  // namespace userssys

std::string Bytes(const std::string& record, Field field) { return record.substr(field.offset, field.width); }
std::string FixedText(const std::string& record, Field field) {
  return GetFixedText(record, field.offset, field.width);
}

// A fixed text field as the board pads it: NUL bytes count as padding, like blanks.
std::string PaddedText(const std::string& record, size_t offset, size_t width) {
  std::string text = GetFixedText(record, offset, width);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return TrimBlanks(text);
}

std::string PaddedText(const std::string& record, Field field) { return PaddedText(record, field.offset, field.width); }

// A short integer the board keeps in a 2-character text field (first character low byte).
int16_t TwoByteText(const std::string& record, Field field) { return GetShort(record, field.offset); }

// A flag field holding "-1" or " 0".
bool IsMinusOne(const std::string& record, Field field) { return FixedText(record, field) == "-1"; }

void PutSignFlag(std::string& record, Field field, int16_t value) {
  PutFixedText(record, field.offset, field.width, SignForm(value));
}

// A text field the call may have changed: stored only when the value differs from what the
// reader made of the bytes (seen), so an unchanged field keeps the board's bytes, NUL padding
// and odd blanks included.
void PutChangedText(std::string& record, Field field, const std::string& seen, const std::string& value,
                    std::string_view stored) {
  if (seen != value) PutFixedText(record, field.offset, field.width, stored);
}
void PutChangedText(std::string& record, Field field, const std::string& seen, const std::string& value) {
  PutChangedText(record, field, seen, value, value);
}

// Byte-code fields hold 0..255; larger values are kept at the nearest end.
void PutByteCode(std::string& record, Field field, int64_t value) {
  PutByte(record, field.offset, static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255)));
}

// A value such as a day number stored as an unsigned 16-bit pattern in a short field.
void PutWord(std::string& record, Field field, int64_t value) {
  PutShort(record, field.offset, static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)));
}

int16_t LastDigitsNumber(std::string_view text) { return ToInt16(NumberFromText(text)); }

// WWIV writes its PCBOARD.SYS with the times in seconds and fills its text fields with NUL
// bytes, where the PCBoard family pads them with blanks: a NUL in the sysop flag, the password
// or the user name marks such a record. (A 2-byte field cannot tell seconds from minutes.)
bool CountsInSeconds(const std::string& r) {
  auto hasNul = [&](Field field) { return r.find('\0', field.offset) < field.offset + field.width; };
  return hasNul(pcbsys::kSysopFlag) || hasNul(pcbsys::kPassword) || hasNul(pcbsys::kUserName);
}

// The fields both readers take from PCBOARD.SYS; kind 1 takes a few more.
void TakePcbSysFields(CallRecord& call, const Clock& clock, bool kindOne) {
  using namespace pcbsys;
  const std::string& r = call.PcbSysRecord;
  call.ScreenDisplay = IsMinusOne(r, kScreenDisplay) ? -1 : 0;
  call.PrinterOn = IsMinusOne(r, kPrinterOn) ? -1 : 0;
  call.PageBell = IsMinusOne(r, kPageBell) ? -1 : 0;
  call.CallerAlarm = IsMinusOne(r, kCallerAlarm) ? -1 : 0;
  call.SysopFlag = PaddedText(r, kSysopFlag);
  call.ErrorCorrecting = IsMinusOne(r, kErrorCorrecting) ? 1 : 0;
  if (Bytes(r, kGraphics) == "Y") {
    call.ColorEnabled = -1;
    call.GraphicsText = "Y";
  } else {
    call.ColorEnabled = 0;
    call.GraphicsText = "N";
  }
  call.NodeChatFlag = Bytes(r, kNodeChat);
  call.UserRecordNumber = TwoByteText(r, kUserRecord);
  call.IsSysop = call.UserRecordNumber == 1 ? 1 : 0;
  call.FirstName = PaddedText(r, kFirstName);
  if (kindOne) call.Password = PaddedText(r, kPassword);
  call.LogonMinute = TwoByteText(r, kLogonMinute);
  if (kindOne) call.MinutesUsed = TwoByteText(r, kMinutesUsed);
  call.LogonTime = FixedText(r, kLogonTime);
  call.TimeAllowed = TwoByteText(r, kTimeAllowed);
  call.DownloadBytesAllowed = int32_t{TwoByteText(r, kDownloadK)} * 1024;
  call.CurrentConference = Bytes(r, kConference);
  if (kindOne) {
    call.LanguageExt = FixedText(r, kLanguage);
    call.UserName = PaddedText(r, kUserName);
  }
  call.dropFile.pcboardSys.secondsLeft = CountsInSeconds(r);
  if (call.dropFile.pcboardSys.secondsLeft) {
    call.TimeAllowed = static_cast<int16_t>(call.TimeAllowed / 60);
    call.MinutesLeft = TakeSecondsLeft(call, clock, TwoByteText(r, kMinutesLeft));
  } else {
    call.MinutesLeft = TwoByteText(r, kMinutesLeft);
  }
  call.NodeNumber = GetByte(r, kNode.offset);
  call.ComPort = LastDigitsNumber(Bytes(r, kComPort));
}

// Reads record 1 of PCBOARD.SYS into the buffer and takes the speeds. A record shorter than
// 128 bytes ends the program with the message; an empty connect speed ends it silently.
void ReadPcbSysRecord(CallRecord& call, const Clock& clock, const std::string& path, bool kindOne) {
  const std::string resolved = ResolveDosPath(path);  // one search for the test and the open
  if (!LinuxFileExists(resolved)) throw DropFileAbort(kPcbSysShortMessage, 4, MissingFileText(resolved));
  RecordFile file = RecordFile::OpenResolved(resolved, OpenKind::RecordsRead, kPcbSysLength);
  if (const int64_t length = file.FileLength(); length < static_cast<int64_t>(kPcbSysLength)) {
    file.Close();
    throw DropFileAbort(kPcbSysShortMessage, 4,
                        FullPath(resolved) + " holds " + BareForm(length) + " bytes, fewer than one record of " +
                            BareForm(static_cast<int64_t>(kPcbSysLength)));
  }
  call.PcbSysRecord = file.ReadRecord(1);
  file.Close();
  call.PortSpeed = PaddedText(call.PcbSysRecord, pcbsys::kPortSpeed);
  call.ConnectSpeed = UpperCase(PaddedText(call.PcbSysRecord, pcbsys::kConnectSpeed));
  if (call.ConnectSpeed.empty()) throw DropFileAbort("", 0, FullPath(resolved) + " gives no connect speed");
  TakePcbSysFields(call, clock, kindOne);
}

// PCBOARD.DAT: line 29 names the users file, line 78 -1 makes an empty sysop flag X.
void ReadPcboardDat(CallRecord& call, std::string_view pcbDat) {
  TextFile dat = OpenBoardText(ResolveDosPath(FindPcboardDat(call, pcbDat)));
  for (int line = 1; line <= 78; ++line) {
    const std::string text = dat.ReadLine();
    if (line == 29) call.UsersFilePath = TrimBlanks(text);
    if (line == 78 && NumberFromText(text) == -1 && call.SysopFlag.empty()) call.SysopFlag = "X";
  }
  dat.Close();
}

// The caller's record of the board's users file, read and never made: PCBOARD.DAT, which names
// the file, lies beside PCBOARD.SYS where others may write, so the name may be anyone's file. A
// missing file reads as a record behind the end does, all zero bytes; a missing directory is
// error 76.
std::string ReadUsersFileBytes(const CallRecord& call) {
  try {
    RecordFile users = RecordFile::OpenResolved(ResolveDosPath(call.UsersFilePath), OpenKind::RecordsRead,
                                                kUsersFileLength, {.noCreate = true});
    std::string record = users.ReadRecord(call.UserRecordNumber);
    users.Close();
    return record;
  } catch (const RuntimeError& error) {
    if (error.code != kFileNotFound) throw;
    if (call.UserRecordNumber < 1) throw RuntimeError(kBadRecordNumber, "bad record number " + BareForm(call.UserRecordNumber));
    return std::string(kUsersFileLength, '\0');
  }
}

void ReadUsersFileRecord(CallRecord& call, bool kindOne) {
  using namespace usersfile;
  call.UsersFileRecord = ReadUsersFileBytes(call);
  const std::string& r = call.UsersFileRecord;
  if (kindOne) {
    call.City = PaddedText(r, kCity);
    call.DataPhone = PaddedText(r, kDataPhone);
    call.HomePhone = PaddedText(r, kHomePhone);
  }
  call.LastDateOn = MmDdYyFromYymmdd(PaddedText(r, kLastDateOn));
  if (kindOne) {
    call.ExpertMode = Bytes(r, kExpertMode);
    call.DefaultProtocol = Bytes(r, kProtocol);
  }
  call.LastScanDate = FixedText(r, kLastScanDate);
  if (kindOne) {
    call.SecurityLevel = GetByte(r, kSecurityLevel.offset);
    call.TimesOn = GetShort(r, kTimesOn.offset);
    call.PageLength = GetByte(r, kPageLength.offset);
    call.TotalUploads = GetShort(r, kUploads.offset);
    call.TotalDownloads = GetShort(r, kDownloads.offset);
    call.UserComment = FixedText(r, kComment);
    call.ElapsedTimeOn = GetShort(r, kElapsedTimeOn.offset);
  }
  call.ExpirationDate = FixedText(r, kExpirationDate);
}

// The alias of a 285-byte USERS.SYS: none when the marker before it is the character 0.
std::string UsersSysAlias(const std::string& r) {
  return Bytes(r, userssys::kAliasMarker) == "0" ? std::string() : PaddedText(r, userssys::kAlias);
}

void TakeUsersSysFields(CallRecord& call) {
  using namespace userssys;
  const std::string& r = call.UsersSysRecord;
  call.UserName = PaddedText(r, kUserName);
  call.City = PaddedText(r, kCity);
  call.Password = PaddedText(r, kPassword);
  call.DataPhone = PaddedText(r, kDataPhone);
  call.HomePhone = PaddedText(r, kHomePhone);
  call.ExpertMode = GetByte(r, kExpertMode.offset) == 1 ? "Y" : "N";
  call.DefaultProtocol = Bytes(r, kProtocol);
  call.SecurityLevel = GetShort(r, kSecurityLevel.offset);
  call.TimesOn = GetShort(r, kTimesOn.offset);
  call.PageLength = GetByte(r, kPageLength.offset);
  call.TotalUploads = GetShort(r, kUploads.offset);
  call.TotalDownloads = GetShort(r, kDownloads.offset);
  call.UserComment = PaddedText(r, kComment);
  call.ElapsedTimeOn = GetShort(r, kElapsedTimeOn.offset);
  if (r.size() >= kUsersSysLongLength) call.CallerAlias = UsersSysAlias(r);
}

// The directory part of a path that ends in USERS.SYS (its last 9 characters).
std::string BesideUsersSys(const std::string& dropFilePath, const std::string& name) {
  const size_t keep = dropFilePath.size() >= 9 ? dropFilePath.size() - 9 : 0;
  return dropFilePath.substr(0, keep) + name;
}

// The USERS.SYS record length: 285 bytes from version 1500 on, when the file holds them.
size_t UsersSysLength(int16_t version, int64_t fileLength) {
  return version >= kUsersSysAliasVersion && fileLength >= static_cast<int64_t>(kUsersSysLongLength)
             ? kUsersSysLongLength
             : kUsersSysShortLength;
}

// A board file the write-back changes in place, opened for its records to be written: through
// symbolic links only under the protected rule, and never created through one.
RecordFile OpenForWriteBack(const std::string& dosPath, size_t length, bool mayCreate) {
  const std::string named = ResolveDosPath(dosPath);
  const std::string target = ProtectedTarget(named);
  return RecordFile::OpenResolved(target, OpenKind::RecordsWrite, length,
                                  {.noFollow = true, .noCreate = !mayCreate || target != named});
}

// The caller's record of the users file: the fields the call may have changed, written in place
// when the file is there and already holds the record. The door never makes the board's users
// file nor makes it longer (its name comes from PCBOARD.DAT, where others may write); otherwise
// that one write is skipped and the sysop told, and the other files are written as usual.
void WriteUsersFileRecord(DropFileContext& context) {
  CallRecord& call = context.call;
  std::string& r = call.UsersFileRecord;
  r.resize(kUsersFileLength, '\0');
  {
    using namespace usersfile;
    PutChangedText(r, kCity, PaddedText(r, kCity), call.City);
    PutChangedText(r, kDataPhone, PaddedText(r, kDataPhone), call.DataPhone);
    PutChangedText(r, kHomePhone, PaddedText(r, kHomePhone), call.HomePhone);
    PutChangedText(r, kExpertMode, Bytes(r, kExpertMode), call.ExpertMode);
    PutChangedText(r, kProtocol, Bytes(r, kProtocol), call.DefaultProtocol);
    PutChangedText(r, kLastScanDate, FixedText(r, kLastScanDate), call.LastScanDate);
    PutByteCode(r, kSecurityLevel, call.SecurityLevel);
    PutShort(r, kTimesOn.offset, call.TimesOn);
    PutByteCode(r, kPageLength, call.PageLength);
    PutShort(r, kUploads.offset, ToInt16(call.TotalUploads));
    PutShort(r, kDownloads.offset, ToInt16(call.TotalDownloads));
    PutChangedText(r, kComment, FixedText(r, kComment), call.UserComment);
    PutChangedText(r, kExpirationDate, FixedText(r, kExpirationDate), call.ExpirationDate);
    PutChangedText(r, kLastDateOn, MmDdYyFromYymmdd(PaddedText(r, kLastDateOn)), call.LastDateOn,
                   YymmddFromMmDdYy(call.LastDateOn));
  }
  std::string skipped;
  try {
    RecordFile users = OpenForWriteBack(call.UsersFilePath, kUsersFileLength, false);
    if (users.FileLength() < int64_t{call.UserRecordNumber} * static_cast<int64_t>(kUsersFileLength)) {
      skipped = "holds no record " + BareForm(call.UserRecordNumber);
    } else {
      users.WriteRecord(call.UserRecordNumber, r);
    }
    users.Close();
  } catch (const RuntimeError& error) {
    if (error.code != kFileNotFound && error.code != kPermissionDenied) throw;
    skipped = error.code == kFileNotFound ? std::string("is not there") : error.what();
  }
  if (!skipped.empty() && context.tellSysop) {
    context.tellSysop("the board's users file " + ResolveDosPath(call.UsersFilePath) + " " + skipped +
                      ": the caller's record was not written back");
  }
}

// The PCBOARD.SYS fields the call changes; kind 1 also owns the language extension.
void StorePcbSysFields(CallRecord& call, const Clock& clock, bool kindOne) {
  using namespace pcbsys;
  std::string& r = call.PcbSysRecord;
  r.resize(kPcbSysLength, '\0');
  PutSignFlag(r, kScreenDisplay, call.ScreenDisplay);
  PutSignFlag(r, kPrinterOn, call.PrinterOn);
  PutSignFlag(r, kPageBell, call.PageBell);
  PutSignFlag(r, kCallerAlarm, call.CallerAlarm);
  // The flag as the reading left it (PCBOARD.DAT's X included) goes back as the byte was.
  PutChangedText(r, kSysopFlag, call.dropFile.pcboardSys.sysopFlagRead, call.SysopFlag);
  PutFixedText(r, kGraphics.offset, kGraphics.width, call.GraphicsText);
  PutChangedText(r, kNodeChat, Bytes(r, kNodeChat), call.NodeChatFlag);
  // The time used in the board's unit too: for WWIV the seconds it gave plus those in the door.
  if (call.dropFile.pcboardSys.secondsLeft) {
    const int64_t used = int64_t{GetShort(r, kMinutesUsed.offset)} + SecondsSinceTimeLeftRead(call, clock);
    PutShort(r, kMinutesUsed.offset, static_cast<int16_t>(std::clamp<int64_t>(used, INT16_MIN, INT16_MAX)));
  } else {
    PutShort(r, kMinutesUsed.offset, call.MinutesUsed);
  }
  PutShort(r, kDownloadK.offset, ToInt16(call.DownloadBytesAllowed / 1024));
  if (kindOne) PutChangedText(r, kLanguage, FixedText(r, kLanguage), call.LanguageExt, TrimBlanks(call.LanguageExt));
  // In the unit the board wrote: seconds for WWIV (what is left of them, at most 32767).
  PutShort(r, kMinutesLeft.offset,
           call.dropFile.pcboardSys.secondsLeft ? static_cast<int16_t>(std::min(SecondsLeftNow(call, clock), 32767))
                                                : call.MinutesLeftNow);
}

void WritePcbSysRecord(const CallRecord& call, const std::string& path) {
  RecordFile file = OpenForWriteBack(path, kPcbSysLength, true);
  file.WriteRecord(1, call.PcbSysRecord);
  file.Close();
}

// A record number the users file can take; checked before anything is written.
void CheckUserRecordNumber(const CallRecord& call) {
  if (call.UserRecordNumber < 1) {
    throw RuntimeError(kBadRecordNumber, "bad user record number " + BareForm(call.UserRecordNumber));
  }
}

}  // namespace

std::string FindPcboardDat(const CallRecord& call, std::string_view pcbDat) {
  if (!pcbDat.empty()) return std::string(pcbDat);
  if (call.DropFileKind == kUsersSys) return BesideUsersSys(call.DropFilePath, "PCBOARD.DAT");
  const std::string path = TrimBlanks(call.DropFilePath);
  return path.substr(0, path.size() >= 3 ? path.size() - 3 : 0) + "DAT";
}

void ReadPcboardSys(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationPcboardSys, [&] {
    call.DropFileKind = kPcboardSys;
    CheckDropFile(call.DropFilePath, kLocationPcboardSys);
    ReadPcbSysRecord(call, context.clock, call.DropFilePath, true);
    ReadPcboardDat(call, context.environment("PCBDAT"));
    call.dropFile.pcboardSys.sysopFlagRead = call.SysopFlag;
    ReadUsersFileRecord(call, true);
  });
}

void ReadUsersSys(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationPcboardSys, [&] {
    call.DropFileKind = kUsersSys;
    CheckDropFile(call.DropFilePath, kLocationPcboardSys);
    ReadPcbSysRecord(call, context.clock, BesideUsersSys(call.DropFilePath, "PCBOARD.SYS"), false);
    ReadPcboardDat(call, context.environment("PCBDAT"));
    call.dropFile.pcboardSys.sysopFlagRead = call.SysopFlag;
    ReadUsersFileRecord(call, false);

    RecordFile usersSys = RecordFile::Open(call.DropFilePath, OpenKind::RecordsRead, kUsersSysShortLength);
    const int64_t length = usersSys.FileLength();
    if (length < static_cast<int64_t>(kUsersSysShortLength)) {
      throw RuntimeError(kInputPastEnd, "USERS.SYS holds " + BareForm(length) + " bytes, fewer than one record");
    }
    call.UsersSysRecord = usersSys.ReadRecord(1);
    usersSys.Close();
    call.UsersSysVersion = GetShort(call.UsersSysRecord, userssys::kVersion.offset);
    const size_t recordLength = UsersSysLength(call.UsersSysVersion, length);
    if (recordLength != kUsersSysShortLength) {
      RecordFile longRecord = RecordFile::Open(call.DropFilePath, OpenKind::RecordsRead, recordLength);
      call.UsersSysRecord = longRecord.ReadRecord(1);
      longRecord.Close();
    }
    TakeUsersSysFields(call);
  });
}

void WritePcboardSys(DropFileContext& context) {
  CallRecord& call = context.call;
  CheckUserRecordNumber(call);
  WriteUsersFileRecord(context);
  StorePcbSysFields(call, context.clock, true);
  WritePcbSysRecord(call, call.DropFilePath);
}

void WriteUsersSys(DropFileContext& context) {
  CallRecord& call = context.call;
  CheckUserRecordNumber(call);
  WriteUsersFileRecord(context);
  StorePcbSysFields(call, context.clock, false);
  WritePcbSysRecord(call, BesideUsersSys(call.DropFilePath, "PCBOARD.SYS"));

  const size_t recordLength = call.UsersSysRecord.size() >= kUsersSysLongLength &&
                                      call.UsersSysVersion >= kUsersSysAliasVersion
                                  ? kUsersSysLongLength
                                  : kUsersSysShortLength;
  using namespace userssys;
  std::string& r = call.UsersSysRecord;
  r.resize(recordLength, '\0');
  PutByte(r, kWrittenBack.offset, 1);
  PutFixedText(r, kTimeOfDay.offset, kTimeOfDay.width, TimeText(context.clock).substr(0, 5));
  PutChangedText(r, kProtocol, Bytes(r, kProtocol), call.DefaultProtocol);
  PutShort(r, kSecurityLevel.offset, ToInt16(call.SecurityLevel));
  PutByteCode(r, kPageLength, call.PageLength);
  PutShort(r, kUploads.offset, ToInt16(call.TotalUploads));
  PutShort(r, kDownloads.offset, ToInt16(call.TotalDownloads));
  PutShort(r, kElapsedTimeOn.offset, static_cast<int16_t>(call.ElapsedTimeOn + call.MinutesDeducted));
  int32_t expires = 0;
  if (!TrimBlanks(call.ExpirationDate).empty()) {
    const std::string& e = call.ExpirationDate;
    auto part = [&](size_t from) { return ToInt16(NumberFromText(from < e.size() ? e.substr(from, 2) : "")); };
    expires = DayNumber(part(0) + 1900, part(2), part(4));
  }
  PutWord(r, kExpirationDay, expires);
  if (recordLength == kUsersSysLongLength) PutChangedText(r, kAlias, UsersSysAlias(r), call.CallerAlias);
  RecordFile usersSys = OpenForWriteBack(call.DropFilePath, recordLength, true);
  usersSys.WriteRecord(1, r);
  usersSys.Close();
}

}  // namespace lintelkit
