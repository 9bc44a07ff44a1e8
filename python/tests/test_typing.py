"""The package's type hints: mypy --strict finds nothing in it, and the
signatures that help() shows name real types, not the private modules and
aliases that define them."""

from __future__ import annotations

import inspect
import pathlib
import subprocess
import sys

import pytest

import norvane

PACKAGE_ROOT = pathlib.Path(norvane.__file__).resolve().parent.parent


def test_mypy_strict_finds_nothing():
    pytest.importorskip("mypy", reason="mypy is not installed (scripts/install-deps.sh python "
                                       "installs it)")
    checked = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                              "-p", "norvane"], cwd=PACKAGE_ROOT, capture_output=True, text=True)
    assert checked.returncode == 0, checked.stdout + checked.stderr


def public_callables():
    for name in norvane.__all__:
        item = getattr(norvane, name)
        if inspect.isclass(item):
            for member_name, member in vars(item).items():
                if member_name.startswith("_") and member_name not in ("__init__",):
                    continue
                function = member.fget if isinstance(member, property) else getattr(member, "__func__", member)
                if callable(function):
                    yield f"{name}.{member_name}", function
        elif callable(item):
            yield name, item


@pytest.mark.parametrize("name, function", list(public_callables()))
def test_help_shows_real_types(name, function):
    try:
        signature = inspect.signature(function)
    except ValueError:  # a builtin
        return
    shown = str(signature)
    for private in ("'", "_library", "_cname", "L.", "_resolver", "Text", "Resolver"):
        assert private not in shown, f"{name}{shown}"


def test_public_names_belong_to_the_package():
    for name in ("Cname", "CnameError", "Level", "LevelRecord", "parse", "updated"):
        assert getattr(norvane, name).__module__ == "norvane"
    assert "Union[str, bytes]" in str(inspect.signature(norvane.parse))
    assert str(inspect.signature(norvane.new_cell_name)).endswith("-> Optional[str]")
