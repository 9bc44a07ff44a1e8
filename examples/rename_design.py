#!/usr/bin/env python3
"""Rewrites a design's cnames with a table of cell renames, as
`cname rename --map TABLE --file CNAMES` does: one output line for every
input line, the last level's binding kept, a line that is not a cname
reported on standard error as FILE:LINE:COLUMN: reason and passed on
unchanged (exit status 1).

    python3 examples/rename_design.py examples/renames.tsv examples/design.cnames
"""

import sys

import norvane


def register_table(path):
    """Registers every line of a table: cell, new library, new cell and new
    view, separated by tabs; blank lines and '#' lines are skipped."""
    with open(path, encoding="utf-8", errors="surrogateescape") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if not line.strip(" \t") or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 4:
                sys.exit(f"{path}:{number}: expected cell, new library, new cell and new view")
            try:
                norvane.register_cell(*fields)
            except ValueError as error:  # a new name that no cname could hold
                sys.exit(f"{path}:{number}: {error}")


def main(table_path, cnames_path):
    register_table(table_path)
    invalid = 0
    with open(cnames_path, encoding="utf-8", errors="surrogateescape") as cnames:
        for number, line in enumerate(cnames, 1):
            line = line.rstrip("\n")
            try:
                print(norvane.updated(line))
            except norvane.CnameError as error:
                # The byte column, as the tool counts it.
                print(f"{cnames_path}:{number}:{error.byte_column}: {error.reason}",
                      file=sys.stderr)
                print(line)
                invalid += 1
    return 1 if invalid else 0


if __name__ == "__main__":
    sys.stdout.reconfigure(errors="surrogateescape")
    sys.exit(main(*sys.argv[1:]))
