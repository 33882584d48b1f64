#!/usr/bin/python3
"""Merges the per-script WOFF2 subsets of the two theme families into one file per weight.

Run by hand on the unpacked npm packages @fontsource/space-grotesk and @fontsource/source-sans-3
(`npm pack`, then `tar xzf`); writes <Family>-<weight>.woff2 here. The packages' files carry the
family name of the variable font's default instance ("Space Grotesk Light"), so the names are set
to the plain family and a style of the weight, which is how the theme asks for them.

Usage: merge_subsets.py SPACE_GROTESK_PACKAGE SOURCE_SANS_3_PACKAGE
"""
import os
import sys

from fontTools.merge import Merger
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
SUBSETS = ["latin", "latin-ext", "cyrillic", "greek", "vietnamese"]
STYLES = {400: "Regular", 500: "Medium", 600: "SemiBold", 700: "Bold"}
FAMILIES = [
    ("Space Grotesk", "space-grotesk", "SpaceGrotesk", [600, 700]),
    ("Source Sans 3", "source-sans-3", "SourceSans3", [400, 500, 600, 700]),
]


def rename(font, family, ps_family, weight):
    style = STYLES[weight]
    name = font["name"]
    # Regular and Bold are style-linked faces of the family itself; the others name their own.
    ribbi = style in ("Regular", "Bold")
    legacy_family = family if ribbi else f"{family} {style}"
    full = family if style == "Regular" else f"{family} {style}"
    values = {1: legacy_family, 2: style if ribbi else "Regular", 4: full, 6: f"{ps_family}-{style}",
              16: family, 17: style}
    for record in list(name.names):
        if record.nameID in values:
            name.setName(values[record.nameID], record.nameID, record.platformID, record.platEncID,
                         record.langID)
        elif record.nameID == 3:
            name.setName(f"{ps_family}-{style}", 3, record.platformID, record.platEncID, record.langID)
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    # fsSelection bit 0 italic, 5 bold, 6 regular; macStyle bit 0 bold.
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | (0b100000 if style == "Bold" else 0) | (
        0b1000000 if style == "Regular" else 0)
    font["head"].macStyle = 1 if style == "Bold" else 0
    if "STAT" in font:
        del font["STAT"]


def main(argv):
    packages = {FAMILIES[0][1]: argv[1], FAMILIES[1][1]: argv[2]}
    for family, stem, ps_family, weights in FAMILIES:
        files = os.path.join(packages[stem], "files")
        for weight in weights:
            parts = [os.path.join(files, f"{stem}-{s}-{weight}-normal.woff2") for s in SUBSETS]
            parts = [p for p in parts if os.path.exists(p)]
            merged = Merger().merge(parts)
            rename(merged, family, ps_family, weight)
            merged.flavor = "woff2"
            out = os.path.join(HERE, f"{ps_family}-{weight}.woff2")
            merged.save(out)
            print(out, len(merged.getGlyphOrder()), "glyphs")


if __name__ == "__main__":
    main(sys.argv)
