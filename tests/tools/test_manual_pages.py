#!/usr/bin/python3
"""The manual pages: every installed program has one, mandoc finds nothing to complain about,
man renders each without a warning, and each page names the options its program's --help
offers (so a new option cannot be left out of the manual)."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
import door_harness as h  # noqa: E402

MAN = os.path.join(h.SOURCE, "docs", "man")
PAGES = {
    "trivolant": "trivolant.6",
    "trivolant-players": "trivolant-players.1",
    "trivolant-questions": "trivolant-questions.1",
    "trivolant-setup": "trivolant-setup.1",
    "trivolant-console": "trivolant-console.1",
    "trivolant-league": "trivolant-league.1",
}


def every_program_has_a_page():
    missing = [page for page in PAGES.values() if not os.path.isfile(os.path.join(MAN, page))]
    extra = sorted(set(os.listdir(MAN)) - set(PAGES.values()))
    if missing or extra:
        h.fail("pages missing: %s; pages without a program here: %s" % (missing, extra))


def mandoc_lint_is_clean():
    for page in PAGES.values():
        result = subprocess.run(["mandoc", "-T", "lint", "-W", "warning", os.path.join(MAN, page)],
                                capture_output=True, text=True)
        if result.returncode != 0 or result.stdout or result.stderr:
            h.fail("mandoc -T lint %s:\n%s%s" % (page, result.stdout, result.stderr))


def man_renders_without_warnings():
    for program, page in PAGES.items():
        result = subprocess.run(["man", "--warnings", "-l", "-Tutf8", os.path.join(MAN, page)],
                                capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
        if result.returncode != 0 or result.stderr.strip():
            h.fail("man -l %s: code %d\n%s" % (page, result.returncode, result.stderr))
        text = re.sub(".\b", "", result.stdout)  # overstrike bold and underline
        if "NAME" not in text or program not in text:
            h.fail("man -l %s shows no NAME section for %s" % (page, program))


def pages_name_the_options_of_help():
    for program, page in PAGES.items():
        path = os.path.join(h.BUILD, program)
        if not os.access(path, os.X_OK):
            h.fail(path + " is not built")
        usage = subprocess.run([path, "--help"], capture_output=True, text=True).stdout
        rendered = subprocess.run(["man", "-l", "-Tutf8", os.path.join(MAN, page)],
                                  capture_output=True, text=True,
                                  env=dict(os.environ, MANWIDTH="200")).stdout
        rendered = re.sub(".\b", "", rendered).replace("\u2010", "-")
        options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]+)", usage))
        lacking = sorted(option for option in options if option not in rendered)
        if lacking:
            h.fail("%s does not mention %s of %s --help" % (page, lacking, program))


if __name__ == "__main__":
    h.run_cases([
        ("every program has a page", every_program_has_a_page),
        ("mandoc -T lint is clean", mandoc_lint_is_clean),
        ("man renders every page without warnings", man_renders_without_warnings),
        ("the pages name the options of --help", pages_name_the_options_of_help),
    ])
