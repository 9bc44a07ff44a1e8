"""cname against what real runs do to it: both streams joined into one file,
a full disk, a reader that goes away with SIGPIPE ignored, named pipes,
hostile arguments, a line of 100,000 '@' against a table field of 1 MB,
and non-ASCII file names and arguments.
"""
import os
import re
import shutil
import subprocess

import pytest

from tool_support import TOOL, UNDER_WINE, read, run, write

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")
SUMMARY = b"cname: print: 4000 lines, 3990 printed, 10 invalid, 0 without the level asked for"
native_only = pytest.mark.skipif(UNDER_WINE, reason="a Linux stream or file kind")


@pytest.fixture
def work(tmp_path):
    return tmp_path


def test_joined_streams_keep_every_line_whole(work):
    # 4,000 lines with an invalid one every 400: every line of the joined
    # file is a whole output line (3,990 printed, 10 passed on as they are),
    # a whole message or the summary, and each message follows the output
    # line of the line it reports.
    lines = "".join("@mem.c%d(sch\n" % i if i % 400 == 0 else "@work.top(sch):u%d@mem.c%d(sym):q(%d)\n" % (i, i, i)
                    for i in range(1, 4001))
    write(work / "mix.cnames", lines)
    with open(work / "joined.out", "wb") as joined:
        status, _, _ = run("print", "--file", "mix.cnames", cwd=work, joined=True, stdout=joined)
    assert status == 1
    outputs = messages = 0
    for line in read(work / "joined.out").split(b"\n"):
        if re.fullmatch(rb"@work\.top\(sch\):u[0-9]+@mem\.c[0-9]+\(sym\):q\([0-9]+\)", line) or \
                re.fullmatch(rb"@mem\.c[0-9]+\(sch", line):
            outputs += 1
            continue
        found = re.fullmatch(rb"mix\.cnames:([0-9]+):[0-9]+: expected '\)' after the view", line)
        if found:
            messages += 1
            assert int(found.group(1)) == outputs, "the message for line %s follows output line %d" % (
                found.group(1), outputs)
            continue
        assert line in (SUMMARY, b""), "a torn line: %r" % line
    assert (outputs, messages) == (4000, 10)


@pytest.fixture
def big_then_utf16(work):
    write(work / "big.cnames", "@work.top(sch):I1@cells.mid(sym):I2(3)\n" * 20000)
    shutil.copyfile(os.path.join(GOLDEN, "print", "utf16.cnames"), work / "utf16.cnames")
    return work


@native_only
def test_a_full_disk_ends_the_run_before_the_next_file(big_then_utf16):
    # The first failed write ends the run with the system's words and
    # status 4, before the second file (UTF-16, refused) is read.
    with open("/dev/full", "wb") as full:
        status, _, err = run("print", "--file", "big.cnames", "--file", "utf16.cnames", cwd=big_then_utf16,
                             stdout=full)
    assert (status, err) == (4, b"cname: cannot write standard output: No space left on device\n")


@native_only
@pytest.mark.parametrize("trap", ["trap '' PIPE; ", ""])
@pytest.mark.parametrize("jobs", ["1", "2"])
def test_a_reader_that_goes_away_ends_the_run_as_sigpipe_does(big_then_utf16, trap, jobs):
    # SIGPIPE ignored (as under Python's subprocess) or not, one job or two:
    # the closed pipe ends the run quietly, as SIGPIPE ends a program (141
    # in a shell), before the second file.
    script = (trap + "{ \"$0\" replace none v none2 v2 -j " + jobs +
              " --file big.cnames --file utf16.cnames 2>pipe.err; "
              "echo $? >pipe.status; } | head -1")
    head = subprocess.run(["sh", "-c", script, TOOL], cwd=big_then_utf16, stdout=subprocess.PIPE, timeout=300)
    assert head.stdout == b"@work.top(sch):I1@cells.mid(sym):I2(3)\n"
    assert read(big_then_utf16 / "pipe.err") == b""
    assert read(big_then_utf16 / "pipe.status").strip() == b"141"


@native_only
def test_a_named_pipe_is_read_as_a_file_only(work):
    # A named pipe as an operand is not opened to suggest --file (which
    # would wait for a writer for ever); as --file it is checked without
    # opening and read once a writer comes.
    os.mkfifo(work / "ff")
    status, _, err = run("print", "ff", cwd=work)
    assert (status, err) == (1, b"<arguments>:1:1: expected '@' at the start\n"
                                b"cname: print: 1 line, 0 printed, 1 invalid, 0 without the level asked for\n")
    fed = subprocess.run(["sh", "-c", "printf '@a.b(c):I1\\n' >ff & exec \"$0\" print -q --file ff", TOOL],
                         cwd=work, stdout=subprocess.PIPE, timeout=300)
    assert (fed.returncode, fed.stdout) == (0, b"@a.b(c):I1\n")


# ---- arguments that hold a line break, and messages that repeat them ----

ARGUMENT_CASES = [
    (["print", "@a.b(c):I\n1"],
     b"cname: operand 1 '@a.b(c):I\\n1' holds a line break, which no line of input or output can hold"
     b" (see 'cname print --help')\n"),
    (["replace", "mid", "sym", "a\rb", "v", "@w.t(s):I1@c.mid(sym)"], None),
    # A usage message that repeats an argument or a file name keeps to one
    # line: its line breaks and other control bytes are written as escapes.
    (["print", "--fr\nob", "@a.b(c)"], b"cname: unknown option '--fr\\nob' (see 'cname print --help')\n"),
    (["fr\rob"], b"cname: unknown command 'fr\\rob' (see 'cname --help')\n"),
    (["print", "--up", "1\n2", "@a.b(c)"],
     b"cname: --up needs a number from 0 to 2147483647, not '1\\n2' (see 'cname print --help')\n"),
    # (The system's reason for a name it cannot open differs between systems.)
    (["print", "--file", "a\nb"], rb"^cname: cannot open a\\nb: [^\r\n]+\n$"),
    (["new-name", "--map", "m\tb\rc", "x"], rb"^cname: cannot open m\\x09b\\rc: [^\r\n]+\n$"),
    # Options glued into one argument, and overflowing numbers.
    (["print", "--up --from", "@a.b(c):I1"], None),
    (["print", "--help --file", "@a.b(c):I1"], None),
    (["print", "--up", "99999999999999999999", "@a.b(c)"],
     b"cname: --up needs a number from 0 to 2147483647, not '99999999999999999999' (see 'cname print --help')\n"),
]


@pytest.mark.parametrize("args, message", ARGUMENT_CASES, ids=[repr(case[0]) for case in ARGUMENT_CASES])
def test_refused_arguments_are_said_on_one_line(work, args, message):
    status, out, err = run(*args, cwd=work)
    assert (status, out) == (2, b"")
    if isinstance(message, bytes) and message.startswith(b"^"):
        assert re.match(message, err), err
    elif message is not None:
        assert err == message


def test_a_line_of_ats_against_a_table_field_of_a_megabyte(work):
    # The output buffer is never sized from the '@' of a line that is not
    # a cname; the lines after it are rewritten.
    huge_lib = "L" * 1000000
    ats = "@" * 100000
    write(work / "huge.tsv", "mid\t%s\tmid\tsym\n" % huge_lib)
    write(work / "ats.cnames", "%s\n@w.t(s):I1@c.mid(sym):I2\n%s:x@a.b(c)\n@w.t(s):I1\n" % (ats, ats))
    status, out, err = run("rename", "--map", "huge.tsv", "--file", "ats.cnames", cwd=work)
    assert status == 1
    assert out == ("%s\n@w.t(s):I1@%s.mid(sym):I2\n%s:x@a.b(c)\n@w.t(s):I1\n" % (ats, huge_lib, ats)).encode()
    assert err == (b"ats.cnames:1:2: expected a library name after '@'\n"
                   b"ats.cnames:3:2: expected a library name after '@'\n"
                   b"cname: rename: 4 lines, 1 changed, 1 matched no row, 2 invalid\n")


def test_non_ascii_arguments_and_file_names(work):
    write(work / "cafés.tsv", "café\tlib\tcafé2\tsch\n")
    write(work / "設計.cnames", "@work.café(sch):I1@lib.café(sym)\n")
    status, out, _ = run("new-name", "--map", "cafés.tsv", "café", "thé", cwd=work)
    assert (status, out) == (0, "café2\nthé\n".encode())
    status, out, _ = run("rename", "-q", "--map", "cafés.tsv", "--file", "設計.cnames", cwd=work)
    assert out == "@lib.café2(sch):I1@lib.café2(sym)\n".encode()
    status, _, err = run("print", "--file", "設計-missing.cnames", cwd=work)
    assert status == 2
    assert err.startswith("cname: cannot open 設計-missing.cnames: ".encode()), err


@native_only
def test_an_older_library_is_named_before_anything_runs(work):
    # A libnorvane.so.1 from before 1.1, which has none of the nv calls:
    # cname says what it needs instead of failing at its first call.
    compiler = shutil.which("cc") or shutil.which("gcc")
    assert compiler, "a C compiler makes the old library"
    write(work / "old.c", "void dsIgnoreChipsBinding(int ignore) { (void)ignore; }\n")
    subprocess.run([compiler, "-shared", "-fPIC", "-Wl,-soname,libnorvane.so.1", "old.c", "-o", "libnorvane.so.1"],
                   cwd=work, check=True)
    environment = dict(os.environ, LD_LIBRARY_PATH=str(work))
    result = subprocess.run([TOOL, "parse", "@a.b(c)"], cwd=work, env=environment, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60)
    assert (result.returncode, result.stdout) == (2, b"")
    assert result.stderr == b"cname: needs norvane 1.1 or later; the norvane library loaded is older\n"
