// The answer comparison: an answer field's forms, the forgiving form, the typo rule and the
// verdict on a guess.
#include "game/answer_comparison.h"

#include <algorithm>

namespace trivolant {

namespace {

// Cuts an answer field into forms and decides whether a guess matches one of them. FormsOfField
// makes the list, JudgeGuess runs its passes over that list from strict to lenient, and
// VerdictNote puts the outcome into words. The guess and the forms must arrive upper-cased,
// because the exact pass and the first typo pass compare bytes as they stand; only ForgivingForm
// and the article and letter tests fold case for themselves. Nothing is kept between calls.
bool IsDigit(unsigned char ch) { return ch >= '0' && ch <= '9'; }
// A letter of an upper-cased text: A to Z, or a code page 437 character from 128 (the accented
// letters live there).
bool IsLetter(unsigned char ch) { return (ch >= 'A' && ch <= 'Z') || ch >= 128; }
// Only a to z change. Characters from 128 stay as they are, so the two cases of an accented letter
// compare as different.
char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

// The result is a view into the caller's text, which must outlive it. A text of blanks alone
// returns early, since substr would throw on npos.
std::string_view TrimmedBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A comma or blank at position at of text stands between digits before a group of exactly
// three digits: a thousands separator.
bool ThousandsSeparator(std::string_view text, size_t at) {
  // Only the digits behind at are counted here; ForgivingForm asks only when a digit stands in
  // front. In "1,234,567" the count stops at the second comma, so both commas are separators,
  // while "1,2345" counts four and keeps its comma.
  if (text[at] != ',' && text[at] != ' ') return false;
  size_t digits = 0;
  while (at + 1 + digits < text.size() && IsDigit(static_cast<unsigned char>(text[at + 1 + digits])))
    ++digits;
  return digits == 3;
}

// The forgiving forms a text is compared in: as it is, and without its leading article.
struct ForgivingForms {
  std::string whole;
  std::string withoutArticle;
};

// The article has to come off before the forgiving form is made, as that form drops the blank
// which marks it: "THE WHO" would already be THEWHO.
ForgivingForms FormsOf(std::string_view text) {
  return {ForgivingForm(text), ForgivingForm(WithoutArticle(text))};
}

bool ForgivingMatch(const ForgivingForms& guess, const ForgivingForms& answer) {
  if (answer.whole.empty()) return false;  // an answer of punctuation alone is compared exactly
  // Both pairs are needed. "A TEAM" and "ATEAM" agree only as wholes, "THE WHO" and "WHO" only
  // without the article. An answer such as "THE ?" leaves nothing behind its article, and the
  // empty test keeps a guess of mere punctuation from matching it.
  return guess.whole == answer.whole ||
         (!answer.withoutArticle.empty() && guess.withoutArticle == answer.withoutArticle);
}

bool TypoMatch(std::string_view guess, std::string_view answer) {
  // The answer sets the limit, so a longer guess earns no extra slips.
  const int limit = SlipsForgiven(answer);
  return limit > 0 && WithinEdits(guess, answer, limit);
}

}  // namespace

std::vector<std::string> SplitAnswerForms(std::string_view field) {
  std::vector<std::string> forms;
  size_t at = 0;
  for (;;) {
    const size_t bar = field.find(kAnswerFormSeparator, at);
    const std::string_view form =
        TrimmedBlanks(field.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at));
    if (!form.empty()) forms.emplace_back(form);
    if (bar == std::string_view::npos) break;
    // After a bar at the very end, at equals the field's size; substr still accepts that and gives
    // an empty form, which is dropped.
    at = bar + 1;
  }
  return forms;
}

std::vector<std::string> FormsOfField(std::string_view field, const AnswerRules& rules) {
  if (rules.alternativeAnswers) return SplitAnswerForms(field);
  const std::string_view whole = TrimmedBlanks(field);
  // No form at all rather than an empty one, which an empty guess would match exactly.
  if (whole.empty()) return {};
  return {std::string(whole)};
}

std::string ForgivingForm(std::string_view text) {
  std::string upper(text);
  for (char& ch : upper) ch = Upper(ch);
  std::string out;
  out.reserve(upper.size());
  for (size_t i = 0; i < upper.size(); ++i) {
    const auto ch = static_cast<unsigned char>(upper[i]);
    if (IsLetter(ch) || IsDigit(ch)) {
      out.push_back(upper[i]);
      continue;
    }
    if (ch == '&') {
      // Blanks are dropped, so "R & B" and "R AND B" both become RANDB.
      out += "AND";
      continue;
    }
    // Neighbours are looked up in the source text, not in out, so a dropped character still parts
    // its neighbours. "B-52" becomes B52 because a letter stands before the hyphen, "3-2" stays
    // whole, and "1,234.5" becomes 1234.5.
    const bool digitBefore = i > 0 && IsDigit(static_cast<unsigned char>(upper[i - 1]));
    const bool digitAfter = i + 1 < upper.size() && IsDigit(static_cast<unsigned char>(upper[i + 1]));
    const bool alnumBefore =
        i > 0 && (IsLetter(static_cast<unsigned char>(upper[i - 1])) || digitBefore);
    if (ch == '-' && digitAfter && !alnumBefore) {
      out.push_back('-');  // a minus sign
    } else if (digitBefore && digitAfter && !ThousandsSeparator(upper, i)) {
      out.push_back(upper[i]);  // a decimal point, a score, a fraction
    }
  }
  return out;
}

std::string_view WithoutArticle(std::string_view text) {
  text = TrimmedBlanks(text);
  // The blank inside each article keeps "THEATRE" whole. At most one article is removed: "THE A
  // TEAM" gives "A TEAM".
  for (std::string_view article : {"THE ", "AN ", "A "}) {
    if (text.size() <= article.size()) continue;
    bool same = true;
    for (size_t i = 0; i < article.size() && same; ++i) same = Upper(text[i]) == article[i];
    if (same) {
      const std::string_view rest = TrimmedBlanks(text.substr(article.size()));
      if (!rest.empty()) return rest;
    }
  }
  return text;
}

// Blanks and punctuation do not count towards the length: "NEW YORK" has seven letters and
// forgives nothing, "SAN FRANCISCO" has twelve and forgives two.
int SlipsForgiven(std::string_view form) {
  int letters = 0;
  for (char c : form) {
    const auto ch = static_cast<unsigned char>(Upper(c));
    if (IsDigit(ch)) return 0;  // a number is right or wrong
    if (IsLetter(ch)) ++letters;
  }
  if (letters >= 12) return 2;
  if (letters >= 8) return 1;
  return 0;
}

bool WithinEdits(std::string_view a, std::string_view b, int limit) {
  if (limit < 0) return false;
  const size_t n = a.size(), m = b.size();
  // Each character of difference in length costs at least one edit. The larger size comes first
  // because size_t cannot go negative.
  if ((n > m ? n - m : m - n) > static_cast<size_t>(limit)) return false;
  // The edit distance with swaps of neighbours (optimal string alignment), three rows at a time.
  std::vector<int> before(m + 1), previous(m + 1), current(m + 1);
  for (size_t j = 0; j <= m; ++j) previous[j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    current[0] = static_cast<int>(i);
    int rowBest = current[0];
    for (size_t j = 1; j <= m; ++j) {
      const int change = a[i - 1] == b[j - 1] ? 0 : 1;
      int best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
      // A swap continues from two rows up and two columns left. For "VRIGIL" against "VIRGIL", row
      // 3, column 3 takes before[1], which is 0, plus 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        best = std::min(best, before[j - 2] + 1);
      current[j] = best;
      rowBest = std::min(rowBest, best);
    }
    if (rowBest > limit) return false;  // every way on costs more already
    // The two swaps move the finished row into previous and leave the oldest one to be
    // overwritten, so the last row is read from previous, even when a is empty.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[m] <= limit;
}

AnswerVerdict JudgeGuess(std::string_view guess, const std::vector<std::string>& forms,
                         const AnswerRules& rules) {
  const size_t usable = forms.size();
  auto verdict = [](size_t form, bool forgiving, bool typo) {
    return AnswerVerdict{.right = true, .alternative = form > 0, .forgiving = forgiving, .typo = typo};
  };
  // Each pass tries all forms before the next begins, so an exact match with a later form beats a
  // forgiving match with the first.
  for (size_t f = 0; f < usable; ++f)
    if (guess == forms[f]) return verdict(f, false, false);

  std::vector<ForgivingForms> forgivingForms;
  const ForgivingForms forgivingGuess = FormsOf(guess);
  if (rules.forgivingForm) {
    for (size_t f = 0; f < usable; ++f) {
      // Entry f belongs to forms[f]. The last typo pass relies on this list being complete, which
      // it is whenever no form matched here.
      forgivingForms.push_back(FormsOf(forms[f]));
      if (ForgivingMatch(forgivingGuess, forgivingForms[f])) return verdict(f, true, false);
    }
  }
  if (rules.typoRule) {
    for (size_t f = 0; f < usable; ++f)
      if (TypoMatch(guess, forms[f])) return verdict(f, false, true);
    if (rules.forgivingForm) {
      for (size_t f = 0; f < usable; ++f) {
        const ForgivingForms& answer = forgivingForms[f];
        if (answer.whole.empty()) continue;
        // The limit is counted afresh for each pair. "BEACH BOYZ" is three characters short of
        // THEBEACHBOYS, which forgives two, but without the article BEACHBOYS has nine letters and
        // forgives the one change.
        if (TypoMatch(forgivingGuess.whole, answer.whole) ||
            (!answer.withoutArticle.empty() &&
             TypoMatch(forgivingGuess.withoutArticle, answer.withoutArticle)))
          return verdict(f, true, true);
      }
    }
  }
  return {};
}

// A wrong guess also gives an empty note, so the text alone does not tell right from wrong.
std::string VerdictNote(const AnswerVerdict& verdict) {
  std::string rules;
  auto add = [&](const char* rule) {
    if (!rules.empty()) rules += ", ";
    rules += rule;
  };
  if (verdict.alternative) add("alternative answer");
  if (verdict.forgiving) add("forgiving form");
  if (verdict.typo) add("typo rule");
  return rules.empty() ? std::string() : " (" + rules + ")";
}

}  // namespace trivolant
