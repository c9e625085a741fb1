#!/usr/bin/env python3
"""Load benchmark: N doors (default 50) playing whole games at once on one game directory.

Four runs: new callers and existing players, in the pyramid game and the points game. Every
door is a DOOR.SYS call on COM1 over its own pseudo-terminal; the callers play a challenge each
(about half of them answer right), then quit. After each run every shared file is checked:
places (one player on each), challenge and loss counts and points against what the callers
did (lost updates), the question counter and the questions asked (each play its own, none
skipped), the game log (every session's lines), the standings files against the player file,
and no error file or temporary file left. Prints one line of figures per run.

    bench/load_bench.py [--nodes N] [--door PATH] [build dir]
"""
import argparse
import os
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"),
                        help="build directory (default: build)")
    parser.add_argument("--nodes", type=int, default=50, help="doors at once (default 50)")
    parser.add_argument("--door", help="the door program (default: <build>/trivolant)")
    parser.add_argument("--seed", type=int, default=1)
    options = parser.parse_args()
    os.environ["TRIVOLANT_BUILD"] = os.path.abspath(options.build)
    try:
        import door_harness as h
        import game_nodes as g
    except ImportError as error:
        print("load_bench: %s (the Debian package python3-pyte is needed)" % error, file=sys.stderr)
        return 2
    if options.door:
        h.DOOR = os.path.abspath(options.door)

    runs = [("pyramid", False, False), ("pyramid", False, True),
            ("points", True, False), ("points", True, True)]
    print("%d doors at once, door %s" % (options.nodes, h.DOOR))
    print("%-8s %-9s %7s %6s %6s %6s %6s %9s %10s %8s  %s"
          % ("game", "callers", "seconds", "plays", "lost", "shared", "empty", "questions",
             "log kept", "points", "problems"))
    failures = 0
    for game, points, existing in runs:
        board = g.GameBoard(points=points)
        names = [g.caller_name(i) for i in range(options.nodes)]
        before = None
        if existing:
            scores = [100 * ((k * 37) % options.nodes) for k in range(options.nodes)] if points else None
            board.write_players(names, points=scores)
            before = [dict(challenged=0, lost=0, points=p) for p in (scores or [0] * len(names))]
        started = time.monotonic()
        try:
            nodes, elapsed = g.run_nodes(board, names, seed=options.seed)
            figures = g.check_board(board, nodes, players_before=before)
        except h.Failure as failure:
            elapsed = time.monotonic() - started
            figures = {"problems": [str(failure).split("\n")[0]], "lost_updates": "?",
                       "shared_places": "?", "empty_places": "?", "distinct_questions": "?",
                       "log_sessions": "?"}
            nodes = []
        finally:
            board.cleanup()
        plays = sum(1 for node in nodes if node.outcome["played"])
        problems = figures["problems"]
        failures += bool(problems)
        print("%-8s %-9s %7.1f %6s %6s %6s %6s %9s %10s %8s  %s"
              % (game, "existing" if existing else "new", elapsed, plays,
                 figures.get("lost_updates"), figures.get("shared_places"),
                 figures.get("empty_places", "-"), figures.get("distinct_questions"),
                 figures.get("log_sessions"), figures.get("points_gap", "-"),
                 "; ".join(problems)[:300] or "none"))
        sys.stdout.flush()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
