// Playing a question: the instructions, the question and guess boxes, the clue, the stake and the result screens.
#include <array>
#include <string>
#include <vector>

#include "text/numbers.h"
#include "game/game.h"

namespace trivolant {

using lintelkit::ClearScreen;
using lintelkit::door;
using lintelkit::GetInput;
using lintelkit::ShowText;

namespace {

// Slots run from 1 to kPlayerTableSize. The range test comes before the table is indexed, and a
// Defender of 0, meaning nobody is challenged, gives an empty name.
std::string DefenderName() {
  if (game.Defender < 1 || game.Defender > kPlayerTableSize) return "";
  return lintelkit::TrimTrailingBlanks(game.PlayerTable[game.Defender].FullName);
}

// The guess boxes: three positions used in turn, each with its own colour.
struct GuessBox {
  // First row of the box; the clue, the prompt and the messages are placed relative to it.
  int top;
  // Used for the box fill, the clue and the prompt alike.
  int colour;
};
// Each box is five rows high, so they fill rows 6-10, 11-15 and 16-20 below the question box on
// rows 1-5. A new top row must keep that spacing, or the boxes overlap.
constexpr std::array<GuessBox, 3> kGuessBoxes = {{{6, 14}, {11, 11}, {16, 12}}};

void ShowInstructions() {
  ClearScreen(0);
  auto line = [](std::string_view text, int colour, bool codes, bool blankLineAfter) {
    ShowText(text, {.colour = colour, .column = 1, .newLine = true, .codes = codes});
    if (blankLineAfter) lintelkit::NewLines(1);
  };
  line("The format of the answer will be shown to you", 15, false, true);
  line("All alpha characters will be shown as a }*}", 10, true, true);
  line("All numeric characters(digits) will be shown as a }N}", 14, true, true);
  line("There can be any combination of *'s or N's and will be shown that way", 14, false, true);
  line("Special characters }(!@#$%^&*()_+)} will be shown as they appear in the answer", 11, true,
       true);
  line("You will have %}" + lintelkit::SignForm(game.settings.GuessCount) +
           "} chances to answer correctly",
       10, true, false);
  // The same test, points game with a defender, decides in AfterGuesses whether the 500 points are
  // paid.
  if (PointsGame() && game.Defender != 0) {
    lintelkit::NewLines(1);
    line("If your answer is wrong {" + DefenderName() + "{ will receive 500 points", 15, true,
         false);
  }
  lintelkit::NewLines(1);
  // This text shows MinutesPerGuess, while RunGuesses times the input with SecondsPerGuess; the
  // promise holds only if the two settings agree.
  line("You will have %`" + lintelkit::SignForm(game.settings.MinutesPerGuess) +
           "` minutes for each guess ",
       15, true, false);

  if (game.Defender != 0 && game.CurrentPlayer.Sex == "M" &&
      lintelkit::TrimTrailingBlanks(game.PlayerTable[game.Defender].Sex) == "F") {
    ShowText("Remember be a Gentleman!", {.colour = 14, .row = 18, .centre = true});
  }
  ShowText("G O O D   L U C K !", {.blink = true, .row = 20, .centre = true});
  lintelkit::PressEnter();
  ClearScreen(0);
}

// Draws on rows 1 to 5 and does not wait for a key. RunGuesses leaves the screen uncleared, so the
// question stays in view above the guesses.
void ShowQuestion() {
  lintelkit::DrawBox({.topRow = 1, .leftColumn = 1, .bottomRow = 5, .rightColumn = 79,
                      .lineStyle = 2, .frameColour = 10, .frameBackground = 1, .fillColour = 14,
                      .fillBackground = 1, .title = "Question", .titleColour = 11,
                      .titleBackground = 1});
  WriteLog("Question: " + game.QuestionText);
  ShowText(game.QuestionText, {.colour = 14, .background = 1, .row = 3, .column = 3});
  if (ShowsAuthor() && !game.AuthorText.empty()) {
    ShowText("Question Entered by: " + game.AuthorText,
             {.colour = 10, .background = 1, .row = 4, .column = 3});
  }
}

// Puts guesses until one is right, the caller declines another or the count runs out. The outcome
// is left in game.Answered and game.LastMissed, which AfterGuesses and ShowResult read.
void RunGuesses() {
  const int32_t seconds = game.settings.SecondsPerGuess;
  // A working copy: setting it to 0 is how the loop is ended early, without touching the setting.
  int remaining = game.settings.GuessCount;
  int n = 0;
  // A guess count below 1 puts no guess; more than ten cannot be named.
  while (remaining > 0 && n < 10) {
    --remaining;
    ++n;
    // n counts from 1, so guess 3 gives index 2 (row 16) and guess 4 gives index 0, drawing over
    // the first box at row 6 again.
    const GuessBox& box = kGuessBoxes[(n - 1) % 3];
    const int top = box.top, c = box.colour;

    std::string title = game.PositionName[n] + " guess";
    // Read afresh for each box, so a deduction after a miss shows in the next title.
    if (PointsGame()) title += " - " + lintelkit::SingleSignForm(game.Stake) + " points";
    lintelkit::DrawBox({.topRow = top, .leftColumn = 1, .bottomRow = top + 4, .rightColumn = 79,
                        .lineStyle = 2, .frameColour = 10, .frameBackground = 1, .fillColour = c,
                        .fillBackground = 1, .title = title, .titleColour = 11,
                        .titleBackground = 1});
    ShowText("Clue:        }" + game.ClueText + " }",
             {.colour = c, .background = 1, .row = top + 2, .column = 3, .codes = true});

    // The sysop sees the answer on his own screen only; it is never sent to the caller.
    if (lintelkit::CallerOnLine() && !game.NoShowAnswer) {
      lintelkit::LocalLocate(23, 1);
      lintelkit::LocalPrint("Correct answer is " + game.AnswerText);
    }

    GetInput({.timeout = seconds, .echoBackground = 1, .autoEnter = lintelkit::AutoEnter::AtLength,
              .prompt = "Your Answer: ", .promptColour = c, .promptBackground = 1, .row = top + 3,
              .column = 3});
    // Must come before CheckGuess, which overwrites InputResult with its upper-case form.
    WriteLog("Guess " + lintelkit::SignForm(n) + " " + door.InputResult);
    // Both flags are cleared for each guess and CheckGuess sets exactly one, so after the loop
    // they describe the last guess alone.
    game.LastMissed = false;
    game.Answered = false;
    CheckGuess();
    if (game.Answered) remaining = 0;

    // Skipped after the final guess, whose miss is reported by AfterGuesses instead.
    if (game.LastMissed && remaining > 0) {
      // An input of "-1" is reported as a time-out. It has already gone through CheckGuess, so
      // running out of time uses up a guess like a wrong answer.
      if (door.InputResult == "-1") {
        ShowText("Keyboard time out!", {.colour = 12, .blink = true, .row = top + 5, .column = 3});
      } else {
        ShowText("Sorry your answer was incorrect", {.row = top + 5, .column = 3});
      }
      GetInput({.timeout = seconds, .autoEnter = lintelkit::AutoEnter::AtLength,
                .prompt = "Would you like to try again? (Y/n) ", .promptColour = 10, .row = top + 6,
                .column = 3});
      // Only N stops; Enter or any other reply goes on. LastMissed stays true after N, so giving
      // up counts as a loss.
      if (lintelkit::UpperCase(door.InputResult) == "N") remaining = 0;
      // Runs only while guesses remain: with three guesses, a stake of 1000 and a deduction of
      // 100, the titles show 1000, 900 and 800, and the third miss takes nothing more.
      if (DeductsOnMiss()) game.Stake -= game.settings.MissDeduction;
    }
  }
}

// Settles a lost question on the defender's side. When LastMissed is false, after a right answer
// or when no guess was put, it only clears the screen.
void AfterGuesses() {
  ClearScreen(0);
  if (!game.LastMissed) return;
  ShowText("Sorry all your answers were incorrect!", {.colour = 10, .row = 5, .centre = true});
  ShowText("Better luck next time!!", {.colour = 11, .row = 7, .centre = true});
  if (game.Defender == 0) return;
  if (PointsGame()) {
    int32_t& points = game.PlayerTable[game.Defender].Points;
    // The sum is formed in double because adding 500 to a large int32_t could overflow. points
    // refers to the table entry itself, and ShowResult calls RecordPointsResult afterwards.
    points = lintelkit::ToInt32(static_cast<double>(points) + 500);  // the defender's reward
  } else {
    RecordLoss();
  }
}

void OfferAnswer() {
  ClearScreen(0);
  ShowText("Since the SYSOP is such a nice person", {.row = 4, .centre = true});
  ShowText("you are allowed to look at the correct answer", {.row = 5, .centre = true});
  ShowText("Do you want to see the correct answer? (y/N)  ",
           {.colour = 12, .row = 7, .centre = true});
  GetInput({.autoEnter = lintelkit::AutoEnter::AtLength, .promptColour = 12});
  // Only Y shows the answer, so Enter alone declines, as the (y/N) prompt says.
  if (lintelkit::UpperCase(door.InputResult) != "Y") return;
  ShowText("Question was ", {.colour = 10, .row = 10, .centre = true});
  ShowText(game.QuestionText, {.colour = 14, .row = 12, .centre = true});
  ShowText("Correct answer is: ", {.colour = 10, .row = 14, .centre = true});
  ShowText(game.AnswerText, {.colour = 14, .row = 16, .centre = true});
  lintelkit::PressEnter();
  WriteLog("User wanted to see the answer");
}

void ShowResult() {
  game.CurrentPlayer.LastPlayed = game.TodayStamp;
  if (game.Answered) {
    game.AnsweredThisCall = true;  // the counter moves on after a correct answer
    ClearScreen(0);
    lintelkit::DrawBox({.topRow = 5, .leftColumn = 1, .bottomRow = 9, .rightColumn = 79,
                        .lineStyle = 2, .frameBackground = 1, .fillColour = 15,
                        .fillBackground = 1});
    ShowText("Congratulations You answered correctly!!",
             {.colour = 14, .background = 1, .row = 7, .centre = true});
    // The caller is told of the result once it is stored: a write that fails (a full disk)
    // ends the call in the error report before he reads of points or a place he did not get.
    if (PointsGame()) {
      game.CurrentPlayer.Points += game.Stake;
      RecordPointsResult();
      ShowText("You now have " + lintelkit::SingleSignForm(game.CurrentPlayer.Points) + " points",
               {.colour = 10, .row = 11, .centre = true});
    } else {
      if (game.Defender != 0) ExchangePlaces();
      ShowText("You have just exchanged places with }" + DefenderName() + "}",
               {.colour = 10, .row = 11, .centre = true, .codes = true});
    }
    lintelkit::PressEnter();
    WriteLog("User answered correctly" + game.AcceptedBy);
    BuildBulletin();
  }
  if (game.LastMissed) {
    if (PointsGame() && game.Defender != 0) {
      RecordPointsResult();
      ShowText(DefenderName() + " has just earned another 500 points", {.row = 10, .centre = true});
      lintelkit::PressEnter();
    }
    if (OffersAnswer()) OfferAnswer();
    BuildBulletin();
  }
}

}  // namespace

void CheckGuess() {
  door.InputResult = lintelkit::UpperCase(door.InputResult);
  // Blanks typed before or after the guess do not make a right answer wrong (the log has
  // the guess as typed).
  const std::string guess = lintelkit::TrimBlanks(door.InputResult);
  // The answer's forms, the first first; each rule the configuration switches on may let a
  // guess through, and the log says which ones it needed.
  std::vector<std::string> forms = {game.AnswerText};
  forms.insert(forms.end(), game.OtherAnswers.begin(), game.OtherAnswers.end());
  const AnswerVerdict verdict = JudgeGuess(guess, forms, ComparisonRules());
  game.AcceptedBy = VerdictNote(verdict);
  if (verdict.right) {
    game.Answered = true;
    return;
  }
  const std::string& answer = game.AnswerText;
  std::string& clue = game.ClueText;
  clue.resize(answer.size(), '*');
  for (size_t x = 0; x < answer.size(); ++x) {
    if (clue[x] == ' ') continue;
    clue[x] = x < guess.size() && guess[x] == answer[x] ? answer[x] : '*';
  }
  game.LastMissed = true;
}

void PlayQuestion() {
  WriteLog("User elected to play");
  // Cleared here because it is tested after ChooseChallenge, and a value left from an earlier
  // round would end this one.
  game.NoPlay = false;
  if (game.CurrentPlayer.TimesChallenged != 0) {
    ShowText("You have been challenged " +
                 lintelkit::SingleSignForm(game.CurrentPlayer.TimesChallenged) +
                 " times and have lost " + lintelkit::SingleSignForm(game.CurrentPlayer.TimesLost) +
                 " times",
             {.colour = 11, .row = game.MenuRow + 2, .centre = true});
  }

  game.CurrentPlayer.LastPlayed = game.TodayStamp;
  // No question to put (the question file is missing or short): back to the menu, no play.
  // Q at the category prompt ends the game, as Q at the challenge prompt does.
  game.CategoryQuit = 0;
  if (!DrawQuestion()) {
    if (game.CategoryQuit == 1) game.EndGameAfterPlay = true;
    return;
  }

  ChooseChallenge();
  // Backing out here leaves PlayedToday unset and the question counter where it was.
  if (game.NoPlay) return;

  game.PlayedToday = true;
  // Has to precede RunGuesses, which shows the stake in the box titles and lowers it after misses.
  if (TopMayPlay() && game.Defender == 0) game.Stake = game.settings.TopPlayPoints;

  ShowInstructions();
  ShowQuestion();
  // RunGuesses clears these only inside its loop; with a guess count below 1, ShowResult would
  // otherwise act on the flags of the previous question.
  game.Answered = false;
  game.LastMissed = false;
  RunGuesses();
  // Must run before ShowResult, so that the defender's points are in the table when
  // RecordPointsResult is called.
  AfterGuesses();
  ShowResult();

  // Reached after wins and losses alike, but not after the early returns above. It follows
  // ShowResult, which sets AnsweredThisCall on a win.
  if (!HoldsQuestion()) AdvanceQuestionCounter();
}

}  // namespace trivolant
