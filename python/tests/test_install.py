"""Where the package finds the library, and the two ways to install it:
beside the library with `cmake --install`, and into a virtual environment
with pip, offline."""

from __future__ import annotations

import os
import platform
import re
import pathlib
import shutil
import subprocess
import sys
import zipfile


import pytest

import norvane

PACKAGE_SOURCE = pathlib.Path(norvane.__file__).resolve().parent
PROBE = "import norvane; print(norvane.library_path); print(norvane.parse('@a.b(c):I1(2)').parent(0))"


def run_python(python, cwd, env_changes, code=PROBE):
    """Runs code in a fresh interpreter with NORVANE_LIBRARY and PYTHONPATH
    unset unless given, and returns the result."""
    env = {k: v for k, v in os.environ.items() if k not in ("NORVANE_LIBRARY", "PYTHONPATH")}
    env.update(env_changes)
    return subprocess.run([str(python), "-c", code], cwd=cwd, env=env, capture_output=True, text=True)


def cache_value(build_dir: pathlib.Path, name: str) -> str:
    for line in (build_dir / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    raise AssertionError(f"{name} is not in the CMake cache")


def test_cmake_install_puts_the_package_where_it_finds_the_library(build_dir, tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(build_dir), "--prefix", str(prefix)], check=True,
                   capture_output=True)
    python_dir = cache_value(build_dir, "NORVANE_PYTHON_DIR")
    assert (prefix / python_dir / "norvane" / "py.typed").exists()
    # The installed tree works where it was put and after it has been moved.
    moved = tmp_path / "moved"
    for root in (prefix, moved):
        if root == moved:
            prefix.rename(moved)
        result = run_python(sys.executable, tmp_path, {"PYTHONPATH": str(root / python_dir)})
        assert result.returncode == 0, result.stderr
        found, printed = result.stdout.splitlines()
        assert pathlib.Path(found).resolve().parent.parent == root.resolve()
        assert printed == "@a.b(c):I1(2)"


def test_the_installed_package_is_on_the_path_of_the_python_it_was_installed_for(build_dir):
    # A plain `cmake --install` to the configured prefix lands in a
    # directory that this interpreter reads by itself.
    python = cache_value(build_dir, "NORVANE_PYTHON_EXECUTABLE")
    prefix = cache_value(build_dir, "CMAKE_INSTALL_PREFIX")
    python_dir = cache_value(build_dir, "NORVANE_PYTHON_DIR")
    result = run_python(python, "/", {}, "import site; print('\\n'.join(site.getsitepackages()))")
    assert result.returncode == 0, result.stderr
    assert os.path.join(prefix, python_dir) in result.stdout.splitlines()


def copy_package(destination: pathlib.Path) -> pathlib.Path:
    shutil.copytree(PACKAGE_SOURCE, destination / "norvane",
                    ignore=shutil.ignore_patterns("__pycache__", "_installed.py"))
    return destination / "norvane"


def test_the_library_is_looked_for_in_order(tmp_path):
    built = pathlib.Path(norvane.library_path).resolve()
    package = copy_package(tmp_path)
    path = {"PYTHONPATH": str(tmp_path)}

    # Inside the package directory, when nothing says otherwise.
    shipped = package / "libnorvane.so.1"
    shutil.copy(built, shipped)
    result = run_python(sys.executable, tmp_path, path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [str(shipped), "@a.b(c):I1(2)"]

    # NORVANE_LIBRARY comes first.
    result = run_python(sys.executable, tmp_path, {**path, "NORVANE_LIBRARY": str(built)})
    assert result.stdout.splitlines()[0] == str(built)

    # A NORVANE_LIBRARY that names nothing is an error, not a reason to look elsewhere.
    result = run_python(sys.executable, tmp_path, {**path, "NORVANE_LIBRARY": str(tmp_path / "none.so")})
    assert result.returncode != 0
    assert "NORVANE_LIBRARY names" in result.stderr and "none.so" in result.stderr

    # Nothing shipped, nothing installed: the system's search, and a message
    # saying what to do when it fails.
    shipped.unlink()
    result = run_python(sys.executable, tmp_path, {**path, "LD_LIBRARY_PATH": str(built.parent)})
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[1] == "@a.b(c):I1(2)"
    result = run_python(sys.executable, tmp_path, {**path, "LD_LIBRARY_PATH": str(tmp_path)})
    if result.returncode != 0:  # unless the system has one installed
        assert "Set NORVANE_LIBRARY" in result.stderr


def test_pip_installs_into_a_virtual_environment_offline(tmp_path):
    source = tmp_path / "source"
    shutil.copytree(PACKAGE_SOURCE.parent, source,
                    ignore=shutil.ignore_patterns("__pycache__", ".hypothesis", ".pytest_cache",
                                                  "build", "*.egg-info", "_installed.py"))
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True,
                   capture_output=True)
    python = venv / "bin" / "python"
    installed = subprocess.run([str(python), "-m", "pip", "install", "--no-index", "--no-build-isolation",
                                str(source)], capture_output=True, text=True)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    result = run_python(python, tmp_path, {"NORVANE_LIBRARY": norvane.library_path},
                        PROBE + "; import pathlib; print(pathlib.Path(norvane.__file__).parent)")
    assert result.returncode == 0, result.stderr
    library, printed, package = result.stdout.splitlines()
    assert printed == "@a.b(c):I1(2)"
    assert pathlib.Path(package).is_relative_to(venv) and (pathlib.Path(package) / "py.typed").exists()


# ---- the library's version ----

FAKE_LIBRARIES = {
    # A library of version 1.0: the classic calls only, no nvVersion.
    "before": ("int dsCnameDepth(void *state) { return -1; }\n", "a version before 1.1"),
    "old": ('const char *nvVersion(void) { return "1.0.7"; }\n', "is version 1.0.7"),
    "next": ('const char *nvVersion(void) { return "2.0.0"; }\n', "is version 2.0.0"),
}


@pytest.mark.parametrize("kind", FAKE_LIBRARIES)
def test_a_library_without_the_calls_of_1_1_is_refused_at_import(tmp_path, kind):
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.skip("no C compiler")
    source, words = FAKE_LIBRARIES[kind]
    (tmp_path / "fake.c").write_text(source)
    library = tmp_path / "libnorvane.so.1"
    subprocess.run([compiler, "-shared", "-fPIC", "-o", str(library), str(tmp_path / "fake.c")],
                   check=True)
    result = run_python(sys.executable, tmp_path, {"PYTHONPATH": str(PACKAGE_SOURCE.parent),
                                                   "NORVANE_LIBRARY": str(library)},
                        "import norvane")
    assert result.returncode != 0
    last = result.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: ") and words in last and "needs 1.1" in last
    assert str(library) in last


def test_the_package_follows_the_library_version():
    assert norvane.__version__ == "1.1.0"
    assert norvane.library_version.split(".")[:2] == norvane.__version__.split(".")[:2]


# ---- wheels ----

@pytest.fixture(scope="module")
def builder(tmp_path_factory) -> pathlib.Path:
    """The Python of a virtual environment that sees Debian's setuptools and
    wheel, and has pip (Debian's python3 itself may not)."""
    venv = tmp_path_factory.mktemp("builder") / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True,
                   capture_output=True)
    return venv / "bin" / "python"


def build_wheel(python: pathlib.Path, source: pathlib.Path, destination: pathlib.Path) -> pathlib.Path:
    built = subprocess.run([str(python), "-m", "pip", "wheel", "--no-deps", "--no-index",
                            "--no-build-isolation", "-w", str(destination), str(source)],
                           capture_output=True, text=True)
    assert built.returncode == 0, built.stdout + built.stderr
    (wheel,) = destination.glob("*.whl")
    return wheel


def copy_source(destination: pathlib.Path) -> pathlib.Path:
    shutil.copytree(PACKAGE_SOURCE.parent, destination,
                    ignore=shutil.ignore_patterns("__pycache__", ".hypothesis", ".pytest_cache", ".mypy_cache",
                                                  "build", "*.egg-info", "_installed.py", "tests"))
    return destination


def newest_glibc(library: pathlib.Path):
    symbols = subprocess.run(["objdump", "-T", str(library)], check=True, capture_output=True,
                             text=True).stdout
    return max(tuple(map(int, found)) for found in re.findall(r"GLIBC_(\d+)\.(\d+)", symbols))


def test_a_wheel_is_pure_python_unless_it_carries_the_library(tmp_path, builder):
    if shutil.which("objdump") is None:
        pytest.skip("objdump is not installed (binutils)")
    pure = build_wheel(builder, copy_source(tmp_path / "pure"), tmp_path / "pure-dist")
    assert pure.name == f"norvane-{norvane.__version__}-py3-none-any.whl"

    source = copy_source(tmp_path / "carrying")
    built_library = pathlib.Path(norvane.library_path).resolve()
    shutil.copy(built_library, source / "norvane" / "libnorvane.so.1")
    wheel = build_wheel(builder, source, tmp_path / "dist")
    major, minor = newest_glibc(built_library)
    machine = {"x86_64": "x86_64", "AMD64": "x86_64", "i686": "i686", "aarch64": "aarch64"}.get(
        platform.machine(), platform.machine())
    assert wheel.name == f"norvane-{norvane.__version__}-py3-none-manylinux_{major}_{minor}_{machine}.whl"
    with zipfile.ZipFile(wheel) as archive:
        assert "norvane/libnorvane.so.1" in archive.namelist()
        wheel_file = archive.read(f"norvane-{norvane.__version__}.dist-info/WHEEL").decode()
    assert "Root-Is-Purelib: false" in wheel_file

    # pip takes the tag for this machine, and the package loads the library it carries.
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True, capture_output=True)
    installed = subprocess.run([str(venv / "bin" / "python"), "-m", "pip", "install", "--no-index",
                                str(wheel)], capture_output=True, text=True)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    result = run_python(venv / "bin" / "python", tmp_path, {})
    assert result.returncode == 0, result.stderr
    found, printed = result.stdout.splitlines()
    assert pathlib.Path(found).is_relative_to(venv) and found.endswith("norvane/libnorvane.so.1")
    assert printed == "@a.b(c):I1(2)"


def test_cmake_install_writes_the_package_metadata(build_dir, tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(build_dir), "--prefix", str(prefix)], check=True,
                   capture_output=True)
    site = prefix / cache_value(build_dir, "NORVANE_PYTHON_DIR")
    result = run_python(sys.executable, tmp_path, {"PYTHONPATH": str(site)},
                        "import importlib.metadata as m, norvane; print(m.version('norvane')); "
                        "print(norvane.__version__)")
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == [norvane.__version__, norvane.__version__]
