"""What the tests of the cname tool share: the program under test (under wine
on the Windows legs) and how to run it.

    CNAME_TOOL=<cname> [CNAME_EMULATOR=wine] [CNAME_VERSION=x.y.z] python3 -m pytest ...
"""
import os
import subprocess

TOOL = os.environ["CNAME_TOOL"]
EMULATOR = os.environ.get("CNAME_EMULATOR", "")
VERSION = os.environ.get("CNAME_VERSION", "")
UNDER_WINE = bool(EMULATOR)


def command(*args):
    return ([EMULATOR] if EMULATOR else []) + [TOOL] + [str(arg) for arg in args]


def run(*args, cwd, stdin=b"", joined=False, stdout=None, timeout=600):
    """Runs cname in cwd; returns (status, stdout, stderr). With joined,
    standard error goes into standard output; with stdout, standard output
    goes to that open file and comes back as None."""
    result = subprocess.run(command(*args), cwd=cwd, input=stdin,
                            stdout=stdout if stdout is not None else subprocess.PIPE,
                            stderr=subprocess.STDOUT if joined else subprocess.PIPE, timeout=timeout)
    return result.returncode, result.stdout, result.stderr or b""


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(path, "wb") as f:
        f.write(data)
