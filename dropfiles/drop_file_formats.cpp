// The drop-file formats, one row each, in the order start-up tests the end of the drop-file path.
#include "dropfiles/drop_file_formats.h"

#include <string>

namespace lintelkit {

namespace {

// Ties each drop-file format to its name test, kind, location code, reader and writer in one
// constant table. A path picks the row, and with it the reader; the kind that reader leaves in the
// CallRecord finds the same row again for the write-back. Both searches run from the top and stop
// at the first hit.
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The last 12 characters hold DORINFO (DORINFO1.DEF, DORINFO.DEF), or the name is one of the
// node names boards write beyond node 9 (DORINFOA.DEF, DORINFO10.DEF).
bool IsDorinfoPath(std::string_view path) {
  const std::string_view lastTwelve = path.substr(path.size() > 12 ? path.size() - 12 : 0);
  // DORINFO10.DEF has 13 characters, so its last twelve are ORINFO10.DEF and the search misses;
  // IsDorinfoName then accepts it by its whole name.
  return lastTwelve.find("DORINFO") != std::string_view::npos || IsDorinfoName(std::string(path));
}

// The suffix tests compare case exactly, so the path must arrive upper-cased. Each row needs a
// kind of its own, or the kind lookup would stop at the earlier row.
const DropFileFormatRow kFormats[] = {
    {"PCBOARD.SYS", [](std::string_view p) { return EndsWith(p, "PCBOARD.SYS"); }, kPcboardSys,
     kLocationPcboardSys, ReadPcboardSys, WritePcboardSys},
    {"USERS.SYS", [](std::string_view p) { return EndsWith(p, "USERS.SYS"); }, kUsersSys, kLocationPcboardSys,
     ReadUsersSys, WriteUsersSys},
    {"DOOR32.SYS", [](std::string_view p) { return EndsWith(p, "DOOR32.SYS"); }, kDoor32Sys, kLocationDoor32,
     ReadDoor32Sys, WriteDoor32Sys},
    {"DOOR.SYS", [](std::string_view p) { return EndsWith(p, "DOOR.SYS"); }, kDoorSys, kLocationDoorSys,
     ReadDoorSys, WriteDoorSys},
    {"CALLINFO.BBS", [](std::string_view p) { return EndsWith(p, "CALLINFO.BBS"); }, kCallInfoBbs,
     kLocationCallInfo, ReadCallInfo, WriteCallInfo},
    {"DORINFO1.DEF", IsDorinfoPath, kDorinfoDef, kLocationDorinfo, ReadDorinfo, WriteDorinfo},
    {"SFDOORS.DAT", [](std::string_view p) { return EndsWith(p, "SFDOORS.DAT"); }, kSfDoorsDat,
     kLocationSfDoors, ReadSfDoors, WriteSfDoors},
    {"USERINFO.DAT", [](std::string_view p) { return EndsWith(p, "USERINFO.DAT"); }, kUserInfoDat,
     kLocationUserInfo, ReadUserInfoWithDoorSys, WriteUserInfoDat},
    {"GTUSER.BBS", [](std::string_view p) { return EndsWith(p, "GTUSER.BBS"); }, kGtUserBbs, kLocationGtUser,
     ReadGtUser, nullptr},
    {"TRIBBS.SYS", [](std::string_view p) { return EndsWith(p, "TRIBBS.SYS"); }, kTriBbsSys, kLocationTriBbs,
     ReadTriBbs, WriteTriBbs},
};

}  // namespace

std::span<const DropFileFormatRow> DropFileFormats() { return kFormats; }

// The pointer goes into the constant table, so it stays valid for the whole run and is not the
// caller's to free.
const DropFileFormatRow* DropFileFormatForPath(std::string_view dropFilePath) {
  for (const DropFileFormatRow& row : kFormats) {
    if (row.matches(dropFilePath)) return &row;
  }
  return nullptr;
}

const DropFileFormatRow* DropFileFormatForKind(int16_t dropFileKind) {
  for (const DropFileFormatRow& row : kFormats) {
    if (row.kind == dropFileKind) return &row;
  }
  return nullptr;
}

// Null has two causes, a kind without a row and a row without a writer (GTUSER.BBS), so test the
// result before calling it.
DropFileWriter WriterFor(int16_t dropFileKind) {
  const DropFileFormatRow* row = DropFileFormatForKind(dropFileKind);
  return row ? row->write : nullptr;
}

}  // namespace lintelkit
