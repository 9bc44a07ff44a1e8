#!/usr/bin/python3
"""Writes the design tree that the migration tests copy and rewrite.

    make_tree.py DIR

DIR/renames.tsv is the rename table, DIR/swap.tsv one that swaps two cells;
DIR/design/ holds cname files of every
shape a migration meets (LF and CRLF lines, a byte-order mark, a last line
without a newline, invalid lines, a file with nothing to rename, a delimited
table with a cname column, files that are not cname files) and
DIR/bulk/ holds many files of generated cnames for the runs that are killed.
The content is fixed: the same tree on every run.
"""
import os
import random
import shutil
import sys

RENAMES = [
    # cell, new library, new cell, new view
    ("mid", "newlib", "mid", "sym2"),
    ("uart", "periph", "uart2", "sch"),
    ("uart2", "periph", "uart2", "sch3"),
    ("nand2", "stdcells", "nand2x1", "sym"),
]


def write(path, text, mode="w"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, mode + "b") as out:
        out.write(text.encode("latin-1") if isinstance(text, str) else text)


def main():
    root = sys.argv[1]
    shutil.rmtree(root, ignore_errors=True)
    design = os.path.join(root, "design")
    write(os.path.join(root, "renames.tsv"),
          "".join("\t".join(row) + "\n" for row in RENAMES))
    # Applied twice, this table undoes itself: what a rerun must never do.
    write(os.path.join(root, "swap.tsv"),
          "nand2\tcells\tnor2\tsym\nnor2\tcells\tnand2\tsym\n")

    top = "@work.top(sch)"
    write(os.path.join(design, "top.cnames"), "\n".join([
        top,
        top + ":I1@cells.mid(sym):I2(3)",
        top + ":I1@cells.mid(sym):I2@cells.uart(sch):U1",
        top + ":I1@cells.other(sym):I2",
        top + ":I9",
        top + ":I1@cells.mid(sym):I2@cells.nand2(sym):N1",
    ]) + "\n")
    # Windows line endings and a byte-order mark.
    write(os.path.join(design, "crlf.cnames"),
          "\xef\xbb\xbf" + "\r\n".join([
              top + ":A1@cells.uart(sch):B",
              top + ":A2",
              top + ":A3@cells.mid(sym):B",
          ]) + "\r\n")
    # Nothing here is renamed: the file must keep its modification time.
    write(os.path.join(design, "unchanged.cnames"),
          "\n".join(top + ":K%d@cells.keep(sym):L" % i for i in range(12)) + "\n")
    # Invalid lines stay; the last line has no newline.
    write(os.path.join(design, "sub", "invalid.cnames"),
          "\n".join([
              top + ":I1@cells.mid(sym):I2",
              "not a cname",
              top + ":I1@cells.mid(sym",
              top + ":X@cells.uart(sch):Y",
          ]))
    # A table with the cname in its second column.
    write(os.path.join(design, "sub", "annotations.tsv"),
          "".join("%d\t%s\tnote %d\n" % (i, cname, i) for i, cname in enumerate([
              top + ":I1@cells.mid(sym):I2",
              top + ":I3",
              top + ":I4@cells.uart(sch):U",
          ])) + "short\n")
    # Long runs of unchanged lines between changes, for the diff's hunks.
    lines = [top + ":P%d@cells.keep(sym):Q" % i for i in range(40)]
    for i in (0, 5, 12, 19, 39):
        lines[i] = top + ":P%d@cells.mid(sym):Q" % i
    write(os.path.join(design, "sub", "deep", "spread.cnames"), "\n".join(lines) + "\n")
    write(os.path.join(design, "notes.txt"), top + ":I1@cells.mid(sym):I2\n")
    write(os.path.join(design, "top.cnames.orig"), top + ":I1@cells.mid(sym):I2\n")

    rng = random.Random(12)
    cells = ["mid", "uart", "nand2", "keep", "alu", "reg"]
    for f in range(40):
        out = []
        for n in range(300):
            levels = [top]
            for level in range(rng.randint(1, 6)):
                levels.append(":I%d" % rng.randint(0, 99))
                if rng.random() < 0.8:
                    levels.append("@cells.%s(sym)" % rng.choice(cells))
            out.append("".join(levels))
        write(os.path.join(root, "bulk", "f%02d.cnames" % f), "\n".join(out) + "\n")


if __name__ == "__main__":
    main()
