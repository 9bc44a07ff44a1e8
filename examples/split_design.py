#!/usr/bin/env python3
"""Writes design/: the cnames of design.cnames as a design tree keeps them,
one file per block in a directory per subsystem, plus a tab-separated
annotation file whose second column holds cnames. The pad ring's file has
Windows line endings, as if last edited there. The tree is written beside
this script, the same every time."""

import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    with open(os.path.join(HERE, "design.cnames"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    root = os.path.join(HERE, "design")
    shutil.rmtree(root, ignore_errors=True)
    files = {}
    for line in lines:
        levels = line.split(":")
        if len(levels) < 2:
            path = "soc.cnames"
        else:
            instance = levels[1].split("@")[0]
            if instance.startswith("I_CPU("):
                cpu = "cpu" + instance[6:-1]
                block = levels[2].split("@")[0].split("(")[0].lower() if len(levels) > 2 else "cpu"
                path = "%s/%s.cnames" % (cpu, block.replace("u_", ""))
            elif instance == "I_MEM":
                path = "memsys/mem.cnames"
            elif instance.startswith("I_UART") or instance == "I_PLL":
                path = "periph/%s.cnames" % ("uart" if instance.startswith("I_UART") else "pll")
            elif instance.startswith("I_PAD"):
                path = "pads/ring.cnames"
            else:
                path = "soc.cnames"
        files.setdefault(path, []).append(line)
    for path, group in files.items():
        ending = "\r\n" if path.startswith("pads/") else "\n"
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8", newline="") as out:
            out.write("".join(line + ending for line in group))
    # Timing notes on a few instances: id, cname, slack in ps.
    notes = [line for i, line in enumerate(lines) if i % 97 == 5]
    os.makedirs(os.path.join(root, "annotations"), exist_ok=True)
    with open(os.path.join(root, "annotations", "timing.tsv"), "w", encoding="utf-8", newline="") as out:
        for i, line in enumerate(notes):
            out.write("%d\t%s\t%d\n" % (i + 1, line, 40 + (i * 37) % 300))


if __name__ == "__main__":
    main()
