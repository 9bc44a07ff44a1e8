#!/usr/bin/env python3
"""Times the Python package against a plain `re`-based splitter doing the
same work: for each of 100,000 cnames, parse it, print it whole and print
its parent one level up. The cnames are the example design's, repeated.

    NORVANE_LIBRARY=build/release/dll/norvane/libnorvane.so.1 \\
        python3 bench/python_bench.py [--count N] [--repeat R]

Prints the best of R runs of each, in microseconds per cname, and their
ratio."""

from __future__ import annotations

import argparse
import itertools
import os
import re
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


def re_print(levels, levels_up):
    """The cname of the level levels_up above the last, as norvane prints it."""
    top = len(levels) - 1 - levels_up
    _, _, lib, cell, view = levels[0]
    parts = [f"@{lib}.{cell}({view})"]
    for number in range(1, top + 1):
        ident, index, lib, cell, view = levels[number]
        parts.append(f":{ident}" if index is None else f":{ident}({index})")
        if lib is not None and number < top:
            parts.append(f"@{lib}.{cell}({view})")
    return "".join(parts)


def with_re(texts):
    for text in texts:
        levels = re_split(text)
        whole = re_print(levels, 0)
        parent = re_print(levels, 1) if len(levels) > 1 else None
        yield whole, parent


def with_norvane(texts):
    parse = norvane.parse
    for text in texts:
        with parse(text) as cname:
            yield str(cname), cname.parent(1) if cname.depth > 0 else None


def best_of(repeat, works, texts):
    """The best time of each work over ``repeat`` rounds. The works take
    turns within a round, so that a busy machine slows both alike."""
    best = [float("inf")] * len(works)
    for _ in range(repeat):
        for number, work in enumerate(works):
            start = time.perf_counter()
            for _ in work(texts):
                pass
            best[number] = min(best[number], time.perf_counter() - start)
    return best


def main():
    options = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    options.add_argument("--count", type=int, default=100_000)
    options.add_argument("--repeat", type=int, default=5)
    arguments = options.parse_args()

    with open(os.path.join(HERE, "..", "examples", "design.cnames"), encoding="utf-8") as design:
        lines = [line.rstrip("\n") for line in design if line.strip()]
    texts = list(itertools.islice(itertools.cycle(lines), arguments.count))

    # Both do the same work and agree on every cname.
    mismatches = [text for text, a, b in zip(texts, with_re(texts), with_norvane(texts)) if a != b]
    if mismatches:
        sys.exit(f"the two disagree on {len(mismatches)} cnames, first {mismatches[0]!r}")

    plain, library = best_of(arguments.repeat, (with_re, with_norvane), texts)
    per = 1e6 / len(texts)
    print(f"library: {norvane.library_path}")
    print(f"{len(texts)} cnames, parse + str() + parent(1), best of {arguments.repeat}")
    print(f"  norvane   {library * per:6.2f} us/cname")
    print(f"  re        {plain * per:6.2f} us/cname")
    print(f"  ratio     {library / plain:6.2f} (norvane / re)")


if __name__ == "__main__":
    main()
