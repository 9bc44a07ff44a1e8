#!/usr/bin/env python3
"""Times the Python package against plain Python `re` code doing the same
work on a fixed workload: the 3,447 cnames of the example design, repeated
to 100,000 lines, with the example rename table (examples/renames.tsv).

    NORVANE_LIBRARY=build/release/dll/norvane/libnorvane.so.1 \\
        python3 bench/python_bench.py [--count N] [--rounds R]

Three pairs, each checked to agree on every line first:
  rename        norvane.updated(line)       against a re.sub rename of the bindings
  parse + str   parse, str() and release    against a re splitter and printer
  + parent(1)   the same and parent(1)      against the same in re
  rename, bare call  the library call of a rename alone, on bytes encoded
                beforehand (the floor of any package), against the same re rename
The pairs take turns within each of R rounds, so that a busy machine slows
both sides alike; the median round of each is printed, in microseconds per
line, with the ratio norvane / re (below 1: the package is faster)."""

from __future__ import annotations

import argparse
import ctypes
import itertools
import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python"))

import norvane  # noqa: E402

# The splitter knows plain names only: no quoting, no numbers as words.
_WORD = r"[^():.@]+"
_TOP = re.compile(rf"@({_WORD})\.({_WORD})\(({_WORD})\)")
_LEVEL = re.compile(rf":({_WORD})(?:\((\d+)\))?(?:@({_WORD})\.({_WORD})\(({_WORD})\))?")


def re_split(text):
    """The levels of a cname: (ident, index, lib, cell, view) each."""
    match = _TOP.match(text)
    if match is None:
        raise ValueError(text)
    levels = [(None, None) + match.groups()]
    position = match.end()
    end = len(text)
    while position < end:
        match = _LEVEL.match(text, position)
        if match is None:
            raise ValueError(text)
        ident, index, lib, cell, view = match.groups()
        levels.append((ident, None if index is None else int(index), lib, cell, view))
        position = match.end()
    return levels


def re_print(levels, levels_up, last_binding=False):
    """The cname of the level levels_up above the last, as norvane prints it
    (with ``last_binding``, as str() prints it)."""
    top = len(levels) - 1 - levels_up
    _, _, lib, cell, view = levels[0]
    parts = [f"@{lib}.{cell}({view})"]
    for number in range(1, top + 1):
        ident, index, lib, cell, view = levels[number]
        parts.append(f":{ident}" if index is None else f":{ident}({index})")
        if lib is not None and (number < top or last_binding):
            parts.append(f"@{lib}.{cell}({view})")
    return "".join(parts)


def re_table(path):
    """The rename table as a dict: cell -> (new library, new cell, new view)."""
    table = {}
    with open(path, encoding="utf-8") as rows:
        for row in rows:
            row = row.rstrip("\n")
            if row.strip() and not row.startswith("#"):
                cell, new_lib, new_cell, new_view = row.split("\t")
                table[cell] = (new_lib, new_cell, new_view)
    return table


_BINDING = re.compile(rf"@({_WORD})\.({_WORD})\(({_WORD})\)")


def re_renamer(table):
    """A rename of every binding by the table, as the library renames: the
    new view applies only when the new cell has a row of its own."""
    def binding(match):
        row = table.get(match.group(2))
        if row is None:
            return match.group(0)
        new_lib, new_cell, _ = row
        own = table.get(new_cell)
        return f"@{new_lib}.{new_cell}({match.group(3) if own is None else own[2]})"

    sub = _BINDING.sub
    return lambda text: sub(binding, text)


# ---- the works: each yields one result a line ----

def rename_re(texts, rename):
    for text in texts:
        yield rename(text)


def rename_norvane(texts, rename):
    updated = norvane.updated
    for text in texts:
        yield updated(text)


def print_re(texts, rename):
    for text in texts:
        yield re_print(re_split(text), 0, last_binding=True)


def print_norvane(texts, rename):
    parse = norvane.parse
    for text in texts:
        with parse(text) as cname:
            yield str(cname)


def parent_re(texts, rename):
    for text in texts:
        levels = re_split(text)
        yield re_print(levels, 0, True), re_print(levels, 1) if len(levels) > 1 else None


def parent_norvane(texts, rename):
    parse = norvane.parse
    for text in texts:
        with parse(text) as cname:
            yield str(cname), cname.parent(1) if cname.depth > 0 else None


def rename_bare(texts, rename):
    """The library's own share of a rename: the ctypes call alone, on bytes
    encoded beforehand, into one buffer, nothing decoded. No package can
    be faster than this."""
    from norvane import _library
    call, buffer = _library.get_updated_quick, ctypes.create_string_buffer(1 << 16)
    size = ctypes.c_size_t(1 << 16)
    for data in _ENCODED[id(texts)]:
        yield call(data, 1, buffer, size, None)


_ENCODED = {}


PAIRS = [("rename", rename_norvane, rename_re), ("parse + str", print_norvane, print_re),
         ("+ parent(1)", parent_norvane, parent_re)]
FLOORS = [("rename, bare call", rename_bare, rename_re)]


def medians(rounds, works, texts, rename):
    """The median time of each work over ``rounds`` rounds; the works take
    turns within a round."""
    times = [[] for _ in works]
    for _ in range(rounds):
        for number, work in enumerate(works):
            start = time.perf_counter()
            for _ in work(texts, rename):
                pass
            times[number].append(time.perf_counter() - start)
    return [statistics.median(each) for each in times]


def main():
    options = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    options.add_argument("--count", type=int, default=100_000)
    options.add_argument("--rounds", type=int, default=7)
    arguments = options.parse_args()

    with open(os.path.join(HERE, "..", "examples", "design.cnames"), encoding="utf-8") as design:
        lines = [line.rstrip("\n") for line in design if line.strip()]
    texts = list(itertools.islice(itertools.cycle(lines), arguments.count))
    _ENCODED[id(texts)] = [text.encode() for text in texts]
    table_path = os.path.join(HERE, "..", "examples", "renames.tsv")
    table = re_table(table_path)
    for cell, row in table.items():
        norvane.register_cell(cell, *row)
    rename = re_renamer(table)

    for name, ours, theirs in PAIRS:
        mismatches = [text for text, a, b in zip(texts, ours(texts, rename), theirs(texts, rename))
                      if a != b]
        if mismatches:
            sys.exit(f"{name}: the two disagree on {len(mismatches)} lines, first {mismatches[0]!r}")
    if all(a == b for a, b in zip(rename_re(texts, rename), texts)):
        sys.exit("the table renames nothing in the workload")

    pairs = PAIRS + FLOORS
    works = [work for _, ours, theirs in pairs for work in (ours, theirs)]
    times = medians(arguments.rounds, works, texts, rename)
    per = 1e6 / len(texts)
    print(f"library: {norvane.library_path}")
    print(f"{len(texts)} lines, median of {arguments.rounds} interleaved rounds, us/line")
    print(f"  {'':18}{'norvane':>9}{'re':>9}{'ratio':>8}")
    for number, (name, _, _) in enumerate(pairs):
        ours, theirs = times[2 * number], times[2 * number + 1]
        print(f"  {name:18}{ours * per:9.2f}{theirs * per:9.2f}{ours / theirs:8.2f}")


if __name__ == "__main__":
    main()
