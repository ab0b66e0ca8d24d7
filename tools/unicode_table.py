#!/usr/bin/env python3
"""Writes the runner's Unicode property table (a C++ include) from Python's
Unicode Character Database: per code point its general category, canonical
combining class and simple case mappings, found in two steps (a first-level
table by code point >> 8 whose entry plus the low 8 bits indexes a table of
record numbers).

  unicode_table.py OUT
"""
import sys
import unicodedata

CATEGORIES = ["Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe",
              "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co"]


def simple(mapped, c):
    return ord(mapped) - ord(c) if len(mapped) == 1 else 0


def main():
    records = {(0, 0, 0, 0): 0}
    order = [(0, 0, 0, 0)]
    blocks = {}
    flat = []
    first = []
    for high in range(0x110000 >> 8):
        block = []
        for low in range(256):
            cp = (high << 8) | low
            c = chr(cp)
            category = CATEGORIES.index(unicodedata.category(c))
            record = (category, unicodedata.combining(c), simple(c.upper(), c), simple(c.lower(), c))
            if record not in records:
                records[record] = len(order)
                order.append(record)
            block.append(records[record])
        key = tuple(block)
        if key not in blocks:
            blocks[key] = len(flat)
            flat.extend(block)
        first.append(blocks[key])
    out = ["// Written by tools/unicode_table.py from Unicode %s; do not edit." % unicodedata.unidata_version,
           "const UnicodeRecord kUnicodeRecords[] = {"]
    out += ["    {%d, %d, %d, %d}," % r for r in order]
    out.append("};")
    out.append("const uint16_t kUnicodeFirst[] = {")
    for i in range(0, len(first), 16):
        out.append("    " + ", ".join(str(v) for v in first[i:i + 16]) + ",")
    out.append("};")
    out.append("const uint16_t kUnicodeSecond[] = {")
    for i in range(0, len(flat), 32):
        out.append("    " + ",".join(str(v) for v in flat[i:i + 32]) + ",")
    out.append("};")
    out.append('const char kUnicodeVersion[] = "%s";' % unicodedata.unidata_version)
    assert len(flat) < 65536 and len(order) < 65536
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


main()
