"""cname over names of tens of thousands of characters, a cname of 10,000
levels and a line that ends across the tool's read blocks. Every output
must come back whole: a buffer sized wrong shows here as a crash or a cut
text.
"""
import re

import pytest

from tool_support import run, write

# (A Windows command line holds at most 32,767 characters, which bounds the
# names given as arguments.)
LIB, CELL, VIEW, IDENT = "a" * 10000, "c" * 10000, "v" * 10000, "i" * 10000
NEW_LIB, NEW_CELL, NEW_VIEW = "n" * 10000, "x" * 20000, "w" * 20000
BINDING = "@%s.%s(%s)" % (LIB, CELL, VIEW)
NEW_BINDING = "@%s.%s(%s)" % (NEW_LIB, NEW_CELL, NEW_VIEW)
SHORT_CELL, SHORT_VIEW = "y" * 5000, "z" * 5000
LONG = "%s:%s(2147483647)%s:%s" % (BINDING, IDENT, BINDING, IDENT)

STEP = ":i(2147483647)@l.c(v)"
DEEP = "@top.top(sch)" + STEP * 9999 + ":leaf(2147483647)"
DEEP_LIB, DEEP_VIEW = "L" * 100, "V" * 100

LEVEL = '"library":"%s","cell":"%s","view":"%s","bound":true' % (LIB, CELL, VIEW)
ABSENT = '"library":null,"cell":null,"view":null,"bound":false'

CASES = [
    ("long_print", "long.cnames", LONG + "\n", ["print"]),
    ("long_up", "long.cnames", "%s:%s(2147483647)\n" % (BINDING, IDENT), ["print", "--up", "1"]),
    ("long_from", "long.cnames", "%s:%s\n" % (BINDING, IDENT), ["print", "--from", "1"]),
    ("long_rename", "long.cnames", "%s:%s(2147483647)%s:%s\n" % (NEW_BINDING, IDENT, NEW_BINDING, IDENT),
     ["rename", "--map", "long.tsv"]),
    ("long_replace", "long.cnames",
     "@%s.%s(%s):%s(2147483647)%s:%s\n" % (LIB, SHORT_CELL, SHORT_VIEW, IDENT, BINDING, IDENT),
     ["replace", CELL, VIEW, SHORT_CELL, SHORT_VIEW]),
    ("short_replace_long", "short.cnames", "@l.%s(%s):i\n" % (CELL, VIEW), ["replace", "c", "v", CELL, VIEW]),
    ("long_new_name", "cell.txt", NEW_CELL + "\n", ["new-name", "--map", "long.tsv"]),
    ("long_json", "long.cnames",
     '{"cname":"%s","levels":[{"level":0,"identifier":null,"index":null,%s},'
     '{"level":1,"identifier":"%s","index":2147483647,%s},'
     '{"level":2,"identifier":"%s","index":null,%s}]}\n' % (LONG, LEVEL, IDENT, LEVEL, IDENT, ABSENT),
     ["parse", "--json"]),
    ("deep_print", "deep.cnames", DEEP + "\n", ["print"]),
    ("deep_up_to_top", "deep.cnames", "@top.top(sch)\n", ["print", "--up", "10000"]),
    ("deep_up", "deep.cnames", "@top.top(sch):i(2147483647)\n", ["print", "--up", "9999"]),
    ("deep_from", "deep.cnames", "@l.c(v):leaf(2147483647)\n", ["print", "--from", "9999"]),
    ("deep_rename", "deep.cnames",
     "@top.top(sch)" + (":i(2147483647)@%s.c(%s)" % (DEEP_LIB, DEEP_VIEW)) * 9999 + ":leaf(2147483647)\n",
     ["rename", "--map", "deep.tsv"]),
    ("deep_replace", "deep.cnames",
     "@top.top(sch):i(2147483647)@l.%s(%s)" % (CELL, VIEW) + STEP * 9998 + ":leaf(2147483647)\n",
     ["replace", "c", "v", CELL, VIEW]),
    # A "\r\n" whose "\r" ends one 64 KiB read block and whose "\n" starts
    # the next: the line ends there, and its output line ends the same way.
    ("block_boundary", "blocks.cnames", "@l.c(v):%s\r\n@l.c(v):b\r\n" % ("a" * (65536 - 1 - 8)), ["print"]),
]


@pytest.fixture(scope="module")
def work(tmp_path_factory):
    folder = tmp_path_factory.mktemp("large")
    write(folder / "long.cnames", LONG + "\n")
    write(folder / "long.tsv", "%s\t%s\t%s\t%s\n%s\t%s\t%s\t%s\n" % (CELL, NEW_LIB, NEW_CELL, VIEW,
                                                                    NEW_CELL, NEW_LIB, NEW_CELL, NEW_VIEW))
    write(folder / "cell.txt", CELL + "\n")
    write(folder / "short.cnames", "@l.c(v):i\n")
    write(folder / "deep.cnames", DEEP + "\n")
    write(folder / "deep.tsv", "c\t%s\tc\t%s\n" % (DEEP_LIB, DEEP_VIEW))
    write(folder / "blocks.cnames", "@l.c(v):%s\r\n@l.c(v):b\r\n" % ("a" * (65536 - 1 - 8)))
    return folder


@pytest.mark.parametrize("label, source, output, args", CASES, ids=[case[0] for case in CASES])
def test_the_whole_output_comes_back(work, label, source, output, args):
    status, out, err = run(*args, "--file", source, cwd=work)
    assert status == 0, err
    assert out == output.encode(), "%s: %d bytes written, %d expected" % (label, len(out), len(output))


def test_the_table_of_10000_levels(work):
    # The cname, a header, 10,001 rows and a blank line.
    status, out, err = run("parse", "--file", "deep.cnames", cwd=work)
    assert status == 0, err
    rows = [line for line in out.decode().split("\n") if re.match(r"^  [0-9]", line)]
    assert len(rows) == 10001
    assert re.match(r"^  10000  leaf +2147483647  - +- +- +no$", rows[-1]), rows[-1]
