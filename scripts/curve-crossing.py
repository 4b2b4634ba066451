#!/usr/bin/env python3
"""Where each decoder of viterbi_curve's CSV files reaches a frame error rate.

    curve-crossing.py FER FILE.csv...

For every file and decoder: the Eb/N0 at which the FER falls to FER, interpolated
linearly in log(FER) between the two points around it (the first such pair), or
"beyond" when the sweep does not reach it.
"""
import csv
import math
import sys


def crossing(points, target):
    for (db0, fer0), (db1, fer1) in zip(points, points[1:]):
        if fer0 >= target >= fer1 and fer0 > 0 and fer1 > 0 and fer0 != fer1:
            return db0 + (db1 - db0) * (math.log(fer0) - math.log(target)) / (math.log(fer0) - math.log(fer1))
    return None


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    target = float(sys.argv[1])
    for name in sys.argv[2:]:
        decoders = {}
        with open(name, newline="") as f:
            for row in csv.DictReader(f):
                if row["fer"]:
                    decoders.setdefault(row["decoder"], []).append((float(row["ebn0_db"]), float(row["fer"])))
        cells = []
        for decoder, points in decoders.items():
            db = crossing(sorted(points), target)
            cells.append("%s %s" % (decoder, "beyond" if db is None else "%.2f dB" % db))
        print("%s: %s" % (name, ", ".join(cells)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
