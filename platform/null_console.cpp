// The console of a door that has no sysop's terminal: nothing is shown, no key ever comes.
#include "platform/console.h"

namespace lintelkit {

namespace {

class NullConsole final : public SysopConsole {
 public:
  bool Present() const override { return false; }
  void Show(const VirtualScreen&) override {}
  std::string TakeKey() override { return ""; }
  int WaitDescriptor() const override { return -1; }
  Outcome RunShell() override { return Outcome::Refused("no sysop's terminal to run a shell on"); }
};

}  // namespace

std::unique_ptr<SysopConsole> MakeNullConsole() { return std::make_unique<NullConsole>(); }

}  // namespace lintelkit
