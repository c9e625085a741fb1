// The fairness checks of a bank: answers given away by their own question, and near-duplicate
// questions with the same answer.
#include "tools/trivolant-questions/fairness.h"

#include <algorithm>
#include <array>
#include <set>

#include "game/answer_comparison.h"

namespace questions_tool {

namespace {

// Words that say nothing of what is asked.
constexpr std::array<std::string_view, 54> kLittleWords = {
    "THE",   "A",    "AN",    "OF",   "IN",    "ON",    "AT",    "TO",    "FOR",  "AND", "OR",
    "BY",    "WITH", "FROM",  "AS",   "INTO",  "IS",    "ARE",   "WAS",   "WERE", "BE",  "BEEN",
    "WHAT",  "WHICH", "WHO",  "WHOM", "WHOSE", "WHERE", "WHEN",  "WHY",   "HOW",  "MANY", "MUCH",
    "DID",   "DOES", "DO",    "HAS",  "HAVE",  "HAD",   "THIS",  "THAT",  "THESE", "THOSE", "ITS",
    "IT",    "THEY", "THEIR", "HIS",  "HER",   "HE",    "SHE",   "YOU",   "YOUR", "OUR"};

bool IsLittleWord(std::string_view word) {
  return std::find(kLittleWords.begin(), kLittleWords.end(), word) != kLittleWords.end();
}

bool IsWordCharacter(unsigned char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch >= 128;
}

bool IsDigits(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plural s set aside, so that BATHS finds BATH.
std::string Folded(std::string word) {
  if (word.size() > 3 && word.back() == 'S') word.pop_back();
  return word;
}

// A word worth comparing: not a little word, and more than a single letter (a digit is a word).
bool Telling(std::string_view word) {
  return !IsLittleWord(word) && (word.size() > 1 || IsDigits(word));
}

struct Word {
  std::string upper;  // upper case
  bool capital;       // written with a capital, and not as the text's first word
};

// The words of a text, outside its parentheses when outsideParentheses (an unclosed one runs
// to the end).
std::vector<Word> WordsOf(std::string_view text, bool outsideParentheses) {
  std::vector<Word> words;
  int depth = 0;
  size_t i = 0;
  while (i < text.size()) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (outsideParentheses && ch == '(') ++depth;
    if (outsideParentheses && ch == ')' && depth > 0) --depth;
    if (!IsWordCharacter(ch)) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && IsWordCharacter(static_cast<unsigned char>(text[i]))) ++i;
    if (depth > 0) continue;
    Word word{std::string(text.substr(start, i - start)), ch >= 'A' && ch <= 'Z' && !words.empty()};
    for (char& c : word.upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    words.push_back(std::move(word));
  }
  return words;
}

// One answer form against the question's words: the words given away.
std::vector<std::string> GivenAway(const std::vector<Word>& question, std::string_view form) {
  std::set<std::string> kindAsked;  // the words right after WHICH or WHAT
  for (size_t i = 1; i < question.size(); ++i)
    if (question[i - 1].upper == "WHICH" || question[i - 1].upper == "WHAT")
      kindAsked.insert(Folded(question[i].upper));
  const std::vector<Word> answer = WordsOf(form, false);
  std::set<std::string> kind;
  if (answer.size() > 1) kind.insert(Folded(answer.back().upper));
  if (answer.size() > 2 && answer[1].upper == "OF") kind.insert(Folded(answer.front().upper));

  std::vector<std::string> given;
  for (const Word& word : answer) {
    if (!Telling(word.upper)) continue;
    const std::string folded = Folded(word.upper);
    if (kindAsked.count(folded)) continue;
    for (const Word& asked : question) {
      if (Folded(asked.upper) != folded) continue;
      if (kind.count(folded) && !asked.capital) continue;
      given.push_back(word.upper);
      break;
    }
  }
  if (!given.empty()) return given;
  // The whole answer in two or three of the question's words.
  const std::string whole = trivolant::ForgivingForm(form);
  if (whole.size() < 4) return {};
  for (size_t i = 0; i < question.size(); ++i) {
    std::string joined = question[i].upper;
    for (size_t n = 1; n < 3 && i + n < question.size(); ++n) {
      joined += question[i + n].upper;
      if (joined == whole) return {whole};
    }
  }
  return {};
}

// FNV-1a: a word kept as 8 bytes, the same on every run.
uint64_t WordHash(std::string_view word) {
  uint64_t hash = 1469598103934665603ull;
  for (char ch : word) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 1099511628211ull;
  }
  return hash;
}

bool MostlyTheSame(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  size_t shared = 0;
  for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] == b[j]) {
      ++shared;
      ++i;
      ++j;
    } else if (a[i] < b[j]) {
      ++i;
    } else {
      ++j;
    }
  }
  const size_t shorter = std::min(a.size(), b.size()), longer = std::max(a.size(), b.size());
  return shared >= 2 && 2 * shared > shorter && 2 * shared >= longer;
}

}  // namespace

std::string AnswerGivenAway(std::string_view question, std::string_view answerField) {
  const std::vector<Word> words = WordsOf(question, true);
  for (const std::string& form : trivolant::SplitAnswerForms(answerField)) {
    const std::vector<std::string> given = GivenAway(words, form);
    if (given.empty()) continue;
    std::string out;
    for (const std::string& word : given) out += (out.empty() ? "" : " ") + word;
    return out;
  }
  return "";
}

void NearDuplicates::Add(std::string where, std::string_view question, std::string_view answerField) {
  Question q{std::move(where), {}, trivolant::SplitAnswerForms(answerField)};
  for (const Word& word : WordsOf(question, true))
    if (Telling(word.upper)) q.words.push_back(WordHash(Folded(word.upper)));
  std::sort(q.words.begin(), q.words.end());
  q.words.erase(std::unique(q.words.begin(), q.words.end()), q.words.end());
  const auto number = static_cast<uint32_t>(questions_.size());
  std::set<std::string> keys;
  for (uint32_t f = 0; f < q.answers.size(); ++f) {
    const std::string key = trivolant::ForgivingForm(trivolant::WithoutArticle(q.answers[f]));
    if (!key.empty() && keys.insert(key).second) byAnswer_[key].emplace_back(number, f);
  }
  questions_.push_back(std::move(q));
}

std::vector<NearDuplicates::Pair> NearDuplicates::Pairs() const {
  // (later, earlier) -> the earlier one's form they share
  std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint32_t>> found;
  for (const auto& [key, holders] : byAnswer_) {
    for (size_t j = 1; j < holders.size(); ++j)
      for (size_t i = 0; i < j; ++i)
        if (MostlyTheSame(questions_[holders[i].first].words, questions_[holders[j].first].words))
          found.push_back({{holders[j].first, holders[i].first}, holders[i].second});
  }
  std::sort(found.begin(), found.end());
  std::vector<Pair> pairs;
  for (size_t k = 0; k < found.size(); ++k) {
    if (k > 0 && found[k].first == found[k - 1].first) continue;  // they share two forms
    const auto [later, earlier] = found[k].first;
    pairs.push_back({questions_[earlier].where, questions_[later].where,
                     questions_[earlier].answers[found[k].second]});
  }
  return pairs;
}

}  // namespace questions_tool
