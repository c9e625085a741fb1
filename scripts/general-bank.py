#!/usr/bin/env python3
"""Writes data/questions.txt, the general question bank, from the ten category sources.

The general bank takes the categories in turn: the first question of cat1.txt, the first of
cat2.txt, ... the first of cat10.txt, then the second of each, and so on; a category that has
run out is passed over. A caller who plays the general bank so meets every subject in a row of
ten questions. Lines are copied byte for byte (code page 437, CR LF line ends).

    python3 scripts/general-bank.py          # rewrite data/questions.txt
    python3 scripts/general-bank.py --check  # exit 1 when data/questions.txt is out of date
"""
import os
import sys

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
CATEGORIES = 10


def category_lines(n):
    with open(os.path.join(DATA, "categories", "cat%d.txt" % n), "rb") as source:
        return [line for line in source.read().split(b"\r\n") if line.strip()]


def general_bank():
    categories = [category_lines(n) for n in range(1, CATEGORIES + 1)]
    lines = []
    for row in range(max(len(category) for category in categories)):
        lines += [category[row] for category in categories if row < len(category)]
    return b"".join(line + b"\r\n" for line in lines)


def main(argv):
    if argv not in ([], ["--check"]):
        sys.stderr.write("usage: general-bank.py [--check]\n")
        return 2
    target = os.path.join(DATA, "questions.txt")
    bank = general_bank()
    if argv == ["--check"]:
        with open(target, "rb") as current:
            if current.read() != bank:
                sys.stderr.write("general-bank.py: data/questions.txt differs from the categories\n")
                return 1
        return 0
    partial = target + ".new"
    with open(partial, "wb") as out:
        out.write(bank)
    os.replace(partial, target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
