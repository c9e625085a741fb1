// PCBOARD.SYS, USERS.SYS, PCBOARD.DAT and the board's users file: the binary readers and their in-place write-back.
#include <algorithm>
#include <cstdint>

#include "dropfiles/blanks_and_case.h"
#include "dropfiles/dates_and_times.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/number_text.h"
#include "dropfiles/record_fields.h"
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

// A fixed text field as the board pads it: NUL bytes count as padding, like blanks.
std::string PaddedText(const std::string& record, size_t offset, size_t width) {
  std::string text = GetFixedText(record, offset, width);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return TrimBlanks(text);
}

// A short integer the board keeps in a 2-character text field (first character low byte).
int16_t TwoByteText(const std::string& record, size_t offset) { return GetShort(record, offset); }

// A flag field holding "-1" or " 0".
bool IsMinusOne(const std::string& record, size_t offset) { return GetFixedText(record, offset, 2) == "-1"; }

void PutSignFlag(std::string& record, size_t offset, int16_t value) {
  PutFixedText(record, offset, 2, SignForm(value));
}

// A text field the call may have changed: stored only when the value differs from what the
// reader made of the bytes (seen), so an unchanged field keeps the board's bytes, NUL padding
// and odd blanks included.
void PutChangedText(std::string& record, size_t offset, size_t width, const std::string& seen,
                    const std::string& value, std::string_view stored) {
  if (seen != value) PutFixedText(record, offset, width, stored);
}
void PutChangedText(std::string& record, size_t offset, size_t width, const std::string& seen,
                    const std::string& value) {
  PutChangedText(record, offset, width, seen, value, value);
}

// Byte-code fields hold 0..255; larger values are kept at the nearest end.
void PutByteCode(std::string& record, size_t offset, int64_t value) {
  PutByte(record, offset, static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255)));
}

// A value such as a day number stored as an unsigned 16-bit pattern in a short field.
void PutWord(std::string& record, size_t offset, int64_t value) {
  PutShort(record, offset, static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)));
}

int16_t LastDigitsNumber(std::string_view text) { return ToInt16(NumberFromText(text)); }

// WWIV writes its PCBOARD.SYS with the times in seconds and fills its text fields with NUL
// bytes, where the PCBoard family pads them with blanks: a NUL in the sysop flag, the password
// or the user name marks such a record. (A 2-byte field cannot tell seconds from minutes.)
bool CountsInSeconds(const std::string& r) {
  auto hasNul = [&](size_t offset, size_t width) { return r.find('\0', offset) < offset + width; };
  return hasNul(8, 1) || hasNul(40, 12) || hasNul(84, 25);
}

// The fields both readers take from PCBOARD.SYS; kind 1 takes a few more.
void TakePcbSysFields(CallRecord& call, const Clock& clock, bool kindOne) {
  const std::string& r = call.PcbSysRecord;
  call.ScreenDisplay = IsMinusOne(r, 0) ? -1 : 0;
  call.PrinterOn = IsMinusOne(r, 2) ? -1 : 0;
  call.PageBell = IsMinusOne(r, 4) ? -1 : 0;
  call.CallerAlarm = IsMinusOne(r, 6) ? -1 : 0;
  call.SysopFlag = PaddedText(r, 8, 1);
  call.ErrorCorrecting = IsMinusOne(r, 9) ? 1 : 0;
  if (r[11] == 'Y') {
    call.ColorEnabled = -1;
    call.GraphicsText = "Y";
  } else {
    call.ColorEnabled = 0;
    call.GraphicsText = "N";
  }
  call.NodeChatFlag = r.substr(12, 1);
  call.UserRecordNumber = TwoByteText(r, 23);
  call.IsSysop = call.UserRecordNumber == 1 ? 1 : 0;
  call.FirstName = PaddedText(r, 25, 15);
  if (kindOne) call.Password = PaddedText(r, 40, 12);
  call.LogonMinute = TwoByteText(r, 52);
  if (kindOne) call.MinutesUsed = TwoByteText(r, 54);
  call.LogonTime = GetFixedText(r, 56, 5);
  call.TimeAllowed = TwoByteText(r, 61);
  call.DownloadBytesAllowed = int32_t{TwoByteText(r, 63)} * 1024;
  call.CurrentConference = r.substr(65, 1);
  if (kindOne) {
    call.LanguageExt = GetFixedText(r, 80, 4);
    call.UserName = PaddedText(r, 84, 25);
  }
  call.PcbSysSecondsLeft = CountsInSeconds(r) ? 1 : 0;
  if (call.PcbSysSecondsLeft) {
    call.TimeAllowed = static_cast<int16_t>(call.TimeAllowed / 60);
    call.MinutesLeft = TakeSecondsLeft(call, clock, TwoByteText(r, 109));
  } else {
    call.MinutesLeft = TwoByteText(r, 109);
  }
  call.NodeNumber = GetByte(r, 111);
  call.ComPort = LastDigitsNumber(r.substr(125, 1));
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
  call.PortSpeed = PaddedText(call.PcbSysRecord, 13, 5);
  call.ConnectSpeed = UpperCase(PaddedText(call.PcbSysRecord, 18, 5));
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
  call.UsersFileRecord = ReadUsersFileBytes(call);
  const std::string& r = call.UsersFileRecord;
  if (kindOne) {
    call.City = PaddedText(r, 25, 24);
    call.DataPhone = PaddedText(r, 61, 13);
    call.HomePhone = PaddedText(r, 74, 13);
  }
  call.LastDateOn = MmDdYyFromYymmdd(PaddedText(r, 87, 6));
  if (kindOne) {
    call.ExpertMode = r.substr(98, 1);
    call.DefaultProtocol = r.substr(99, 1);
  }
  call.LastScanDate = GetFixedText(r, 101, 6);
  if (kindOne) {
    call.SecurityLevel = GetByte(r, 107);
    call.TimesOn = GetShort(r, 108);
    call.PageLength = GetByte(r, 110);
    call.TotalUploads = GetShort(r, 111);
    call.TotalDownloads = GetShort(r, 113);
    call.UserComment = GetFixedText(r, 123, 30);
    call.ElapsedTimeOn = GetShort(r, 183);
  }
  call.ExpirationDate = GetFixedText(r, 185, 6);
}

// The alias of a 285-byte USERS.SYS: none when the marker before it is the character 0.
std::string UsersSysAlias(const std::string& r) { return r[258] == '0' ? std::string() : PaddedText(r, 259, 26); }

void TakeUsersSysFields(CallRecord& call) {
  const std::string& r = call.UsersSysRecord;
  call.UserName = PaddedText(r, 40, 26);
  call.City = PaddedText(r, 66, 25);
  call.Password = PaddedText(r, 91, 13);
  call.DataPhone = PaddedText(r, 104, 14);
  call.HomePhone = PaddedText(r, 118, 14);
  call.ExpertMode = GetByte(r, 140) == 1 ? "Y" : "N";
  call.DefaultProtocol = r.substr(141, 1);
  call.SecurityLevel = GetShort(r, 145);
  call.TimesOn = GetShort(r, 147);
  call.PageLength = GetByte(r, 149);
  call.TotalUploads = GetShort(r, 150);
  call.TotalDownloads = GetShort(r, 152);
  call.UserComment = PaddedText(r, 158, 31);
  call.ElapsedTimeOn = GetShort(r, 220);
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
  PutChangedText(r, 25, 24, PaddedText(r, 25, 24), call.City);
  PutChangedText(r, 61, 13, PaddedText(r, 61, 13), call.DataPhone);
  PutChangedText(r, 74, 13, PaddedText(r, 74, 13), call.HomePhone);
  PutChangedText(r, 98, 1, r.substr(98, 1), call.ExpertMode);
  PutChangedText(r, 99, 1, r.substr(99, 1), call.DefaultProtocol);
  PutChangedText(r, 101, 6, GetFixedText(r, 101, 6), call.LastScanDate);
  PutByteCode(r, 107, call.SecurityLevel);
  PutShort(r, 108, call.TimesOn);
  PutByteCode(r, 110, call.PageLength);
  PutShort(r, 111, ToInt16(call.TotalUploads));
  PutShort(r, 113, ToInt16(call.TotalDownloads));
  PutChangedText(r, 123, 30, GetFixedText(r, 123, 30), call.UserComment);
  PutChangedText(r, 185, 6, GetFixedText(r, 185, 6), call.ExpirationDate);
  PutChangedText(r, 87, 6, MmDdYyFromYymmdd(PaddedText(r, 87, 6)), call.LastDateOn, YymmddFromMmDdYy(call.LastDateOn));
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
  std::string& r = call.PcbSysRecord;
  r.resize(kPcbSysLength, '\0');
  PutSignFlag(r, 0, call.ScreenDisplay);
  PutSignFlag(r, 2, call.PrinterOn);
  PutSignFlag(r, 4, call.PageBell);
  PutSignFlag(r, 6, call.CallerAlarm);
  // The flag as the reading left it (PCBOARD.DAT's X included) goes back as the byte was.
  PutChangedText(r, 8, 1, call.PcbSysSysopFlagRead, call.SysopFlag);
  PutFixedText(r, 11, 1, call.GraphicsText);
  PutChangedText(r, 12, 1, r.substr(12, 1), call.NodeChatFlag);
  // The time used in the board's unit too: for WWIV the seconds it gave plus those in the door.
  if (call.PcbSysSecondsLeft) {
    const int64_t used = int64_t{GetShort(r, 54)} + SecondsSinceTimeLeftRead(call, clock);
    PutShort(r, 54, static_cast<int16_t>(std::clamp<int64_t>(used, INT16_MIN, INT16_MAX)));
  } else {
    PutShort(r, 54, call.MinutesUsed);
  }
  PutShort(r, 63, ToInt16(call.DownloadBytesAllowed / 1024));
  if (kindOne) PutChangedText(r, 80, 4, GetFixedText(r, 80, 4), call.LanguageExt, TrimBlanks(call.LanguageExt));
  // In the unit the board wrote: seconds for WWIV (what is left of them, at most 32767).
  PutShort(r, 109, call.PcbSysSecondsLeft ? static_cast<int16_t>(std::min(SecondsLeftNow(call, clock), 32767))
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
    call.PcbSysSysopFlagRead = call.SysopFlag;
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
    call.PcbSysSysopFlagRead = call.SysopFlag;
    ReadUsersFileRecord(call, false);

    RecordFile usersSys = RecordFile::Open(call.DropFilePath, OpenKind::RecordsRead, kUsersSysShortLength);
    const int64_t length = usersSys.FileLength();
    if (length < static_cast<int64_t>(kUsersSysShortLength)) {
      throw RuntimeError(kInputPastEnd, "USERS.SYS holds " + BareForm(length) + " bytes, fewer than one record");
    }
    call.UsersSysRecord = usersSys.ReadRecord(1);
    usersSys.Close();
    call.UsersSysVersion = GetShort(call.UsersSysRecord, 0);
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
  std::string& r = call.UsersSysRecord;
  r.resize(recordLength, '\0');
  PutByte(r, 39, 1);
  PutFixedText(r, 134, 6, TimeText(context.clock).substr(0, 5));
  PutChangedText(r, 141, 1, r.substr(141, 1), call.DefaultProtocol);
  PutShort(r, 145, ToInt16(call.SecurityLevel));
  PutByteCode(r, 149, call.PageLength);
  PutShort(r, 150, ToInt16(call.TotalUploads));
  PutShort(r, 152, ToInt16(call.TotalDownloads));
  PutShort(r, 220, static_cast<int16_t>(call.ElapsedTimeOn + call.MinutesDeducted));
  int32_t expires = 0;
  if (!TrimBlanks(call.ExpirationDate).empty()) {
    const std::string& e = call.ExpirationDate;
    auto part = [&](size_t from) { return ToInt16(NumberFromText(from < e.size() ? e.substr(from, 2) : "")); };
    expires = DayNumber(part(0) + 1900, part(2), part(4));
  }
  PutWord(r, 222, expires);
  if (recordLength == kUsersSysLongLength) PutChangedText(r, 259, 26, UsersSysAlias(r), call.CallerAlias);
  RecordFile usersSys = OpenForWriteBack(call.DropFilePath, recordLength, true);
  usersSys.WriteRecord(1, r);
  usersSys.Close();
}

}  // namespace lintelkit
