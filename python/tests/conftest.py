"""Test set-up: the library under test and the package's process-wide
switches, put back after every test."""

from __future__ import annotations

import os
import pathlib

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]

# The native build, unless NORVANE_BUILD_DIR names another one.
_build_env = os.environ.get("NORVANE_BUILD_DIR")
BUILD_DIR = pathlib.Path(_build_env) if _build_env else REPO / "build" / "native"
_built_library = BUILD_DIR / "dll" / "norvane" / "libnorvane.so.1"
if "NORVANE_LIBRARY" not in os.environ and _built_library.exists():
    os.environ["NORVANE_LIBRARY"] = str(_built_library)

import norvane  # noqa: E402 - after NORVANE_LIBRARY is known


@pytest.fixture(autouse=True)
def _process_wide_switches():
    """Every test starts without a resolver and with chips bindings shown."""
    yield
    norvane.set_resolver(None)
    norvane.hide_chips(False)


@pytest.fixture
def build_dir() -> pathlib.Path:
    """The CMake build tree that the library came from."""
    if not (BUILD_DIR / "CMakeCache.txt").exists():
        if _build_env:
            pytest.fail(f"NORVANE_BUILD_DIR={_build_env} is not a CMake build tree")
        pytest.skip(f"no CMake build tree at {BUILD_DIR}")
    return BUILD_DIR
