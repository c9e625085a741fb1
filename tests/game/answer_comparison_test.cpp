// The answer comparison: guesses judged against answer fields under each set of rules, the
// forgiving form, the typo rule's edits and the log's note.
#include <gtest/gtest.h>

#include <string>

#include "game/answer_comparison.h"

namespace trivolant::testing {
namespace {

// Rules written as letters: F forgiving form, A alternative answers, T typo rule.
AnswerRules Rules(std::string_view letters) {
  return {.forgivingForm = letters.find('F') != std::string_view::npos,
          .alternativeAnswers = letters.find('A') != std::string_view::npos,
          .typoRule = letters.find('T') != std::string_view::npos};
}

struct GuessCase {
  const char* guess;  // as CheckGuess hands it on: upper case, outer blanks removed
  const char* field;  // the answer field as the bank holds it
  const char* rules;
  bool right;
  const char* note;   // what the log adds to "User answered correctly"
};

TEST(AnswerComparisonTest, GuessesAreJudgedAsTheRulesSay) {
  const GuessCase cases[] = {
      // No rule switched on: the field itself, exactly.
      {"PAC-MAN", "PAC-MAN", "", true, ""},
      {"PACMAN", "PAC-MAN", "", false, ""},
      {"BEN HUR", "BEN-HUR", "", false, ""},
      {"VIRGIL", "VIRGIL|VERGIL", "", false, ""},  // the bar is part of the answer
      {"VIRGIL|VERGIL", "VIRGIL|VERGIL", "", true, ""},
      {"10000", "10,000", "", false, ""},
      {"BEATLES", "THE BEATLES", "", false, ""},
      {"EYJAFJALAJOKULL", "EYJAFJALLAJOKULL", "", false, ""},
      {"SACHER TORTE", "SACHERTORTE", "", false, ""},
      // The forgiving form: punctuation, inner blanks, a leading article, thousands separators.
      {"PACMAN", "PAC-MAN", "F", true, " (forgiving form)"},
      {"BEN HUR", "BEN-HUR", "F", true, " (forgiving form)"},
      {"LENGLE", "L'ENGLE", "F", true, " (forgiving form)"},
      {"WHAM", "WHAM!", "F", true, " (forgiving form)"},
      {"DEVIL", "DE VIL", "F", true, " (forgiving form)"},
      {"SACHER TORTE", "SACHERTORTE", "F", true, " (forgiving form)"},
      {"BEATLES", "THE BEATLES", "F", true, " (forgiving form)"},
      {"THE BEATLES", "BEATLES", "F", true, " (forgiving form)"},
      {"ACAPPELLA", "A CAPPELLA", "F", true, " (forgiving form)"},
      {"CAPPELLA", "A CAPPELLA", "F", true, " (forgiving form)"},
      {"ROCK AND ROLL", "ROCK & ROLL", "F", true, " (forgiving form)"},
      {"10000", "10,000", "F", true, " (forgiving form)"},
      {"10 000", "10,000", "F", true, " (forgiving form)"},
      {"1,000,000", "1000000", "F", true, " (forgiving form)"},
      {"B52", "B-52", "F", true, " (forgiving form)"},
      {"1000", "10,000", "F", false, ""},
      {"35", "3.5", "F", false, ""},         // a decimal point is part of the number
      {"10", "1-0", "F", false, ""},         // so is the dash of a score
      {"40", "-40", "F", false, ""},         // and a minus sign
      {"1", "-1", "F", false, ""},
      {"-1", "1", "F", false, ""},           // a timed-out guess stays wrong
      {"!", "WHAM!", "F", false, ""},
      {"", "?!", "F", false, ""},            // an answer of punctuation alone is compared exactly
      {"?!", "?!", "F", true, ""},
      {"EYJAFJALAJOKULL", "EYJAFJALLAJOKULL", "F", false, ""},
      {"VIRGIL", "VIRGIL|VERGIL", "F", false, ""},
      // Alternative answers: every form; the note says when it was not the first.
      {"VIRGIL", "VIRGIL|VERGIL", "A", true, ""},
      {"VERGIL", "VIRGIL|VERGIL", "A", true, " (alternative answer)"},
      {"VERGIL", "VIRGIL | VERGIL", "A", true, " (alternative answer)"},
      {"RE", "RA|RE", "A", true, " (alternative answer)"},
      {"RA", "RA|RE", "A", true, ""},
      {"RI", "RA|RE", "A", false, ""},
      {"MINOANS", "MINOAN|MINOANS", "A", true, " (alternative answer)"},
      {"FIORD", "FJORD|FIORD", "A", true, " (alternative answer)"},
      {"COLLINS", "MITCHELL|COLLINS", "A", true, " (alternative answer)"},
      {"", "|", "A", false, ""},
      {"HOME", "HOME|", "A", true, ""},
      {"L ENGLE", "ALCOTT|L'ENGLE", "AF", true, " (alternative answer, forgiving form)"},
      // The typo rule: one slip from 8 letters, two from 12; numbers and shorter answers exact.
      {"EYJAFJALAJOKULL", "EYJAFJALLAJOKULL", "T", true, " (typo rule)"},     // one left out
      {"EYJAFJALAJOKUL", "EYJAFJALLAJOKULL", "T", true, " (typo rule)"},      // two
      {"EYJAFJALAJOKL", "EYJAFJALLAJOKULL", "T", false, ""},                  // three
      {"EYJAFJALLAJOKULLS", "EYJAFJALLAJOKULL", "T", true, " (typo rule)"},   // one put in
      {"DIDJERIDOO", "DIDGERIDOO", "T", true, " (typo rule)"},                // one changed
      {"CLEOAPTRA", "CLEOPATRA", "T", true, " (typo rule)"},                  // a swap
      {"COLUMBIA", "COLOMBIA", "T", true, " (typo rule)"},                    // 8 letters
      {"SACHER TORTE", "SACHERTORTE", "T", true, " (typo rule)"},             // the blank put in
      {"SACHRTORT", "SACHERTORTE", "T", false, ""},                           // 11 letters: one
      {"MICHAELANGLO", "MICHELANGELO", "T", true, " (typo rule)"},            // 12 letters: two
      {"DECIBLE", "DECIBEL", "T", false, ""},                                 // 7 letters
      {"DECIBELS", "DECIBEL", "T", false, ""},
      {"MINOANS", "MINOAN", "FAT", false, ""},
      {"FIORD", "FJORD", "FAT", false, ""},
      {"VERGIL", "VIRGIL", "FAT", false, ""},
      {"RE", "RA", "FAT", false, ""},
      {"10,001", "10,000", "FAT", false, ""},                                 // a number
      {"APOLLO 12", "APOLLO 11", "FAT", false, ""},                           // holds a number
      {"", "EYJAFJALLAJOKULL", "T", false, ""},
      // Rules together: the strictest one that matches is the one noted.
      {"SACHER TORTE", "SACHERTORTE", "FAT", true, " (forgiving form)"},
      {"SACHER-TORT", "SACHERTORTE", "FAT", true, " (forgiving form, typo rule)"},
      {"THE EYJAFJALAJOKULL", "EYJAFJALLAJOKULL", "FAT", true, " (forgiving form, typo rule)"},
      {"ANTANANRIVO", "TANA|ANTANANARIVO", "FAT", true, " (alternative answer, typo rule)"},
      {"VERGIL", "VIRGIL|VERGIL", "FAT", true, " (alternative answer)"},
      {"BEN HUR", "BEN-HUR", "FAT", true, " (forgiving form)"},
      {"BEN-HUR", "BEN-HUR", "FAT", true, ""},
      {"BENHUT", "BEN-HUR", "FAT", false, ""},
  };
  for (const GuessCase& c : cases) {
    const AnswerRules rules = Rules(c.rules);
    const AnswerVerdict verdict = JudgeGuess(c.guess, FormsOfField(c.field, rules), rules);
    EXPECT_EQ(verdict.right, c.right) << c.guess << " for " << c.field << " with " << c.rules;
    EXPECT_EQ(VerdictNote(verdict), c.note) << c.guess << " for " << c.field << " with " << c.rules;
  }
}

TEST(AnswerComparisonTest, FormsOfAnAnswerField) {
  using Forms = std::vector<std::string>;
  EXPECT_EQ(SplitAnswerForms("VIRGIL|VERGIL"), (Forms{"VIRGIL", "VERGIL"}));
  EXPECT_EQ(SplitAnswerForms(" VIRGIL | VERGIL "), (Forms{"VIRGIL", "VERGIL"}));
  EXPECT_EQ(SplitAnswerForms("A||B|"), (Forms{"A", "B"}));
  EXPECT_EQ(SplitAnswerForms("NEW YORK"), (Forms{"NEW YORK"}));
  EXPECT_EQ(SplitAnswerForms(" | "), Forms{});
  EXPECT_EQ(FormsOfField(" VIRGIL|VERGIL ", {}), (Forms{"VIRGIL|VERGIL"}));
  EXPECT_EQ(FormsOfField("", {}), Forms{});
  EXPECT_EQ(FormsOfField("|VERGIL", {.alternativeAnswers = true}), (Forms{"VERGIL"}));
}

TEST(AnswerComparisonTest, TheForgivingFormAndTheTypoRulesParts) {
  EXPECT_EQ(ForgivingForm("l'engle"), "LENGLE");
  EXPECT_EQ(ForgivingForm("AT&T"), "ATANDT");
  EXPECT_EQ(ForgivingForm("3 1/2"), "3 1/2");  // between digits everything but a separator stays
  EXPECT_EQ(ForgivingForm("12 345 678"), "12345678");
  EXPECT_EQ(ForgivingForm("1,5"), "1,5");
  EXPECT_EQ(ForgivingForm("CAF\x82 NOIR"), "CAF\x82NOIR");  // code page letters are letters
  EXPECT_EQ(WithoutArticle("THE HAGUE"), "HAGUE");
  EXPECT_EQ(WithoutArticle("an  apple"), "apple");
  EXPECT_EQ(WithoutArticle("A"), "A");
  EXPECT_EQ(WithoutArticle("THE "), "THE");
  EXPECT_EQ(WithoutArticle("THEBES"), "THEBES");
  EXPECT_EQ(WithoutArticle("ANT"), "ANT");
  for (const auto& [form, slips] : std::vector<std::pair<const char*, int>>{
           {"DECIBEL", 0}, {"DECIBELS", 1}, {"SACHER TORTE", 1}, {"MICHELANGELO", 2},
           {"EYJAFJALLAJOKULL", 2}, {"APOLLO ELEVEN", 2}, {"APOLLO 11", 0}, {"10,000", 0}, {"", 0}}) {
    EXPECT_EQ(SlipsForgiven(form), slips) << form;
  }
  EXPECT_TRUE(WithinEdits("ABCD", "ABCD", 0));
  EXPECT_TRUE(WithinEdits("ABCD", "BACD", 1));   // a swap is one edit
  EXPECT_FALSE(WithinEdits("ABCD", "BADC", 1));  // two swaps are two
  EXPECT_TRUE(WithinEdits("ABCD", "BADC", 2));
  EXPECT_FALSE(WithinEdits("ABCD", "ABCDEF", 1));
  EXPECT_TRUE(WithinEdits("", "AB", 2));
  EXPECT_FALSE(WithinEdits("KITTEN", "SITTING", 2));
  EXPECT_TRUE(WithinEdits("KITTEN", "SITTING", 3));
  EXPECT_FALSE(WithinEdits(std::string(5000, 'A'), std::string(5001, 'B'), 2));  // a long guess
}

}  // namespace
}  // namespace trivolant::testing
