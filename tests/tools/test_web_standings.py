#!/usr/bin/python3
"""The web standings as a visitor's browser shows them: the standings are rebuilt with
TRIVOLANT_WEB_DIR set, Debian's headless Chromium loads pyramid.html and scores.html, and the
document it ends up with (after parsing, as a visitor's browser holds it) must show every name
in its place as plain text, markup a caller typed included, and load nothing from elsewhere."""
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
import door_harness as h  # noqa: E402
import test_players as players  # noqa: E402

# Names a caller may have chosen, markup among them; code page 437 bytes stand for their glyphs.
NAMES = [
    ("<B>EVIL</B>", "<B>EVIL</B>"),
    ("A&B \"Q\" O'NEIL", "A&B \"Q\" O'NEIL"),
    ("JOS\u00e9 \u00dcBER", "JOS\u00e9 \u00dcBER"),  # bytes 0x82 and 0x9A in the file
    ("<SCRIPT>X</SCRIPT>", "<SCRIPT>X</SCRIPT>"),
    ("PLAIN PLAYER", "PLAIN PLAYER"),
]


def browser():
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    h.fail("chromium is not installed (scripts/setup.sh installs it)")


def rendered_dom(page):
    """The document Chromium holds after loading the page."""
    with tempfile.TemporaryDirectory(prefix="trivolant-chromium-") as profile:
        arguments = [browser(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--user-data-dir=" + profile, "--dump-dom",
                     "file://" + page]
        if os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        result = subprocess.run(arguments, capture_output=True, timeout=120,
                                env=dict(os.environ, HOME=profile))
    if result.returncode != 0 or b"<html" not in result.stdout:
        h.fail("chromium could not render %s (%d): %s" % (page, result.returncode,
                                                            result.stderr.decode(errors="replace")[-2000:]))
    return result.stdout.decode("utf-8")


class Document(html.parser.HTMLParser):
    """The elements of a rendered document: tag, attributes, the text inside, the enclosing
    elements' classes."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.elements = []
        self._open = []
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        element = {"tag": tag, "attrs": dict(attrs), "text": "",
                   "within": [e["attrs"].get("class", "") for e in self._open]}
        self.elements.append(element)
        if tag not in ("meta", "link", "br", "img", "input"):
            self._open.append(element)

    def handle_endtag(self, tag):
        while self._open:
            if self._open.pop()["tag"] == tag:
                break

    def handle_data(self, data):
        for element in self._open:
            element["text"] += data

    def of(self, tag, cls=None):
        return [e for e in self.elements
                if e["tag"] == tag and (cls is None or cls in e["attrs"].get("class", "").split())]


def check_self_contained(document, page):
    tags = {e["tag"] for e in document.elements}
    if tags & {"script", "link", "img", "iframe", "object", "embed"}:
        h.fail("%s holds %s" % (page, sorted(tags & {"script", "link", "img", "iframe", "object", "embed"})))
    for e in document.elements:
        for attribute in ("src", "href"):
            if attribute in e["attrs"]:
                h.fail("%s loads %s=%r" % (page, attribute, e["attrs"][attribute]))
        if any(a.startswith("on") for a in e["attrs"]):
            h.fail("%s has an event handler on <%s>" % (page, e["tag"]))
    viewport = [e for e in document.of("meta") if e["attrs"].get("name") == "viewport"]
    if not viewport or "width=device-width" not in viewport[0]["attrs"].get("content", ""):
        h.fail(page + " has no viewport for phones")


def standings(points_game):
    records = [players.record(n, raw, place, points=1000 * (6 - n))
               for n, ((raw, _), place) in enumerate(zip(NAMES, [3, 1, 5, 2, 4]), 1)]
    play = players.PlayDirectory(records, points_game=points_game)
    web = os.path.join(play.path, "web")
    os.mkdir(web)
    result = subprocess.run([players.TOOL, "trivia.cfg", "bulletins"], cwd=play.path,
                            capture_output=True, timeout=30,
                            env=h.door_environment(TRIVOLANT_WEB_DIR=web))
    if result.returncode != 0:
        h.fail("bulletins with TRIVOLANT_WEB_DIR: %s" % result.stderr.decode(errors="replace"))
    return play, web


def pyramid_shows_every_name_in_its_place():
    play, web = standings(points_game=False)
    with play:
        if os.path.exists(os.path.join(web, "scores.html")):
            h.fail("scores.html written in the pyramid game")
        document = Document(rendered_dom(os.path.join(web, "pyramid.html")))
        check_self_contained(document, "pyramid.html")
        places = {}
        # Each box: its place number in <b>, the name in <span>, inside the row's <li>.
        boxes = document.of("div", "place")
        numbers = document.of("b")
        names = document.of("span")
        if not len(boxes) == len(numbers) == len(names) == 28:
            h.fail("the pyramid shows %d boxes, %d numbers, %d names, not 28" % (len(boxes), len(numbers), len(names)))
        for number, name in zip(numbers, names):
            row = [c for c in number["within"] if c.startswith("row")]
            places[int(number["text"])] = (name["text"], row[0] if row else None)
        expected_rows = {p: "row%d" % r for r in range(1, 8) for p in range(r * (r - 1) // 2 + 1, r * (r + 1) // 2 + 1)}
        for (_, shown), place in zip(NAMES, [3, 1, 5, 2, 4]):
            if places[place] != (shown, expected_rows[place]):
                h.fail("place %d shows %r, expected %r in %s" % (place, places[place], shown, expected_rows[place]))
        for place in range(6, 29):
            if places[place][0] != "\u2014":
                h.fail("empty place %d shows %r" % (place, places[place][0]))


def scores_list_every_player_by_points():
    play, web = standings(points_game=True)
    with play:
        document = Document(rendered_dom(os.path.join(web, "scores.html")))
        check_self_contained(document, "scores.html")
        rows = []
        for element in document.elements:
            if element["tag"] == "tr":
                rows.append([])
            elif element["tag"] == "td":
                rows[-1].append(element["text"])
        rows = [r for r in rows if r]  # the heading row holds no cells
        wanted = [[str(n), shown, str(1000 * (6 - n))] for n, (_, shown) in enumerate(NAMES, 1)]
        if rows != wanted:
            h.fail("scores.html shows %r, expected %r" % (rows, wanted))
        if not os.path.exists(os.path.join(web, "pyramid.html")):
            h.fail("no pyramid.html in the points game")


def unset_variable_writes_no_page():
    records = [players.record(1, "ONLY ONE", 1)]
    with players.PlayDirectory(records) as play:
        play.run("bulletins")
        pages = [n for n in os.listdir(play.path) if n.endswith(".html")]
        if pages:
            h.fail("pages written without TRIVOLANT_WEB_DIR: %s" % pages)


if __name__ == "__main__":
    h.run_cases([
        ("the pyramid page shows every name in its place", pyramid_shows_every_name_in_its_place),
        ("the scores page lists every player by points", scores_list_every_player_by_points),
        ("no page without TRIVOLANT_WEB_DIR", unset_variable_writes_no_page),
    ])
