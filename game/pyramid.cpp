// The ranking pyramid: its screen and labels, the choice of a challenge, and the record updates after a play.
#include <array>
#include <string>

#include "text/numbers.h"
#include "game/game.h"
#include "game/pyramid_frame.h"

namespace trivolant {

using lintelkit::ClearScreen;
using lintelkit::door;
using lintelkit::GetInput;
using lintelkit::ShowText;

namespace {

const char kTopLeft = '\xDA', kHorizontal = '\xC4', kTopRight = '\xBF', kVertical = '\xB3',
           kUpTee = '\xC1', kDownTee = '\xC2', kBottomLeft = '\xC0', kBottomRight = '\xD9',
           kFullBlock = '\xDB';

// Blanks behind each pyramid row's lines on the screen (the two lowest rows are one shorter).
constexpr std::array<int, kPyramidRows + 1> kTrailingBlanks = {0, 31, 26, 21, 16, 11, 5, 0};

// Label colour of each pyramid row on the screen; row 1 blinks.
constexpr std::array<int, kPyramidRows + 1> kLabelColour = {0, 12, 15, 11, 10, 13, 14, 7};

// The challenge offers of the points game, for the candidates c1, c2 and c3.
constexpr std::array<float, 3> kOfferPoints = {2500, 2000, 1500};
constexpr std::array<const char*, 3> kOfferText = {"for 2500 points", "for 2000 points",
                                                   "for 1500 points"};
// The code characters around each candidate's number: white, light cyan, yellow.
constexpr std::array<char, 3> kCandidateCode = {'}', '@', '{'};

// The caller's record number in the file as the update's lock shows it (LocateCaller): the
// sysop's tool may have removed or moved records since the call loaded them. 0: he is gone.
int32_t PlayerRecordNumber(const PlayerFileView& record) { return LocateCaller(record); }

// The points game's defender's record number in the file as the update's lock shows it: the
// record the challenge list was drawn from when it still carries his name, else wherever his
// name stands now; 0 when the challenged place held nobody or he has been removed since.
int32_t DefenderRecordNumber(const PlayerFileView& record) {
  if (game.Defender < 1 || game.Defender > kPlayerTableSize) return 0;
  PlayerRecord& entry = game.PlayerTable[game.Defender];
  if (entry.Id < 1) return 0;
  const std::string name = lintelkit::TrimTrailingBlanks(entry.FullName.substr(0, 30));
  const int32_t found = LocatePlayerRecord(record, entry.Id, name);
  entry.Id = static_cast<int16_t>(found);
  return found;
}

// The candidates a player at place p may challenge (c1, c2, c3, each bounded), and which are listed.
struct Candidates {
  std::array<int, 3> place{};
  std::array<bool, 3> listed{};
};

Candidates CandidatesFor(float p) {
  static constexpr std::array<int, 3> kBelow = {3, 2, 1}, kLeast = {1, 2, 3}, kMost = {26, 27, 28};
  Candidates result;
  for (int i = 0; i < 3; ++i) {
    int64_t c = lintelkit::RoundHalfEven(static_cast<double>(p) - kBelow[i]);
    if (c < kLeast[i]) c = kLeast[i];
    if (c > kMost[i]) c = kMost[i];
    result.place[i] = static_cast<int>(c);
    result.listed[i] = i == 0 || static_cast<float>(c) < p;
  }
  return result;
}

void ShowCandidates(const Candidates& candidates) {
  const int background = game.settings.MessageBackground;
  ShowText("Who do you wish to challenge?",
           {.colour = 13, .background = background, .row = 18, .column = 1});
  for (int i = 0; i < 3; ++i) {
    if (!candidates.listed[i]) continue;
    const int c = candidates.place[i];
    const std::string number = "  " + lintelkit::SignForm(c);
    const std::string line = std::string(1, kCandidateCode[i]) + number.substr(number.size() - 3) +
                             kCandidateCode[i] + " - " +
                             lintelkit::TrimTrailingBlanks(game.PlayerTable[c].FullName);
    const std::string offer = PointsGame() ? kOfferText[i] : "";
    const int length = static_cast<int>(line.size());
    if (i == 0) {
      ShowText(line, {.colour = 11,
                      .background = background,
                      .row = 19,
                      .column = 1,
                      .newLine = true,
                      .codes = true});
      ShowText(offer, {.background = background,
                       .row = 19,
                       .column = length + 1,
                       .newLine = true,
                       .codes = true});
    } else {
      ShowText(line, {.colour = 11, .background = background, .column = 1, .codes = true});
      ShowText(offer,
               {.background = background, .column = length + 2, .newLine = true, .codes = true});
    }
  }
}

// Stamps the day into the caller's record before his question is claimed. When another call
// of his (on another node) has played today since this one began, he is refused as a second
// call of the day is, and no question is put: false, with NoPlay set.
bool TakeTheDay() {
  if (MarkPlayed()) return true;
  game.Defender = 0;
  game.CurrentPlayer.LastPlayed = game.TodayStamp;
  ApplyOnceADayRule();
  game.NoPlay = true;
  return false;
}

}  // namespace

// ---- Geometry ----

int PyramidRowOfPlace(int place) {
  int row = 1;
  while (row < kPyramidRows && place > row * (row + 1) / 2) ++row;
  return row;
}

int PyramidIndexInRow(int place) { return place - FirstPlaceOfRow(PyramidRowOfPlace(place)) + 1; }

int FirstPlaceOfRow(int row) { return row * (row - 1) / 2 + 1; }

int PyramidIndent(int row) { return 6 * (kPyramidRows - row); }

std::string PyramidFrameLine(int screenRow) {
  if (screenRow >= 15) {
    std::string bottom(1, kBottomLeft);
    for (int c = 1; c <= kPyramidRows; ++c) {
      bottom += std::string(10, kHorizontal);
      bottom += c < kPyramidRows ? kUpTee : kBottomRight;
    }
    return bottom;
  }
  const int row = (screenRow + 1) / 2;
  std::string line(PyramidIndent(row), ' ');
  if (screenRow % 2 == 1) {
    line += kTopLeft;
    if (row == 1) {
      line += std::string(10, kHorizontal);
    } else {
      const std::string segment = std::string(5, kHorizontal) + kUpTee + std::string(4, kHorizontal);
      for (int c = 1; c <= row; ++c) {
        if (c > 1) line += kDownTee;
        line += segment;
      }
    }
    line += kTopRight;
  } else {
    line += kVertical;
    for (int c = 1; c <= row; ++c) line += std::string(10, kFullBlock) + kVertical;
  }
  return line + std::string(kTrailingBlanks[row], ' ');
}

// ---- The screen ----

void ShowPyramid() {
  ClearScreen(&game.settings.MessageBackground);  // reduces 8 and 9 in the setting itself
  const int background = game.settings.MessageBackground;
  for (int row = 1; row <= 15; ++row) {
    ShowText(PyramidFrameLine(row),
             {.colour = 7, .background = background, .row = row, .column = 1});
  }
  for (int place = 1; place <= kPyramidPlaces; ++place) {
    const int row = PyramidRowOfPlace(place);
    const int column = PyramidIndent(row) + 2 + 11 * (PyramidIndexInRow(place) - 1);
    ShowText(PlaceLabel(place), {.colour = kLabelColour[row],
                                 .background = background,
                                 .blink = row == 1,
                                 .row = 2 * row,
                                 .column = column});
  }
}

std::string PlaceLabel(int place) {
  if (place < 1 || place > kPlayerTableSize) return std::string(10, kFullBlock);
  const PlayerRecord& entry = game.PlayerTable[place];
  auto field15 = [](const std::string& text) {
    std::string field = text.substr(0, 15);
    field.resize(15, ' ');
    return field;
  };
  std::string taken =
      lintelkit::TrimBlanks(entry.Last).empty() ? field15(entry.First) : field15(entry.Last);
  if (taken != kEmptyName) {
    taken = lintelkit::TrimBlanks(taken);
    if (taken.size() < 10) {
      const auto blanks = lintelkit::RoundHalfEven((10.0 - static_cast<double>(taken.size())) / 2);
      taken.insert(0, static_cast<size_t>(blanks), ' ');
    }
  }
  std::string label = (taken + "     ").substr(0, 10);
  if (label == "XXXXXXXXXX") label = std::string(10, kFullBlock);
  return label;
}

// ---- The challenge ----

void ChooseChallenge() {
  for (;;) {
    // The pyramid and the list are drawn from the file as it is now, not as it was when the
    // call began: other nodes' results and new players since then are shown and challenged.
    RefreshPlayers();
    ShowPyramid();
    // Read after ShowPyramid, whose ClearScreen turns a background of 8 or 9 into 0 or 1.
    const int background = game.settings.MessageBackground;
    const float place = game.CurrentPlayer.Place;
    ShowText("You are in position  }" + lintelkit::SingleSignForm(place) + "}",
             {.colour = 11,
              .background = background,
              .row = 17,
              .column = 1,
              .newLine = true,
              .codes = true});

    if (place == 1) {
      if (PointsGame() && game.PlayerTable[1].Points == game.PlayerTable[2].Points) {
        game.TieAtTheTop = true;  // he may play for the extra points
      }
      if (TopTurnedAway()) {
        ShowText("There is no one to challenge",
                 {.colour = 14, .background = background, .row = 18, .column = 1});
        ShowText("You are allowed to play again later",
                 {.background = background, .row = 19, .column = 1});
        lintelkit::PressEnter();
        game.NoPlay = true;
        // The only player of a new board is sent away without a result: the standings are
        // rebuilt all the same, so that they show him at place 1.
        if (game.PlayerFileCreated || game.JoinedThisCall) BuildBulletin();
        game.EndGameAfterPlay = true;  // the menu then ends the game
        return;
      }
      if (TopMayPlay() && game.settings.TopPlayPoints > 0) {
        ShowText("There is no one to challenge!",
                 {.colour = 14, .background = background, .row = 18, .column = 1});
        ShowText("But you still may win " + lintelkit::SingleSignForm(game.settings.TopPlayPoints) +
                     " extra points",
                 {.background = background, .row = 19, .column = 1});
        lintelkit::PressEnter();
      }
      game.Defender = 0;
      // The question is put to him without a challenge: the play counts for the day like any
      // other, so a second call today meets the once-a-day rule.
      if (!TakeTheDay()) return;
      ClaimQuestion();
      return;
    }

    const Candidates candidates = CandidatesFor(place);
    ShowCandidates(candidates);
    ShowText("Enter the number that you wish to challenge or }Q} to quit -> ",
             {.colour = 12, .background = background, .column = 1, .codes = true});
    GetInput({.echoBackground = background, .autoEnter = lintelkit::AutoEnter::AtLength,
              .promptColour = 0});
    if (lintelkit::UpperCase(door.InputResult) == "Q") {
      game.EndGameAfterPlay = true;  // the menu then ends the game, whatever case was typed
      game.NoPlay = true;
      return;
    }
    const auto typed = lintelkit::RoundHalfEven(lintelkit::NumberFromText(door.InputResult));
    int chosen = -1;
    for (int i = 0; i < 3; ++i) {
      if (candidates.listed[i] && typed == candidates.place[i]) chosen = i;
    }
    if (chosen < 0) {
      ShowText("Invalid selection!!",
               {.background = background, .blink = true, .beep = true, .column = 1});
      lintelkit::PressEnter();
      continue;
    }

    game.Defender = static_cast<int16_t>(candidates.place[chosen]);
    if (!TakeTheDay()) return;
    ClaimQuestion();
    std::string fullName = game.PlayerTable[game.Defender].FullName.substr(0, 30);
    fullName.resize(30, ' ');
    WriteLog("User challenged " + fullName);
    game.Stake = kOfferPoints[chosen];
    ClearScreen(0);
    ShowText("You have challenged " + fullName, {.row = 1, .column = 1, .newLine = true});
    return;
  }
}

// ---- Record updates after the play ----
//
// Each result is worked out from the records as the file holds them under the lock, not from
// the start-up copy: in the pyramid game the defender is whoever holds the challenged place
// now, and the places, counters and points change from what the records hold. The records a
// result changes are written together through the intent journal (UpdatePlayerRecords).

namespace {

// The record that holds a pyramid place in the file (the last one in file order before the
// first unused record, as the table is filled), other than the player's own; 0 when none.
int32_t HolderOfPlace(const PlayerFileView& record, int place, int32_t player) {
  int32_t holder = 0;
  for (int32_t n = 1; n < 32767; ++n) {
    if (record.EndsUsedRun(n)) break;
    if (record.Place(n) == place && n != player) holder = n;
  }
  return holder;
}

// The pyramid game's defender: whoever holds the challenged place now, as long as the player
// still stands below it (the sysop may have moved him up to it or past it meanwhile, or closed
// up the places over a removed player); 0 when there is none.
int32_t PyramidDefender(const PlayerFileView& record, int place, int32_t player) {
  const int16_t own = record.Place(player);
  if (own >= 1 && own <= place) return 0;
  return HolderOfPlace(record, place, player);
}

void StampPlayer(PlayerRecord& record, bool resetCounts) {
  if (resetCounts && ResetsCountsOnWin()) record.TimesChallenged = record.TimesLost = 0;
  record.LastPlayed = game.TodayStamp;
}

}  // namespace

void RecordLoss() {
  const int place = game.Defender;
  UpdatePlayerRecords(
      [&](const PlayerFileView& record) {
        const int32_t player = PlayerRecordNumber(record);
        if (player == 0) return std::vector<int32_t>{};  // removed meanwhile: nothing counts
        const int32_t holder = PyramidDefender(record, place, player);
        return holder > 0 ? std::vector<int32_t>{holder, player} : std::vector<int32_t>{player};
      },
      [](std::vector<PlayerRecord>& records) {
        if (records.size() == 2) ++records[0].TimesChallenged;
        records.back().LastPlayed = game.TodayStamp;
      });
}

void ExchangePlaces() {
  const int place = game.Defender;
  int16_t playerOldPlace = 0;
  bool swapped = false, written = false, above = false;
  UpdatePlayerRecords(
      [&](const PlayerFileView& record) {
        const int32_t player = PlayerRecordNumber(record);
        written = player > 0;
        if (!written) return std::vector<int32_t>{};  // removed meanwhile: nothing changes
        const int16_t own = record.Place(player);
        above = own >= 1 && own <= place;  // moved up to or past the place meanwhile: he keeps it
        const int32_t holder = PyramidDefender(record, place, player);
        swapped = holder > 0;
        return swapped ? std::vector<int32_t>{holder, player} : std::vector<int32_t>{player};
      },
      [&](std::vector<PlayerRecord>& records) {
        PlayerRecord& mine = records.back();
        playerOldPlace = mine.Place;
        if (swapped) {
          PlayerRecord& defender = records[0];
          defender.Place = playerOldPlace;
          ++defender.TimesChallenged;
          ++defender.TimesLost;
          game.PlayerTable[place] = WithSafeNames(defender);
        }
        // Nobody holds the challenged place (any more): the player moves up into it all the same.
        if (!above) mine.Place = static_cast<int16_t>(place);
        StampPlayer(mine, true);
      });
  if (!written) return;
  if (above) {
    game.CurrentPlayer.Place = static_cast<float>(playerOldPlace);
    return;
  }
  if (!swapped) game.PlayerTable[place].Place = playerOldPlace;
  game.CurrentPlayer.Place = static_cast<float>(place);
}

void RecordPointsResult() {
  const bool won = game.Answered;
  // The stake the player won, added to the points the file holds now.
  const float gained = won ? game.Stake : 0.0f;
  UpdatePlayerRecords(
      [&](const PlayerFileView& record) {
        const int32_t player = PlayerRecordNumber(record);
        if (player == 0) return std::vector<int32_t>{};  // removed meanwhile: nothing counts
        // A defender removed meanwhile gets nothing; the player's result stands.
        const int32_t defender = DefenderRecordNumber(record);
        return defender > 0 && defender != player ? std::vector<int32_t>{defender, player}
                                                  : std::vector<int32_t>{player};
      },
      [&](std::vector<PlayerRecord>& records) {
        if (records.size() == 2) {
          PlayerRecord& d = records[0];
          ++d.TimesChallenged;
          if (won) {
            ++d.TimesLost;
          } else {
            // The defender's reward, added to what the file holds now; points stop at the
            // long integer's ends as a win's do.
            d.Points = lintelkit::ToInt32(static_cast<double>(d.Points) + 500);
          }
        }
        PlayerRecord& mine = records.back();
        StampPlayer(mine, true);
        mine.Points = lintelkit::ToInt32(static_cast<float>(mine.Points) + gained);
      });
}

}  // namespace trivolant
