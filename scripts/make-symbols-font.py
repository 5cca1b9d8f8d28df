#!/usr/bin/python3
"""Writes resources/fonts/VelloraphSymbols.ttf: the characters the screens show that fonts on a
fresh machine lack, drawn here as outlines. Today that is U+1F174 (negative squared Latin capital
letter E), the marker of explicit podcasts: a rounded square with the letter cut out of it.

Needs Debian's python3-fonttools. Run from the repository:  scripts/make-symbols-font.py
The font is committed; the build only bundles it.
"""
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FAMILY = "Velloraph Symbols"
UNITS = 1000
ASCENT, DESCENT = 800, -200


def rounded_square(pen, left, bottom, right, top, radius):
    """Clockwise (filled) outline of a square with quarter-circle corners."""
    k = 0.45  # how far the off-curve point sits towards the corner
    pen.moveTo((left + radius, top))
    pen.lineTo((right - radius, top))
    pen.qCurveTo((right - radius * k, top), (right, top - radius * k), (right, top - radius))
    pen.lineTo((right, bottom + radius))
    pen.qCurveTo((right, bottom + radius * k), (right - radius * k, bottom), (right - radius, bottom))
    pen.lineTo((left + radius, bottom))
    pen.qCurveTo((left + radius * k, bottom), (left, bottom + radius * k), (left, bottom + radius))
    pen.lineTo((left, top - radius))
    pen.qCurveTo((left, top - radius * k), (left + radius * k, top), (left + radius, top))
    pen.closePath()


def letter_e_hole(pen, left, bottom, height, stem, bar):
    """Counter-clockwise outline of a capital E (a hole in the filled square)."""
    top = bottom + height
    wide = height * 0.62
    middle = bottom + height / 2
    points = [
        (left, top), (left, bottom), (left + wide, bottom), (left + wide, bottom + bar),
        (left + stem, bottom + bar), (left + stem, middle - bar / 2), (left + wide * 0.9, middle - bar / 2),
        (left + wide * 0.9, middle + bar / 2), (left + stem, middle + bar / 2), (left + stem, top - bar),
        (left + wide, top - bar), (left + wide, top),
    ]
    pen.moveTo(points[0])
    for point in points[1:]:
        pen.lineTo(point)
    pen.closePath()


def marker_glyph():
    pen = TTGlyphPen(None)
    rounded_square(pen, 40, -60, 860, 760, 130)
    letter_e_hole(pen, 300, 110, 480, 105, 95)
    return pen.glyph()


def empty_glyph():
    return TTGlyphPen(None).glyph()


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "fonts", "VelloraphSymbols.ttf")
    builder = FontBuilder(UNITS, isTTF=True)
    order = [".notdef", "u1F174"]
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({0x1F174: "u1F174"})
    builder.setupGlyf({".notdef": empty_glyph(), "u1F174": marker_glyph()})
    builder.setupHorizontalMetrics({".notdef": (500, 0), "u1F174": (900, 40)})
    builder.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    builder.setupNameTable({"familyName": FAMILY, "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, usWinAscent=ASCENT, usWinDescent=-DESCENT)
    builder.setupPost()
    os.makedirs(os.path.dirname(out), exist_ok=True)
    builder.save(out)


if __name__ == "__main__":
    main()
