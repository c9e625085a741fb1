// Key decoding as a pure table: the bytes a terminal sends, in one piece or split, to PC keys.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"

namespace lintelkit {
namespace {

using Keys = std::vector<std::string>;

// Feeds the pieces one after the other, then lets a held key expire (as the short wait does).
Keys Decode(const std::vector<std::string>& pieces, bool expire = true) {
  KeyDecoder decoder;
  Keys keys;
  for (const std::string& piece : pieces) decoder.Feed(piece, keys);
  if (expire && decoder.Pending()) decoder.Expire(keys);
  return keys;
}

TEST(KeyDecoder, WholeSequencesGiveTheirPcKeys) {
  struct Case {
    std::string typed;
    Keys keys;
  };
  const std::vector<Case> cases = {
      {"\x1b[A\x1bOA\x1b[B\x1b[C\x1b[D", {ScanKey(scan::Up), ScanKey(scan::Up), ScanKey(scan::Down), ScanKey(scan::Right), ScanKey(scan::Left)}},
      {"\x1b[1;5A", {ScanKey(scan::Up)}},  // modifiers are not told apart
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {ScanKey(scan::F1), ScanKey(scan::F2), ScanKey(scan::F3), ScanKey(scan::F4)}},
      {"\x1b[[A\x1b[[E", {ScanKey(scan::F1), ScanKey(scan::F5)}},  // the Linux console
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~", {ScanKey(scan::F1), ScanKey(scan::F5), ScanKey(scan::F6), ScanKey(scan::F10)}},
      {"\x1b[H\x1b[1~\x1b[7~\x1b[F\x1b[4~\x1b[8~", {ScanKey(scan::Home), ScanKey(scan::Home), ScanKey(scan::Home), ScanKey(scan::End), ScanKey(scan::End), ScanKey(scan::End)}},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {ScanKey(scan::PgUp), ScanKey(scan::PgDn), ScanKey(scan::Ins), ScanKey(scan::Del)}},
      {"\x1bx\x1bX\x1bn\x1b" "a\x1b" "1\x1b" "0", {ScanKey(scan::AltX), ScanKey(scan::AltX), ScanKey(scan::AltN), ScanKey(0x1E), ScanKey(0x78), ScanKey(0x81)}},
      {"\x1bOM", {"\r"}},
      // rxvt and urxvt: Alt before a key as ESC in front of its sequence, Ctrl and Shift as
      // the sequence's last character; each gives the key itself and nothing after it is lost.
      {"\x1b\x1b[21~\x1b\x1bOP\x1b\x1b[A", {ScanKey(scan::F10), ScanKey(scan::F1), ScanKey(scan::Up)}},
      {"\x1b[15^\x1b[19@\x1b[7$z\x1b[23$y", {ScanKey(scan::F5), ScanKey(scan::F8), ScanKey(scan::Home), "z", "y"}},
      {"\x1b\x1b", {"\x1b", "\x1b"}},
      {"\x1b\x1bq", {"\x1b", ScanKey(0x10)}},
      {"\x1b", {"\x1b"}},
      {"\x1b\r", {"\x1b", "\r"}},
      {"\r\x7f\x08" "aB1\x03\x13\x1a", {"\r", "\b", "\b", "a", "B", "1", "\x03", "\x13", "\x1a"}},
      {"\xc3\xa9\xe2\x95\x94", {"\x82", "\xc9"}},
      {"\xe2\x82\xac" "z", {"z"}},       // no code page 437 glyph: nothing
      {"\x1b[99~z\x1b[Zy", {"z", "y"}},  // no PC key: nothing
      {"\x1b[1\x01" "q", {"\x01", "q"}}, // a broken sequence is dropped up to what broke it
      // Numbers too long for any key: no overflow, and no key for the "~" form.
      {"\x1bO77777777777777P\x1b[99999999999999999~k", {ScanKey(scan::F1), "k"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode({c.typed}), c.keys) << ::testing::PrintToString(c.typed);
}

// A slow link splits a sequence over reads: it is held until the rest comes, at every split
// point, and nothing of it is typed into the caller's line as ESC and "[A".
TEST(KeyDecoder, SequencesSplitAcrossReadsAreJoined) {
  for (const std::string& sequence : {std::string("\x1b[A"), std::string("\x1b[21~"), std::string("\x1bOP"),
                                      std::string("\x1b[[B"), std::string("\x1b[1;5C"), std::string("\x1bx"),
                                      std::string("\xe2\x95\x94"), std::string("\x1b\x1b[21~")}) {
    const Keys whole = Decode({sequence});
    ASSERT_EQ(whole.size(), 1u) << ::testing::PrintToString(sequence);
    for (size_t cut = 1; cut < sequence.size(); ++cut) {
      KeyDecoder decoder;
      Keys keys;
      decoder.Feed(sequence.substr(0, cut), keys);
      EXPECT_TRUE(keys.empty()) << "nothing before the rest has come";
      EXPECT_TRUE(decoder.Pending());
      decoder.Feed(sequence.substr(cut), keys);
      EXPECT_EQ(keys, whole) << ::testing::PrintToString(sequence) << " cut at " << cut;
      EXPECT_FALSE(decoder.Pending());
    }
  }
}

// What never gets its rest counts as it stands once the short wait is over: a lone ESC is
// the ESC key; the start of a sequence is dropped.
TEST(KeyDecoder, AHeldKeyExpiresAsItStands) {
  EXPECT_EQ(Decode({"a\x1b"}, false), Keys{"a"});
  EXPECT_EQ(Decode({"a\x1b"}), (Keys{"a", "\x1b"}));
  EXPECT_EQ(Decode({"\x1b[", "1"}), Keys{});
  EXPECT_EQ(Decode({"\x1b[[", ""}), Keys{});
  EXPECT_EQ(Decode({"\xe2\x95"}), Keys{});
  KeyDecoder decoder;
  Keys keys;
  decoder.Feed("\x1b", keys);
  decoder.Expire(keys);
  decoder.Feed("[A", keys);  // came too late: typed characters after the ESC key
  EXPECT_EQ(keys, (Keys{"\x1b", "[", "A"}));
}

}  // namespace
}  // namespace lintelkit
