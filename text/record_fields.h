// Fields of binary records: little-endian integers and reals, byte codes and fixed-width text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lintelkit {

// Little-endian binary fields inside records.
int16_t GetShort(const std::string& record, size_t offset);
void PutShort(std::string& record, size_t offset, int16_t value);
int32_t GetLong(const std::string& record, size_t offset);
void PutLong(std::string& record, size_t offset, int32_t value);
float GetSingle(const std::string& record, size_t offset);
void PutSingle(std::string& record, size_t offset, float value);
uint8_t GetByte(const std::string& record, size_t offset);
void PutByte(std::string& record, size_t offset, uint8_t value);
// Fixed text: all w bytes as stored; storing cuts to w or pads with blanks.
std::string GetFixedText(const std::string& record, size_t offset, size_t width);
void PutFixedText(std::string& record, size_t offset, size_t width, std::string_view text);

}  // namespace lintelkit
