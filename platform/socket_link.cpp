// The caller's line on a socket the board handed down to the door.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/descriptor_link.h"
#include "platform/errors.h"
#include "platform/owned_fd.h"

namespace lintelkit {

namespace {

// Opens answer like the board's own driver: present when the socket is there. The socket is
// never shut down: Close only stops the door's use of it (the door re-opens its port during
// long pauses), and the descriptor is closed when the link goes, leaving the connection to
// whoever else holds it.
class SocketLink final : public DescriptorLink {
 public:
  explicit SocketLink(int descriptor) { UseDescriptors(descriptor, descriptor, true); }
  ~SocketLink() override = default;

  int Open(const LinkOpenRequest&) override {
    open_ = true;
    if (owned_) return kFossilPresent;  // found at the first open, and the door's since
    // The first open: the handle the drop file names must be an open socket.
    const std::string handle = "socket handle " + std::to_string(input_);
    int type = 0;
    socklen_t length = sizeof type;
    if (!DescriptorOpen(input_)) {
      openFailure_ = {kBadFileNumber, handle + " from the drop file is not open: " + std::strerror(EBADF)};
    } else if (getsockopt(input_, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
      openFailure_ = {kBadFileNumber, handle + " from the drop file is no socket: " + std::strerror(errno)};
    }
    if (openFailure_) {
      dropped_ = true;
      return 0;
    }
    owned_.Reset(input_);
    return kFossilPresent;
  }

  void Close() override { open_ = false; }

 private:
  OwnedFd owned_;  // once an open found the socket there, the descriptor is the door's to close
};

}  // namespace

std::unique_ptr<Link> MakeSocketLink(int descriptor) { return std::make_unique<SocketLink>(descriptor); }

}  // namespace lintelkit
