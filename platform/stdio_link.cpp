// The caller's line on the standard input and output the board started the door with.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/descriptor_link.h"
#include "platform/errors.h"

namespace lintelkit {

namespace {

// The board's own driver hands the door its descriptors: the "FOSSIL" answer says whether
// both are there. A terminal on standard input is put in raw mode while the line is open.
// The descriptors stay the board's: Close only puts the terminal back.
class StdioLink final : public DescriptorLink {
 public:
  StdioLink(int input, int output) { UseDescriptors(input, output, false); }
  ~StdioLink() override { Close(); }

  int Open(const LinkOpenRequest&) override {
    if (open_) Close();
    open_ = true;
    if (!DescriptorOpen(input_) || !DescriptorOpen(output_)) {
      if (!terminal_ && !opened_) {
        const char* which = !DescriptorOpen(input_) ? "standard input" : "standard output";
        openFailure_ = {kBadFileNumber, std::string(which) + ", the caller's line, is not open: " +
                                            std::strerror(EBADF)};
      }
      dropped_ = true;
      return 0;
    }
    opened_ = true;
    // After a refresh the terminal is still raw: the board's settings stay those found first.
    if (!terminal_) terminal_ = isatty(input_) && tcgetattr(input_, &found_) == 0;
    if (terminal_) {
      termios raw = found_;
      cfmakeraw(&raw);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(input_, TCSANOW, &raw);
    }
    return kFossilPresent;
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    if (terminal_) tcsetattr(input_, TCSANOW, &found_);
    terminal_ = false;
  }

  // The refresh keeps the terminal raw; the next Open finds it raw and must not take those
  // settings for the board's.
  void Suspend() override { open_ = false; }

 private:
  bool terminal_ = false;  // standard input is a terminal in raw mode
  bool opened_ = false;    // an open found the line: a later one that does not finds it gone
  termios found_{};        // its settings as found, put back at Close
};

}  // namespace

std::unique_ptr<Link> MakeStdioLink(int input, int output) {
  return std::make_unique<StdioLink>(input, output);
}
std::unique_ptr<Link> MakeStdioLink() { return MakeStdioLink(STDIN_FILENO, STDOUT_FILENO); }

}  // namespace lintelkit
