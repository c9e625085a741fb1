// Fields of binary records: little-endian integers and reals, byte codes and fixed-width text.
#include "text/record_fields.h"

#include <cstring>
#include <string>

#include "platform/errors.h"

namespace lintelkit {

namespace {

// Turns byte ranges of a record string into numbers or text and back. Each accessor goes through
// the range check first, which throws before a byte is read or written, so a refused store leaves
// the record as it was. The numbers wider than a byte share two templates that build or split the
// value by shifts, which makes the layout independent of the host's byte order. No store changes
// the record's length, so the caller sizes the record beforehand.
void CheckField(const std::string& record, size_t offset, size_t width) {
  // Subtracting from the size avoids the wrap-around that offset + width could suffer, and the
  // first test keeps the subtraction from going below zero. In a 10-byte record, offset 8 takes
  // width 2 but not 3.
  if (offset > record.size() || width > record.size() - offset)
    throw RuntimeError(kIllegalFunctionCall, "field at " + std::to_string(offset) + " of width " +
                                                 std::to_string(width) + " lies outside a record of " +
                                                 std::to_string(record.size()) + " bytes");
}

template <typename Value>
Value GetLittleEndian(const std::string& record, size_t offset) {
  CheckField(record, offset, sizeof(Value));
  uint64_t bits = 0;
  // The cast to unsigned char keeps a byte of 0x80 or more from spreading its sign over the higher
  // bits; bytes 34 12 give 0x1234.
  for (size_t i = 0; i < sizeof(Value); ++i)
    bits |= static_cast<uint64_t>(static_cast<unsigned char>(record[offset + i])) << (8 * i);
  Value value;
  // Any width other than 2 is handled as 4 bytes, so Value must be one of these two sizes.
  if constexpr (sizeof(Value) == 2) {
    const uint16_t narrow = static_cast<uint16_t>(bits);
    std::memcpy(&value, &narrow, sizeof value);
  } else {
    const uint32_t narrow = static_cast<uint32_t>(bits);
    std::memcpy(&value, &narrow, sizeof value);
  }
  return value;
}

template <typename Value>
void PutLittleEndian(std::string& record, size_t offset, Value value) {
  CheckField(record, offset, sizeof(Value));
  uint64_t bits = 0;
  if constexpr (sizeof(Value) == 2) {
    uint16_t narrow;
    std::memcpy(&narrow, &value, sizeof narrow);
    bits = narrow;
  } else {
    uint32_t narrow;
    std::memcpy(&narrow, &value, sizeof narrow);
    bits = narrow;
  }
  for (size_t i = 0; i < sizeof(Value); ++i) record[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

}  // namespace

int16_t GetShort(const std::string& record, size_t offset) { return GetLittleEndian<int16_t>(record, offset); }
void PutShort(std::string& record, size_t offset, int16_t value) { PutLittleEndian(record, offset, value); }
int32_t GetLong(const std::string& record, size_t offset) { return GetLittleEndian<int32_t>(record, offset); }
void PutLong(std::string& record, size_t offset, int32_t value) { PutLittleEndian(record, offset, value); }
float GetSingle(const std::string& record, size_t offset) { return GetLittleEndian<float>(record, offset); }
void PutSingle(std::string& record, size_t offset, float value) { PutLittleEndian(record, offset, value); }

uint8_t GetByte(const std::string& record, size_t offset) {
  CheckField(record, offset, 1);
  return static_cast<uint8_t>(record[offset]);
}
void PutByte(std::string& record, size_t offset, uint8_t value) {
  CheckField(record, offset, 1);
  record[offset] = static_cast<char>(value);
}

std::string GetFixedText(const std::string& record, size_t offset, size_t width) {
  CheckField(record, offset, width);
  return record.substr(offset, width);
}
void PutFixedText(std::string& record, size_t offset, size_t width, std::string_view text) {
  CheckField(record, offset, width);
  std::string field(text.substr(0, std::min(width, text.size())));
  // The field is brought to exactly width bytes, so the replacement moves no later field.
  field.resize(width, ' ');
  record.replace(offset, width, field);
}

}  // namespace lintelkit
