"""Python threads sharing the library: the package's lock keeps the
library's process-wide parser, registry and resolver to one call at a time."""

from __future__ import annotations

import sys
import threading

import norvane


def test_threads_parse_print_rename_and_resolve_at_once():
    def resolver(parent_cell, ident):
        return "rl", f"{parent_cell}_{ident}" if ident else parent_cell, "rv"

    norvane.set_resolver(resolver)
    failures = []
    start = threading.Barrier(6)

    def work(worker):
        try:
            start.wait()
            for i in range(300):
                name = f"t{worker}x{i}" + "p" * 900  # long: a parse takes a while
                text = f"@lib{worker}.{name}(sch):I{i}({worker})@c.{name}(v):J{i}"
                with norvane.parse(text) as c:
                    assert str(c) == text
                    assert c.parent(1) == f"@lib{worker}.{name}(sch):I{i}({worker})"
                    assert c[1].cell == name and c[2].ident == f"J{i}"
                norvane.register_cell(name, f"new{worker}", name, f"nv{i}")
                assert norvane.updated(text) == (
                    f"@new{worker}.{name}(nv{i}):I{i}({worker})@new{worker}.{name}(nv{i}):J{i}")
                with norvane.parse(text, resolve=True) as r:
                    assert r.cname() == f"@rl.{name}(rv):I{i}({worker})@rl.{name}_I{i}(rv):J{i}"
        except BaseException as error:  # noqa: BLE001 - reported below
            failures.append((worker, error))

    threads = [threading.Thread(target=work, args=(worker,)) for worker in range(6)]
    # Switch threads as often as the interpreter can, so that they meet
    # inside the library as often as possible.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        sys.setswitchinterval(interval)
    assert failures == []
