// FidoNet-technology addresses (zone:net/node[.point]) and the names a Binkley-style outbound gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace league {

struct FtnAddress {
  int zone = 0;   // 1..4095 (an outbound's zone suffix has three hexadecimal digits)
  int net = 0;    // 0..65535
  int node = 0;   // 0..65535
  int point = 0;  // 0..65535, 0 for the node itself
  auto operator<=>(const FtnAddress&) const = default;
};

// "2:250/10" or "2:250/10.3" (an "@domain" behind it is accepted and dropped); nothing else.
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);
// "2:250/10", with ".3" for a point.
std::string AddressText(const FtnAddress& address);
// The address as part of a file name: "2-250-10-0".
std::string AddressFileTag(const FtnAddress& address);

// What the mailer does with a file attach, by the flow file's flavour letter.
enum class Flavour { Normal, Hold, Crash, Direct, Immediate };
std::optional<Flavour> ParseFlavour(std::string_view text);  // normal, hold, crash, direct, immediate
const char* FlavourName(Flavour flavour);

// Where a Binkley-style outbound (as binkd and the other BSO mailers keep it) holds the file
// attaches for an address: below the default zone's outbound directory, other zones in the
// sibling directory with the zone as three hexadecimal digits ("outbound.003"), the node's
// files named by net and node as eight hexadecimal digits ("00fa000a"), a point's in the
// node's ".pnt" directory ("00fa000a.pnt/00000003").
struct OutboundNames {
  std::string directory;  // the directory that holds the files
  std::string stem;       // the name without the extension
  std::string FlowFile(Flavour flavour) const;  // ".flo", ".hlo", ".clo", ".dlo", ".ilo"
  std::string BusyFlag() const;                 // ".bsy", held while the node's files change
};
OutboundNames OutboundFor(const std::string& defaultZoneOutbound, int defaultZone, const FtnAddress& address);

}  // namespace league
