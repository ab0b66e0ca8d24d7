#!/usr/bin/env python3
"""Writes the runner's Unicode property table (a C++ include) from the Unicode
Character Database's UnicodeData.txt (Debian's unicode-data package): per code
point its general category, canonical combining class and simple case
mappings (fields 2, 3, 12 and 13, all from that one file, so that the table
holds one version of the standard), found in two steps (a first-level table by
code point >> 8 whose entry plus the low 8 bits indexes a table of record
numbers). The version is read from DerivedAge.txt beside it.

  unicode_table.py UNICODEDATA_TXT OUT
"""
import os
import re
import sys

CATEGORIES = ["Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe",
              "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co"]


def fail(message):
    sys.stderr.write("unicode_table.py: %s\n" % message)
    sys.exit(1)


def read_records(path):
    """(category, combining class, upper delta, lower delta) by code point;
    code points the file does not list are unassigned (all zero)."""
    records = {}
    first = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) != 15:
                fail("%s: a line without 15 fields: %r" % (path, line))
            cp = int(fields[0], 16)
            upper = int(fields[12], 16) - cp if fields[12] else 0
            lower = int(fields[13], 16) - cp if fields[13] else 0
            record = (CATEGORIES.index(fields[2]), int(fields[3]), upper, lower)
            # A range is given by its first and last code points.
            if fields[1].endswith(", First>"):
                first = cp
                continue
            start = first if fields[1].endswith(", Last>") and first is not None else cp
            first = None
            for c in range(start, cp + 1):
                records[c] = record
    return records


def read_version(folder):
    path = os.path.join(folder, "DerivedAge.txt")
    try:
        with open(path, encoding="utf-8") as f:
            match = re.match(r"# DerivedAge-([0-9.]+)\.txt", f.readline())
    except OSError as e:
        fail("cannot read %s (%s)" % (path, e.strerror))
    if not match:
        fail("%s does not name its version on its first line" % path)
    return match.group(1)


def main():
    if len(sys.argv) != 3:
        fail("usage: unicode_table.py UNICODEDATA_TXT OUT")
    source = sys.argv[1]
    if not os.path.isfile(source):
        fail("%s is missing: install Debian's unicode-data package" % source)
    by_code_point = read_records(source)
    version = read_version(os.path.dirname(source))
    records = {(0, 0, 0, 0): 0}
    order = [(0, 0, 0, 0)]
    blocks = {}
    flat = []
    first = []
    for high in range(0x110000 >> 8):
        block = []
        for low in range(256):
            record = by_code_point.get((high << 8) | low, (0, 0, 0, 0))
            if record not in records:
                records[record] = len(order)
                order.append(record)
            block.append(records[record])
        key = tuple(block)
        if key not in blocks:
            blocks[key] = len(flat)
            flat.extend(block)
        first.append(blocks[key])
    out = ["// Written by tools/unicode_table.py from Unicode %s; do not edit." % version,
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
    out.append('const char kUnicodeVersion[] = "%s";' % version)
    assert len(flat) < 65536 and len(order) < 65536
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


main()
