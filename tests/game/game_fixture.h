// Shared set-up for the game's scenario tests: a scratch board directory with configuration,
// drop file, question and player files, and the game run on the fake platform.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "text/numbers.h"
#include "game/game.h"
#include "platform/dos_path.h"
#include "tests/support/fake_door.h"

namespace trivolant::testing {

using lintelkit::testing::FakePlatform;
using lintelkit::testing::ScratchDirectory;

// The caller a DOOR.SYS describes.
struct DoorSysCaller {
  std::string name = "JOHN SMITH";
  std::string alias;               // line 36
  std::string graphics = "GR";     // line 20: GR gives colour
  int userRecord = 7;              // line 26: 1 marks the sysop
  int minutesLeft = 60;            // line 19
  std::string port = "COM1:";      // line 1
  std::string speed = "38400";     // line 2
};

// The sample board's configuration file, the one place its settings are written down.
inline const char* const kSampleConfiguration = TEST_SOURCE_DIR "/data/trivia.cfg";

// The 25 configuration items of the sample board (index 1..25): the lines of
// data/trivia.cfg after the framework's four.
inline std::array<std::string, 26> SampleItems() {
  std::ifstream file(kSampleConfiguration, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::array<std::string, 26> items;
  size_t at = 0;
  for (int line = 1; line <= 29 && at < text.size(); ++line) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(at, end - at);
    if (!item.empty() && item.back() == '\r') item.pop_back();
    if (line > 4) items[static_cast<size_t>(line - 4)] = item;
    at = end + 1;
  }
  return items;
}

// The items of data/trivia.cfg after the classic 25 (the answer comparison's), as it lists them.
inline std::vector<std::string> SampleComparisonItems() {
  std::ifstream file(kSampleConfiguration, std::ios::binary);
  std::vector<std::string> items;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number > 29) items.push_back(line);
  }
  return items;
}

// A used player record with the fixed texts padded as the file keeps them.
inline PlayerRecord MakePlayer(int id, const std::string& first, const std::string& last,
                               const std::string& fullName, const std::string& lastPlayed,
                               int place, int32_t points = 0, const std::string& sex = "M") {
  PlayerRecord r;
  r.Id = static_cast<int16_t>(id);
  r.First = (first + std::string(15, ' ')).substr(0, 15);
  r.Last = (last + std::string(15, ' ')).substr(0, 15);
  r.FullName = (fullName + std::string(30, ' ')).substr(0, 30);
  r.LastPlayed = (lastPlayed + std::string(6, ' ')).substr(0, 6);
  r.Place = static_cast<int16_t>(place);
  r.Points = points;
  r.Sex = sex.empty() ? " " : sex.substr(0, 1);
  return r;
}

// A handful of questions for the bank.
inline std::vector<QuestionRecord> SampleQuestions() {
  return {{"WHAT IS THE CAPITAL OF FRANCE?", "PARIS", "PREVIOUS RELEASE"},
          {"HOW MANY LEGS HAS A SPIDER?", "8", "JANE DOE"},
          {"WHICH CITY IS CALLED THE BIG APPLE?", "NEW YORK", "PREVIOUS RELEASE"}};
}

class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override { ResetGame(); }
  void TearDown() override {
    ResetGame();
    lintelkit::ResetDoor(nullptr);
  }

  // The configuration file: the framework's four lines, then items[1..25] and moreItems.
  void WriteConfig(const std::string& name = "trivia.cfg", const std::string& dropFile = "DOOR.SYS") {
    std::string text = dropFile + "\r\nTest BBS\r\n" + sysopFirst + "\r\n" + sysopLast + "\r\n";
    for (int i = 1; i <= 25; ++i) text += items[i] + "\r\n";
    for (const std::string& item : moreItems) text += item + "\r\n";
    scratch.Write(name, text);
  }

  void WriteDoorSys(const DoorSysCaller& c, const std::string& name = "DOOR.SYS") {
    std::vector<std::string> lines(53);
    lines[1] = c.port;  lines[2] = c.speed;  lines[3] = "8";  lines[4] = "1";
    lines[5] = c.speed; lines[6] = "Y";  lines[7] = "N";  lines[8] = "N";  lines[9] = "N";
    lines[10] = c.name; lines[11] = "SPRINGFIELD"; lines[12] = "555-1234"; lines[13] = "555-4321";
    lines[14] = "SECRET"; lines[15] = "100"; lines[16] = "12"; lines[17] = "03-13-95";
    lines[18] = "3600"; lines[19] = std::to_string(c.minutesLeft); lines[20] = c.graphics;
    lines[21] = "24"; lines[22] = "N"; lines[23] = "1"; lines[24] = "1"; lines[25] = "12-31-99";
    lines[26] = std::to_string(c.userRecord); lines[27] = "Z";
    for (int i = 28; i <= 31; ++i) lines[i] = "0";
    lines[32] = "01-01-70"; lines[33] = "C:\\BBS"; lines[34] = "C:\\BBS"; lines[35] = "SYSOP";
    lines[36] = c.alias; lines[37] = "00:00"; lines[38] = "Y"; lines[39] = "Y"; lines[40] = "Y";
    lines[41] = "7"; lines[42] = "0"; lines[43] = "03-13-95"; lines[44] = "21:00"; lines[45] = "20:00";
    for (int i = 46; i <= 49; ++i) lines[i] = "0";
    lines[50] = ""; lines[51] = "0"; lines[52] = "0";
    std::string text;
    for (int i = 1; i <= 52; ++i) text += lines[i] + "\r\n";
    scratch.Write(name, text);
  }

  // A question file: header with lastRecord (default: one more than the questions), records.
  void WriteQuestions(const std::vector<QuestionRecord>& questions,
                      const std::string& name = "questions.dat", int64_t lastRecord = -1) {
    std::string bytes = EncodeQuestionHeader(
        lastRecord < 0 ? static_cast<int64_t>(questions.size()) + 1 : lastRecord);
    for (const auto& q : questions) bytes += EncodeQuestionRecord(q, kDefaultQuestionKey);
    scratch.Write(name, bytes);
  }

  // A player file of the given records, followed by unused ones up to total records.
  void WritePlayers(const std::vector<PlayerRecord>& players, int total = 500,
                    const std::string& name = "players.dat") {
    std::string bytes;
    for (const auto& p : players) bytes += EncodePlayerRecord(p);
    for (int n = static_cast<int>(players.size()) + 1; n <= total; ++n)
      bytes += EncodePlayerRecord(UnusedPlayerRecord(n));
    scratch.Write(name, bytes);
  }

  // The player file's records; the name is looked up as the door does (case ignored), since
  // the door creates the file under the upper-cased name of its setting.
  std::vector<PlayerRecord> ReadPlayers(const std::string& name = "players.dat") const {
    const std::string bytes = ReadDosFile(name);
    std::vector<PlayerRecord> out;
    for (size_t at = 0; at + kPlayerRecordLength <= bytes.size(); at += kPlayerRecordLength)
      out.push_back(DecodePlayerRecord(bytes.substr(at, kPlayerRecordLength)));
    return out;
  }

  // A file's bytes, its name looked up as the door does; empty when there is none.
  std::string ReadDosFile(const std::string& name) const {
    const std::string path = lintelkit::ResolveDosPath(name);
    return scratch.Exists(path) ? scratch.Read(path) : std::string();
  }

  // The platform for one run, made with its command tail (upper case, as boards pass it).
  FakePlatform& Platform(const std::string& commandTail = "TRIVIA.CFG") {
    platform = std::make_unique<FakePlatform>(commandTail);
    return *platform;
  }

  // Answers the ANSI probe soon after start-up, as an ANSI terminal does.
  void AnswerProbe() { platform->CallerTypes(100, "\x1b[24;80R"); }

  // Inputs in order, each one second after the previous, starting at startMs. A remote caller
  // types them on the line; in a local call the sysop types them key by key.
  void Type(const std::vector<std::string>& inputs, bool local = false, int64_t startMs = 5000,
            int64_t stepMs = 1000) {
    int64_t at = startMs;
    for (const auto& input : inputs) {
      if (local) {
        for (char ch : input) platform->SysopPresses(at, std::string(1, ch));
      } else {
        platform->CallerTypes(at, input);
      }
      at += stepMs;
    }
  }

  // Runs the game to its end; returns the exit code.
  int RunGame() {
    return lintelkit::testing::RunFakeDoor(*platform, [] { GameMain(); });
  }

  // Everything the caller was sent.
  const std::string& Sent() const { return platform->line().sent; }
  // The local screen's rows joined with line ends.
  std::string LocalScreen() const {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += std::string(platform->screen().RowText(row)) + "\n";
    return text;
  }

  ScratchDirectory scratch;
  std::array<std::string, 26> items = SampleItems();
  // The items after the 25th (items 26 on, the answer comparison's); none by default, so that
  // a scenario plays with the exact comparison unless it asks for more.
  std::vector<std::string> moreItems;
  std::string sysopFirst = "The";
  std::string sysopLast = "Sysop";
  std::unique_ptr<FakePlatform> platform;
};

}  // namespace trivolant::testing
