"""The golden cases of every command: what the tool writes on both streams,
and its exit status, byte for byte.

A case is a set of files named after it in a folder of golden/:
  NAME.args    the arguments, one a line (required; an empty line is an
               empty argument)
  NAME.in      standard input (none: empty)
  NAME.out     expected standard output (none: empty); @VERSION@ stands for
               the project version
  NAME.err     expected standard error (none: empty)
  NAME.status  expected exit status (none: 0)
The tool runs in the folder, so arguments name the files there directly.

    CNAME_GOLDEN_GROUP=<folder> (all when unset)
    CNAME_UPDATE_GOLDEN=1 rewrites the expected files from what the tool
    wrote, @VERSION@ kept, to be read over before they are kept.
"""
import os

import pytest

from tool_support import VERSION, read, run, write

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")
GROUP = os.environ.get("CNAME_GOLDEN_GROUP", "")
UPDATE = os.environ.get("CNAME_UPDATE_GOLDEN") == "1"


def cases():
    groups = [GROUP] if GROUP else sorted(os.listdir(GOLDEN))
    found = []
    for group in groups:
        folder = os.path.join(GOLDEN, group)
        for name in sorted(os.listdir(folder)):
            if name.endswith(".args"):
                found.append((group, name[:-len(".args")]))
    assert found, "no cases in " + (GROUP or GOLDEN)
    return found


def arguments(path):
    text = read(path).decode("utf-8")
    if not text:
        return []
    if text.endswith("\n"):
        text = text[:-1]
    return text.split("\n")


def expected(path, version_mark):
    if not os.path.exists(path):
        return b""
    data = read(path)
    return data.replace(version_mark, VERSION.encode()) if VERSION else data


@pytest.mark.parametrize("group, case", cases(), ids=lambda value: value)
def test_golden(group, case):
    folder = os.path.join(GOLDEN, group)
    base = os.path.join(folder, case)
    stdin = read(base + ".in") if os.path.exists(base + ".in") else b""
    status, out, err = run(*arguments(base + ".args"), cwd=folder, stdin=stdin)
    mark = b"@VERSION@"
    if UPDATE:
        for suffix, data in ((".out", out), (".err", err)):
            had_mark = os.path.exists(base + suffix) and mark in read(base + suffix)
            if had_mark and VERSION:
                data = data.replace(VERSION.encode(), mark)
            if data:
                write(base + suffix, data)
            elif os.path.exists(base + suffix):
                os.remove(base + suffix)
        if status != 0:
            write(base + ".status", "%d\n" % status)
        elif os.path.exists(base + ".status"):
            os.remove(base + ".status")
        return
    want_status = int(read(base + ".status").decode().split()[0]) if os.path.exists(base + ".status") else 0
    assert (status, out, err) == (want_status, expected(base + ".out", mark), expected(base + ".err", mark))


@pytest.mark.skipif(GROUP not in ("", "usage"), reason="checked once, with the usage cases")
def test_every_command_has_its_cases_and_its_help(tmp_path):
    # The commands as the tool's table lists them in its overview.
    status, overview, _ = run("--help", cwd=tmp_path)
    assert status == 0
    block = overview.decode().split("\ncommands:\n", 1)[1].split("\n\n", 1)[0]
    commands = [line.split()[0] for line in block.split("\n")]
    assert "tree" in commands and len(commands) == len(set(commands))
    for command in commands:
        assert os.path.isdir(os.path.join(GOLDEN, command)), "no golden cases for " + command
        status, text, err = run("help", command, cwd=tmp_path)
        assert status == 0 and text.startswith(("usage: cname " + command + " ").encode()), err
        # A command runs under its own name only: asking for its help by
        # another spelling is refused.
        status, _, err = run(command.upper(), cwd=tmp_path)
        assert status == 2 and b"unknown command" in err
