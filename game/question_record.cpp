// The question record codec: scrambling, the header and the three fixed text fields.
#include "game/question_record.h"

#include <algorithm>

#include "text/numbers.h"
#include "platform/errors.h"

namespace trivolant {

namespace {

// The bytes a field is XORed with (key[i % key length] ^ 0x80 for i < kQuestionWidth), worked
// out once for the key last used: a tool that builds a large bank scrambles every field with
// one key.
struct FieldMask {
  std::string key;
  unsigned char bytes[kQuestionWidth];
};

// The key must not be empty, since its size is the divisor in the index. The returned pointer
// leads into the one static table, so it holds only until a call with a different key refills it.
const unsigned char* MaskFor(std::string_view key) {
  static FieldMask mask;
  if (mask.key != key) {
    mask.key = std::string(key);
    for (size_t i = 0; i < kQuestionWidth; ++i)
      mask.bytes[i] = static_cast<unsigned char>(static_cast<unsigned char>(key[i % key.size()]) ^ 0x80);
  }
  return mask.bytes;
}

// byte i ^= key[i % key length] ^ 0x80.
void ScrambleInto(const char* in, size_t size, std::string_view key, char* out) {
  if (key.empty()) {
    std::copy(in, in + size, out);
    return;
  }
  // Fields up to kQuestionWidth use the ready mask; longer text has no mask bytes beyond that
  // width, so the loop below walks the key itself and gives the same result.
  if (size <= kQuestionWidth) {
    const unsigned char* mask = MaskFor(key);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(static_cast<unsigned char>(in[i]) ^ mask[i]);
    return;
  }
  size_t k = 0;
  for (size_t i = 0; i < size; ++i) {
    out[i] = static_cast<char>(static_cast<unsigned char>(in[i]) ^ static_cast<unsigned char>(key[k]) ^ 0x80);
    if (++k == key.size()) k = 0;
  }
}

// Text longer than width is cut. The padding is added after scrambling, so it stays as plain
// blanks that PlainField can trim.
void ScrambledFieldInto(std::string_view plain, size_t width, std::string_view key, char* out) {
  const size_t used = std::min(plain.size(), width);
  ScrambleInto(plain.data(), used, key, out);
  std::fill(out + used, out + width, ' ');
}

// The blanks must go before unscrambling, or the padding would turn into stray characters. With a
// 7-bit key, 7-bit text cannot be mistaken for padding: 'A' (0x41) under key character '1' (0x31)
// is stored as 0xF0, high bit set.
std::string PlainField(std::string_view record, size_t offset, size_t width, std::string_view key) {
  std::string field = lintelkit::TrimTrailingBlanks(record.substr(offset, width));
  Scramble(field, key);
  return field;
}

}  // namespace

// An empty value selects the default key; a value of the wrong length or with a byte outside
// 0x20..0x7E throws.
std::string QuestionKeyFrom(std::string_view value) {
  if (value.empty()) return kDefaultQuestionKey;
  const std::string key(value);
  bool printable = key.size() == kQuestionKeyLength;
  for (unsigned char ch : key) printable = printable && ch >= 0x20 && ch <= 0x7E;
  if (!printable)
    throw lintelkit::RuntimeError(
        lintelkit::kIllegalFunctionCall,
        std::string(kQuestionKeyVariable) + " must hold exactly 13 printable characters (it holds " +
            std::to_string(key.size()) + ")");
  return key;
}

// XOR undoes itself, so the same call scrambles and restores. Working in place is possible because
// each output byte depends only on the input byte at its own position.
void Scramble(std::string& text, std::string_view key) {
  if (text.empty() || key.empty()) return;
  ScrambleInto(text.data(), text.size(), key, text.data());
}

std::string EncodeQuestionHeader(int64_t lastRecord) {
  std::string header = lintelkit::BareForm(lastRecord);
  header.resize(kQuestionRecordLength, ' ');
  return header;
}

// The caller provides room for all three widths at out; no terminating null is written.
void EncodeQuestionRecordInto(std::string_view question, std::string_view answer,
                              std::string_view author, std::string_view key, char* out) {
  ScrambledFieldInto(question, kQuestionWidth, key, out);
  ScrambledFieldInto(answer, kAnswerWidth, key, out + kQuestionWidth);
  ScrambledFieldInto(author, kAuthorWidth, key, out + kQuestionWidth + kAnswerWidth);
}

std::string EncodeQuestionRecord(const QuestionRecord& question, std::string_view key) {
  std::string record(kQuestionRecordLength, ' ');
  EncodeQuestionRecordInto(question.Question, question.Answer, question.Author, key, record.data());
  return record;
}

QuestionRecord DecodeQuestionRecord(std::string_view input, std::string_view key) {
  std::string record(input.substr(0, std::min(input.size(), kQuestionRecordLength)));
  // Short input is filled up so that the field offsets stay inside the record; substr throws when
  // an offset lies past the end.
  record.resize(kQuestionRecordLength, '\0');
  QuestionRecord q;
  q.Question = lintelkit::TrimBlanks(PlainField(record, 0, kQuestionWidth, key));
  q.Answer = lintelkit::TrimBlanks(PlainField(record, kQuestionWidth, kAnswerWidth, key));
  q.Author = PlainField(record, kQuestionWidth + kAnswerWidth, kAuthorWidth, key);
  if (q.Author == kNoAuthor) q.Author = "";
  return q;
}

}  // namespace trivolant
