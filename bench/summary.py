"""Summaries of the benchmark suite for bench/run.sh.

    summary.py results RESULTS.json   the medians as a table, and the targets
    summary.py ab RESULTS.json        bench/ab.sh's medians, B against A
    summary.py instructions           callgrind counts, read from standard
                                      input as lines "NAME TOTAL COUNT UNITS",
                                      per operation and per unit
"""
import json
import sys

FLOORS = {"parse_release": "floor_parse", "print": "floor_print", "rename": "rename_state_path"}
DEEP_FAMILIES = ["deep", "deep_parse", "deep_print", "deep_release"]


def verdict(ok):
    return "met" if ok else "MISSED"


def medians(path):
    """The median entries by run name, in the order the workloads are
    registered, whatever order they ran in."""
    with open(path) as f:
        entries = json.load(f)["benchmarks"]
    found = {}
    for entry in entries:
        if entry.get("aggregate_name") != "median":
            continue
        run = entry["run_name"].removesuffix("/manual_time")
        if run not in found:
            found[run] = entry
    order = sorted(found, key=lambda r: (found[r]["family_index"], found[r]["per_family_instance_index"]))
    return {run: found[run] for run in order}


def results(path):
    runs = medians(path)
    ns = {run: entry["time_per_op"] * 1e9 for run, entry in runs.items()}

    def ratio(a, b):
        return ns[a] / ns[b] if a in ns and b in ns and ns[b] > 0 else None

    print()
    print("| workload | median ns/op | allocs/op | ratio to floor or reference |")
    print("|---|---:|---:|---:|")
    for run, entry in runs.items():
        shown = ""
        if run in FLOORS and ratio(run, FLOORS[run]) is not None:
            shown = f"{ratio(run, FLOORS[run]):.2f} ({FLOORS[run]})"
        print(f"| {run} | {ns[run]:.1f} | {entry.get('allocs_per_op', 0):.2f} | {shown} |")
    print()
    print("Times are processor time per operation: per cname for parse, query and print, per text for")
    print("rename, per registration for register, per level for the deep workloads.")
    print()
    print("Targets (reported, not enforced):")
    r = ratio("parse_release", "floor_parse")
    if r is not None:
        allocs = runs["parse_release"].get("allocs_per_op", 0)
        print(f"- parse_release: {r:.2f}x floor_parse (<= 1.5: {verdict(r <= 1.5)}), "
              f"{allocs:.2f} allocs/op (<= 25: {verdict(allocs <= 25)})")
    r = ratio("print", "floor_print")
    if r is not None:
        allocs = runs["print"].get("allocs_per_op", 0)
        print(f"- print: {r:.2f}x floor_print (<= 2: {verdict(r <= 2)}), "
              f"{allocs:.2f} allocs/op (0: {verdict(allocs == 0)})")
    r = ratio("rename", "rename_state_path")
    if r is not None:
        allocs = runs["rename"].get("allocs_per_op", 0)
        print(f"- rename: {r:.2f}x rename_state_path (<= 0.25: {verdict(r <= 0.25)}), "
              f"{allocs:.2f} allocs/op (0: {verdict(allocs == 0)})")
    for family in DEEP_FAMILIES:
        r = ratio(f"{family}/10000", f"{family}/100")
        if r is not None:
            print(f"- {family} per level: /10000 is {r:.2f}x /100 (<= 1.3: {verdict(r <= 1.3)})")
    per_level = {run: entry["bytes_per_level"] for run, entry in runs.items() if "bytes_per_level" in entry}
    if "parse_release" in per_level:
        print(f"\nMemory of a state of R: {per_level['parse_release']:.1f} bytes per level "
              "(record, sequences and names, malloc chunks)")
    for run, value in per_level.items():
        if run.startswith("deep_parse/"):
            print(f"Memory of a state of {run}: {value:.1f} bytes per level")


INSTRUCTION_RATIOS = {"parse_release": "floor_parse", "print": "floor_print", "rename": "rename_state_path",
                      "deep/10000": "deep/100"}


def instructions(lines):
    per_op = {}
    for line in lines:
        name, total, count, units = line.split()
        per_op[name] = round(int(total) / int(count) / int(units))
    print()
    print("Instructions per operation (callgrind, the operation's loop only; the deep ones per level):")
    print()
    print("| workload | instructions/op | ratio |")
    print("|---|---:|---:|")
    for name, value in per_op.items():
        base = INSTRUCTION_RATIOS.get(name)
        shown = f"{value / per_op[base]:.2f} to {base}" if base in per_op and per_op[base] > 0 else ""
        print(f"| {name} | {value} | {shown} |")


def ab(path):
    runs = medians(path)
    # Processor time per operation, in the benchmarks' unit (ns).
    cpu = {run: entry["cpu_time"] for run, entry in runs.items()}
    print()
    print("| workload | A ns/op | B ns/op | B/A | A allocs/op | B allocs/op |")
    print("|---|---:|---:|---:|---:|---:|")
    for workload in ("parse_release", "print", "rename"):
        a, b = f"{workload}/A", f"{workload}/B"
        if a not in cpu or b not in cpu:
            continue
        print(f"| {workload} | {cpu[a]:.1f} | {cpu[b]:.1f} | {cpu[b] / cpu[a]:.3f} | "
              f"{runs[a].get('allocs_per_op', 0):.2f} | {runs[b].get('allocs_per_op', 0):.2f} |")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "results":
        results(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "ab":
        ab(sys.argv[2])
    elif len(sys.argv) == 2 and sys.argv[1] == "instructions":
        instructions(line for line in sys.stdin if line.strip())
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
