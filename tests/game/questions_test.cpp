// The question bank: scrambling, record layout, the clue, drawing and the shared counter.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/game/game_fixture.h"

namespace trivolant::testing {
namespace {

// Checks the question bank from the bytes up: the scrambling, the 135-byte record built on it, the
// clue made from an answer, and the draw that ties them to a counter file. Record 1 of the
// question file is the header with the last record's number, so questions start at record 2. The
// draw takes the record the counter names and fills the game's question, answer, clue and author;
// a separate advance moves the counter on. The last tests damage or remove the files and check
// what the player, the log and the counter show.
TEST(ScrambleTest, ScramblingTwiceGivesThePlainTextBack) {
  std::string text = "NEW YORK";
  Scramble(text, "ABC");
  EXPECT_EQ(static_cast<unsigned char>(text[0]), ('N' ^ 'A' ^ 0x80));
  EXPECT_EQ(static_cast<unsigned char>(text[3]), (' ' ^ 'A' ^ 0x80));  // key position 3 % 3
  // Text and key are ASCII, so their XOR keeps the top bit clear and 0x80 sets it: ' ' ^ 'A' is
  // 0x61 and becomes 0xE1. A scrambled byte can therefore be told from the plain blanks that pad a
  // field.
  for (unsigned char ch : text) EXPECT_GE(ch, 0x80);  // never a padding blank
  Scramble(text, "ABC");
  EXPECT_EQ(text, "NEW YORK");
  // An empty key leaves the text as it is; the key position is taken modulo the key length, which
  // must not be zero.
  std::string unchanged = "TEXT";
  Scramble(unchanged, "");
  EXPECT_EQ(unchanged, "TEXT");
  std::string empty;
  Scramble(empty, kDefaultQuestionKey);
  EXPECT_EQ(empty, "");
}

// The fields lie at fixed offsets: question 0-69, answer 70-109, author 110-134, together 135
// bytes. Padding stays plain blanks, outside the scrambling, and blanks around a text are gone
// once it is read back.
TEST(QuestionRecordTest, FieldsAreScrambledPaddedAndReadBack) {
  const QuestionRecord q{"  WHAT IS THE CAPITAL OF FRANCE?", "PARIS  ", "JANE DOE"};
  const std::string bytes = EncodeQuestionRecord(q, kDefaultQuestionKey);
  ASSERT_EQ(bytes.size(), 135u);
  // The question is 2 blanks and 30 characters long, so bytes 32 to 69 must be padding.
  EXPECT_EQ(bytes.substr(32, 38), std::string(38, ' '));        // question padding
  EXPECT_EQ(bytes.substr(70 + 7, 33), std::string(33, ' '));    // answer padding
  EXPECT_EQ(bytes.substr(110 + 8, 17), std::string(17, ' '));   // author padding
  const QuestionRecord back = DecodeQuestionRecord(bytes, kDefaultQuestionKey);
  EXPECT_EQ(back.Question, "WHAT IS THE CAPITAL OF FRANCE?");
  EXPECT_EQ(back.Answer, "PARIS");
  EXPECT_EQ(back.Author, "JANE DOE");
  // The no-author mark is written like a name but read back as empty, so callers need to test only
  // for an empty author.
  EXPECT_EQ(DecodeQuestionRecord(EncodeQuestionRecord({"Q", "A", kNoAuthor}, "k"), "k").Author, "");
  // Padding has to be dropped before unscrambling: a blank put through Scramble would turn into a
  // high byte, and an empty record would read as garbage.
  const QuestionRecord blank = DecodeQuestionRecord(std::string(135, ' '), kDefaultQuestionKey);
  EXPECT_EQ(blank.Question, "");
  EXPECT_EQ(blank.Answer, "");
  EXPECT_EQ(blank.Author, "");
  // The header is not scrambled, but it is padded to the full record length so that record n
  // starts at byte 135 * (n - 1).
  EXPECT_EQ(EncodeQuestionHeader(250), "250" + std::string(132, ' '));
}

TEST(ClueTest, CapitalsBecomeStarsAndDigitsN) {
  EXPECT_EQ(BuildClue("ABC 12-Z"), "*** NN-*");
  EXPECT_EQ(BuildClue("NEW YORK"), "*** ****");
  // Lower-case letters, punctuation and blanks pass through unchanged, so an answer must be in
  // capitals for its letters to be hidden.
  EXPECT_EQ(BuildClue("mixed, 7!"), "mixed, N!");
  EXPECT_EQ(BuildClue(""), "");
}

// Runs the draw directly, without a whole call, on a local door and files in the scratch
// directory.
class DrawTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Platform("TRIVIA.CFG");
    // The door is reset onto the platform made just above, so Platform has to come first; the call
    // fields are set after the reset.
    lintelkit::ResetDoor(platform.get());
    lintelkit::door.call.LocalMode = 1;
    // Spelled in capitals while WriteNumbered creates the file in lower case: the draw has to find
    // it whatever its case.
    game.QuestionFile = "QUESTIONS.DAT";
    game.settings.PlayerFile = "players.dat";  // the counter's lock lives on it
    // A held question: the draw reads the counter and the advance moves it, as before a draw
    // claimed its question (ClaimTest covers that).
    game.settings.HoldQuestion = "Y";
    game.LogOn = false;
  }
  // Questions numbered by their record: "QUESTION n" with answer "ANSWER n".
  void WriteNumbered(int lastRecord, int records) {
    // Here records counts the header too, so 4 gives questions 2, 3 and 4. lastRecord is only what
    // the header claims and may differ from what is written.
    std::vector<QuestionRecord> questions;
    for (int n = 2; n <= records; ++n)
      questions.push_back({"QUESTION " + std::to_string(n), "ANSWER " + std::to_string(n), kNoAuthor});
    WriteQuestions(questions, "questions.dat", lastRecord);
  }
  // Returns the raw bytes with the line end, so a test can tell a rewritten counter from one left
  // alone.
  std::string Counter() const { return scratch.Read("nextques.dat"); }
};

// No counter is written beforehand: the draw itself creates it with 2. Drawing does not move it
// on, so without the advance the same question would come again.
TEST_F(DrawTest, FirstDrawStartsAtRecordTwoAndTheAdvanceMovesOn) {
  WriteNumbered(4, 4);
  ASSERT_TRUE(DrawQuestion());
  EXPECT_FLOAT_EQ(game.QuestionNumber, 2);
  EXPECT_EQ(game.QuestionText, "QUESTION 2");
  EXPECT_EQ(game.AnswerText, "ANSWER 2");
  EXPECT_EQ(game.ClueText, "****** N");
  EXPECT_EQ(game.AuthorText, "");
  EXPECT_EQ(Counter(), "2\r\n");
  AdvanceQuestionCounter();
  EXPECT_EQ(Counter(), "3\r\n");
  ASSERT_TRUE(DrawQuestion());
  EXPECT_EQ(game.QuestionText, "QUESTION 3");
}

// The wrap belongs to the draw, not the advance: after record 250 the counter is left at 251, and
// the next draw finds it past the header's 250, asks record 2 and writes 2 back. A counter of 0
// also asks record 2, but the file keeps its 0.
TEST_F(DrawTest, CounterWrapsBehindTheLastRecordAndZeroAsksRecordTwo) {
  WriteNumbered(250, 250);
  scratch.Write("nextques.dat", "250\r\n");
  ASSERT_TRUE(DrawQuestion());
  EXPECT_EQ(game.QuestionText, "QUESTION 250");
  AdvanceQuestionCounter();
  EXPECT_EQ(Counter(), "251\r\n");
  ASSERT_TRUE(DrawQuestion());
  EXPECT_EQ(game.QuestionText, "QUESTION 2");
  EXPECT_EQ(Counter(), "2\r\n");
  scratch.Write("nextques.dat", "0\r\n");
  ASSERT_TRUE(DrawQuestion());
  EXPECT_EQ(game.QuestionText, "QUESTION 2");
  EXPECT_EQ(Counter(), "0\r\n");  // not rewritten
}

// With no number in the header, a counter of 3 ends as a wrap does: record 2 is asked and 2 is
// written back, although record 3 exists.
TEST_F(DrawTest, HeaderWithoutNumberAlwaysAsksRecordTwo) {
  WriteNumbered(4, 4);
  std::string bytes = scratch.Read("questions.dat");
  bytes.replace(0, 3, "abc");
  scratch.Write("questions.dat", bytes);
  scratch.Write("nextques.dat", "3\r\n");
  ASSERT_TRUE(DrawQuestion());
  EXPECT_EQ(game.QuestionText, "QUESTION 2");
  EXPECT_EQ(Counter(), "2\r\n");
}

// A whole call: the player chooses to play, hears that there are no questions, and is back
// at the menu with the counter where it was.
class NoQuestionsTest : public GameFixture {};

TEST_F(NoQuestionsTest, MissingOrShortQuestionFileSaysSoInsteadOfShowingGarbage) {
  struct Case {
    const char* what;
    int lastRecord;  // 0: no question file at all
    int records;
    int counter;
    bool hole;       // the counter's record was never written (NUL bytes)
    const char* logged;
  };
  // The counters stay within the header's number, so no wrap hides the gap. In the short case the
  // file ends after 10 * 135 = 1350 bytes, while record 20 would start at byte 2565.
  for (const Case& c :
       {Case{"missing", 0, 0, 2, false, "No questions available: question file QUESTIONS.DAT is missing\r\n"},
        Case{"short", 250, 10, 20, false, "holds no record 20 (its header says 250)\r\n"},
        Case{"hole", 10, 10, 5, true, "holds no record 5 (its header says 10)\r\n"}}) {
    SCOPED_TRACE(c.what);
    // Configuration, caller, players and log are written anew for each case, since the call before
    // it has used them.
    WriteConfig();
    WriteDoorSys(DoorSysCaller{});
    WritePlayers({MakePlayer(1, "JOHN", "SMITH", "JOHN SMITH", "950101", 1)});
    scratch.Write("trvl.log", "");
    if (c.lastRecord > 0) {
      std::vector<QuestionRecord> questions;
      for (int n = 2; n <= c.records; ++n) questions.push_back({"QUESTION", "ANSWER", kNoAuthor});
      WriteQuestions(questions, "questions.dat", c.lastRecord);
      if (c.hole) {
        std::string bytes = scratch.Read("questions.dat");
        // Record 5 starts at byte 135 * 4 = 540. NUL bytes are not the blanks of an empty record,
        // and the game must report them as a record that is not there.
        bytes.replace(135 * (c.counter - 1), 135, std::string(135, '\0'));
        scratch.Write("questions.dat", bytes);
      }
    } else {
      std::remove((scratch.path() + "/questions.dat").c_str());
    }
    scratch.Write("nextques.dat", std::to_string(c.counter) + "\r\n");
    Platform();
    AnswerProbe();
    Type({"x", "\r", "\r", "Q\r"});  // title, play, ENTER after the message, quit
    ASSERT_EQ(RunGame(), 0);
    EXPECT_NE(Sent().find("Sorry, there are no questions available right now"), std::string::npos);
    EXPECT_EQ(Sent().find("The format of the answer will be shown to you"), std::string::npos);
    EXPECT_NE(scratch.Read("trvl.log").find(c.logged), std::string::npos) << scratch.Read("trvl.log");
    // The counter must not move, or a question would be passed over that nobody was asked.
    EXPECT_EQ(scratch.Read("nextques.dat"), std::to_string(c.counter) + "\r\n");
    EXPECT_EQ(lintelkit::DosFileExists("questions.dat"), c.lastRecord > 0);  // nothing made up
    EXPECT_EQ(ReadPlayers()[0].LastPlayed, "950101");  // the day still counts as unplayed
  }
}

// An empty file is treated like a missing counter and gets a 2 written, unlike a file holding 0,
// which is left as it is.
TEST_F(DrawTest, EmptyCounterFileCountsAsNew) {
  WriteNumbered(4, 4);
  scratch.Write("nextques.dat", "");
  ASSERT_TRUE(DrawQuestion());
  EXPECT_EQ(game.QuestionText, "QUESTION 2");
  EXPECT_EQ(Counter(), "2\r\n");
}

}  // namespace
}  // namespace trivolant::testing
