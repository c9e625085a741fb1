// The JSON reader: a recursive-descent parser over the whole text (RFC 8259, nesting limited).
#include "tools/trivolant-questions/json.h"

#include <cstdlib>

#include "platform/cp437.h"
#include "tools/trivolant-questions/tool.h"

namespace questions_tool {

// A linear search in document order, so when a name occurs twice the first member wins. The
// pointer refers into this value's own vector and is good only while that value lives and its
// members are left unchanged.
const JsonValue* JsonValue::Member(const std::string& name) const {
  if (kind != Kind::Object) return nullptr;
  for (const auto& [key, value] : members)
    if (key == name) return &value;
  return nullptr;
}

namespace {

constexpr int kMaxDepth = 64;

// One forward pass with a single cursor, at_. Document calls Value, which calls itself for nested
// elements and String and Hex4 for text; each leaves at_ just past what it consumed, and a fault
// in any of them ends the whole parse.
class Parser {
 public:
  Parser(const std::string& text, const std::string& path) : s_(text), path_(path) {}

  JsonValue Document() {
    JsonValue value = Value(0);
    Blanks();
    // Value stops at the end of the first value, so leftovers such as the second number in "1 2"
    // are caught only here.
    if (at_ != s_.size()) Fault("unexpected text after the end of the document");
    return value;
  }

 private:
  // Names the line the cursor has reached, which may be later than the line on which the enclosing
  // value began. As it does not return, the parsing methods need no result after it.
  [[noreturn]] void Fault(const std::string& message) { Fail(LineWhere(path_, line_), message); }

  void Blanks() {
    while (at_ < s_.size()) {
      const char c = s_[at_];
      // Newlines are counted only here. That is enough because no other token can contain one:
      // String refuses raw control characters.
      if (c == '\n') ++line_;
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++at_;
    }
  }

  bool Literal(const char* word) {
    const std::string w(word);
    // Near the end of the text compare uses the shorter remainder, so a cut-off "tru" just fails
    // to match. On a mismatch at_ stays put and the next alternative can be tried.
    if (s_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  JsonValue Value(int depth) {
    // Bounds the recursion so that deep nesting cannot exhaust the call stack. The outermost value
    // has depth 0, so a value at depth 64 is still read and one at depth 65 is refused.
    if (depth > kMaxDepth) Fault("the document nests too deeply");
    Blanks();
    JsonValue v;
    // Taken after the blanks are skipped, so it is the line of the value's first character.
    v.line = line_;
    if (at_ >= s_.size()) Fault("the document ends where a value was expected");
    const char c = s_[at_];
    if (c == '{') {
      v.kind = JsonValue::Kind::Object;
      ++at_;
      Blanks();
      // The empty object is handled before the loop, because after a comma the loop insists on
      // another name; "{"a":1,}" is therefore refused.
      if (at_ < s_.size() && s_[at_] == '}') {
        ++at_;
        return v;
      }
      for (;;) {
        Blanks();
        if (at_ >= s_.size() || s_[at_] != '"') Fault("a member name in double quotes was expected");
        std::string name = String();
        Blanks();
        if (at_ >= s_.size() || s_[at_] != ':') Fault("a colon was expected after a member name");
        ++at_;
        v.members.emplace_back(std::move(name), Value(depth + 1));
        Blanks();
        if (at_ < s_.size() && s_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ < s_.size() && s_[at_] == '}') {
          ++at_;
          return v;
        }
        Fault("a comma or a closing brace was expected");
      }
    }
    if (c == '[') {
      v.kind = JsonValue::Kind::Array;
      ++at_;
      Blanks();
      if (at_ < s_.size() && s_[at_] == ']') {
        ++at_;
        return v;
      }
      for (;;) {
        v.items.push_back(Value(depth + 1));
        Blanks();
        if (at_ < s_.size() && s_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ < s_.size() && s_[at_] == ']') {
          ++at_;
          return v;
        }
        Fault("a comma or a closing bracket was expected");
      }
    }
    if (c == '"') {
      v.kind = JsonValue::Kind::String;
      v.text = String();
      return v;
    }
    if (Literal("true")) {
      v.kind = JsonValue::Kind::Bool;
      v.boolean = true;
      return v;
    }
    if (Literal("false")) {
      v.kind = JsonValue::Kind::Bool;
      return v;
    }
    // A fresh value already has the kind Null, so nothing needs setting.
    if (Literal("null")) return v;
    if (c == '-' || (c >= '0' && c <= '9')) {
      // Takes the longest run of number characters and then requires strtod to use all of it:
      // "1-2" is one run, strtod stops after "1", and the fault follows. The run also keeps strtod
      // from seeing forms such as "0x10" or "inf".
      const size_t start = at_;
      while (at_ < s_.size() && std::string_view("+-.eE0123456789").find(s_[at_]) != std::string_view::npos) ++at_;
      const std::string number = s_.substr(start, at_ - start);
      char* end = nullptr;
      v.number = std::strtod(number.c_str(), &end);
      if (end != number.c_str() + number.size()) Fault("a malformed number");
      v.kind = JsonValue::Kind::Number;
      return v;
    }
    Fault("a value was expected");
  }

  unsigned Hex4() {
    // Checked once for all four digits, so the loop can read without testing the end again.
    if (at_ + 4 > s_.size()) Fault("a \\u escape needs four hexadecimal digits");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = s_[at_++];
      value <<= 4;
      if (h >= '0' && h <= '9') value |= static_cast<unsigned>(h - '0');
      else if (h >= 'a' && h <= 'f') value |= static_cast<unsigned>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') value |= static_cast<unsigned>(h - 'A' + 10);
      else Fault("a \\u escape needs four hexadecimal digits");
    }
    return value;
  }

  // Expects at_ on the opening quote, which both callers have checked, and leaves it past the
  // closing one.
  std::string String() {
    ++at_;  // the opening quote
    std::string out;
    for (;;) {
      if (at_ >= s_.size()) Fault("a string is not closed");
      const char c = s_[at_++];
      if (c == '"') return out;
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
      // and be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) Fault("a control character inside a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_ >= s_.size()) Fault("a string is not closed");
      const char e = s_[at_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          char32_t code = Hex4();
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (at_ + 2 > s_.size() || s_[at_] != '\\' || s_[at_ + 1] != 'u') Fault("a lone surrogate in a \\u escape");
            at_ += 2;
            const unsigned low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) Fault("a lone surrogate in a \\u escape");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            Fault("a lone surrogate in a \\u escape");
          }
          lintelkit::AppendUtf8(out, code);
          break;
        }
        default: Fault(std::string("an unknown escape \\") + e);
      }
    }
  }

  // Both are references to the caller's strings, so a Parser must not outlive them; ParseJson uses
  // it only within one expression.
  const std::string& s_;
  const std::string& path_;
  size_t at_ = 0;
  long line_ = 1;
};

}  // namespace

JsonValue ParseJson(const std::string& text, const std::string& path) { return Parser(text, path).Document(); }

}  // namespace questions_tool
