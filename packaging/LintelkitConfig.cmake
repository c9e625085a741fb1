# Lintelkit's CMake package: find_package(Lintelkit) gives the kit's libraries as imported
# targets, Lintelkit::framework (a door links this one; it brings the rest),
# Lintelkit::dropfiles, Lintelkit::text, Lintelkit::linux_platform and Lintelkit::platform, with the headers'
# directory (include/lintelkit: "framework/door.h") and C++20 on their interface.
# The sysop's terminal console draws with the system's wide-character curses.
if(NOT TARGET Lintelkit::curses)
  find_library(Lintelkit_NCURSESW_LIBRARY NAMES ncursesw)
  if(NOT Lintelkit_NCURSESW_LIBRARY)
    set(Lintelkit_FOUND FALSE)
    set(Lintelkit_NOT_FOUND_MESSAGE
        "Lintelkit needs the wide-character curses library ncursesw (Debian: libncurses-dev)")
    return()
  endif()
  add_library(Lintelkit::curses UNKNOWN IMPORTED)
  set_target_properties(Lintelkit::curses PROPERTIES IMPORTED_LOCATION "${Lintelkit_NCURSESW_LIBRARY}")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/LintelkitTargets.cmake")
