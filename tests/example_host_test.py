"""The example host loads the library at run time, parses the bundled design
and prints parents and sub-design paths; it ends with status 0.

    EXAMPLE_HOST=<example_host> [EXAMPLE_EMULATOR=wine] EXAMPLE_DESIGN=<design.cnames> python3 -m pytest ...
"""
import os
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
