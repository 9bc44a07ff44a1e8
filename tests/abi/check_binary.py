#!/usr/bin/env python3
"""Checks a built library or program against what the project promises.

  check_binary.py --def norvane.def [--nm nm] libnorvane.so
  check_binary.py --def norvane.def --machine i386 --version 1.0.0 norvane.dll
  check_binary.py --machine x86-64 --version 1.0.0 cname.exe

Shared object (through `nm -D --defined-only`): the defined dynamic symbols
are exactly the names of the .def, all of them functions.

PE file (read directly): built for the given machine; with --def, every
export is named, undecorated, not forwarded, and the names are exactly those
of the .def; every imported DLL is a system DLL (or, for a program, that is
without --def, norvane.dll); with --version, a version
resource with that file and product version and the file's own name; no
debug sections, and a debug link to a file beside it with matching CRC.
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import zlib

# DLLs that every Windows has and that a mingw-w64 runtime may import.
SYSTEM_DLLS = re.compile(r"^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$")
MACHINES = {"i386": 0x14C, "x86-64": 0x8664}


def def_names(path):
    names, in_exports = [], False
    with open(path, encoding="ascii") as lines:
        for line in lines:
            line = line.split(";", 1)[0].strip()
            if not line:
                continue
            if line == "EXPORTS":
                in_exports = True
            elif re.match(r"^(LIBRARY|NAME|DESCRIPTION|VERSION)\b", line):
                in_exports = False
            elif in_exports:
                names.append(re.match(r"[A-Za-z_][A-Za-z0-9_]*", line).group(0))
    if not names:
        sys.exit(f"no exported names read from {path}")
    return names


def compare(expected, actual, problems):
    extra = sorted(set(actual) - set(expected))
    missing = sorted(set(expected) - set(actual))
    if extra:
        problems.append("exported but not in the .def: " + ", ".join(extra))
    if missing:
        problems.append("in the .def but not exported: " + ", ".join(missing))


def check_elf(path, expected, nm, problems):
    out = subprocess.run([nm, "-D", "--defined-only", path], check=True,
                         capture_output=True, text=True).stdout
    names = []
    for line in out.splitlines():
        match = re.match(r"^[0-9a-fA-F]*\s+([A-Za-z])\s+([^\s@]+)", line)
        if not match or match.group(1) == "A":  # A: a version definition
            continue
        kind, name = match.groups()
        names.append(name)
        if kind not in "TWi":
            problems.append(f"{name} is exported but is not a function (nm type {kind})")
    compare(expected, names, problems)


class Pe:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        (self.machine, sections, symbols_at, symbols,
         optional_size) = struct.unpack_from("<HHxxxxIIH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]
        strings = symbols_at + 18 * symbols
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode("ascii")
            if name.startswith("/") and symbols_at:
                start = strings + int(name[1:])
                name = data[start:data.index(b"\0", start)].decode("ascii")
            size, address, raw_size, raw_at = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((name, address, max(size, raw_size), raw_at))

    def offset(self, rva):
        for _, address, size, raw_at in self.sections:
            if address <= rva < address + size:
                return raw_at + rva - address
        raise ValueError(f"address {rva:#x} lies in no section")

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def text(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("latin-1")

    def section(self, name):
        for section_name, _, size, raw_at in self.sections:
            if section_name == name:
                return self.data[raw_at:raw_at + size]
        return None


def check_exports(pe, expected, problems):
    rva, size = pe.directories[0]
    if rva == 0:
        problems.append("no export table")
        return
    start = pe.offset(rva)
    functions, named, addresses, names, _ = struct.unpack_from("<IIIII", pe.data, start + 20)
    if functions != named:
        problems.append(f"{functions} exported addresses but {named} exported names: "
                        "some export by ordinal only")
    exported = [pe.text(pe.u32(names + 4 * i)) for i in range(named)]
    for i in range(functions):
        if rva <= pe.u32(addresses + 4 * i) < rva + size:
            problems.append(f"export {i} is forwarded to another DLL")
    for name in exported:
        if re.search(r"^[_@?]|@\d*$", name):
            problems.append(f"decorated export name: {name}")
    compare(expected, exported, problems)


def check_imports(pe, program, problems):
    rva = pe.directories[1][0]
    dlls = []
    while rva and pe.u32(rva + 12) != 0:
        dlls.append(pe.text(pe.u32(rva + 12)))
        rva += 20
    if not dlls:
        problems.append("no import table found")
    for dll in dlls:
        if not SYSTEM_DLLS.match(dll.lower()) and not (program and dll.lower() == "norvane.dll"):
            problems.append(f"imports a DLL that is not a system DLL: {dll}")


def version_nodes(data, at, end):
    """The VS_VERSIONINFO tree: (key, value bytes, value type, children)."""
    nodes = []
    while at + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        if length == 0:
            break
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        children_at = (value_at + value_size + 3) & ~3
        nodes.append((key, data[value_at:value_at + value_size], kind,
                      version_nodes(data, children_at, at + length)))
        at = (at + length + 3) & ~3
    return nodes


def check_version(pe, path, version, problems):
    rsrc = pe.section(".rsrc")
    signature = struct.pack("<I", 0xFEEF04BD)
    if rsrc is None or signature not in rsrc:
        problems.append("no version resource")
        return
    start = rsrc.index(signature) - 40  # behind the root's header and key
    root = version_nodes(rsrc, start, start + struct.unpack_from("<H", rsrc, start)[0])[0]
    fixed = root[1]
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", fixed, 8)
    want = [int(part) for part in (version.split(".") + ["0"] * 4)[:4]]
    for what, ms, ls in (("file", file_ms, file_ls), ("product", product_ms, product_ls)):
        got = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
        if got != want:
            problems.append(f"{what} version {got} in the resource, not {want}")
    strings = {}
    for block in root[3]:
        if block[0] == "StringFileInfo":
            for table in block[3]:
                for key, value, _, _ in table[3]:
                    strings[key] = value.decode("utf-16-le").rstrip("\0")
    wanted = {"ProductName": "norvane", "FileVersion": version, "ProductVersion": version,
              "OriginalFilename": os.path.basename(path)}
    for key, value in wanted.items():
        if strings.get(key) != value:
            problems.append(f"version resource: {key} is {strings.get(key)!r}, not {value!r}")
    if not strings.get("FileDescription"):
        problems.append("version resource: no FileDescription")


def check_stripped(pe, path, problems):
    debug = [name for name, _, _, _ in pe.sections if name.startswith(".debug")]
    if debug:
        problems.append("debug sections left in: " + ", ".join(debug))
    link = pe.section(".gnu_debuglink")
    if link is None:
        problems.append("no .gnu_debuglink section")
        return
    name = link[:link.index(b"\0")].decode()
    crc_at = (len(name) + 1 + 3) & ~3
    crc = struct.unpack_from("<I", link, crc_at)[0]
    debug_path = os.path.join(os.path.dirname(path), name)
    if not os.path.exists(debug_path):
        problems.append(f"the debug link names {name}, which is not beside the file")
    else:
        with open(debug_path, "rb") as debug_file:
            if zlib.crc32(debug_file.read()) != crc:
                problems.append(f"{name} does not match the CRC of the debug link")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--def", dest="def_file")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--machine", choices=sorted(MACHINES))
    parser.add_argument("--version")
    args = parser.parse_args()

    expected = def_names(args.def_file) if args.def_file else None
    with open(args.binary, "rb") as binary:
        data = binary.read()
    problems = []
    if data.startswith(b"\x7fELF"):
        check_elf(args.binary, expected, args.nm, problems)
    else:
        pe = Pe(data)
        if args.machine and pe.machine != MACHINES[args.machine]:
            problems.append(f"machine {pe.machine:#x}, not {args.machine}")
        if expected is not None:
            check_exports(pe, expected, problems)
        check_imports(pe, expected is None, problems)
        if args.version:
            check_version(pe, args.binary, args.version, problems)
            check_stripped(pe, args.binary, problems)
    if problems:
        print(f"{args.binary}:\n  " + "\n  ".join(problems), file=sys.stderr)
        return 1
    print(f"{args.binary}: as promised")
    return 0


if __name__ == "__main__":
    sys.exit(main())
