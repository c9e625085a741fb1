#!/usr/bin/python3
"""Every program's answers before its normal start: --help and --version on standard output
with exit code 0, a wrong usage with a short message on standard error and exit code 2, and
the door started with nothing at all. Each runs in an empty directory that must stay empty."""
import os
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import door_harness as h  # noqa: E402

PROGRAMS = ["trivolant", "trivolant-questions", "trivolant-console", "trivolant-players",
            "trivolant-setup", "trivolant-league", "lintelkit-testdoor"]
VERSION = "8.16"


def run(program, arguments, stderr=subprocess.PIPE):
    path = os.path.join(h.BUILD, program)
    if not os.access(path, os.X_OK):
        h.fail(path + " is not built")
    with tempfile.TemporaryDirectory(prefix="trivolant-options-") as directory:
        result = subprocess.run([path, *arguments], cwd=directory, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=stderr, timeout=30,
                                env=h.door_environment())
        left = os.listdir(directory)
    if left:
        h.fail("%s %s left files behind: %s" % (program, " ".join(arguments), left))
    return result


def expect(result, what, code, stdout_has=None, stderr_has=None, stdout_empty=False,
           stderr_empty=False):
    out = result.stdout.decode(errors="replace")
    err = (result.stderr or b"").decode(errors="replace")
    problems = []
    if result.returncode != code:
        problems.append("exit code %d, expected %d" % (result.returncode, code))
    if stdout_has and stdout_has not in out:
        problems.append("standard output lacks %r" % stdout_has)
    if stderr_has and stderr_has not in err:
        problems.append("standard error lacks %r" % stderr_has)
    if stdout_empty and out:
        problems.append("standard output not empty")
    if stderr_empty and err:
        problems.append("standard error not empty")
    if problems:
        h.fail("%s: %s\nstdout: %s\nstderr: %s" % (what, "; ".join(problems), out, err))


def help_and_version():
    for program in PROGRAMS:
        expect(run(program, ["--help"]), program + " --help", 0, stdout_has="Usage: " + program,
               stderr_empty=True)
        version = run(program, ["--version"])
        expect(version, program + " --version", 0, stdout_has=program + " " + VERSION,
               stderr_empty=True)
        # The version line, then the project's copyright and its licence.
        lines = version.stdout.decode(errors="replace").splitlines()
        if (len(lines) != 3 or lines[0] != program + " " + VERSION
                or not lines[1].startswith("Copyright (c) ")
                or not lines[2].startswith("Licence: MIT")):
            h.fail("%s --version does not state the licence: %r" % (program, lines))


def wrong_usage():
    cases = [
        ("trivolant", ["--bogus"]),
        ("lintelkit-testdoor", ["--bogus"]),
        ("trivolant-questions", ["--bogus"]),
        ("trivolant-questions", []),
        ("trivolant-console", []),
        ("trivolant-console", ["--bogus", "1"]),
        ("trivolant-console", ["--door"]),
        ("trivolant-console", ["--door", "../trivolant", "1"]),
        ("trivolant-players", []),
        ("trivolant-players", ["trivia.cfg"]),
        ("trivolant-players", ["trivia.cfg", "bogus"]),
        ("trivolant-players", ["trivia.cfg", "reset"]),
        ("trivolant-players", ["trivia.cfg", "list", "--by", "age"]),
        ("trivolant-league", []),
        ("trivolant-league", ["league.cfg"]),
        ("trivolant-league", ["league.cfg", "play"]),
        ("trivolant-league", ["--bogus", "league.cfg", "send"]),
        ("trivolant-setup", []),
        ("trivolant-setup", ["--bogus", "dir"]),
        ("trivolant-setup", ["--nodes", "2", "dir"]),
    ]
    for program, arguments in cases:
        expect(run(program, arguments), "%s %s" % (program, " ".join(arguments)), 2,
               stderr_has=program, stdout_empty=True)


def door_without_arguments():
    # The local screen shows the error; the usage follows on standard error, nothing is
    # written to a file.
    expect(run("trivolant", []), "trivolant alone", 2, stderr_has="Usage: trivolant CONFIG")


def door_without_arguments_on_a_socket():
    # Standard error is a connection (a board handing over a caller): no usage text there.
    ours, theirs = socket.socketpair()
    with ours, theirs:
        result = run("trivolant", [], stderr=theirs.fileno())
        theirs.close()
        ours.settimeout(5)
        written = b""
        while True:
            chunk = ours.recv(4096)
            if not chunk:
                break
            written += chunk
    if result.returncode != 2 or b"Usage" in written:
        h.fail("door alone with a socket on standard error: code %d, wrote %r"
               % (result.returncode, written))


if __name__ == "__main__":
    h.run_cases([
        ("help and version of every program", help_and_version),
        ("wrong usage", wrong_usage),
        ("the door without arguments", door_without_arguments),
        ("the door without arguments, standard error a socket", door_without_arguments_on_a_socket),
    ])
