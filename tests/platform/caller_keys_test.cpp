// The caller's key bytes: what each terminal sequence gives the input loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/caller_keys.h"

namespace lintelkit {
namespace {

// What the input loop takes from these reads, in order, through one reader (so a sequence
// may be split over reads), one read gapMs after the other.
std::string Taken(const std::vector<std::string>& reads, int64_t gapMs = 10) {
  CallerKeys keys;
  std::string taken;
  int64_t nowMs = 5000;
  for (const std::string& read : reads) {
    nowMs += gapMs;
    for (const char byte : read) {
      const uint8_t key = keys.Take(static_cast<uint8_t>(byte), nowMs);
      if (key != 0) taken += static_cast<char>(key);
    }
  }
  return taken;
}

struct KeysCase {
  const char* name;
  std::vector<std::string> reads;
  std::string expected;
};

TEST(CallerKeys, TerminalSequencesGiveNothingAndTextPasses) {
  const KeysCase cases[] = {
      {"plain text and controls", {"ab 1\r\b\x7f"}, "ab 1\r\b\x7f"},
      {"cursor keys", {"a\x1b[A\x1b[B\x1b[C\x1b[Db"}, "ab"},
      {"cursor keys, application mode", {"a\x1bOA\x1bOB\x1bOC\x1bODb"}, "ab"},
      {"Home End Delete Insert PgUp PgDn", {"a\x1b[1~\x1b[4~\x1b[3~\x1b[2~\x1b[5~\x1b[6~b"}, "ab"},
      {"Home and End, xterm", {"a\x1b[H\x1b[F\x1bOH\x1bOFb"}, "ab"},
      {"function keys", {"a\x1bOP\x1bOS\x1b[15~\x1b[24~b"}, "ab"},
      {"with modifiers", {"a\x1b[1;5C\x1b[3;2~\x1bO5Pb"}, "ab"},
      {"Linux console F1-F5", {"a\x1b[[A\x1b[[Eb"}, "ab"},
      {"cursor position report", {"\x1b[24;80Rm"}, "m"},
      {"device attributes", {"\x1b[?62;22;1c" "\x1b[>0;136;0c" "y"}, "y"},
      {"bracketed paste marks", {"\x1b[200~hi\x1b[201~\r"}, "hi\r"},
      {"keypad ENTER, application mode", {"ok\x1bOM"}, "ok\r"},
      {"keypad digits and signs, application mode",
       {"\x1bOp\x1bOq\x1bOy\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOX"}, "019*+,-./="},
      {"split over reads", {"a\x1b", "[", "2", "4;80", "R", "b\x1bO", "Ac"}, "abc"},
      {"ESC before another key", {"\x1bq\x1b\x1b[Ax"}, "qx"},
      {"a CR breaks a sequence and counts", {"ab\x1b[2\r", "c"}, "ab\rc"},
      {"a byte above 126 breaks a sequence", {"\x1b[1\xe9z"}, "\xe9z"},
  };
  for (const KeysCase& c : cases) EXPECT_EQ(Taken(c.reads), c.expected) << c.name;
}

// The ESC key pressed on its own, and typing after it: a terminal sends a key's bytes at
// once, a caller does not type that fast.
TEST(CallerKeys, TypingWellAfterEscIsText) {
  const int64_t gap = CallerKeys::kSequenceGapMs;
  EXPECT_EQ(Taken({"\x1b", "OHIO\r"}, gap + 1), "OHIO\r");
  EXPECT_EQ(Taken({"\x1b", "[A"}, gap + 1), "[A");
  EXPECT_EQ(Taken({"\x1b", "OHIO\r"}, gap), "IO\r") << "within the gap: Home";
  EXPECT_EQ(Taken({"\x1b[", "1;5", "D", "x"}, 10 * gap), "x") << "a begun sequence waits";
}

TEST(CallerKeys, EveryLineEndIsOneEnter) {
  const KeysCase cases[] = {
      {"CR", {"a\rb\r"}, "a\rb\r"},
      {"CR LF", {"a\r\nb\r\n"}, "a\rb\r"},
      {"CR LF split over reads", {"a\r", "\nb"}, "a\rb"},
      {"LF alone", {"a\nb\n"}, "a\rb\r"},
      {"two LFs are two", {"\n\n"}, "\r\r"},
      {"CR CR LF is two", {"\r\r\n"}, "\r\r"},
      {"an LF after a CR and a key", {"\ra\n"}, "\ra\r"},
      {"an LF after a cursor key", {"\r\x1b[A\n"}, "\r\r"},
      {"keypad ENTER, then CR LF", {"\x1bOM\r\n"}, "\r\r"},
  };
  for (const KeysCase& c : cases) EXPECT_EQ(Taken(c.reads), c.expected) << c.name;
}

}  // namespace
}  // namespace lintelkit
