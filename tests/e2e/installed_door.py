#!/usr/bin/python3
"""Checks an installed Trivolant: the layout under the prefix, the installed door's --version,
a play directory made by the installed trivolant-setup, and a short call of the installed door
on a pseudo-terminal (DOOR.SYS, /FD) to its main menu and out. With --package DEB it checks the
Debian package instead: its contents, declared dependencies, description, compressed documents,
machine-readable copyright and changelog, and that its maintainer is the one the build was
configured with (TRIVOLANT_MAINTAINER in the build directory's cache, $TRIVOLANT_BUILD).

Usage: installed_door.py PREFIX | --package DEB"""
import gzip
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import door_harness as h  # noqa: E402

PROGRAMS = ["trivolant", "trivolant-questions", "trivolant-players", "trivolant-setup",
            "trivolant-console", "trivolant-league"]
FILES = (["bin/" + p for p in PROGRAMS]
         + ["share/trivolant/" + f for f in ("trivia.cfg", "questions.txt", "trvl.hlp", "TRM.DAT",
                                             "TRMg.DAT", "TRF.DAT", "TRFg.DAT")]
         + ["share/man/man6/trivolant.6.gz"]
         + ["share/man/man1/%s.1.gz" % p for p in PROGRAMS[1:]]
         + ["share/doc/trivolant/" + f for f in ("README.md.gz", "README.data.md.gz", "copyright",
                                                 "changelog.gz")])
NOT_INSTALLED = ["bin/lintelkit-testdoor"]
VERSION = "8.16"
DOOR_SYS = [
    "COM0:STDIO", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Pat Installer", "Debian",
    "555-0100", "555-0100", "SECRET", "30", "3", "12/24/26", "3600", "60", "GR", "25", "N", "",
    "0", "", "0", "Z", "0", "0", "0", "0", "", "/tmp/", "/tmp/", "The Sysop", "Pat", "00:00",
    "Y", "N", "Y", "7", "0", "12/24/26", "20:00", "20:00", "0", "0", "0", "0", "", "0", "1",
]


def check_layout(prefix):
    missing = [f for f in FILES if not os.path.isfile(os.path.join(prefix, f))]
    present = [f for f in NOT_INSTALLED if os.path.exists(os.path.join(prefix, f))]
    if missing or present:
        h.fail("install layout: missing %s; should not be installed: %s" % (missing, present))
    boards = os.path.join(prefix, "share/doc/trivolant/boards")
    if not os.path.isdir(boards) or not os.listdir(boards):
        h.fail("no board recipes in " + boards)
    check_documents(os.path.join(prefix, "share/doc/trivolant"))
    for program in PROGRAMS:
        version = subprocess.run([os.path.join(prefix, "bin", program), "--version"],
                                 capture_output=True, text=True, timeout=30)
        if (version.returncode != 0 or not version.stdout.startswith(program + " ")
                or "Licence: MIT" not in version.stdout):
            h.fail("installed %s --version: %d %r" % (program, version.returncode, version.stdout))
    page = subprocess.run(["man", "-l", os.path.join(prefix, "share/man/man6/trivolant.6.gz")],
                          capture_output=True, text=True, timeout=30)
    if page.returncode != 0 or "trivia game door" not in page.stdout:
        h.fail("the installed manual page does not read: " + page.stderr)


def play_installed_door(prefix):
    with tempfile.TemporaryDirectory(prefix="trivolant-installed-") as scratch, h.Cleanup() as undo:
        play = os.path.join(scratch, "play")
        setup = subprocess.run([os.path.join(prefix, "bin", "trivolant-setup"), play],
                               capture_output=True, text=True, timeout=120,
                               env=h.door_environment())
        if setup.returncode != 0 or "Door command line:" not in setup.stdout:
            h.fail("installed trivolant-setup: %d\n%s%s" % (setup.returncode, setup.stdout, setup.stderr))
        for name in ("trivia.cfg", "questions.dat", "TRM.DAT", "trvl.hlp"):
            if not os.path.isfile(os.path.join(play, name)):
                h.fail("trivolant-setup left no %s: %s" % (name, os.listdir(play)))
        with open(os.path.join(play, "DOOR.SYS"), "wb") as out:
            out.write(h.drop_file(DOOR_SYS))
        if os.path.exists(os.path.join(play, "catdesc.dat")):
            os.remove(os.path.join(play, "catdesc.dat"))  # the plain menu, without categories
        master, slave = h.open_pty()
        undo.close_fd(master)
        door = h.Process("trivolant", [os.path.join(prefix, "bin", "trivolant"), "trivia.cfg", "/FD"],
                         os.path.join(scratch, "door-stderr.txt"), cwd=play,
                         env=h.door_environment(), stdin=slave, stdout=slave)
        undo.add(door.kill)
        os.close(slave)
        terminal = h.Terminal(master)
        terminal.watched.append(door)
        h.play_to_menu_and_quit(terminal)
        door.expect_clean_exit(terminal)


def check_documents(docs):
    """Every document is compressed but the copyright; the copyright is machine-readable and
    states the MIT licence (Expat in Debian's names); the changelog is a Debian changelog of
    this version."""
    plain = []
    for root, _, names in os.walk(docs):
        plain += [os.path.relpath(os.path.join(root, n), docs) for n in names
                  if not n.endswith(".gz") and n != "copyright"]
    if plain:
        h.fail("documents not compressed in %s: %s" % (docs, plain))
    with open(os.path.join(docs, "copyright"), encoding="utf-8") as text:
        copyright = text.read()
    if (not copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
            or not re.search(r"^Files: \*\nCopyright: .+\nLicense: Expat$", copyright, re.M)
            or "MIT" not in copyright
            or "Permission is hereby granted, free of charge" not in copyright):
        h.fail("the copyright file is not the machine-readable MIT one:\n" + copyright)
    with gzip.open(os.path.join(docs, "changelog.gz"), "rt", encoding="utf-8") as text:
        changelog = text.read()
    entry = re.match(r"trivolant \((?P<version>[^)]+)\) unstable; urgency=\w+\n\n(  \* .*\n(    .*\n)*)+\n"
                     r" -- (?P<maintainer>.+ <[^>]+>)  \w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4}\n", changelog)
    if not entry or entry.group("version") != VERSION:
        h.fail("the changelog's first entry is not one of version %s:\n%s" % (VERSION, changelog))
    return entry.group("maintainer")


def configured_maintainer():
    with open(os.path.join(h.BUILD, "CMakeCache.txt"), encoding="utf-8") as cache:
        return re.search(r"^TRIVOLANT_MAINTAINER:STRING=(.*)$", cache.read(), re.M).group(1)


def check_package(deb):
    fields = {}
    info = subprocess.run(["dpkg-deb", "--field", deb], capture_output=True, text=True,
                          check=True).stdout
    for line in info.splitlines():
        if line.startswith(" "):
            fields["Description"] += "\n" + line
        else:
            name, _, value = line.partition(": ")
            fields[name] = value
    if fields.get("Package") != "trivolant" or fields.get("Version") != VERSION:
        h.fail("package fields: %r" % fields)
    # The maintainer given in one place, as the changelog signs.
    maintainer = configured_maintainer()
    if fields.get("Maintainer") != maintainer or "@localhost" in maintainer:
        h.fail("Maintainer %r, the build was configured with %r"
               % (fields.get("Maintainer"), maintainer))
    long = [line for line in fields["Description"].splitlines() if len(line) >= 80]
    if long:
        h.fail("description lines of 80 columns or more: %s" % long)
    depends = fields.get("Depends", "")
    with tempfile.TemporaryDirectory() as unpacked:
        subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
        # Every shared library a packaged program loads comes from a package it depends on.
        for program in PROGRAMS:
            path = os.path.join(unpacked, "usr/bin", program)
            with open(path, "rb") as start:
                if start.read(4) != b"\x7fELF":
                    continue  # a script (trivolant-setup)
            loaded = subprocess.run(["ldd", path],
                                    capture_output=True, text=True).stdout
            for path in re.findall(r"=> (/\S+)", loaded):
                owner = subprocess.run(["dpkg", "-S", os.path.realpath(path)], capture_output=True,
                                       text=True).stdout.split(":")[0]
                if owner and owner not in re.findall(r"[\w.+-]+", depends):
                    h.fail("%s loads %s of %s, which the package does not declare: Depends: %r"
                           % (program, path, owner, depends))
        signed = check_documents(os.path.join(unpacked, "usr/share/doc/trivolant"))
        if signed != maintainer:
            h.fail("the changelog is signed by %r, the package's maintainer is %r" % (signed, maintainer))
    listing = subprocess.run(["dpkg-deb", "--contents", deb], capture_output=True, text=True,
                             check=True).stdout
    names = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
    missing = [f for f in FILES if "/usr/" + f not in names]
    if missing:
        h.fail("the package lacks %s" % missing)
    kit = [n for n in names if n.startswith(("/usr/include", "/usr/lib"))]
    if kit:
        h.fail("the door's package holds the kit's files: %s" % sorted(kit)[:5])


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--package":
        h.run_cases([("the Debian package", lambda: check_package(sys.argv[2]))])
    elif len(sys.argv) == 2:
        prefix = os.path.abspath(sys.argv[1])
        h.run_cases([("install layout", lambda: check_layout(prefix)),
                     ("the installed door plays", lambda: play_installed_door(prefix))])
    else:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
