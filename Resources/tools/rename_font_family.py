#!/usr/bin/env python3
"""Copies a TrueType font under a family name of its own.

Usage: rename_font_family.py <in.ttf> <out.ttf> <family name>

Rewrites the family (1), full name (4), PostScript name (6) and typographic family (16)
records, on every platform that has them. The style records and the copyright and licence
records are kept, so the face stays what it was (e.g. Bold) and its notices travel with it.
"""
import sys

from fontTools.ttLib import TTFont


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: rename_font_family.py <in.ttf> <out.ttf> <family name>\n")
        return 2
    source, target, family = argv[1], argv[2], argv[3]
    font = TTFont(source)
    postscript = "".join(c for c in family if c.isalnum() or c == "-")[:63]
    names = {1: family, 4: family, 6: postscript, 16: family}
    table = font["name"]
    found = False
    for record in table.names:
        if record.nameID in names:
            table.setName(names[record.nameID], record.nameID, record.platformID,
                          record.platEncID, record.langID)
            found = True
    if not found:
        sys.stderr.write("%s has no family name records\n" % source)
        return 1
    font.save(target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
