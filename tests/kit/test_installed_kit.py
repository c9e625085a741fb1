#!/usr/bin/python3
"""The door kit installed on its own, and doors outside the tree built against it: the kit's
install component goes into a scratch prefix (headers, static libraries, CMake package,
pkg-config file, nothing of the game); every installed header compiles alone there; the
example door (examples/) and the guide's door (docs/lintelkit.md, its code taken from the page
as written) are configured and built against it with find_package, the guide's door also with
its pkg-config line; then both are played on a pseudo-terminal as a board starts them: the
guide's door sends colour to a DOOR.SYS caller whose terminal answers the ANSI probe, and the
example door plays a round in colour, shows its status line on the sysop's console attached
with trivolant-console --door, gives the caller the minutes he won back in DOOR.SYS, and ends
the call of a caller whose time is used up. With --package DEB the kit comes from the Debian
package liblintelkit-dev instead (unpacked into the scratch prefix), and the same is checked;
with --installed PREFIX the kit is the one installed there (/usr: the package installed, found
by CMake and pkg-config with no path given).

Environment: TRIVOLANT_BUILD and TRIVOLANT_SOURCE as for the end-to-end tests; KIT_CMAKE and
KIT_CXX, the cmake and the compiler of the build; KIT_CXX_FLAGS, the flags the kit's libraries
need from a door built on them (the sanitizers of a sanitizer build)."""
import concurrent.futures
import os
import re
import shlex
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import door_harness as h  # noqa: E402

CMAKE = os.environ.get("KIT_CMAKE", "cmake")
CXX = os.environ.get("KIT_CXX", "c++")
FLAGS = os.environ.get("KIT_CXX_FLAGS", "").strip()
CONSOLE = os.path.join(h.BUILD, "trivolant-console")
KIT_FOLDERS = ("platform", "text", "dropfiles", "framework")
LIBRARIES = ["liblintelkit_%s.a" % name
             for name in ("framework", "dropfiles", "text", "linux_platform", "platform")]

# Jane Doe on node 2, on standard input and output, colour, 30 minutes left (line 19).
DOOR_SYS = [
    "COM0:STDIO", "38400", "8", "2", "38400", "Y", "Y", "Y", "Y", "Jane Doe", "Springfield, OR",
    "503-555-0142", "503-555-0142", "SECRET", "50", "12", "08-20-26", "1800", "30", "GR", "24",
    "N", "", "0", "01-01-70", "7", "Z", "3", "5", "0", "10240", "04-15-70", "C:\\BBS\\",
    "C:\\BBS\\", "The Sysop", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0", "08-20-26",
    "19:30", "18:05", "10", "0", "150", "420", "", "0", "4",
]
MINUTES_LINE = 19
# A colour sequence the kit sends (bright or dim foreground on a background) and the text it
# colours, with nothing between them.
COLOURED = rb"\x1b\[[01];3[0-7];4[0-7]m"


def run(argv, what, **options):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=300, **options)
    if result.returncode != 0:
        h.fail("%s failed (%d): %s\n%s%s" % (what, result.returncode, shlex.join(argv),
                                             result.stdout[-3000:], result.stderr[-3000:]))
    return result


def build_cache(name):
    with open(os.path.join(h.BUILD, "CMakeCache.txt"), encoding="utf-8") as cache:
        return re.search(r"^%s:\w+=(.*)$" % name, cache.read(), re.M).group(1)


class Kit:
    """The scratch prefix the kit is installed into (or the package unpacked into), and the
    doors built against it."""

    def __init__(self, scratch, package=None, installed=None):
        self.scratch = scratch
        self.package = package
        self.installed = installed
        if installed:
            self.prefix = installed
        elif package:
            self.prefix = os.path.join(scratch, "unpacked", "usr")
        else:
            self.prefix = os.path.join(scratch, "prefix")
        self.include = os.path.join(self.prefix, "include", "lintelkit")
        self.libdir = build_cache("CMAKE_INSTALL_LIBDIR")  # lib/x86_64-linux-gnu on Debian
        self.doors = {}  # name -> the built program

    def install(self):
        if self.installed:
            return
        if self.package:
            run(["dpkg-deb", "-x", self.package, os.path.dirname(self.prefix)], "unpacking the kit")
        else:
            run([CMAKE, "--install", h.BUILD, "--component", "lintelkit_dev", "--prefix", self.prefix],
                "installing the kit")

    def check_layout(self):
        lib = self.libdir + "/"
        expected = ([lib + library for library in LIBRARIES]
                    + ["include/lintelkit/framework/door.h", "include/lintelkit/platform/platform.h",
                       "include/lintelkit/platform/program_options.h",
                       "include/lintelkit/dropfiles/call_record.h",
                       lib + "cmake/Lintelkit/LintelkitConfig.cmake",
                       lib + "cmake/Lintelkit/LintelkitConfigVersion.cmake",
                       lib + "pkgconfig/lintelkit.pc",
                       "share/doc/liblintelkit-dev/copyright",
                       "share/doc/liblintelkit-dev/changelog.gz",
                       "share/doc/liblintelkit-dev/lintelkit.md.gz",
                       "share/doc/liblintelkit-dev/examples/lucky_number.cpp",
                       "share/doc/liblintelkit-dev/examples/CMakeLists.txt"])
        missing = [path for path in expected if not os.path.isfile(os.path.join(self.prefix, path))]
        installed = []
        for root, _, files in ([] if self.installed else os.walk(self.prefix)):
            installed += [os.path.relpath(os.path.join(root, name), self.prefix) for name in files]
        # Nothing of the game or its programs: the kit names no product.
        foreign = [path for path in installed
                   if path.startswith(("bin/", "share/man/", "share/trivolant", "share/doc/trivolant"))
                   or "trivolant" in os.path.basename(path).lower()
                   or path.startswith("include/") and path.split("/")[2] not in KIT_FOLDERS]
        if missing or foreign:
            h.fail("kit install: missing %s; not the kit's: %s" % (missing, foreign))
        # Every header of the kit's folders is installed, and nothing else.
        for folder in KIT_FOLDERS:
            source = sorted(name for name in os.listdir(os.path.join(h.SOURCE, folder))
                            if name.endswith(".h"))
            there = sorted(os.listdir(os.path.join(self.include, folder)))
            if source != there:
                h.fail("include/lintelkit/%s holds %s, the tree's folder %s" % (folder, there, source))

    def headers(self):
        return sorted(os.path.join(folder, name) for folder in KIT_FOLDERS
                      for name in os.listdir(os.path.join(self.include, folder)))

    def check_headers(self):
        """Each header includes only headers of the kit, which are installed beside it, and
        compiles alone against the installed include directory."""
        problems = []
        for header in self.headers():
            with open(os.path.join(self.include, header), encoding="utf-8") as text:
                for included in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text.read(), re.M):
                    if (included.split("/")[0] not in KIT_FOLDERS
                            or not os.path.isfile(os.path.join(self.include, included))):
                        problems.append("%s includes \"%s\"" % (header, included))

        def compile_alone(header):
            result = subprocess.run(
                [CXX, "-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-I", self.include,
                 "-x", "c++", os.path.join(self.include, header)],
                capture_output=True, text=True, timeout=120)
            return None if result.returncode == 0 else "%s does not compile alone:\n%s" % (
                header, result.stderr[-1500:])

        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            problems += [p for p in pool.map(compile_alone, self.headers()) if p]
        if problems:
            h.fail("installed headers:\n  " + "\n  ".join(problems))

    def build_with_cmake(self, name, source, program):
        """Configures and builds the project in source against the kit with find_package."""
        build = os.path.join(self.scratch, name + "-build")
        where = [] if self.prefix == "/usr" else ["-DCMAKE_PREFIX_PATH=" + self.prefix]
        run([CMAKE, "-S", source, "-B", build, *where, "-DCMAKE_CXX_COMPILER=" + CXX,
             "-DCMAKE_CXX_FLAGS=" + FLAGS, "-DCMAKE_FIND_PACKAGE_NO_SYSTEM_PACKAGE_REGISTRY=ON"],
            "configuring " + name)
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
            found = re.search(r"^Lintelkit_DIR:PATH=(.*)$", cache.read(), re.M)
        if not found or not found.group(1).startswith(self.prefix):
            h.fail("%s found the kit in %s, not in the scratch prefix"
                   % (name, found.group(1) if found else "(nowhere)"))
        run([CMAKE, "--build", build, "-j", "4"], "building " + name)
        self.doors[name] = os.path.join(build, program)

    def build_example(self):
        self.build_with_cmake("example", os.path.join(h.SOURCE, "examples"), "lucky-number")
        version = run([self.doors["example"], "--version"], "lucky-number --version").stdout
        if not version.startswith("lucky-number 1.0\n") or "MIT" not in version:
            h.fail("lucky-number --version: %r" % version)

    def build_guide_door(self):
        """The guide's door from its code blocks, as written: the program, its CMakeLists.txt
        and its pkg-config line."""
        blocks = guide_blocks()
        project = os.path.join(self.scratch, "guide")
        os.mkdir(project)
        h.write_file(os.path.join(project, "mydoor.cpp"), blocks["cpp"].encode())
        h.write_file(os.path.join(project, "CMakeLists.txt"), blocks["cmake"].encode())
        self.build_with_cmake("guide", project, "mydoor")

        by_hand = os.path.join(self.scratch, "guide-pkg-config")
        os.mkdir(by_hand)
        h.write_file(os.path.join(by_hand, "mydoor.cpp"), blocks["cpp"].encode())
        command = blocks["sh"].strip()
        if FLAGS:
            command = command.replace("g++ ", "g++ %s " % FLAGS, 1)
        environment = dict(os.environ)
        if self.prefix != "/usr":
            environment["PKG_CONFIG_PATH"] = os.path.join(self.prefix, self.libdir, "pkgconfig")
        run(["bash", "-c", command], "the guide's pkg-config line", cwd=by_hand, env=environment)
        version = run([os.path.join(by_hand, "mydoor"), "--version"], "mydoor --version").stdout
        if version != "mydoor 1.0\n":
            h.fail("the guide's door built with pkg-config answers --version with %r" % version)


def guide_blocks():
    """The code blocks of the guide's section "A whole door", by their language."""
    with open(os.path.join(h.SOURCE, "docs", "lintelkit.md"), encoding="utf-8") as guide:
        text = guide.read()
    section = text.split("\n## A whole door\n", 1)[1].split("\n## ", 1)[0]
    blocks = {}
    for language, code in re.findall(r"^```(\w+)\n(.*?)^```$", section, re.M | re.S):
        blocks.setdefault(language, code)
    if set(blocks) != {"cpp", "cmake", "sh"}:
        h.fail("the guide's whole door has the code blocks %s, not cpp, cmake and sh" % sorted(blocks))
    return blocks


def start(program, board, caller_slave, arguments=("door.cfg", "/FD"), **environment):
    door = h.Process(os.path.basename(program), [program, *arguments],
                     os.path.join(board.path, "door-stderr.txt"), cwd=board.path,
                     env=h.door_environment(**environment), stdin=caller_slave,
                     stdout=caller_slave)
    os.close(caller_slave)
    return door


def wait_for_bytes(terminal, pattern, what):
    """Feeds the terminal until its raw bytes hold pattern (a regular expression)."""
    terminal.wait_until(lambda _: re.search(pattern, terminal.seen), what)


def board(minutes=30):
    lines = list(DOOR_SYS)
    lines[MINUTES_LINE - 2], lines[MINUTES_LINE - 1] = str(minutes * 60), str(minutes)
    return h.Board("DOOR.SYS", h.drop_file(lines, "\r\n"), "Kit Test BBS", config_name="door.cfg",
                   game=False, prefix="lintelkit-kit-")


def guide_door_has_colour(kit):
    """The guide's door on a DOOR.SYS caller whose terminal answers the ANSI probe: his name
    comes back in colour 11, and Q ends the call."""
    with h.Cleanup() as undo:
        place = board()
        undo.add(place.cleanup)
        master, slave = h.open_pty()
        undo.close_fd(master)
        door = start(kit.doors["guide"], place, slave)
        undo.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        caller.wait_for("Your name:")
        caller.type("Pat\r")
        caller.wait_for("Hello, Pat")
        if not re.search(rb"\x1b\[1;36;40m(\x1b\[[0-9;]*[A-Za-z])*Hello, Pat", caller.seen):
            h.fail("the guide's door sent its text without colour to an ANSI caller: %r"
                   % caller.seen[-300:])
        caller.type("q\r")
        door.expect_clean_exit(caller)


def example_door_plays(kit):
    """A round of Lucky Number found by halving: the caller's texts in colour, the sysop's
    console (trivolant-console --door lucky-number) shows the door's status line with the two
    minutes won, and DOOR.SYS gets them back."""
    with h.Cleanup() as undo:
        place = board(minutes=30)
        undo.add(place.cleanup)
        os.chmod(place.path, 0o755)  # the console socket's directory: writable by its owner only
        master, slave = h.open_pty()
        undo.close_fd(master)
        door = start(kit.doors["example"], place, slave, LUCKY_NUMBER_CONSOLE_DIR=place.path)
        undo.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        caller.wait_for("Welcome to Lucky Number, Jane!")
        wait_for_bytes(caller, COLOURED + rb"Welcome to ", "the welcome in colour")
        caller.wait_for("Guess 1 of 7 (Q quits):")

        console = h.PtyTerminal(utf8=True)
        undo.add(console.close)
        sysop = h.Process("trivolant-console", [CONSOLE, "--door", "lucky-number", "2"], None,
                          cwd=place.path, stdin=console.slave, stdout=console.slave,
                          stderr=console.slave,
                          env=h.door_environment(LUCKY_NUMBER_CONSOLE_DIR=place.path, SHELL="/bin/sh"))
        undo.add(sysop.kill)
        console.watched.append(sysop)
        console.wait_for("Lucky Number 1.0", "the console's status line")
        console.wait_for("HOME=Help", "the console's status line, its second row")
        if ") Jane Doe" not in console.row(24):
            h.fail("the status line does not name the caller: %r" % console.row(24))
        before = int(console.row(25)[70:73])

        # A line that is no number of the range costs no try.
        caller.type("x\r")
        caller.wait_for("A number from 1 to 100, please.")
        wait_for_bytes(caller, rb"please\.[^G]*Guess 1 of 7", "guess 1 asked again")

        low, high, answers = 1, 100, rb"Higher!|Lower!|Lucky you!"
        for tried in range(1, 8):
            guess = (low + high) // 2
            told = len(re.findall(answers, caller.seen))
            caller.type("%d\r" % guess)
            caller.wait_until(lambda _: len(re.findall(answers, caller.seen)) > told,
                              "the answer to guess %d" % tried)
            answer = re.findall(answers, caller.seen)[-1]
            if answer == b"Lucky you!":
                break
            low, high = (guess + 1, high) if answer == b"Higher!" else (low, guess - 1)
            caller.wait_for("Guess %d of 7" % (tried + 1))
        else:
            h.fail("seven halvings did not find the number:\n" + caller.dump())
        wait_for_bytes(caller, COLOURED + rb"Lucky you!", "the win in colour")
        console.wait_until(lambda _: console.row(25)[70:73].strip() == str(before + 2),
                           "the status line's minutes left %d + 2" % before, "console")
        caller.wait_for("Another round (Y/N)?")
        caller.type("n")
        door.expect_clean_exit(caller)
        if sysop.wait_exit(console) != 0:
            h.fail("the console did not end with the call:\n" + console.dump())
        won = before + 2

        def minutes_won(old, new):
            if not new.isdigit() or not won - 1 <= int(new) <= won:
                return "minutes left %r, expected the %d won (or a minute less)" % (new, won)
            return None
        h.check_written_back(place.drop_file_bytes, place.read_drop_file(),
                             {MINUTES_LINE: minutes_won})


def example_door_time_limit(kit):
    """A caller with one minute left is put out at the first prompt, and the call is written
    back as any other."""
    with h.Cleanup() as undo:
        place = board(minutes=1)
        undo.add(place.cleanup)
        master, slave = h.open_pty()
        undo.close_fd(master)
        door = start(kit.doors["example"], place, slave)
        undo.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        caller.wait_for("You have 1 minute left.")
        caller.wait_for("Sorry, but your time has expired!")
        door.expect_clean_exit(caller)
        h.check_written_back(place.drop_file_bytes, place.read_drop_file(),
                             {MINUTES_LINE: h.minutes_left(1, allowed_drop=1)})


if __name__ == "__main__":
    package = installed = None
    if len(sys.argv) == 3 and sys.argv[1] == "--package":
        package = os.path.abspath(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "--installed":
        installed = os.path.abspath(sys.argv[2])
    elif len(sys.argv) != 1:
        sys.exit("usage: test_installed_kit.py [--package DEB | --installed PREFIX]")
    with tempfile.TemporaryDirectory(prefix="lintelkit-kit-") as scratch:
        kit = Kit(scratch, package, installed)
        h.run_cases([
            ("the kit installs alone" if not package else "the kit's package holds the kit alone",
             lambda: (kit.install(), kit.check_layout())),
            ("every installed header includes only the kit and compiles alone", kit.check_headers),
            ("the example door builds against the installed kit", kit.build_example),
            ("the guide's door builds from the guide as written", kit.build_guide_door),
            ("the guide's door has colour for a DOOR.SYS caller", lambda: guide_door_has_colour(kit)),
            ("the example door plays a round, its status line on the console", lambda: example_door_plays(kit)),
            ("the example door ends a call whose time is used up", lambda: example_door_time_limit(kit)),
        ])
