#!/usr/bin/env python3
"""Renames the cells of every cname in a directory of files on a Dask
cluster, as `cname rename --map TABLE --file FILE` does file by file: one
output file per input file, under the same relative path in the output
directory, with every line rewritten (the last level's binding kept), a
line that is not a cname passed on unchanged and reported as
FILE:LINE:COLUMN: reason, line endings and a UTF-8 byte-order mark kept.

    python3 examples/dask_rename.py TABLE INPUT_DIR OUTPUT_DIR             # a local cluster
    python3 examples/dask_rename.py --scheduler tcp://HOST:8786 TABLE INPUT_DIR OUTPUT_DIR

The library keeps its cell registry per process, so the table is sent to
the workers once, in a worker plugin that registers it in every worker
process (also in one that joins or restarts later); then each file is one
task. The workers read the input files and write the output files: on a
real cluster both directories are on a file system that every worker sees.
Exit status: 0 when every line was a cname, 1 when some were not, 2 when
the table cannot be read.
"""

from __future__ import annotations

import argparse
import fnmatch
import os
import sys
import tempfile
from typing import List, Optional, Sequence, Tuple

from distributed import Client, LocalCluster
from distributed.diagnostics.plugin import WorkerPlugin

import norvane

Row = Tuple[str, str, str, str]
BOM = b"\xef\xbb\xbf"


def read_table(path: str) -> List[Row]:
    """The rows of a rename table: cell, new library, new cell and new
    view, separated by tabs; blank lines and '#' lines are skipped."""
    rows: List[Row] = []
    with open(path, encoding="utf-8", errors="surrogateescape") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\r\n")
            if number == 1:
                line = line.lstrip("\ufeff")
            if not line.strip(" \t") or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 4:
                raise ValueError(f"{path}:{number}: expected cell, new library, new cell and new view")
            row = (fields[0], fields[1], fields[2], fields[3])
            try:
                # Here too, so that a row the library refuses stops the run
                # before any worker sees it.
                norvane.register_cell(*row)
            except ValueError as error:
                raise ValueError(f"{path}:{number}: {error}") from None
            rows.append(row)
    return rows


class RenameTable(WorkerPlugin):
    """Registers the rows of a rename table in each worker process when the
    worker starts with it or joins later."""

    name = "norvane-rename-table"

    def __init__(self, rows: Sequence[Row]) -> None:
        self.rows = list(rows)

    def setup(self, worker: object) -> None:
        for row in self.rows:
            norvane.register_cell(*row)


def rename_file(source: str, destination: str, shown: str) -> Tuple[int, int, int, List[str]]:
    """Rewrites the cnames of one file into another; runs on a worker.
    Returns the counts of lines, changed lines and invalid lines, and the
    messages about the invalid ones (``shown`` names the file in them)."""
    with open(source, "rb") as file:
        data = file.read()
    out = []
    if data.startswith(BOM):
        out.append(BOM)
        data = data[len(BOM):]
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    changed = invalid = 0
    messages = []
    for number, line in enumerate(lines, 1):
        # A line ends at "\n" or "\r\n"; its output line gets the same
        # ending, and a last line without one gets "\n".
        ending = b"\n"
        if line.endswith(b"\r"):
            line, ending = line[:-1], b"\r\n"
        try:
            new = norvane.updated(line).encode("utf-8", "surrogateescape")
        except norvane.CnameError as error:
            messages.append(f"{shown}:{number}:{error.byte_column}: {error.reason}")
            invalid += 1
            new = line
        if new != line:
            changed += 1
        out.append(new + ending)
    directory = os.path.dirname(destination)
    os.makedirs(directory, exist_ok=True)
    # Written whole or not at all: a task that is stopped leaves no half
    # file under the destination's name.
    handle, temporary = tempfile.mkstemp(prefix=".rename-", dir=directory)
    try:
        with os.fdopen(handle, "wb") as file:
            file.write(b"".join(out))
        os.replace(temporary, destination)
    except BaseException:
        os.unlink(temporary)
        raise
    return len(lines), changed, invalid, messages


def files_under(directory: str, include: str) -> List[str]:
    """The files under a directory whose names match the glob, as paths
    relative to it, in a stable order."""
    found = []
    for root, directories, names in os.walk(directory):
        directories.sort()
        for name in sorted(names):
            if fnmatch.fnmatch(name, include):
                found.append(os.path.relpath(os.path.join(root, name), directory))
    return found


def run(client: Client, rows: Sequence[Row], input_dir: str, output_dir: str,
        include: str = "*") -> int:
    """Renames every file on the cluster of ``client``; prints the messages
    and a summary on standard error and returns the exit status."""
    # Newer Dask calls it register_plugin.
    register = getattr(client, "register_plugin", None) or client.register_worker_plugin
    register(RenameTable(rows))
    relative = files_under(input_dir, include)
    input_dir, output_dir = os.path.abspath(input_dir), os.path.abspath(output_dir)
    futures = client.map(rename_file, [os.path.join(input_dir, path) for path in relative],
                         [os.path.join(output_dir, path) for path in relative],
                         [os.path.join(input_dir, path) for path in relative], pure=False)
    totals = [0, 0, 0]
    for lines, changed, invalid, messages in client.gather(futures):
        for message in messages:
            print(message, file=sys.stderr)
        totals = [totals[0] + lines, totals[1] + changed, totals[2] + invalid]
    print(f"dask_rename: {len(relative)} files, {totals[0]} lines, {totals[1]} changed, "
          f"{totals[2]} not cnames", file=sys.stderr)
    return 1 if totals[2] else 0


def main(arguments: Optional[Sequence[str]] = None) -> int:
    options = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    options.add_argument("table")
    options.add_argument("input_dir")
    options.add_argument("output_dir")
    options.add_argument("--scheduler", help="address of a running scheduler (default: a local "
                                             "cluster)")
    options.add_argument("--workers", type=int, default=2,
                         help="worker processes of the local cluster (default 2)")
    options.add_argument("--include", default="*", help="glob of the file names to rename")
    given = options.parse_args(arguments)
    try:
        rows = read_table(given.table)
    except (OSError, ValueError) as error:
        print(f"dask_rename: {error}", file=sys.stderr)
        return 2
    if given.scheduler:
        with Client(given.scheduler) as client:
            return run(client, rows, given.input_dir, given.output_dir, given.include)
    with LocalCluster(n_workers=given.workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        return run(client, rows, given.input_dir, given.output_dir, given.include)


if __name__ == "__main__":
    sys.exit(main())
