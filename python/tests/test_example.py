"""The README's example: renaming a design's cnames with a table gives what
the cname tool gives."""

from __future__ import annotations

import os
import subprocess
import sys

import pytest

from conftest import REPO


@pytest.mark.parametrize("extra_lines", [[], ["@work.top(sch):I1:", "not a cname", "@uart.uart(sch):U1"]])
def test_the_example_renames_a_design_as_the_tool_does(build_dir, tmp_path, extra_lines):
    tool = build_dir / "tools" / "cname"
    if not tool.exists():
        pytest.skip("the cname tool is not built")
    cnames = tmp_path / "design.cnames"
    with open(REPO / "examples" / "design.cnames", encoding="utf-8") as design:
        lines = design.read().splitlines() + extra_lines
    cnames.write_text("".join(line + "\n" for line in lines), encoding="utf-8")
    table = REPO / "examples" / "renames.tsv"

    by_tool = subprocess.run([str(tool), "rename", "--map", str(table), "--file", str(cnames)],
                             capture_output=True, text=True)
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    by_example = subprocess.run([sys.executable, str(REPO / "examples" / "rename_design.py"), str(table),
                                 str(cnames)], capture_output=True, text=True, env=env)
    assert by_example.returncode == by_tool.returncode == (1 if extra_lines else 0), by_example.stderr
    assert by_example.stdout == by_tool.stdout
    assert by_example.stdout != cnames.read_text(encoding="utf-8")
    # The two lines that are not cnames, reported in the tool's words and places.
    reported = [line for line in by_tool.stderr.splitlines() if line.startswith(str(cnames))]
    assert by_example.stderr.splitlines() == reported
    assert [line.split(":")[1] for line in reported] == [
        str(number) for number, line in enumerate(lines, 1) if line in ("@work.top(sch):I1:", "not a cname")]
