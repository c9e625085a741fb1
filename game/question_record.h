// The question file's records: their layout, the scrambling key and the codec shared by the
// door and the sysop's question tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trivolant {

inline constexpr size_t kQuestionRecordLength = 135;
inline constexpr size_t kQuestionWidth = 70;
inline constexpr size_t kAnswerWidth = 40;
inline constexpr size_t kAuthorWidth = 25;
inline constexpr const char* kNoAuthor = "PREVIOUS RELEASE";
inline constexpr size_t kQuestionKeyLength = 13;
// The key the question files are scrambled with unless TRIVOLANT_KEY names another one.
inline constexpr const char* kDefaultQuestionKey = "Qv7#Lintel&Tr";
inline constexpr const char* kQuestionKeyVariable = "TRIVOLANT_KEY";

// ours: a question as plain text.
struct QuestionRecord {
  std::string Question;
  std::string Answer;
  std::string Author;
};

// The key that the TRIVOLANT_KEY value (as the program read it from the environment, "" when
// unset) gives: the value, or the default when it is empty; throws RuntimeError when it is
// not 13 printable characters. Used by the door and the question tool.
std::string QuestionKeyFrom(std::string_view value);

// Changes text in place: byte i ^= key[i % key length] ^ 0x80. Empty text or key: unchanged.
void Scramble(std::string& text, std::string_view key);
// 135-byte header holding the last record number.
std::string EncodeQuestionHeader(int64_t lastRecord);
// 135-byte record of a question; fields are cut to their widths, scrambled and blank-padded.
std::string EncodeQuestionRecord(const QuestionRecord& question, std::string_view key);
// The same into out[0..134], for writers that fill a buffer of many records.
void EncodeQuestionRecordInto(std::string_view question, std::string_view answer,
                              std::string_view author, std::string_view key, char* out);
// The plain fields of a stored record (trailing blanks off before unscrambling; question and
// answer trimmed; "PREVIOUS RELEASE" gives an empty author). Shorter input reads as NULs.
QuestionRecord DecodeQuestionRecord(std::string_view bytes, std::string_view key);

}  // namespace trivolant
