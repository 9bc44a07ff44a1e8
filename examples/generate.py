#!/usr/bin/env python3
"""Writes design.cnames: the cname of every instance of a small made-up
system on chip, top down and depth first, one a line. Every level above the
last carries its binding; the last level is written without one, as a host
prints it. The file is written beside this script, the same every time."""

import os

# cell -> (library, view, [(instance, count or None, cell), ...])
DESIGN = {
    "soc": ("work", "sch", [("I_CPU", 2, "cpu"), ("I_MEM", None, "memsys"), ("I_UART", 4, "uart"),
                            ("I_PLL", None, "pll"), ("I_PAD", 48, "iopad")]),
    "cpu": ("work", "sch", [("U_FETCH", None, "fetch"), ("U_DEC", None, "decoder"),
                            ("U_ALU", None, "alu"), ("U_RF", None, "regfile")]),
    "fetch": ("work", "sch", [("PC", 32, "dff"), ("INC", 32, "fa")]),
    "decoder": ("work", "sch", [("D", 16, "and2"), ("N", 16, "inv")]),
    "alu": ("work", "sch", [("ADD", 32, "fa"), ("MUX", 32, "mux2")]),
    "fa": ("cells", "sch", [("X1", None, "xor2"), ("X2", None, "xor2"), ("A1", None, "and2"),
                            ("A2", None, "and2"), ("O1", None, "or2")]),
    "regfile": ("work", "sch", [("R", 32, "reg32")]),
    "reg32": ("work", "sch", [("FF", 32, "dff")]),
    "memsys": ("work", "sch", [("U_CTRL", None, "sram_ctrl"), ("U_ARRAY", 4, "sram_8k")]),
    "sram_ctrl": ("ip", "sch", [("ADDR", 13, "dff"), ("WE", None, "dff")]),
    "uart": ("ip", "sch", [("U_TX", None, "uart_tx"), ("U_RX", None, "uart_rx"), ("FIFO", None, "fifo16")]),
    "uart_tx": ("ip", "sch", [("SHIFT", 10, "dff")]),
    "uart_rx": ("ip", "sch", [("SHIFT", 10, "dff"), ("SYNC", 2, "dff")]),
    "iopad": ("pads", "chips", [("DRV", None, "paddrv"), ("RCV", None, "padrcv"), ("ESD", 2, "esd")]),
    # Leaves: no instances inside.
    "pll": ("ip", "sym", []),
    "paddrv": ("pads", "sym", []),
    "padrcv": ("pads", "sym", []),
    "esd": ("pads", "sym", []),
    "sram_8k": ("ip", "sym", []),
    "fifo16": ("cells", "sym", []),
    "dff": ("cells", "sym", []),
    "inv": ("cells", "sym", []),
    "and2": ("cells", "sym", []),
    "or2": ("cells", "sym", []),
    "xor2": ("cells", "sym", []),
    "mux2": ("cells", "sym", []),
}


def binding(cell):
    lib, view, _ = DESIGN[cell]
    return "@%s.%s(%s)" % (lib, cell, view)


def walk(prefix, cell, out):
    """Writes the cname of every instance inside cell, whose binding ends
    prefix."""
    for name, count, child in DESIGN[cell][2]:
        steps = [":%s" % name] if count is None else [":%s(%d)" % (name, i) for i in range(count)]
        for step in steps:
            out.append(prefix + step)
            if DESIGN[child][2]:
                walk(prefix + step + binding(child), child, out)


def main():
    lines = []
    walk(binding("soc"), "soc", lines)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "design.cnames")
    with open(path, "w", newline="\n") as f:
        f.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    main()
