"""examples/dask_rename.py on a local cluster of two worker processes
writes, file by file, what `cname rename --map TABLE` writes."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys

import pytest

from conftest import REPO

pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")

# Debian's Dask starts its event loop in a way newer tornado frowns upon.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

# Files that the example design lacks: invalid lines, a byte-order mark, a
# last line without its ending, CRLF, names that are not UTF-8.
EXTRA = {
    "odd/bom.cnames": b"\xef\xbb\xbf@work.top(sch):I1@cells.uart(sch):U1\r\n@w.t(s):I1:\n"
                      b"@w.t(s):I1(2147483648)\r\n@w.fa(v):X1@l.fa(v)",
    "odd/bytes.cnames": b"@l\xff.uart_tx(v):I\x80@w.regfile(x)\n\nnot a cname\n@w.iopad(s):P1\r",
}


def test_the_dask_example_renames_a_tree_as_the_tool_does(build_dir, tmp_path, monkeypatch):
    tool = build_dir / "tools" / "cname"
    if not tool.exists():
        pytest.skip("the cname tool is not built")
    source, output = tmp_path / "design", tmp_path / "renamed"
    shutil.copytree(REPO / "examples" / "design", source)
    for name, data in EXTRA.items():
        (source / name).parent.mkdir(parents=True, exist_ok=True)
        (source / name).write_bytes(data)
    table = REPO / "examples" / "renames.tsv"

    # The workers import the package as the test does.
    monkeypatch.setenv("PYTHONPATH", str(REPO / "python"))
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        ran = subprocess.run([sys.executable, str(REPO / "examples" / "dask_rename.py"),
                              "--scheduler", cluster.scheduler_address, str(table), str(source),
                              str(output)], capture_output=True, text=True, timeout=300)
        with distributed.Client(cluster) as client:
            # Each worker process registered the table once.
            registered = client.run(lambda: __import__("norvane").new_cell_name("fa"))
    assert len(registered) == 2 and set(registered.values()) == {"fa_x2"}
    assert ran.returncode == 1, ran.stderr

    files = sorted(path.relative_to(source) for path in source.rglob("*") if path.is_file())
    assert sorted(path.relative_to(output) for path in output.rglob("*") if path.is_file()) == files
    messages = []
    for relative in files:
        by_tool = subprocess.run([str(tool), "rename", "--map", str(table), "--file",
                                  str(source / relative), "-q"], capture_output=True)
        assert (output / relative).read_bytes() == by_tool.stdout, relative
        # Its reports of invalid lines; not its warnings about the table.
        messages += [line for line in by_tool.stderr.decode().splitlines()
                     if line.startswith(str(source))]
    changed = [line for line in ran.stderr.splitlines() if not line.startswith("dask_rename:")]
    assert sorted(changed) == sorted(messages) and len(messages) > 4
    assert (output / "odd" / "bom.cnames").read_bytes().startswith(
        b"\xef\xbb\xbf@work.top(sch):I1@periph.uart(sch):U1\r\n")


@pytest.mark.parametrize("table, words", [
    ("uart\tperiph\n", "table.tsv:1: expected cell"),
    ("# moved\nuart\tperiph\txil.prims\tsch\n", "table.tsv:2: new_cell 'xil.prims' cannot stand"),
])
def test_a_table_that_cannot_be_read_stops_before_any_work(tmp_path, table, words):
    (tmp_path / "table.tsv").write_text(table)
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    ran = subprocess.run([sys.executable, str(REPO / "examples" / "dask_rename.py"),
                          str(tmp_path / "table.tsv"), str(tmp_path), str(tmp_path / "out")],
                         capture_output=True, text=True, env=env, timeout=120)
    assert ran.returncode == 2 and words in ran.stderr, ran.stderr
    assert not (tmp_path / "out").exists()
