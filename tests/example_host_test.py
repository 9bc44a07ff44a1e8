"""The example host loads the library at run time, parses the bundled design
and prints parents and sub-design paths; it ends with status 0.

    EXAMPLE_HOST=<example_host> [EXAMPLE_EMULATOR=wine] EXAMPLE_DESIGN=<design.cnames> python3 -m pytest ...
"""
import os
import shutil
import subprocess

HOST = os.environ["EXAMPLE_HOST"]
EMULATOR = os.environ.get("EXAMPLE_EMULATOR", "")
DESIGN = os.environ["EXAMPLE_DESIGN"]


def test_the_host_prints_the_design():
    result = subprocess.run(([EMULATOR] if EMULATOR else []) + [HOST, DESIGN], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=300)
    assert result.returncode == 0, result.stderr
    out = result.stdout.replace(b"\r\n", b"\n")
    assert out.startswith(b"built @work.top(sch):I1@cells.mid(sym):I2(3)\n")
    assert b"parent     @work.soc(sch):I_CPU(0)\n  below I1   @work.cpu(sch):U_FETCH\n" in out
    assert result.stderr == b""


def test_an_older_library_is_named(tmp_path):
    # A library from before 1.1, which lacks nvVersion and the sized calls.
    if EMULATOR:
        return  # a Linux shared library is made here
    compiler = shutil.which("cc") or shutil.which("gcc")
    assert compiler, "a C compiler makes the old library"
    (tmp_path / "old.c").write_text("int dsCnameDepth(void *state) { (void)state; return -1; }\n")
    subprocess.run([compiler, "-shared", "-fPIC", "old.c", "-o", "libold.so"], cwd=tmp_path, check=True)
    old = str(tmp_path / "libold.so")
    result = subprocess.run([HOST, DESIGN], env=dict(os.environ, NORVANE_LIBRARY=old), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=300)
    assert (result.returncode, result.stdout) == (2, b"")
    assert result.stderr == ("example_host: needs norvane 1.1 or later; the %s loaded is older (it has no nvVersion)\n"
                             % old).encode()
