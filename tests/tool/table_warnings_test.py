"""Rename tables with warnings by the thousand: standard error shows the first
few of each kind and how many more there are, -q none, --strict all of them
before it refuses the run; the report lists every one.
"""
import json
import re

import pytest

from tool_support import read, run, write

ROWS = 2000


@pytest.fixture
def work(tmp_path):
    # Every other row gives its cell a new name and a new view, which never
    # applies (no row renames a cell to it); every 100th row has a trailing
    # space in its new library.
    rows = []
    for i in range(ROWS):
        library = "lib " if i % 100 == 0 else "lib"
        if i % 2 == 0:
            rows.append("c%d\t%s\tn%d\tsch\n" % (i, library, i))
        else:
            rows.append("c%d\t%s\tc%d\tsym\n" % (i, library, i))
    write(tmp_path / "big.tsv", "".join(rows))
    write(tmp_path / "in.cnames", "@w.top(sch):I1@w.c2(sch):I2\n@w.top(sch):I3\n")
    return tmp_path


def warning_lines(err):
    return [line for line in err.decode().splitlines() if line.startswith("big.tsv:")]


def test_ten_of_each_kind_and_a_count_of_the_rest(work):
    status, out, err = run("rename", "--map", "big.tsv", "--file", "in.cnames", cwd=work)
    assert status == 0, err
    lines = err.decode().splitlines()
    never = [line for line in lines if "never applies" in line]
    spaces = [line for line in lines if "trailing space" in line]
    assert (len(never), len(spaces)) == (10, 10)
    assert never[0] == ("big.tsv:1: new view 'sch' never applies: a level renamed to 'n0' takes its view from a "
                        "row for 'n0' or keeps its own, and no row renames a cell to 'c0'")
    # The rest of each kind in one line, after the kind's tenth.
    assert "cname: and 990 more rows like it; --max-warnings N shows more" in lines
    assert "cname: and 10 more rows like it; --max-warnings N shows more" in lines
    assert lines[lines.index(never[-1]) + 1:].count("cname: and 990 more rows like it; --max-warnings N shows more") == 1
    assert lines[-1] == "cname: rename: 2 lines, 1 changed, 1 matched no row, 0 invalid"
    assert out == b"@w.top(sch):I1@lib.n2(sch):I2\n@w.top(sch):I3\n"


@pytest.mark.parametrize("limit, shown", [("0", 0), ("3", 6), ("100000", 1020)])
def test_max_warnings_sets_how_many(work, limit, shown):
    status, _, err = run("rename", "--max-warnings", limit, "--map", "big.tsv", "--file", "in.cnames", cwd=work)
    assert status == 0
    assert len(warning_lines(err)) == shown
    notes = [line for line in err.decode().splitlines() if "more rows like it" in line or "more row like it" in line]
    assert len(notes) == (0 if shown == 1020 else 2)


def test_quiet_shows_none_and_the_report_keeps_all(work):
    status, out, err = run("rename", "-q", "--map", "big.tsv", "--file", "in.cnames", "--report", "report.json",
                           cwd=work)
    assert (status, err) == (0, b"")
    report = json.loads(read(work / "report.json"))
    warnings = report["warnings"]
    assert len(warnings) == 1020
    assert sum("never applies" in warning["reason"] for warning in warnings) == 1000
    assert warnings[0] == {"table": "big.tsv", "line": 1,
                           "reason": "new library 'lib ' has a trailing space, which is part of the name"}


@pytest.mark.parametrize("quiet", [[], ["-q"]])
def test_strict_shows_all_and_refuses_the_run(work, quiet):
    status, out, err = run("rename", "--strict", *quiet, "--map", "big.tsv", "--file", "in.cnames", cwd=work)
    assert (status, out) == (2, b"")
    assert len(warning_lines(err)) == (0 if quiet else 1020)
    assert err.decode().splitlines()[-1] == \
        "cname: --strict: the rename tables have 1020 warnings; nothing was written"


def test_a_report_without_tables_has_no_warnings(work):
    status, _, err = run("replace", "c0", "sch", "d0", "sch", "--file", "in.cnames", "--report", "r.json", cwd=work)
    assert status == 0, err
    assert "warnings" not in json.loads(read(work / "r.json"))
