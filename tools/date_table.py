#!/usr/bin/env python3
"""Writes the date arithmetic table the script-object tests compare with:
the day numbers (days since 1970-01-01) of 1 January and 1 March of every
year from 1 to 9999, and seeded random instants with their UTC fields, all
from Python's own calendar (datetime, proleptic Gregorian).

Usage: date_table.py OUTPUT
"""
import datetime
import random
import sys

EPOCH = datetime.date(1970, 1, 1).toordinal()


def day_number(d):
    return d.toordinal() - EPOCH


def main():
    out = sys.argv[1]
    rng = random.Random(20261214)
    with open(out, "w") as f:
        f.write("# Y year day-of-1-January day-of-1-March\n")
        f.write("# T time-value year month(0-11) date hours minutes seconds milliseconds\n")
        for y in range(1, 10000):
            f.write("Y %d %d %d\n" % (y, day_number(datetime.date(y, 1, 1)), day_number(datetime.date(y, 3, 1))))
        lo, hi = datetime.date(1, 1, 1).toordinal(), datetime.date(9999, 12, 31).toordinal()
        for _ in range(3000):
            d = datetime.date.fromordinal(rng.randint(lo, hi))
            h, mi, s, ms = rng.randrange(24), rng.randrange(60), rng.randrange(60), rng.randrange(1000)
            t = day_number(d) * 86400000 + h * 3600000 + mi * 60000 + s * 1000 + ms
            f.write("T %d %d %d %d %d %d %d %d\n" % (t, d.year, d.month - 1, d.day, h, mi, s, ms))


if __name__ == "__main__":
    main()
