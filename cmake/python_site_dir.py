"""Prints the site-packages directory that this Python reads under the
install prefix given as the argument, relative to that prefix. Used by the
CMake install rule of the package."""

import os
import site
import sys
import sysconfig

prefix = os.path.realpath(sys.argv[1])
candidates = site.getsitepackages() if hasattr(site, "getsitepackages") else []
for directory in candidates:
    if os.path.realpath(directory).startswith(prefix + os.sep):
        print(os.path.relpath(os.path.realpath(directory), prefix))
        break
else:
    scheme = "nt" if os.name == "nt" else "posix_prefix"
    purelib = sysconfig.get_path("purelib", scheme, vars={"base": prefix, "platbase": prefix})
    print(os.path.relpath(purelib, prefix))
