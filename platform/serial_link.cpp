// The serial-port driver on a Linux tty: COM n is $<prefix>_COM<n> or /dev/ttyS<n-1>.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/descriptor_link.h"
#include "platform/errors.h"
#include "platform/owned_fd.h"
#include "platform/program_names.h"

namespace lintelkit {

namespace {

std::string DevicePath(int port) {
  if (std::string named = EnvironmentValue(ProgramVariable("COM" + std::to_string(port))); !named.empty())
    return named;
  return "/dev/ttyS" + std::to_string(port - 1);
}

// The slave side of a pseudo-terminal (Unix 98 ptys: majors 136-143) rather than a serial port.
bool IsPseudoTerminal(int descriptor) {
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const unsigned kind = major(info.st_rdev);
  return kind >= 136 && kind <= 143;
}

// The port is opened at the first Open and kept until the link goes: a re-open (the door
// refreshes the port during a long pause) sets the line up again on the same descriptor, so
// closing and opening never drops DTR and hangs the caller up.
class SerialLink final : public DescriptorLink {
 public:
  ~SerialLink() override { Close(); }

  int Open(const LinkOpenRequest& request) override {
    if (open_) Close();
    open_ = true;
    if (!device_ || port_ != request.port) {
      port_ = request.port;
      dropped_ = false;
      // Non-blocking, so that an open does not wait for the modem's carrier.
      const std::string device = DevicePath(request.port);
      const std::string named = device + " (COM" + std::to_string(request.port) + ")";
      openFailure_ = {};
      device_.Reset(open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
      if (!device_) {
        const int err = errno;
        openFailure_ = {err == EACCES || err == EPERM ? kPermissionDenied : kDeviceUnavailable,
                        "cannot open serial port " + named + ": " + std::strerror(err)};
      } else if (tcgetattr(device_.Get(), &found_) != 0) {
        openFailure_ = {kDeviceUnavailable, "serial port " + named + " is no terminal: " + std::strerror(errno)};
      }
      if (openFailure_) {
        device_.Reset();
        dropped_ = true;  // no port: no carrier either, and the start-up reports why
        return 0;
      }
      const int flags = fcntl(device_.Get(), F_GETFL);
      fcntl(device_.Get(), F_SETFL, flags & ~O_NONBLOCK);
      int lines = 0;
      modemLines_ = ioctl(device_.Get(), TIOCMGET, &lines) == 0;
      pseudoTerminal_ = IsPseudoTerminal(device_.Get());
    }
    UseDescriptors(device_.Get(), device_.Get(), false);
    termios raw = found_;
    cfmakeraw(&raw);  // 8 data bits, no parity; the speed stays as the board set it, no flow control
    raw.c_cflag |= CREAD;
    // A serial port's modem paces the door with RTS/CTS and XON/XOFF. A pseudo-terminal has
    // no modem: the board's telnet or ssh server at its other end is paced by its connection.
    // Flow control there would take a caller's Ctrl-S and Ctrl-Q as line commands: a Ctrl-S
    // typed by mistake would stop the door's output (and the door with it, blocked in its
    // write, past every time limit) until a Ctrl-Q, and the door would never see either key.
    if (!pseudoTerminal_) {
      raw.c_cflag |= CRTSCTS;
      raw.c_iflag |= IXON | IXOFF;
    }
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(device_.Get(), TCSANOW, &raw);
    return request.fossil ? kFossilPresent : 0;
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    if (device_) tcsetattr(device_.Get(), TCSANOW, &found_);
  }

  // The refresh keeps the raw settings: the board's cooked ones would echo, turn ENTER into
  // LF and make Ctrl-C a signal until the next Open.
  void Suspend() override { open_ = false; }

  void SetDtr(bool on) override {
    if (!open_ || !device_) return;
    int bits = TIOCM_DTR;
    ioctl(device_.Get(), on ? TIOCMBIS : TIOCMBIC, &bits);
  }

  int CarrierCheckIntervalMs() const override { return modemLines_ ? 1000 : -1; }

 private:
  // DCD where the device has modem lines; a pseudo-terminal has none, and its hang-up
  // shows as an error event or EIO instead.
  bool ModemCarrier() override {
    if (!modemLines_) return true;
    int lines = 0;
    if (ioctl(device_.Get(), TIOCMGET, &lines) != 0) return true;
    return (lines & TIOCM_CAR) != 0;
  }

  OwnedFd device_;           // the open tty, kept across Close and Open
  int port_ = 0;             // the port it belongs to
  termios found_{};          // the settings the board left, put back at Close
  bool modemLines_ = false;  // the device reports DCD
  bool pseudoTerminal_ = false;  // the device is a pseudo-terminal, not a serial port
};

}  // namespace

std::unique_ptr<Link> MakeSerialLink() { return std::make_unique<SerialLink>(); }

}  // namespace lintelkit
