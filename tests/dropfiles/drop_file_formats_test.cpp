// The table of drop-file formats: each row is found by its own name and its reader reports its own location.
#include "dropfiles/drop_file_formats.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/dropfiles/drop_file_checker.h"

namespace lintelkit::testing {
namespace {

TEST(DropFileFormats, EachRowIsFoundByItsNameAndReportsItsLocation) {
  std::set<int16_t> kinds;
  for (const DropFileFormatRow& row : DropFileFormats()) {
    SCOPED_TRACE(row.fileName);
    EXPECT_TRUE(kinds.insert(row.kind).second) << "kind " << row.kind << " twice";
    EXPECT_EQ(DropFileFormatForPath(std::string("C:\\BBS\\NODE1\\") + row.fileName), &row);
    EXPECT_EQ(DropFileFormatForKind(row.kind), &row);
    EXPECT_EQ(WriterFor(row.kind), row.write);

    // A missing file: error 53 at the reader's location, the kind set. USERINFO.DAT's
    // reader reads the DOOR.SYS beside it first, so a missing pair is DOOR.SYS's report.
    ScratchDirectory scratch;
    FakeClock clock;
    CallRecord call;
    call.DropFilePath = scratch.path() + "/" + row.fileName;
    DropFileContext context{call, clock};
    try {
      row.read(context);
      ADD_FAILURE() << "no error for a missing file";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code, kFileNotFound);
      EXPECT_EQ(error.location, row.kind == kUserInfoDat ? kLocationDoorSys : row.location);
    }
    EXPECT_EQ(call.DropFileKind, row.kind == kUserInfoDat ? int16_t{kDoorSys} : row.kind);
  }
  EXPECT_EQ(DropFileFormatForPath("C:\\BBS\\CHAIN.TXT"), nullptr);
  EXPECT_EQ(DropFileFormatForKind(5), nullptr);
}

}  // namespace
}  // namespace lintelkit::testing
