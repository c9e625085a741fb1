// The caller's link: one interface, one small implementation per kind of line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lintelkit {

// What an open asks for, as the serial-port driver takes it.
struct LinkOpenRequest {
  int port = 1;            // ComPort: 1-4, or larger as an I/O base address
  int irqOrStatus = 0;     // interrupt line for a direct UART open (0 = the port's standard one)
  int dataBits = 0;        // 0 = the driver's default, 8 data bits
  int parity = 0;          // 0 = no parity
  long speed = 0;          // 0 = leave the speed as the board set it
  int flowControl = 3;     // 3 = XON/XOFF and RTS/CTS
  bool fossil = false;     // open through the FOSSIL-style path
};

inline constexpr int kFossilPresent = 0x1954;

// Why an open found no line to use: the system's run-time error number and what failed
// ("cannot open /dev/ttyS0 (COM1): No such file or directory"). An empty detail: the line
// was there (a carrier lost later is no failure of the open).
struct LinkFailure {
  int errorNumber = 0;  // the run-time error number for the error report
  std::string detail;   // the device or descriptor, the operation and the system's message
  explicit operator bool() const { return !detail.empty(); }
};

// A link to the caller. Implementations: serial tty, standard input/output, inherited socket,
// and the tests' fake.
class Link {
 public:
  virtual ~Link() = default;
  // Opens (or re-opens) the line; returns the driver's answer (kFossilPresent when the
  // FOSSIL-style driver is there, 0 for a direct open).
  virtual int Open(const LinkOpenRequest& request) = 0;
  virtual void Close() = 0;                       // close and restore the line as it was found
  // Stops using the line for a while (the door's port refresh): unlike Close, the door's own
  // line settings stay, so that the line is never cooked (echo, signal keys) in between.
  virtual void Suspend() { Close(); }
  virtual void Send(std::string_view bytes) = 0;  // every byte, in order
  virtual bool ByteWaiting() = 0;                 // a received byte is waiting
  virtual uint8_t TakeByte() = 0;                 // the next received byte, 0 when none
  virtual void FlushReceive() = 0;                // drop what has been received
  virtual bool CarrierPresent() = 0;
  // The caller's side has gone: the carrier is lost, or the other end has closed the line even
  // though bytes it sent before still wait unread. For the waits that read nothing of the line
  // (a wait for another node's lock), where a closed line shows no other way.
  virtual bool PeerGone() { return !CarrierPresent(); }
  virtual void SetDtr(bool on) = 0;
  // Descriptor that becomes readable when a byte arrives (or the line drops); -1 when none.
  // Watched for POLLRDHUP alone (PollWait::WatchHangUp), it wakes a wait when the line closes.
  virtual int WaitDescriptor() const = 0;
  // How often (milliseconds) a blocking wait must wake to look at the carrier because no
  // descriptor event reports its loss (a modem line's DCD); -1 when the descriptor does.
  virtual int CarrierCheckIntervalMs() const { return -1; }
  // What the last Open could not open (nothing when it found the line).
  virtual LinkFailure OpenFailure() const { return {}; }
};

// The drivers that exist on Linux.
std::unique_ptr<Link> MakeSerialLink();                 // /dev/ttyS<n-1> or $<prefix>_COM<n>
std::unique_ptr<Link> MakeStdioLink();                  // the descriptors the door was started with
std::unique_ptr<Link> MakeSocketLink(int descriptor);   // an inherited socket
// Standard input and output as the caller's line, on the given descriptors (the tests' pipes).
std::unique_ptr<Link> MakeStdioLink(int input, int output);

// Filters over another link.
// Telnet: the caller's IAC commands and option negotiations are removed (IAC IAC gives 255,
// CR NUL and CR LF give CR), an outgoing 255 is doubled, and the first open offers the door's
// usual options (the door echoes, no go-ahead).
std::unique_ptr<Link> MakeTelnetLink(std::unique_ptr<Link> inner);
// UTF-8 terminal: the caller sees code page 437 as UTF-8 (bytes 0-127 as themselves), and a
// UTF-8 key the caller types arrives as its code page 437 byte (dropped when there is none).
std::unique_ptr<Link> MakeUtf8Link(std::unique_ptr<Link> inner);

}  // namespace lintelkit
