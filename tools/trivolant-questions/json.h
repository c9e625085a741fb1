// A small JSON reader for question bank exports: the whole document as a tree of values, each
// with the line it starts on.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace questions_tool {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's UTF-8 bytes
  std::vector<JsonValue> items;                   // an array's elements
  std::vector<std::pair<std::string, JsonValue>> members;  // an object's members, in order
  long line = 0;  // where the value starts

  // The member of that name, or nullptr (also when this is no object).
  const JsonValue* Member(const std::string& name) const;
};

// Parses text; a fault ends the command with "path:line: message".
JsonValue ParseJson(const std::string& text, const std::string& path);

}  // namespace questions_tool
