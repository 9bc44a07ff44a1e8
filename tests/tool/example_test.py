"""The bundled example: examples/design.cnames holds only valid cnames, each
written the way the library prints it, and the rename of the design with
examples/renames.tsv rewrites every line into a valid cname again.

    CNAME_EXAMPLES=<examples> (and what tool_support reads)
"""
import os
import re

from tool_support import read, run, write

EXAMPLES = os.environ["CNAME_EXAMPLES"]
DESIGN = os.path.join(EXAMPLES, "design.cnames")
TABLE = os.path.join(EXAMPLES, "renames.tsv")


def without_table_warnings(err):
    return re.sub(rb"[^\n]*renames\.tsv:[0-9]+: [^\n]*\n", b"", err)


def lines_of(data):
    return data.decode("utf-8").splitlines()


def test_the_design_prints_as_it_is(tmp_path):
    status, out, err = run("print", "--file", DESIGN, cwd=tmp_path)
    assert status == 0, err
    assert out == read(DESIGN)


def test_the_rename_changes_the_lines_a_row_matched_and_a_second_pass_none(tmp_path):
    status, renamed, err = run("rename", "--map", TABLE, "--file", DESIGN, cwd=tmp_path)
    assert status == 0, err
    design = lines_of(read(DESIGN))
    after = lines_of(renamed)
    assert len(after) == len(design)
    # The table's warnings come first; the summary is the last line.
    summary = without_table_warnings(err).decode()
    found = re.fullmatch(r"cname: rename: %d lines, ([1-9][0-9]*) changed, ([0-9]+) matched no row, 0 invalid\n"
                         % len(design), summary)
    assert found, summary
    changed, unmatched = int(found.group(1)), int(found.group(2))
    assert changed + unmatched == len(design)
    # Every line that a row matched differs from its input, and no other does.
    assert sum(1 for before, now in zip(design, after) if before != now) == changed

    # The renamed cnames read back and print as they are. Each new cell of
    # the table is either absent from its cell column or renamed to itself
    # there, so a second pass changes nothing.
    write(tmp_path / "renamed.cnames", renamed)
    status, out, err = run("print", "--file", "renamed.cnames", cwd=tmp_path)
    assert (status, out) == (0, renamed), err
    status, again, err = run("rename", "--map", TABLE, "--file", "renamed.cnames", cwd=tmp_path)
    assert (status, again) == (0, renamed), err
    assert without_table_warnings(err) == (
        "cname: rename: %d lines, 0 changed, %d matched no row, 0 invalid\n" % (len(design), len(design))).encode()
