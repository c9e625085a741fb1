// The telnet and UTF-8 filters over a scripted line, and the code page 437 tables.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/link.h"

namespace lintelkit {
namespace {

// A line whose received bytes the test hands over one read at a time.
struct ScriptedLine {
  std::string received;  // arrived, not yet taken
  std::string sent;
  int opens = 0, flushes = 0;
};

class ScriptedLink final : public Link {
 public:
  explicit ScriptedLink(ScriptedLine& line) : line_(line) {}
  int Open(const LinkOpenRequest&) override {
    ++line_.opens;
    return kFossilPresent;
  }
  void Close() override {}
  void Send(std::string_view bytes) override { line_.sent.append(bytes); }
  bool ByteWaiting() override { return !line_.received.empty(); }
  uint8_t TakeByte() override {
    if (line_.received.empty()) return 0;
    const auto byte = static_cast<uint8_t>(line_.received[0]);
    line_.received.erase(0, 1);
    return byte;
  }
  void FlushReceive() override {
    ++line_.flushes;
    line_.received.clear();
  }
  bool CarrierPresent() override { return true; }
  void SetDtr(bool) override {}
  int WaitDescriptor() const override { return 7; }

 private:
  ScriptedLine& line_;
};

// What the door takes when the reads arrive one after the other (each read taken in full
// before the next comes, so filter state must carry over).
std::string Receive(Link& link, ScriptedLine& line, const std::vector<std::string>& reads) {
  std::string taken;
  for (const std::string& read : reads) {
    line.received += read;
    while (link.ByteWaiting()) taken += static_cast<char>(link.TakeByte());
  }
  return taken;
}

struct ReceiveCase {
  const char* name;
  std::vector<std::string> reads;
  std::string expected;
};

void CheckReceiving(std::unique_ptr<Link> (*make)(std::unique_ptr<Link>), const std::vector<ReceiveCase>& cases) {
  for (const ReceiveCase& c : cases) {
    ScriptedLine line;
    auto link = make(std::make_unique<ScriptedLink>(line));
    EXPECT_EQ(Receive(*link, line, c.reads), c.expected) << c.name;
  }
}

using namespace std::string_literals;
const std::string kIac = "\xff";

TEST(TelnetLink, RemovesCommandsAndNegotiationsFromWhatArrives) {
  CheckReceiving(MakeTelnetLink, {
      {"plain text", {"abc 123"}, "abc 123"},
      {"doubled IAC is one 255", {kIac + kIac + "x"}, "\xffx"},
      {"WILL WONT DO DONT", {"a\xff\xfb\x01" "b\xff\xfc\x03" "c\xff\xfd\x18" "d\xff\xfe\x1f" "e"}, "abcde"},
      {"sub-negotiation", {"a\xff\xfa\x18\x00VT100\xff\xf0" "b"s}, "ab"},
      {"IAC IAC inside a sub-negotiation", {"\xff\xfa\x18\xff\xff\x01\xff\xf0" "c"}, "c"},
      {"two-byte commands", {"a\xff\xf1" "b\xff\xf6" "c\xff\xf9" "d"}, "abcd"},
      {"CR NUL and CR LF are CR", {"x\r\0y\r\nz"s}, "x\ry\rz"},
      {"a bare CR stays", {"\ra\r\r\n"}, "\ra\r\r"},
      {"CR then IAC", {"\r\xff\xfb\x01q"}, "\rq"},
      {"negotiation split over reads", {"\xff", "\xfb", "\x01" "a"}, "a"},
      {"sub-negotiation split over reads", {"\xff\xfa", "\x18\x00xterm"s, "\xff", "\xf0Z"}, "Z"},
      {"CR LF split over reads", {"\r", "\n", "k"}, "\rk"},
      {"doubled IAC split over reads", {"\xff", "\xff"}, "\xff"},
      // A sub-negotiation that never ends stops being one after 512 bytes: what the caller
      // types behind them arrives (a real one, a terminal type or a window size, is far shorter).
      {"sub-negotiation without its end", {"\xff\xfa\x18" + std::string(511, 'z'), "hello\r"}, "hello\r"},
      {"sub-negotiation of 512 bytes with its end", {"\xff\xfa\x18" + std::string(509, 'z') + "\xff\xf0" "ok"}, "ok"},
  });
}

// The ANSI probe empties the line while a client's negotiation may be on its way in pieces:
// a command cut by the flush must neither swallow the keys after it nor leave its own bytes
// (a window width of 80 is "P") among them.
TEST(TelnetLink, AFlushKeepsTheCommandsInStep) {
  const std::string naws = "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s;  // window 80 x 24
  struct Case {
    const char* name;
    std::string seen;     // taken in by the filter before the flush
    std::string flushed;  // arrived, not yet looked at, when the flush comes
    std::string after;    // arrives after the flush
  };
  const Case cases[] = {
      {"flush takes a sub-negotiation's end", "a" + naws.substr(0, 4), naws.substr(4), "x"},
      {"flush takes a sub-negotiation's start", "", naws.substr(0, 4), naws.substr(4) + "x"},
      {"flush inside an option", "", "\xff\xfb", "\x18x"},
      {"flush between CR and LF", "\r", "", "\nx"},
  };
  for (const Case& c : cases) {
    ScriptedLine line;
    auto link = MakeTelnetLink(std::make_unique<ScriptedLink>(line));
    Receive(*link, line, {c.seen});
    line.received = c.flushed;
    link->FlushReceive();
    EXPECT_EQ(Receive(*link, line, {c.after}), "x") << c.name;
  }
}

TEST(TelnetLink, DoublesAnOutgoing255AndOffersTheDoorsOptionsOnce) {
  ScriptedLine line;
  auto link = MakeTelnetLink(std::make_unique<ScriptedLink>(line));
  EXPECT_EQ(link->Open({}), kFossilPresent);
  EXPECT_EQ(line.sent, "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03");  // WILL ECHO, WILL SGA, DO SGA
  line.sent.clear();
  link->Close();
  link->Open({});
  EXPECT_EQ(line.sent, "") << "a re-open offers nothing again";
  link->Send("a\xff" "b\r\n");
  EXPECT_EQ(line.sent, "a\xff\xff" "b\r\n");
  EXPECT_EQ(link->WaitDescriptor(), 7);
}

TEST(Utf8Link, SendsCodePage437AsUtf8) {
  struct Case {
    std::string door;
    std::string caller;
  };
  const std::vector<Case> cases = {
      {"\x1b[1;33mHi\r\n\x07\x0c", "\x1b[1;33mHi\r\n\x07\x0c"},  // controls and sequences act
      {"\x01\x1f\x7f", "\x01\x1f\x7f"},                          // 1-31 and 127 stay controls
      {"\xc9\xcd\xbb\xb3\xdb", "\u2554\u2550\u2557\u2502\u2588"},
      {"\x80\x82\xe1\xe6\xfd", "\u00C7\u00E9\u00DF\u00B5\u00B2"},
      {"\xff", "\u00A0"},
  };
  for (const Case& c : cases) {
    ScriptedLine line;
    auto link = MakeUtf8Link(std::make_unique<ScriptedLink>(line));
    link->Send(c.door);
    EXPECT_EQ(line.sent, c.caller) << ::testing::PrintToString(c.door);
  }
}

TEST(Utf8Link, TakesWhatTheCallerTypesAsCodePage437) {
  CheckReceiving(MakeUtf8Link, {
      {"ASCII and controls", {"ab\r\x1b[A\x08"}, "ab\r\x1b[A\x08"},
      {"accented letters", {"\xc3\xa9\xc3\x87\xc3\xbc"}, "\x82\x80\x81"},
      {"box and block", {"\xe2\x95\x94\xe2\x96\x88"}, "\xc9\xdb"},
      {"look-alikes", {"\xce\xb2\xce\xbc"}, "\xe1\xe6"},  // Greek beta and mu
      {"no glyph: dropped", {"a\xe2\x82\xac" "b"}, "ab"},  // euro sign
      {"a PC symbol is not a control", {"\xe2\x98\xba" "c"}, "c"},  // smiley
      {"malformed bytes dropped", {"\xff\x80" "d\xc0\xaf" "e"}, "de"},
      {"sequence cut short", {"\xc3" "a"}, "a"},
      {"split over reads", {"\xe2\x95", "\x94", "!"}, "\xc9!"},
  });
}

TEST(Utf8Link, FlushDropsWhatWasDecodedToo) {
  ScriptedLine line;
  auto link = MakeUtf8Link(std::make_unique<ScriptedLink>(line));
  line.received = "ab";
  ASSERT_TRUE(link->ByteWaiting());
  link->FlushReceive();
  EXPECT_FALSE(link->ByteWaiting());
  EXPECT_EQ(link->TakeByte(), 0);
  EXPECT_EQ(line.flushes, 1);
}

TEST(Cp437, EveryUpperGlyphGoesToUnicodeAndBack) {
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t glyph = Cp437Glyph(static_cast<uint8_t>(byte));
    EXPECT_NE(glyph, 0u) << byte;
    EXPECT_EQ(Cp437FromUnicode(glyph), byte == 0x20 ? 0x20 : byte) << byte;
    std::string utf8;
    AppendUtf8(utf8, glyph);
    Utf8Decoder decoder;
    char32_t decoded = 0;
    Utf8Decoder::Result result = Utf8Decoder::Result::Pending;
    for (const char c : utf8) result = decoder.Feed(static_cast<uint8_t>(c), decoded);
    EXPECT_EQ(result, Utf8Decoder::Result::Complete) << byte;
    EXPECT_EQ(decoded, glyph) << byte;
  }
  EXPECT_EQ(Cp437Glyph(0), U' ');
  EXPECT_EQ(Cp437Glyph(0x01), U'\u263A');
  EXPECT_EQ(Cp437Glyph(0x7F), U'\u2302');
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), -1);
}

TEST(Cp437, Utf8DecoderRefusesOverlongFormsAndSurrogates) {
  const std::vector<std::string> bad = {"\xc0\x80", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf8"};
  for (const std::string& bytes : bad) {
    Utf8Decoder decoder;
    char32_t decoded = 0;
    bool complete = false;
    for (const char c : bytes) complete |= decoder.Feed(static_cast<uint8_t>(c), decoded) == Utf8Decoder::Result::Complete;
    EXPECT_FALSE(complete) << ::testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace lintelkit
