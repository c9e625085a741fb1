// Lucky Number: a door on Lintelkit in which the caller guesses a number from 1 to 100 in seven
// tries, told "higher" or "lower" after each, and wins two minutes of call time for each number
// found; the board gets the minutes back in its drop file when the caller leaves.
#include <charconv>
#include <random>
#include <string>
#include <string_view>

#include "text/blanks_and_case.h"  // TrimBlanks, UpperCase
#include "framework/door.h"
#include "platform/platform.h"          // MakeLinuxPlatform
#include "platform/program_names.h"     // SetProgramNames
#include "platform/program_options.h"   // AnswerHelpOrVersion, UnknownLoneOption

namespace {

using lintelkit::door;

constexpr int kHighest = 100;     // the number lies in 1..kHighest
constexpr int kTries = 7;         // enough to find any of them by halving
constexpr int kPrizeMinutes = 2;  // call time won for each number found

const char* const kUsage =
    "Usage: lucky-number CONFIG [LOCAL] [/FD] [/TELNET|/RAW] [/UTF8]\n"
    "       lucky-number --help | --version\n"
    "\n"
    "A door for BBS callers: guess the lucky number from 1 to 100 in seven tries and win two\n"
    "minutes of call time. Line 1 of CONFIG names the board's drop file, lines 2-4 the\n"
    "board's name and the sysop's first and last name.\n";

const char* const kLicence =
    "An example door of Lintelkit.\n"
    "Licence: MIT, free to use, copy, change and pass on, with no warranty.\n";

// The caller's guess, or 0 when the line is no number of the range.
int GuessFrom(std::string_view line) {
  int guess = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), guess);
  if (error != std::errc{} || end != line.data() + line.size()) return 0;
  return guess >= 1 && guess <= kHighest ? guess : 0;
}

// The minutes the caller has left now, as the status line shows them.
int MinutesLeft() {
  lintelkit::WorkOutMinutes();
  return door.call.MinutesLeftNow;
}

// One round: true when the caller found the number. Q at any guess ends the call.
bool PlayRound(int lucky) {
  lintelkit::ShowText("I have a lucky number from 1 to 100. You have {7{ tries.",
                      {.colour = 11, .newLine = true, .codes = true});
  for (int tried = 1; tried <= kTries;) {
    const std::string prompt = "Guess " + std::to_string(tried) + " of " + std::to_string(kTries) +
                               " (Q quits): ";
    lintelkit::GetInput({.maxLength = 3, .prompt = prompt, .promptColour = 14});
    const std::string answer = lintelkit::UpperCase(lintelkit::TrimBlanks(door.InputResult));
    if (answer == "Q") lintelkit::DoorExit("Y");
    const int guess = GuessFrom(answer);
    if (guess == 0) {  // not counted as a try
      lintelkit::ShowText("A number from 1 to 100, please.", {.colour = 12, .newLine = true});
      continue;
    }
    ++tried;
    if (guess < lucky) {
      lintelkit::ShowText("Higher!", {.colour = 13, .newLine = true});
    } else if (guess > lucky) {
      lintelkit::ShowText("Lower!", {.colour = 13, .newLine = true});
    } else {
      return true;
    }
  }
  lintelkit::ShowText("Out of tries: the lucky number was }" + std::to_string(lucky) + "}.",
                      {.colour = 12, .newLine = true, .codes = true});
  return false;
}

void PlayLuckyNumber() {
  door.call.DoorName = "Lucky Number ";  // the status line shows DoorName + DoorVersion
  door.call.DoorShortName = "LUCK";
  door.call.DoorVersion = "1.0 ";
  lintelkit::DoorStart();                // configuration, drop file, caller's line, status line
  lintelkit::ClearScreen(0);
  lintelkit::ProbeAnsi();                // does the caller's terminal answer as ANSI does?

  lintelkit::ShowText("Welcome to }Lucky Number}, " + door.call.FirstName + "!",
                      {.colour = 10, .newLine = true, .codes = true});
  std::random_device seed;
  std::mt19937 numbers(seed());
  std::uniform_int_distribution<int> pick(1, kHighest);
  for (;;) {
    const int minutes = MinutesLeft();
    lintelkit::ShowText("You have {" + std::to_string(minutes) + (minutes == 1 ? "{ minute left." : "{ minutes left."),
                        {.colour = 7, .newLine = true, .codes = true});
    if (PlayRound(pick(numbers))) {
      door.call.MinutesDeducted -= kPrizeMinutes;  // given back to the board at exit
      lintelkit::DrawStatusLine();                 // the sysop sees the new time at once
      lintelkit::ShowText("Lucky you! Two minutes more for your call.",
                          {.colour = 10, .beep = true, .newLine = true});
    }
    lintelkit::GetInput({.maxLength = 1,
                         .autoEnter = lintelkit::AutoEnter::AtLength,
                         .prompt = "Another round (Y/N)? ",
                         .promptColour = 14});
    if (lintelkit::UpperCase(door.InputResult) != "Y") lintelkit::DoorExit("Y");
    lintelkit::ClearScreen(0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // LUCKY_NUMBER_COM1, LUCKY_NUMBER_CONSOLE_DIR, ...; console sockets lucky-number-node<N>.sock,
  // which trivolant-console --door lucky-number attaches to.
  lintelkit::SetProgramNames({.environmentPrefix = "LUCKY_NUMBER", .socketName = "lucky-number"});
  if (lintelkit::AnswerHelpOrVersion(
          argc, argv, {.name = "lucky-number", .version = "1.0", .usage = kUsage, .licence = kLicence}))
    return 0;
  if (lintelkit::UnknownLoneOption(argc, argv, "lucky-number")) return lintelkit::kExitUsage;
  auto platform = lintelkit::MakeLinuxPlatform(argc, argv);
  return lintelkit::RunDoor(*platform, PlayLuckyNumber);  // DoorExit's or the error's exit code
}
