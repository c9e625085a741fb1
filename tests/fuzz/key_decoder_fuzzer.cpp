// libFuzzer target: any bytes from a sysop's terminal, fed in any split, decode to well-formed
// PC keys, and the same keys whatever the split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {

// One or two characters, the two-character form always code 0 and a scan code.
bool WellFormed(const std::string& key) {
  if (key.size() == 1) return true;
  return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = data[0] % size;  // the first byte chooses where a slow link splits it
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> whole, split;
  lintelkit::KeyDecoder one, two;
  one.Feed(bytes, whole);
  one.Expire(whole);
  two.Feed(bytes.substr(0, cut), split);
  two.Feed(bytes.substr(cut), split);
  two.Expire(split);
  if (whole != split || one.Pending() || two.Pending()) std::abort();
  for (const std::string& key : whole) {
    if (!WellFormed(key)) std::abort();
  }
  return 0;
}
