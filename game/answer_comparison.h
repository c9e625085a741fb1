// How a guess is judged against an answer field: the field's forms, the forgiving form and the
// typo rule, as the sysop switches them on. Shared by the door and the sysop's question tool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trivolant {

// Separates the forms of an answer field when alternative answers are on ("VIRGIL|VERGIL").
inline constexpr char kAnswerFormSeparator = '|';

// ours: the comparison rules a configuration switches on; all off, a guess is right only when
// it is the answer field itself, upper-cased, blanks around it set aside.
struct AnswerRules {
  bool forgivingForm = false;       // punctuation, inner blanks, a leading THE / A / AN and
                                    // thousands separators do not count; & reads AND
  bool alternativeAnswers = false;  // every form of the field between '|' is right
  bool typoRule = false;            // one slip forgiven from 8 letters, two from 12
};

// The forms of an answer field split at '|', each without its outer blanks; an empty form
// (two '|' together, or one at an end) is left out.
std::vector<std::string> SplitAnswerForms(std::string_view field);

// The forms a guess is judged against: with alternative answers the field's forms, else the
// whole field (outer blanks removed) as one form, '|' and all. Without forms, no guess is right.
std::vector<std::string> FormsOfField(std::string_view field, const AnswerRules& rules);

// The text as the forgiving comparison sees it: upper case, & read as AND, and only letters
// (A to Z, and the code page's characters from 128) and digits kept. Two things between digits
// stay, since they change the number: a minus sign in front of one, and any character between
// two digits other than a thousands separator (a comma or blank before a group of three
// digits): "10,000" gives 10000, "3.5" stays 3.5, "-40" stays -40.
std::string ForgivingForm(std::string_view text);
// The text without a leading THE, A or AN when a blank and more follow it.
std::string_view WithoutArticle(std::string_view text);

// The slips the typo rule forgives in a guess at this form: none when it holds a digit or
// fewer than 8 letters, one from 8 letters, two from 12.
int SlipsForgiven(std::string_view form);
// Whether a can be made b with at most limit edits: a character put in, taken out or changed,
// or two neighbours swapped.
bool WithinEdits(std::string_view a, std::string_view b, int limit);

// ours: the outcome of a guess, with the rules it needed to be right.
struct AnswerVerdict {
  bool right = false;
  bool alternative = false;  // it matched a form after the first
  bool forgiving = false;    // only the forgiving form made it match
  bool typo = false;         // only the typo rule made it match
};

// Judges a guess (upper-cased, outer blanks removed) against the answer's forms (FormsOfField),
// the first one first. The strictest comparison that matches decides, so that a guess is put down to a rule
// only when it needed it: exact, then the forgiving form, then the typo rule on the text as it
// is, then the typo rule on the forgiving form.
AnswerVerdict JudgeGuess(std::string_view guess, const std::vector<std::string>& forms,
                         const AnswerRules& rules);
// What the log adds to a right answer: "" when it was the first form exactly, else the rules
// it needed in parentheses after a blank (" (typo rule)", " (alternative answer, forgiving
// form)").
std::string VerdictNote(const AnswerVerdict& verdict);

}  // namespace trivolant
