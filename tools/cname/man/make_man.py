"""Makes cname's manual page from the program's own help: help2man writes the
page from 'cname --help' and 'cname --version', and the help of every
command that 'cname --help' lists becomes a section of its own.

    make_man.py CNAME HELP2MAN OUTPUT
"""
import re
import subprocess
import sys


def help_of(tool, *args):
    return subprocess.run([tool, *args], stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")


def roff_lines(text):
    """Preformatted text as roff: no filling, backslashes and leading dots
    and quotes kept as they are."""
    out = [".nf"]
    for line in text.rstrip("\n").split("\n"):
        line = line.replace("\\", "\\e").replace("-", "\\-")
        if line.startswith((".", "'")):
            line = "\\&" + line
        out.append(line)
    out.append(".fi")
    return out


def main():
    tool, help2man, output = sys.argv[1:4]
    overview = help_of(tool, "--help")
    block = overview.split("\ncommands:\n", 1)[1].split("\n\n", 1)[0]
    commands = [re.match(r"  (\S+)", line).group(1) for line in block.split("\n") if line.strip()]
    include = []
    for command in commands:
        include += ["[COMMAND %s]" % command.upper()] + roff_lines(help_of(tool, "help", command)) + [""]
    include += ["[SEE ALSO]", "The whole manual, with the migration of a design and the JSON forms:",
                "docs/cname.md in the norvane sources.", ""]
    include_file = output + ".include"
    with open(include_file, "w", encoding="utf-8") as f:
        f.write("\n".join(include))
    subprocess.run([help2man, "--no-info", "--no-discard-stderr", "--section=1", "--name=read, print and rewrite cnames",
                    "--include=" + include_file, "--output=" + output, tool], check=True)


if __name__ == "__main__":
    main()
