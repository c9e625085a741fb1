#!/usr/bin/env python3
"""data/README.md's table of the configuration gives every line of the sample trivia.cfg with
its line number, its game item number (line - 4) and the sample value the file holds there,
so a sysop who reads "line 13" or "item 9" finds the same line."""
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import door_harness as h  # noqa: E402


def numbers(cell):
    return [int(n) for n in re.findall(r"\d+", cell)]


def samples(cell):
    """The sample values of a cell: each `quoted` text, or one empty value for "(empty)"."""
    return [""] if cell.strip() == "(empty)" else re.findall(r"`([^`]*)`", cell)


def table_matches_the_sample():
    with open(os.path.join(h.DATA, "trivia.cfg"), "rb") as config:
        lines = config.read().decode("cp437").split("\r\n")
    if lines[-1] == "":
        lines.pop()
    with open(os.path.join(h.DATA, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    section = text[text.index("## The configuration"):text.index("## The question bank")]
    described = {}
    for row in section.splitlines():
        cells = [cell.strip() for cell in row.strip().strip("|").split("|")]
        if len(cells) != 4 or not cells[0][:1].isdigit():
            continue
        line_numbers, items, values = numbers(cells[0]), numbers(cells[1]), samples(cells[2])
        if items and items != [n - 4 for n in line_numbers]:
            h.fail("row %r: items %s are not lines %s less 4" % (row, items, line_numbers))
        if len(values) != len(line_numbers):
            h.fail("row %r: %d sample values for %d lines" % (row, len(values), len(line_numbers)))
        for number, value in zip(line_numbers, values):
            described[number] = value
    wrong = {n: (described.get(n), line) for n, line in enumerate(lines, 1) if described.get(n) != line}
    extra = sorted(set(described) - set(range(1, len(lines) + 1)))
    if wrong or extra:
        h.fail("data/README.md against trivia.cfg (line: (README, file)): %s; lines beyond the file: %s"
               % (wrong, extra))


if __name__ == "__main__":
    h.run_cases([("the table gives every line of trivia.cfg", table_matches_the_sample)])
