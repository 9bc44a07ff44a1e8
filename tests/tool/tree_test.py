"""cname tree against a tree worked out here from what 'parse --json' says of
each line, over the bundled design and over random designs; its Graphviz
output drawn by dot.

    CNAME_EXAMPLES=<examples> (and what tool_support reads)
"""
import json
import os
import random
import re
import shutil
import subprocess

import pytest

from tool_support import run, write

EXAMPLES = os.environ["CNAME_EXAMPLES"]
DESIGN = os.path.join(EXAMPLES, "design.cnames")


def expected_tree(parsed_lines, depth=None):
    """The roots as cname tree --json writes them, from parse --json lines."""
    roots, by_key = [], {}
    for line in parsed_lines:
        record = json.loads(line)
        if "levels" not in record:
            continue
        levels = record["levels"]
        top = levels[0]
        key = (top["library"], top["cell"], top["view"])
        if key not in by_key:
            node = {"name": "@%s.%s(%s)" % key, "cells": [top["cell"]], "count": 0, "children": []}
            by_key[key] = (node, {})
            roots.append(node)
        node, children = by_key[key]
        node["count"] += 1
        last = len(levels) - 1 if depth is None else min(depth, len(levels) - 1)
        for level in levels[1:last + 1]:
            name = level["identifier"] + ("(%d)" % level["index"] if level["index"] is not None else "")
            if name not in children:
                child = {"name": name, "cells": [], "count": 0, "children": []}
                node["children"].append(child)
                children[name] = (child, {})
            node, children = children[name]
            node["count"] += 1
            if level["cell"] is not None and level["cell"] not in node["cells"]:
                node["cells"].append(level["cell"])
    return roots


def tree_json(cwd, *args):
    status, out, err = run("tree", "--json", *args, cwd=cwd)
    assert status in (0, 1), err
    assert out.endswith(b"\n") and out.count(b"\n") == 1
    return json.loads(out)


def parsed(cwd, *args):
    _, out, _ = run("parse", "--json", "-q", *args, cwd=cwd)
    return out.decode().splitlines()


@pytest.mark.parametrize("depth", [None, 0, 1, 2, 5])
def test_the_design_merges_by_path(tmp_path, depth):
    extra = [] if depth is None else ["--depth", str(depth)]
    assert tree_json(tmp_path, "--file", DESIGN, *extra) == expected_tree(parsed(tmp_path, "--file", DESIGN), depth)


def random_design(seed):
    """Cnames over a few tops, identifiers and cells, with repeated paths,
    some indices, some bindings, and a line that is not a cname now and then."""
    pick = random.Random(seed)
    lines = []
    for _ in range(300):
        if pick.random() < 0.03:
            lines.append("@broken.line(")
            continue
        text = "@w.%s(%s)" % (pick.choice(["top", "soc"]), pick.choice(["sch", "sym"]))
        for _ in range(pick.randint(0, 5)):
            text += ":" + pick.choice(["I1", "I2", "U_A", "x"])
            if pick.random() < 0.3:
                text += "(%d)" % pick.randint(0, 3)
            if pick.random() < 0.4:
                text += "@lib.%s(sch)" % pick.choice(["alu", "rf", "mem"])
        lines.append(text)
    return "\n".join(lines) + "\n"


@pytest.mark.parametrize("seed", range(6))
def test_random_designs_merge_by_path(tmp_path, seed):
    write(tmp_path / "random.cnames", random_design(seed))
    for depth in (None, 1, 3):
        extra = [] if depth is None else ["--depth", str(depth)]
        assert tree_json(tmp_path, "--file", "random.cnames", *extra) == \
            expected_tree(parsed(tmp_path, "--file", "random.cnames"), depth)


def test_invalid_lines_are_reported_and_left_out(tmp_path):
    write(tmp_path / "mixed.cnames", "@a.b(c):I1\nnot one\n@a.b(c):I1:J\n")
    status, out, err = run("tree", "--file", "mixed.cnames", cwd=tmp_path)
    assert status == 1
    assert out == "@a.b(c)    2\n└── I1     2\n    └── J  1\n".encode()
    assert err == b"mixed.cnames:2:1: expected '@' at the start\ncname: tree: 3 lines, 2 in the tree, 1 invalid\n"


def test_the_text_form_counts_in_one_column(tmp_path):
    status, out, _ = run("tree", "--depth", "2", "--file", DESIGN, cwd=tmp_path)
    assert status == 0
    lines = out.decode().splitlines()
    assert lines[0].startswith("@work.soc(sch)")
    # Every count ends in the same column, whatever the branches before it.
    assert len({len(line) for line in lines}) == 1
    assert all(re.search(r"\S  +[0-9]+$", line) for line in lines)


@pytest.mark.parametrize("source", ["design", "quoting"])
def test_the_digraph_is_drawn_by_dot(tmp_path, source):
    dot = shutil.which("dot")
    assert dot, "Graphviz's dot is missing: scripts/install-deps.sh build installs it"
    if source == "design":
        args = ["--file", DESIGN, "--depth", "3"]
    else:
        # Quotes, backslashes and bytes that are not UTF-8 in the labels.
        write(tmp_path / "names.cnames", b'@w.t(s):\\a "b\\(2)@l.c"x(v)\n@w.t(s):I\xff@l.c\\(v)\n')
        args = ["--file", "names.cnames"]
    status, digraph, err = run("tree", "--dot", *args, cwd=tmp_path)
    assert status == 0, err
    drawn = subprocess.run([dot, "-Tsvg"], input=digraph, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=300)
    assert drawn.returncode == 0 and drawn.stderr == b"", drawn.stderr
    assert drawn.stdout.lstrip().startswith(b"<?xml") and b"</svg>" in drawn.stdout
    nodes = len(re.findall(rb"^  n[0-9]+ \[label=", digraph, re.M))
    assert drawn.stdout.count(b'class="node"') == nodes


def test_a_cname_of_many_levels_is_one_deep_path(tmp_path):
    # Nothing in the tree's writers goes one call deeper for each level.
    levels = 100000
    write(tmp_path / "deep.cnames", "@top.top(sch)" + ":i(2147483647)@l.c(v)" * levels + ":leaf\n")
    status, out, err = run("tree", "--json", "--file", "deep.cnames", cwd=tmp_path)
    assert status == 0, err
    text = out.decode()
    assert text.count('{"name":"i(2147483647)","cells":["c"],"count":1,"children":[') == levels
    assert text.endswith('{"name":"leaf","cells":[],"count":1,"children":[]}' + "]}" * (levels + 1) + "]\n")
    status, out, err = run("tree", "--dot", "--file", "deep.cnames", cwd=tmp_path)
    assert status == 0 and out.count(b" -> ") == levels + 1, err
    # The drawing of a deep path: a line a level, each a branch further in.
    write(tmp_path / "deeper.cnames", "@top.top(sch)" + ":i" * 1000 + "\n")
    status, out, err = run("tree", "--file", "deeper.cnames", cwd=tmp_path)
    lines = out.decode().split("\n")[:-1]
    assert status == 0 and len(lines) == 1001, err
    assert lines[-1] == " " * (4 * 999) + "\u2514\u2500\u2500 i  1"
