#!/usr/bin/python3
"""Writes the input of the rename timings: a rename table of 2,000 rows and
10^6 cnames of 3 to 10 levels, most levels with a binding, about half of the
bindings naming a cell of the table. The same files on every run.

    make_rename_input.py DIR [LINES]

writes DIR/renames.tsv and DIR/lines.cnames."""

import os
import random
import sys


def main():
    directory = sys.argv[1]
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    os.makedirs(directory, exist_ok=True)
    rng = random.Random(2026)
    rows = 2000
    with open(os.path.join(directory, "renames.tsv"), "w") as table:
        for i in range(rows):
            # A third keep their names (library, cell and view replaced), the
            # rest get new names.
            new_cell = "cell%04d" % i if i % 3 == 0 else "moved%04d" % i
            table.write("cell%04d\tnewlib%d\t%s\tv%d\n" % (i, i % 7, new_cell, i % 5))
    libs = ["work", "cells", "ip", "stdcells"]
    views = ["sch", "sym", "layout"]
    with open(os.path.join(directory, "lines.cnames"), "w") as out:
        chunk = []
        for n in range(lines):
            levels = rng.randint(3, 10)
            text = ["@%s.cell%04d(%s)" % (rng.choice(libs), rng.randrange(4000), rng.choice(views))]
            for level in range(1, levels + 1):
                text.append(":I%d" % rng.randrange(64))
                if rng.random() < 0.3:
                    text.append("(%d)" % rng.randrange(32))
                if level < levels and rng.random() < 0.85:
                    text.append("@%s.cell%04d(%s)" % (rng.choice(libs), rng.randrange(4000), rng.choice(views)))
            chunk.append("".join(text))
            if len(chunk) == 10000:
                out.write("\n".join(chunk) + "\n")
                chunk = []
        if chunk:
            out.write("\n".join(chunk) + "\n")


if __name__ == "__main__":
    main()
