// The question tool's fairness checks: answers their question gives away, and questions that
// ask nearly the same with the same answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/trivolant-questions/fairness.h"

namespace questions_tool {
namespace {

// One row of the table below. The answer may list several accepted forms parted by bars, as in
// "HOMER|VIRGIL", and given is the exact text expected back from AnswerGivenAway, not just a flag.
struct GivenAwayCase {
  const char* question;
  const char* answer;
  const char* given;  // "" when the question is fair
};

// The expected text is spelt as in the answer, not as in the question: "Roman baths" yields BATH
// and "Pac Man" yields PACMAN. With several accepted forms, one is enough to give the answer away:
// "Maro" betrays "VIRGIL|MARO", though "Vergilius" does not count as VIRGIL.
TEST(QuestionFairnessTest, AnswersTheirQuestionGivesAway) {
  // Several rows work as contrasts, so keep both sides when editing. MEXICO CITY is given away by
  // "Mexico" but fair where only "city" recurs. HOT CROSS BUN reports CROSS although "bun" is in
  // the question too, since a bun is what is asked for. BELOW is offered in the open question,
  // while MALE stands only in parentheses.
  const GivenAwayCase cases[] = {
      {"What is the capital city of Mexico?", "MEXICO CITY", "MEXICO"},
      {"Which city is the capital of the Canadian province of Quebec?", "QUEBEC CITY", "QUEBEC"},
      {"Which nephew of Napoleon became emperor of France (name and numeral)?", "NAPOLEON III",
       "NAPOLEON"},
      {"Which English queen was called Bloody Mary (name and numeral)?", "MARY I", "MARY"},
      {"Which dessert was named after the soprano Nellie Melba? (two words)", "PEACH MELBA", "MELBA"},
      {"Which spiced fruit bun marked with a cross is eaten at Easter?", "HOT CROSS BUN", "CROSS"},
      {"Which black Tasmanian animal is famous for its screeching? (two words)", "TASMANIAN DEVIL",
       "TASMANIAN"},
      {"Which English city is named after its Roman baths?", "BATH", "BATH"},  // a plural s aside
      {"Does an acid have a pH below or above 7?", "BELOW", "BELOW"},
      {"Which arcade game stars a yellow Pac Man?", "PACMAN", "PACMAN"},      // spelt in two words
      {"Which poet wrote the Aeneid?", "HOMER|VIRGIL", ""},
      {"Which Roman poet, Publius Vergilius Maro, wrote the Aeneid?", "VIRGIL|MARO", "MARO"},
      // The kind of thing asked for, and hints in parentheses, give nothing away.
      {"Which trench holds the deepest known point in the oceans?", "MARIANA TRENCH", ""},
      {"Which city held the 1968 Summer Olympic Games?", "MEXICO CITY", ""},
      {"Which small sweet pie filled with dried fruit is eaten at Christmas?", "MINCE PIE", ""},
      {"Which 1940 air battle over southern England did the RAF win?", "BATTLE OF BRITAIN", ""},
      {"Which cape did Bartolomeu Dias first name the Cape of Storms?", "CAPE OF GOOD HOPE", ""},
      {"On which island (Saint ...) did Napoleon die in exile?", "SAINT HELENA", ""},
      {"In seahorses, which parent carries the eggs? (male or female)", "MALE", ""},
      {"Which sea (two words) lies between Britain and Norway?", "NORTH SEA", ""},
      {"In which city is the Burj Khalifa?", "DUBAI", ""},
      {"Who wrote 'A Wrinkle in Time'?", "L'ENGLE", ""},
      {"How many legs has a spider?", "8", ""},
      {"How many beats does a semibreve last in 4/4 time?", "4", "4"},
  };
  // The rows share this one check, so the streamed question and answer tell which row failed;
  // EXPECT_EQ lets the remaining rows run.
  for (const GivenAwayCase& c : cases)
    EXPECT_EQ(AnswerGivenAway(c.question, c.answer), c.given) << c.question << " " << c.answer;
}

// Neither condition is enough alone. Records 4 and 5 of q.dat share the answer 8 and the frame
// "How many ... does ... have", yet must not pair.
TEST(QuestionFairnessTest, NearDuplicatesShareAnAnswerAndMostWords) {
  NearDuplicates bank;
  bank.Add("q.dat: record 2", "What is the capital of France?", "PARIS");
  bank.Add("q.dat: record 3", "In which city is the Eiffel Tower?", "PARIS");
  bank.Add("q.dat: record 4", "How many legs does a spider have?", "8");
  bank.Add("q.dat: record 5", "How many sides does an octagon have?", "8");
  bank.Add("q.dat: record 6", "Who wrote the play Hamlet?", "SHAKESPEARE");
  bank.Add("q.dat: record 7", "Which composer wrote the ballet 'Swan Lake'?", "TCHAIKOVSKY");
  bank.Add("q.dat: record 8", "What is the capital city of France?", "Paris");
  // Pairs with record 3 through PARIS, despite the leading THE and the second accepted form.
  bank.Add("q.dat: record 9", "In which city would you find the Eiffel Tower?", "THE PARIS|LUTETIA");
  bank.Add("other.dat: record 2", "How many legs has a spider?", "EIGHT|8");
  bank.Add("other.dat: record 3", "Which playwright wrote 'Hamlet'?", "WILLIAM SHAKESPEARE|SHAKESPEARE");
  bank.Add("other.dat: record 4", "What is the capital of Italy?", "ROME");        // other answer
  bank.Add("other.dat: record 5", "What is the capital of France?", "LYON");       // other answer
  bank.Add("other.dat: record 6", "Which composer wrote 'The Nutcracker'?", "TCHAIKOVSKY");
  const std::vector<NearDuplicates::Pair> pairs = bank.Pairs();
  std::vector<std::string> found;
  for (const auto& pair : pairs) found.push_back(pair.first + " & " + pair.second + ": " + pair.answer);
  // Comparing whole vectors fixes the order and number of pairs as well as their text, with the
  // record added earlier named first in each.
  EXPECT_EQ(found, (std::vector<std::string>{
                       "q.dat: record 2 & q.dat: record 8: PARIS",
                       "q.dat: record 3 & q.dat: record 9: PARIS",
                       "q.dat: record 4 & other.dat: record 2: 8",
                       "q.dat: record 6 & other.dat: record 3: SHAKESPEARE",
                   }));
}

}  // namespace
}  // namespace questions_tool
