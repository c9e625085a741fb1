// Whole plays on the fake platform: a caller on the line plays a question from the title screen on.
#pragma once

#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/game_fixture.h"

namespace trivolant::testing {

// Today on the fake clock (03-14-1995) as the player file stamps it.
inline constexpr const char* kToday = "950314";

class PlayScenario : public GameFixture {
 protected:
  // count used records; record k stands at place k. The caller JOHN SMITH holds record
  // callerRecord; every other record k is PLAYER k (last name NUMBERk). In the points game
  // record k has 100 x (count + 1 - k) points, so ranks follow the record numbers.
  std::vector<PlayerRecord> Players(int count, int callerRecord, bool points = false) const {
    std::vector<PlayerRecord> records;
    for (int k = 1; k <= count; ++k) {
      const int32_t p = points ? 100 * (count + 1 - k) : 0;
      if (k == callerRecord) {
        records.push_back(MakePlayer(k, "JOHN", "SMITH", "JOHN SMITH", "950301", k, p));
      } else {
        records.push_back(MakePlayer(k, "PLAYER", "NUMBER" + std::to_string(k),
                                     "PLAYER " + std::to_string(k), "950301", k, p));
      }
    }
    return records;
  }

  // Writes the board (configuration, DOOR.SYS, questions unless told otherwise) and plays the
  // inputs, one a second from 5 seconds on; then the later inputs from laterAtMs on.
  int Play(const std::vector<std::string>& inputs, const std::string& commandTail = "TRIVIA.CFG",
           const std::vector<std::string>& later = {}, int64_t laterAtMs = 0,
           bool writeQuestions = true) {
    WriteConfig();
    WriteDoorSys(caller);
    if (writeQuestions) WriteQuestions(SampleQuestions());
    Platform(commandTail);
    if (watchLocalScreen) platform->keyboard().onShow = watchLocalScreen;
    AnswerProbe();
    Type(inputs);
    if (!later.empty()) Type(later, false, laterAtMs);
    return RunGame();
  }

  std::string Log() const { return scratch.Read("trvl.log"); }
  std::string Counter() const { return scratch.Read("nextques.dat"); }

  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  // The screen row of each text the caller was sent that starts with marker: the row of the
  // last cursor position sent before it.
  std::vector<int> RowsOf(const std::string& marker) const {
    const std::string& sent = Sent();
    static const std::regex kPosition("\x1b\\[([0-9]+);([0-9]+)f");
    std::vector<std::pair<size_t, int>> positions;
    for (auto it = std::sregex_iterator(sent.begin(), sent.end(), kPosition);
         it != std::sregex_iterator(); ++it) {
      positions.emplace_back(static_cast<size_t>(it->position()), std::stoi((*it)[1].str()));
    }
    std::vector<int> rows;
    for (size_t at = sent.find(marker); at != std::string::npos; at = sent.find(marker, at + 1)) {
      int row = 0;
      for (const auto& [pos, r] : positions) {
        if (pos < at) row = r;
      }
      rows.push_back(row);
    }
    return rows;
  }

  // What the player file holds now for record k.
  PlayerRecord Record(int k) const { return ReadPlayers().at(static_cast<size_t>(k - 1)); }

  DoorSysCaller caller;
  std::function<void(const lintelkit::VirtualScreen&)> watchLocalScreen;
};

}  // namespace trivolant::testing
