// Addresses of the league's boards and the Binkley-style outbound names of each.
#include "tools/trivolant-league/ftn_address.h"

#include <cstdio>

namespace league {

namespace {

// A decimal number of up to five digits at text[at...], moving at past it.
std::optional<int> Number(std::string_view text, size_t& at) {
  size_t digits = 0;
  int value = 0;
  // Up to six digits are taken so that a number too long is noticed and refused, not cut in two
  // after the fifth. Five digits are at most 99999, which fits an int; the ranges are the caller's
  // to check.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6) {
    value = value * 10 + (text[at] - '0');
    ++at;
    ++digits;
  }
  if (digits == 0 || digits > 5) return std::nullopt;
  return value;
}

std::string Hex(int value, int digits) {
  char text[16];
  // The width is a minimum: 250 in four digits is "00fa", but a larger value would make the name
  // longer.
  std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value));
  return text;
}

}  // namespace

// Reads from left to right, with at moved past each number and separator; the first part that does
// not fit ends the parse with no address.
std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  const size_t domain = text.find('@');
  if (domain != std::string_view::npos) {
    const std::string_view name = text.substr(domain + 1);
    if (name.empty()) return std::nullopt;
    // The domain is dropped, yet a bad one still refuses the whole address, a second "@" included.
    for (char c : name)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
            c == '_'))
        return std::nullopt;
    text = text.substr(0, domain);
  }
  FtnAddress address;
  size_t at = 0;
  auto zone = Number(text, at);
  // The length is tested before the character is read, and the same test steps past the separator.
  if (!zone || at >= text.size() || text[at++] != ':') return std::nullopt;
  auto net = Number(text, at);
  if (!net || at >= text.size() || text[at++] != '/') return std::nullopt;
  auto node = Number(text, at);
  if (!node) return std::nullopt;
  std::optional<int> point = 0;
  if (at < text.size()) {
    if (text[at++] != '.') return std::nullopt;
    point = Number(text, at);
    if (!point) return std::nullopt;
  }
  // Catches what is left behind a point, as in "2:250/10.3x".
  if (at != text.size()) return std::nullopt;
  // Number reads no sign, so only the zone needs a lower bound.
  if (*zone < 1 || *zone > 4095 || *net > 65535 || *node > 65535 || *point > 65535) return std::nullopt;
  address.zone = *zone;
  address.net = *net;
  address.node = *node;
  address.point = *point;
  return address;
}

std::string AddressText(const FtnAddress& a) {
  std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) text += "." + std::to_string(a.point);
  return text;
}

// Unlike AddressText this writes the point even when it is 0, so a tag has four numbers in every
// case.
std::string AddressFileTag(const FtnAddress& a) {
  return std::to_string(a.zone) + "-" + std::to_string(a.net) + "-" + std::to_string(a.node) + "-" +
         std::to_string(a.point);
}

std::optional<Flavour> ParseFlavour(std::string_view text) {
  if (text == "normal") return Flavour::Normal;
  if (text == "hold") return Flavour::Hold;
  if (text == "crash") return Flavour::Crash;
  if (text == "direct") return Flavour::Direct;
  if (text == "immediate") return Flavour::Immediate;
  return std::nullopt;
}

const char* FlavourName(Flavour flavour) {
  switch (flavour) {
    case Flavour::Normal: return "normal";
    case Flavour::Hold: return "hold";
    case Flavour::Crash: return "crash";
    case Flavour::Direct: return "direct";
    case Flavour::Immediate: return "immediate";
  }
  // Reached only by a value outside the enumerators.
  return "normal";
}

std::string OutboundNames::FlowFile(Flavour flavour) const {
  // Indexed by the enumerator's value, so the order must stay that of Flavour.
  static const char* const kExtension[] = {".flo", ".hlo", ".clo", ".dlo", ".ilo"};
  return directory + "/" + stem + kExtension[static_cast<int>(flavour)];
}

std::string OutboundNames::BusyFlag() const { return directory + "/" + stem + ".bsy"; }

OutboundNames OutboundFor(const std::string& defaultZoneOutbound, int defaultZone, const FtnAddress& address) {
  // Trailing slashes go first so that the zone suffix joins the directory's name: "out/" for zone
  // 3 becomes "out.003", not "out/.003". A lone "/" is kept.
  std::string directory = defaultZoneOutbound;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  if (address.zone != defaultZone) directory += "." + Hex(address.zone, 3);
  const std::string node = Hex(address.net, 4) + Hex(address.node, 4);
  if (address.point == 0) return {directory, node};
  return {directory + "/" + node + ".pnt", Hex(address.point, 8)};
}

}  // namespace league
