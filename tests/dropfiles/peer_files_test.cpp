// Real boards' drop files: each is read without error and written back with only the door's own lines or bytes changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "tests/dropfiles/drop_file_checker.h"

namespace lintelkit::testing {
namespace {

const std::string kPeerFiles = std::string(TEST_SOURCE_DIR) + "/tests/fixtures/peer-dropfiles/";

// Lines split at CR LF or a lone LF (the boards mix both).
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (bytes[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += bytes[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

struct PeerFile {
  std::string folder;
  std::string fileName;                  // as the board wrote it
  std::string dropFileName;              // as the configuration names it (upper case)
  DropFileFormat format = {};
  std::set<int> changedLines = {};       // lines the write-back may change (text files)
  size_t writtenLineCount = 0;           // 0: as many as were read
  std::set<size_t> ownedBytes = {};      // bytes the write-back may change (PCBOARD.SYS)
};

std::set<size_t> Bytes(std::initializer_list<std::pair<size_t, size_t>> ranges) {
  std::set<size_t> owned;
  for (const auto& [from, to] : ranges) {
    for (size_t b = from; b <= to; ++b) owned.insert(b);
  }
  return owned;
}

const std::set<size_t> kPcbSysKindOneBytes = Bytes({{0, 8}, {11, 12}, {54, 55}, {63, 64}, {80, 83}, {109, 110}});
const std::set<size_t> kPcbSysKindTwoBytes = Bytes({{0, 8}, {11, 12}, {54, 55}, {63, 64}, {109, 110}});
const std::set<size_t> kUsersSysBytes = Bytes({{39, 39}, {134, 139}, {141, 141}, {145, 146}, {149, 153}, {220, 223}});

void ExpectOnlyOwnedBytesChanged(const std::string& name, const std::string& before, const std::string& after,
                                 const std::set<size_t>& owned) {
  ASSERT_EQ(after.size(), before.size()) << name;
  for (size_t b = 0; b < before.size(); ++b) {
    if (!owned.count(b)) {
      EXPECT_EQ(after[b], before[b]) << name << " byte " << b;
    }
  }
}

// A PCBOARD.DAT for boards that keep none beside the drop file: line 29 names the users file.
std::string PcbDat() {
  std::vector<std::string> lines(78, "");
  lines[28] = "USERS";
  lines[77] = "0";
  return CrLfLines(lines);
}

TEST(PeerFiles, EveryBoardFileReadsAndWritesBackOnlyWhatTheDoorOwns) {
  const std::vector<PeerFile> files = {
      {.folder = "synchronet-linux-native", .fileName = "CALLINFO.BBS", .dropFileName = "CALLINFO.BBS", .format = {ReadCallInfo, WriteCallInfo}},
      {.folder = "synchronet-linux-native", .fileName = "DOOR32.SYS", .dropFileName = "DOOR32.SYS", .format = {ReadDoor32Sys, WriteDoor32Sys}},
      {.folder = "synchronet-linux-native", .fileName = "DORINFO1.DEF", .dropFileName = "DORINFO1.DEF", .format = {ReadDorinfo, WriteDorinfo}, .changedLines = {11, 12}},
      {.folder = "synchronet-linux-native", .fileName = "DORINFO2.DEF", .dropFileName = "DORINFO2.DEF", .format = {ReadDorinfo, WriteDorinfo}, .changedLines = {11, 12}},
      {.folder = "synchronet-linux-native", .fileName = "SFDOORS.DAT", .dropFileName = "SFDOORS.DAT", .format = {ReadSfDoors, WriteSfDoors}},
      {.folder = "synchronet-linux-native", .fileName = "TRIBBS.SYS", .dropFileName = "TRIBBS.SYS", .format = {ReadTriBbs, WriteTriBbs}},
      {.folder = "synchronet-linux-native", .fileName = "DOOR.SYS", .dropFileName = "DOOR.SYS", .format = {ReadDoorSys, WriteDoorSys}},
      {.folder = "wwiv", .fileName = "callinfo.bbs", .dropFileName = "CALLINFO.BBS", .format = {ReadCallInfo, WriteCallInfo}, .changedLines = {35}, .writtenLineCount = 36},
      {.folder = "wwiv", .fileName = "door32.sys", .dropFileName = "DOOR32.SYS", .format = {ReadDoor32Sys, WriteDoor32Sys}},
      {.folder = "wwiv", .fileName = "dorinfo1.def", .dropFileName = "DORINFO1.DEF", .format = {ReadDorinfo, WriteDorinfo}, .changedLines = {11, 12}},
      {.folder = "wwiv", .fileName = "door.sys", .dropFileName = "DOOR.SYS", .format = {ReadDoorSys, WriteDoorSys}},
      {.folder = "synchronet-linux-native", .fileName = "PCBOARD.SYS", .dropFileName = "PCBOARD.SYS", .format = {ReadPcboardSys, WritePcboardSys}, 
       .ownedBytes = kPcbSysKindOneBytes},
      {.folder = "wwiv", .fileName = "pcboard.sys", .dropFileName = "PCBOARD.SYS", .format = {ReadPcboardSys, WritePcboardSys}, 
       .ownedBytes = kPcbSysKindOneBytes},
  };
  FakeClock clock;
  for (const PeerFile& peer : files) {
    SCOPED_TRACE(peer.folder + "/" + peer.fileName);
    const std::string original = ReadFixture(kPeerFiles + peer.folder + "/" + peer.fileName);
    ASSERT_FALSE(original.empty());
    ScratchDirectory scratch;
    scratch.Write(peer.fileName, original);
    scratch.Write("PCBOARD.DAT", PcbDat());
    CallRecord call;
    call.DropFilePath = scratch.path() + "/" + peer.dropFileName;
    DropFileContext context{call, clock};
    try {
      peer.format.read(context);
      call.MinutesLeftNow = call.MinutesLeft;  // the call used no time
      peer.format.write(context);
    } catch (const RuntimeError& error) {
      ADD_FAILURE() << "error " << error.code << " at " << error.location << ": " << error.what();
      continue;
    }
    const std::string written = scratch.Read(peer.fileName);
    if (!peer.ownedBytes.empty()) {
      ExpectOnlyOwnedBytesChanged(peer.fileName, original, written, peer.ownedBytes);
      continue;
    }
    if (peer.dropFileName == "DOOR.SYS") continue;  // its own tests say which lines it rewrites
    const std::vector<std::string> before = SplitLines(original), after = SplitLines(written);
    EXPECT_EQ(after.size(), peer.writtenLineCount ? peer.writtenLineCount : before.size());
    for (size_t n = 1; n <= std::max(before.size(), after.size()); ++n) {
      if (peer.changedLines.count(static_cast<int>(n))) continue;
      const std::string was = n <= before.size() ? before[n - 1] : "";
      const std::string is = n <= after.size() ? after[n - 1] : "";
      EXPECT_EQ(is, was) << "line " << n;
    }
  }
}

// A board's time left that a 16-bit count cannot hold (99999 minutes) goes back as the board's
// own value less the call's minutes, not as the 32767 the clock routine counts with; so does
// the time the sysop gives on top of 32767.
TEST(PeerFiles, TimeLeftBeyondSixteenBitsGoesBackWhole) {
  struct Case {
    const char* fileName;
    DropFileFormat format;
    int line;
    const char* board;       // the minutes the board wrote
    int16_t deducted, inDoor;
    const char* written;
  };
  const Case cases[] = {
      {"DOOR.SYS", {ReadDoorSys, WriteDoorSys}, 19, "99999", -5, 3, "100001"},
      {"DOOR.SYS", {ReadDoorSys, WriteDoorSys}, 19, "32767", -10, 2, "32775"},
      {"DOOR.SYS", {ReadDoorSys, WriteDoorSys}, 19, "99999", 0, 0, "99999"},
      {"DOOR32.SYS", {ReadDoor32Sys, WriteDoor32Sys}, 9, "99999", 0, 9, "99990"},
      {"DORINFO1.DEF", {ReadDorinfo, WriteDorinfo}, 12, "40000", 5, 1, " 39994"},
      {"CALLINFO.BBS", {ReadCallInfo, WriteCallInfo}, 5, "99999", 0, 1, "99998"},
      {"SFDOORS.DAT", {ReadSfDoors, WriteSfDoors}, 7, "99999", 0, 1, "99998"},
      {"TRIBBS.SYS", {ReadTriBbs, WriteTriBbs}, 7, "99999", 0, 1, "99998"},
      {"DOOR.SYS", {ReadDoorSys, WriteDoorSys}, 19, "45", -5, 3, "47"},  // within 16 bits: as before
  };
  FakeClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fileName) + " " + c.board);
    std::vector<std::string> lines = SplitLines(ReadFixture(kPeerFiles + "synchronet-linux-native/" + c.fileName));
    ASSERT_GE(lines.size(), static_cast<size_t>(c.line));
    lines[static_cast<size_t>(c.line - 1)] = c.board;
    ScratchDirectory scratch;
    scratch.Write(c.fileName, LfLines(lines));
    CallRecord call;
    call.DropFilePath = scratch.path() + "/" + c.fileName;
    DropFileContext context{call, clock};
    c.format.read(context);
    EXPECT_EQ(call.MinutesLeft, std::min(std::atoi(c.board), 32767));
    // As the clock routine works them out at exit.
    call.MinutesDeducted = c.deducted;
    call.DoorStartMinute = 0;
    call.MinutesInDoor = c.inDoor;
    call.MinutesLeftNow = static_cast<int16_t>(std::clamp(call.MinutesLeft - c.deducted - c.inDoor, 0, 32767));
    c.format.write(context);
    const std::vector<std::string> after = SplitLines(scratch.Read(c.fileName));
    ASSERT_GE(after.size(), static_cast<size_t>(c.line));
    EXPECT_EQ(after[static_cast<size_t>(c.line - 1)], c.written);
  }
}

TEST(PeerFiles, UsersSysBesideTheBoardsPcboardSys) {
  const std::string folder = kPeerFiles + "synchronet-linux-native/";
  ScratchDirectory scratch;
  const std::string pcbSys = ReadFixture(folder + "PCBOARD.SYS"), usersSys = ReadFixture(folder + "USERS.SYS");
  scratch.Write("PCBOARD.SYS", pcbSys);
  scratch.Write("USERS.SYS", usersSys);
  scratch.Write("PCBOARD.DAT", PcbDat());
  FakeClock clock;
  CallRecord call;
  call.DropFilePath = scratch.path() + "/USERS.SYS";
  DropFileContext context{call, clock};
  ReadUsersSys(context);
  EXPECT_EQ(call.UsersSysVersion, 1530);
  EXPECT_EQ(call.UserName, "JaneDoe");
  EXPECT_EQ(call.City, "Springfield, OR");
  EXPECT_EQ(call.SecurityLevel, 50);
  EXPECT_EQ(call.MinutesLeft, 45);
  EXPECT_EQ(call.NodeNumber, 2);
  call.MinutesLeftNow = call.MinutesLeft;
  WriteUsersSys(context);
  ExpectOnlyOwnedBytesChanged("USERS.SYS", usersSys, scratch.Read("USERS.SYS"), kUsersSysBytes);
  ExpectOnlyOwnedBytesChanged("PCBOARD.SYS", pcbSys, scratch.Read("PCBOARD.SYS"), kPcbSysKindTwoBytes);
}

// Both boards' PCBOARD.SYS, read as PCBOARD.SYS is read: WWIV's in seconds (with NUL bytes in
// its text fields), Synchronet's in minutes; the time left goes back in the board's own unit
// and an unchanged sysop flag as the board wrote it.
TEST(PeerFiles, PcboardSysTimeLeftInTheBoardsOwnUnit) {
  struct Case {
    const char* fixture;
    bool secondsLeft;  // dropFile.pcboardSys.secondsLeft
    int16_t timeAllowed;
    int leftWrittenBack;  // 61 seconds later
    int usedWrittenBack;  // the time used at 54: WWIV's seconds (none before the door) and 61 in
                          // the door; Synchronet's minutes as the clock routine left them
    const char* userName;
  };
  for (const Case& c : {Case{"wwiv/pcboard.sys", true, 45, 2639, 61, "JANEDOE"},
                        Case{"synchronet-linux-native/PCBOARD.SYS", false, 60, 44, 7, ""}}) {
    SCOPED_TRACE(c.fixture);
    ScratchDirectory scratch;
    const std::string original = ReadFixture(kPeerFiles + c.fixture);
    scratch.Write("pcboard.sys", original);
    scratch.Write("PCBOARD.DAT", PcbDat());
    FakeClock clock;
    CallRecord call;
    call.DropFilePath = scratch.path() + "/PCBOARD.SYS";
    DropFileContext context{call, clock};
    ReadPcboardSys(context);
    EXPECT_EQ(call.dropFile.pcboardSys.secondsLeft, c.secondsLeft);
    EXPECT_EQ(call.MinutesLeft, 45);  // 2700 seconds for WWIV
    EXPECT_EQ(call.TimeAllowed, c.timeAllowed);
    if (*c.userName) {
      EXPECT_EQ(call.UserName, c.userName);
      EXPECT_EQ(call.ConnectSpeed, "3840");
      EXPECT_EQ(call.Password, "XXX");
      EXPECT_EQ(call.SysopFlag, "");
    }
    clock.Advance(61'000);
    call.MinutesLeftNow = 44;
    call.MinutesUsed = 7;
    WritePcboardSys(context);
    const std::string written = scratch.Read("pcboard.sys");
    EXPECT_EQ(static_cast<unsigned char>(written[109]) + 256 * static_cast<unsigned char>(written[110]),
              c.leftWrittenBack);
    EXPECT_EQ(static_cast<unsigned char>(written[54]) + 256 * static_cast<unsigned char>(written[55]),
              c.usedWrittenBack);
    EXPECT_EQ(written[8], original[8]);
  }
}

}  // namespace
}  // namespace lintelkit::testing
