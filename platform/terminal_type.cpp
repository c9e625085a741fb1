// Terminal types: a look-up in the terminal database, apart from the console's drawing (the
// database's header defines every capability's name as a macro).
#include "platform/terminal_type.h"

#include <curses.h>
#include <term.h>

namespace lintelkit {

bool TerminalTypeKnown(const std::string& terminalType, int descriptor) {
  int found = 0;
  if (setupterm(terminalType.c_str(), descriptor, &found) != OK) return false;
  del_curterm(cur_term);
  return true;
}

}  // namespace lintelkit
