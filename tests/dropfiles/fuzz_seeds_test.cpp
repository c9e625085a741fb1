// The drop-file fuzzer's seeds reach the reader they were made from: each seed's name ends in
// the file name of a real board's drop file, and its first line must choose that format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dropfiles/drop_file_formats.h"
#include "tests/fuzz/dropfile_input.h"

namespace lintelkit {
namespace {

TEST(DropFileFuzzSeeds, EachSeedReachesTheFormatItsNameGives) {
  const std::filesystem::path corpus = std::filesystem::path(TEST_SOURCE_DIR) / "tests/fuzz/corpus/dropfile_fuzzer";
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string seedName = entry.path().filename().string();
    const std::string madeFrom = seedName.substr(seedName.rfind('-') + 1);
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const DropFileFuzzInput input = SplitDropFileFuzzInput(bytes);
    const DropFileFormatRow* expected = DropFileFormatForPath(madeFrom);
    ASSERT_NE(expected, nullptr) << seedName << ": its name ends in no drop file's name";
    ASSERT_NE(input.format, nullptr) << seedName << ": its first line names no format";
    EXPECT_EQ(input.format->kind, expected->kind) << seedName << " reaches " << input.format->fileName;
    EXPECT_EQ(input.fileName, madeFrom) << seedName;
    ++seeds;
  }
  EXPECT_GE(seeds, 18);
}

TEST(DropFileFuzzSeeds, NamesThatAreNotPlainFileNamesChooseNothing) {
  const struct {
    const char* input;
    bool choosesFormat;
  } cases[] = {
      {"DOOR.SYS\nCOM1:\r\n", true},
      {"DORINFO3.DEF\n", true},
      {"../DOOR.SYS\n", false},       // a path, not a name
      {"/tmp/DOOR.SYS\n", false},
      {"DOOR.SYS", false},            // no line end: no name
      {"NOTES.TXT\n", false},         // a name no format takes
      {"LONGERNAME.SYS\n", false},
      {"\nDOOR.SYS\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitDropFileFuzzInput(c.input).format != nullptr, c.choosesFormat) << c.input;
  }
}

}  // namespace
}  // namespace lintelkit
