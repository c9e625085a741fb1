#!/usr/bin/python3
"""The web standings as a visitor's browser shows them: the standings are rebuilt with
TRIVOLANT_WEB_DIR set, Debian's headless Chromium loads pyramid.html and scores.html, and the
document it ends up with (after parsing, as a visitor's browser holds it) must show every name
in its place as plain text, markup a caller typed included, and load nothing from elsewhere.
Laid out at the widths of a phone (400 px) and of two desktops (1024 and 1920 px), the pyramid
is compared by what stands where: the boxes' places from the browser's layout, not pixels.
TRIVOLANT_SCREENSHOTS=DIR keeps a screenshot of each width there for a person to look at."""
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
import chromium_page  # noqa: E402
import door_harness as h  # noqa: E402
import test_players as players  # noqa: E402

ISO_8601 = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")
PHONE, DESKTOPS = 400, (1024, 1920)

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


def standings(points_game, records=None, **environment):
    if records is None:
        records = [players.record(n, raw, place, points=1000 * (6 - n))
                   for n, ((raw, _), place) in enumerate(zip(NAMES, [3, 1, 5, 2, 4]), 1)]
    play = players.PlayDirectory(records, points_game=points_game)
    web = os.path.join(play.path, "web")
    os.mkdir(web)
    result = subprocess.run([players.TOOL, "trivia.cfg", "bulletins"], cwd=play.path,
                            capture_output=True, timeout=30,
                            env=h.door_environment(TRIVOLANT_WEB_DIR=web, **environment))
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


# A full pyramid: 28 players, long names among them (30 characters, the most a name holds),
# so that the bottom row is as wide as it gets.
FULL = [players.record(n, ("PLAYER %02d " % n + "MONTGOMERY-SMYTHE-BARTHOLOMEW")[:30] if n % 3 == 0
                       else "PLAYER %02d" % n, n, sex="F" if n == 1 else "M")
        for n in range(1, 29)]


def rows_of(boxes):
    """The place boxes (in place order) split into the pyramid's seven rows."""
    return [boxes[r * (r - 1) // 2:r * (r + 1) // 2] for r in range(1, 8)]


def check_pyramid_side_by_side(boxes, width):
    """Each row one line of boxes left to right, the same width each, centred over the row
    below, the rows top to bottom, all inside the window."""
    rows = rows_of(boxes)
    for number, row in enumerate(rows, 1):
        for a, b in zip(row, row[1:]):
            if abs(a["top"] - b["top"]) > 1 or b["left"] < a["right"] - 0.5:
                h.fail("at %d px row %d is not one line left to right: places %s and %s stand at %r and %r"
                       % (width, number, a["text"], b["text"], (a["left"], a["top"]), (b["left"], b["top"])))
    box_width = rows[6][0]["width"]
    middle = (rows[6][0]["left"] + rows[6][-1]["right"]) / 2
    for number, row in enumerate(rows, 1):
        for box in row:
            if abs(box["width"] - box_width) > 1:
                h.fail("at %d px place %s is %.1f px wide, the bottom row's %.1f" %
                       (width, box["text"], box["width"], box_width))
        if abs((row[0]["left"] + row[-1]["right"]) / 2 - middle) > 1.5:
            h.fail("at %d px row %d is not centred over the bottom row: %r" % (width, number, row))
        if number > 1 and row[0]["top"] < rows[number - 2][0]["bottom"]:
            h.fail("at %d px row %d does not stand below row %d" % (width, number, number - 1))
    if box_width < 100:
        h.fail("at %d px the boxes are only %.1f px wide" % (width, box_width))


def check_pyramid_column(boxes, width):
    """On a phone: the places one below the other in order, each as wide as the column."""
    for a, b in zip(boxes, boxes[1:]):
        if b["top"] < a["bottom"] - 0.5:
            h.fail("at %d px place %s does not stand below place %s" % (width, b["text"], a["text"]))
        if abs(a["left"] - b["left"]) > 1 or abs(a["width"] - b["width"]) > 1:
            h.fail("at %d px places %s and %s are not one column" % (width, a["text"], b["text"]))
    if boxes[0]["width"] < 0.8 * width:
        h.fail("at %d px the column is only %.1f px wide" % (width, boxes[0]["width"]))


def pyramid_laid_out_for_phone_and_desktop():
    play, web = standings(points_game=False, records=FULL, TZ="XST-5:45")
    shots = os.environ.get("TRIVOLANT_SCREENSHOTS")
    with play, chromium_page.Browser() as browser:
        for width in (PHONE,) + DESKTOPS:
            page = browser.page("file://" + os.path.join(web, "pyramid.html"), width, mobile=width == PHONE)
            if shots:
                page.screenshot(os.path.join(shots, "pyramid-%d.png" % width))
            if page.evaluate("document.documentElement.scrollWidth") > width:
                h.fail("at %d px the page is wider than the window (%d px)" %
                       (width, page.evaluate("document.documentElement.scrollWidth")))
            boxes = page.boxes("div.place")
            numbers = page.boxes("div.place b")
            names = page.boxes("div.place span")
            if [b["text"] for b in numbers] != [str(n) for n in range(1, 29)]:
                h.fail("at %d px the places are %r" % (width, [b["text"] for b in numbers]))
            for box, number, name in zip(boxes, numbers, names):
                box["text"] = number["text"]
                for inner in (number, name):
                    if (inner["left"] < box["left"] - 0.5 or inner["right"] > box["right"] + 0.5
                            or inner["top"] < box["top"] - 0.5 or inner["bottom"] > box["bottom"] + 0.5):
                        h.fail("at %d px %r sticks out of the box of place %s" % (width, inner["text"], box["text"]))
                if name["fontSize"] < 14:
                    h.fail("at %d px the name of place %s is set in %.1f px" % (width, box["text"], name["fontSize"]))
                if box["right"] > width:
                    h.fail("at %d px place %s ends at %.1f px" % (width, box["text"], box["right"]))
            if width == PHONE:
                check_pyramid_column(boxes, width)
            else:
                check_pyramid_side_by_side(boxes, width)
            if page.evaluate("document.title") != "Test BBS \u2013 Trivolant Pyramid":
                h.fail("the title is %r" % page.evaluate("document.title"))
            if page.evaluate("document.querySelector('h1').textContent") != "Test BBS \u2013 Trivolant Pyramid":
                h.fail("the heading is %r" % page.evaluate("document.querySelector('h1').textContent"))
            when = page.evaluate("[document.querySelector('time').dateTime, document.querySelector('time').textContent]")
            if not ISO_8601.match(when[0]) or when[1] != when[0] or not when[0].endswith("+05:45"):
                h.fail("the standings' date is %r, not ISO 8601 with the time zone" % when)


def pages_are_titled_by_the_board_whoever_leads():
    """A woman on top changes the bulletins' title, never the pages'."""
    for points_game, page_name, what in ((False, "pyramid.html", "Trivolant Pyramid"),
                                         (True, "scores.html", "Trivolant Point Standing")):
        play, web = standings(points_game, records=[players.record(1, "ANN ARBOR", 1, points=900, sex="F"),
                                                     players.record(2, "BOB BAKER", 2, points=100)])
        with play:
            with open(os.path.join(play.path, "pyramid.txt"), "rb") as bulletin:
                if b"Trivolette" not in bulletin.read():
                    h.fail("the bulletin lost its female title")
            document = Document(rendered_dom(os.path.join(web, page_name)))
            titles = [e["text"] for e in document.of("title") + document.of("h1")]
            if titles != ["Test BBS \u2013 " + what] * 2:
                h.fail("%s is titled %r" % (page_name, titles))
            times = document.of("time")
            if len(times) != 1 or not ISO_8601.match(times[0]["attrs"].get("datetime", "")):
                h.fail("%s dates the standings %r" % (page_name, times))


def a_web_folder_that_cannot_be_written():
    """The standings files are rebuilt, the pages named as skipped, the exit status 1."""
    records = [players.record(1, "ONLY ONE", 1)]
    with players.PlayDirectory(records) as play:
        missing = os.path.join(play.path, "no-such-folder")
        result = subprocess.run([players.TOOL, "trivia.cfg", "bulletins"], cwd=play.path, capture_output=True,
                                timeout=30, env=h.door_environment(TRIVOLANT_WEB_DIR=missing))
        said = result.stderr.decode(errors="replace")
        if result.returncode != 1 or "web page pyramid.html skipped: " not in said or missing not in said:
            h.fail("bulletins with a missing web folder: exit %d, %r" % (result.returncode, said))
        with open(os.path.join(play.path, "pyramid.txt"), "rb") as bulletin:
            if b"ONE" not in bulletin.read():
                h.fail("the standings files were not rebuilt")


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
        ("the pyramid laid out for a phone and for desktops", pyramid_laid_out_for_phone_and_desktop),
        ("the pages are titled by the board whoever leads", pages_are_titled_by_the_board_whoever_leads),
        ("a web folder that cannot be written", a_web_folder_that_cannot_be_written),
    ])
