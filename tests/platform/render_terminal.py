"""Renders what a program wrote to an 80x25 terminal and prints what the terminal shows.

Usage: render_terminal.py [--no-utf8] OUTPUT_FILE [ROW COL]...
With --no-utf8 the terminal takes no UTF-8: every byte is one character, and the line-drawing
set chosen by ESC ( 0 or ESC ) 0 shows as boxes (a UTF-8 terminal ignores that choice).
Prints the 25 rows, then "cursor ROW COL HIDDEN", then for every ROW COL asked for (0-based)
a line "CHARACTER<TAB>FOREGROUND<TAB>BACKGROUND<TAB>BOLD<TAB>BLINK". Bright foregrounds set
with SGR 90-97 are named "bright<colour>". pyte keeps no blink, so blink (SGR 5, 25) is kept
in its strikethrough field, which the programs under test never use.
"""
import sys

import pyte
from pyte import graphics


class PcScreen(pyte.Screen):
    def select_graphic_rendition(self, *attrs, **options):
        bright = None
        rest = []
        index = 0
        while index < len(attrs):
            value = attrs[index]
            if value in (38, 48) and index + 1 < len(attrs):
                # extended colours carry their own numbers: pass them through untouched
                width = 3 if attrs[index + 1] == 5 else 5
                rest.extend(attrs[index:index + width])
                index += width
                continue
            if 90 <= value <= 97:
                bright = "bright" + graphics.FG_ANSI[value - 60]
            elif value in (5, 25):
                rest.append(value + 4)
            else:
                rest.append(value)
            index += 1
        if rest or bright is None:
            super().select_graphic_rendition(*rest, **options)
        if bright is not None:
            self.cursor.attrs = self.cursor.attrs._replace(fg=bright)


def main():
    arguments = sys.argv[1:]
    utf8 = arguments[:1] != ["--no-utf8"]
    if not utf8:
        arguments = arguments[1:]
    with open(arguments[0], "rb") as source:
        data = source.read()
    screen = PcScreen(80, 25)
    if utf8:
        pyte.ByteStream(screen).feed(data)
    else:
        stream = pyte.Stream(screen)
        stream.use_utf8 = False
        stream.feed(data.decode("latin-1"))
    for line in screen.display:
        print(line)
    print("cursor", screen.cursor.y, screen.cursor.x, int(screen.cursor.hidden))
    places = arguments[1:]
    for row, col in zip(places[0::2], places[1::2]):
        cell = screen.buffer[int(row)][int(col)]
        print("\t".join([cell.data, cell.fg, cell.bg, str(int(cell.bold)), str(int(cell.strikethrough))]))


if __name__ == "__main__":
    main()
