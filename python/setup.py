"""Wheel tags of the package (everything else is in pyproject.toml).

The package itself is pure Python, and a wheel of it alone is
``py3-none-any``. A wheel that carries the library (``libnorvane.so.1``, or
``norvane.dll``, copied into norvane/ before building) runs only where that
library loads, so it is tagged for the platform the library needs: on
Linux ``manylinux_2_N_ARCH`` with 2.N the newest GLIBC symbol version the
library imports (``objdump -T``), on Windows ``win32`` or ``win_amd64``.
"""

import os
import re
import shutil
import subprocess

from setuptools import Distribution, setup

try:
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:  # setuptools before 70 keeps it in the wheel package
    from wheel.bdist_wheel import bdist_wheel  # type: ignore[no-redef]

PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "norvane")
LIBRARIES = ("libnorvane.so.1", "norvane.dll")

# objdump's name of an ELF format, and the architecture a wheel tag gives it
# with the oldest glibc that architecture has a manylinux tag for.
ELF_ARCHITECTURES = {
    "elf64-x86-64": ("x86_64", (2, 5)),
    "elf32-i386": ("i686", (2, 5)),
    "elf64-littleaarch64": ("aarch64", (2, 17)),
    "elf64-powerpcle": ("ppc64le", (2, 17)),
    "elf64-s390": ("s390x", (2, 17)),
}
PE_ARCHITECTURES = {"pei-i386": "win32", "pei-x86-64": "win_amd64"}


def objdump(*arguments):
    if shutil.which("objdump") is None:
        raise SystemExit("objdump (Debian's binutils) is needed to tag a wheel that carries "
                         "the norvane library: apt-get install binutils")
    return subprocess.run(["objdump", *arguments], check=True, capture_output=True,
                          text=True).stdout


def platform_tag(library):
    """The wheel platform tag for a library file."""
    form = re.search(r"file format (\S+)", objdump("-f", library))
    form = form.group(1) if form else ""
    if form in PE_ARCHITECTURES:
        return PE_ARCHITECTURES[form]
    if form not in ELF_ARCHITECTURES:
        raise SystemExit(f"{library}: no wheel tag is known for the format {form!r}")
    arch, oldest = ELF_ARCHITECTURES[form]
    needed = [tuple(int(part) for part in match) for match in
              re.findall(r"\bGLIBC_(\d+)\.(\d+)", objdump("-T", library))]
    major, minor = max(needed + [oldest])
    return f"manylinux_{major}_{minor}_{arch}"


SHIPPED = next((os.path.join(PACKAGE, name) for name in LIBRARIES
                if os.path.exists(os.path.join(PACKAGE, name))), None)


class PlatformWheel(bdist_wheel):
    """bdist_wheel that tags a wheel carrying the library for its platform."""

    def get_tag(self):
        if SHIPPED is None:
            return super().get_tag()
        return "py3", "none", platform_tag(SHIPPED)


class CarryingDistribution(Distribution):
    """A distribution whose files go where platform-specific files go
    (platlib, Root-Is-Purelib: false): it carries a compiled library."""

    def has_ext_modules(self):
        return True


setup(cmdclass={"bdist_wheel": PlatformWheel},
      distclass=Distribution if SHIPPED is None else CarryingDistribution)
