// The checks of a bank's fairness to the player: an answer that stands in its own question, and
// the same question asked twice in other words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace questions_tool {

// The words of the answer that its question gives away, joined by blanks; "" when it gives none.
// A word counts when the question holds it outside its parentheses (where a hint such as
// "(surname)" or "(Saint ...)" is given on purpose), a plural s aside, unless it is a little
// word (THE, OF, ...) or the kind of thing asked for: the word right after the question's
// WHICH or WHAT ("Which city ...", CITY), or the last word of an answer of several (MARIANA
// TRENCH) or the first of an "X OF Y" one (BATTLE OF BRITAIN) when the question writes it in
// lower case. An answer the question spells in two or three of its words (PAC MAN for PACMAN)
// gives itself away as well. Every form of the answer field is looked at.
std::string AnswerGivenAway(std::string_view question, std::string_view answerField);

// Finds questions that ask nearly the same: a form of the answer the same in the forgiving
// form, and most of the words the same (two at least, more than half of the shorter question's
// and at least half of the longer one's; little words, parentheses and a plural s aside).
class NearDuplicates {
 public:
  // One question of the bank; where names it in a report ("cat1.dat: record 5").
  void Add(std::string where, std::string_view question, std::string_view answerField);
  struct Pair {
    std::string first, second;  // the wheres, in the order the questions were added
    std::string answer;         // the form they share, as the first one writes it
  };
  // The pairs found, ordered by their later question, then their earlier one.
  std::vector<Pair> Pairs() const;

 private:
  struct Question {
    std::string where;
    std::vector<uint64_t> words;       // sorted, each once
    std::vector<std::string> answers;  // the field's forms, as written
  };
  std::vector<Question> questions_;
  // A form in the forgiving form -> the questions with it, and which of their forms it is.
  std::unordered_map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> byAnswer_;
};

}  // namespace questions_tool
