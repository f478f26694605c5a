#!/usr/bin/env python3
"""The synopsis the program's --help prints, the man page's and the README's agree.

Arguments: the program, the man page, the README. Each way to start the program is
compared with its whitespace collapsed; the README shows the check's and the monitor's.
"""
import re
import shlex
import subprocess
import sys

program, man_page, readme = sys.argv[1:4]
failed = False


def check(what, condition, detail=""):
    global failed
    print(("ok: " if condition else "FAILED: ") + what + ("" if condition else f"\n  {detail}"))
    failed = failed or not condition


def entries(text):
    """One entry per way to start the program, whitespace collapsed."""
    words = " ".join(text.split())
    return [e.strip() for e in re.split(r"(?=korvix-card-tester\b)", words) if e.strip()]


# The help's usage: "Usage: " and the lines indented under it.
help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
usage = []
for line in help_text.splitlines():
    if line.startswith("Usage: ") or (usage and line.startswith("       ")):
        usage.append(line.removeprefix("Usage: "))
    elif usage:
        break
from_help = entries("\n".join(usage))
check("the help shows four ways to start", len(from_help) == 4, from_help)


def roff_text(lines):
    """The text of a few man(7) lines: .B joins its words, .RB and its kin alternate fonts
    and join theirs without spaces; .br ends an entry."""
    out = []
    for line in lines:
        if line.strip() == ".br":
            out.append("\n")
            continue
        macro, _, rest = line.partition(" ")
        args = shlex.split(rest.replace("\\", "\\\\"))
        args = [a.replace("\\-", "-") for a in args]
        if macro == ".B" or macro == ".I":
            out.append(" ".join(args))
        elif macro in (".RB", ".BR", ".IR", ".RI", ".BI", ".IB"):
            out.append("".join(args))
        else:
            out.append(line)
    return " ".join(out)


man = open(man_page, encoding="utf-8").read().splitlines()
start = man.index(".SH SYNOPSIS") + 1
end = next(i for i in range(start, len(man)) if man[i].startswith(".SH"))
from_man = entries(roff_text(man[start:end]))
check("the man page's synopsis is the help's", from_man == from_help,
      "\n  ".join(f"man:  {m}\n  help: {h}" for m, h in zip(from_man, from_help) if m != h)
      or f"{from_man} != {from_help}")

# The README's code blocks that start a subcommand, with their indented continuation.
readme_lines = open(readme, encoding="utf-8").read().splitlines()
blocks = []
for i, line in enumerate(readme_lines):
    if re.match(r"^    korvix-card-tester (check|monitor) \[", line):
        block = [line]
        for more in readme_lines[i + 1:]:
            if not more.startswith("        "):
                break
            block.append(more)
        blocks.append(" ".join(" ".join(block).split()))
for name in ("check", "monitor"):
    wanted = [e for e in from_help if e.startswith(f"korvix-card-tester {name} ")]
    shown = [b for b in blocks if b.startswith(f"korvix-card-tester {name} ")]
    check(f"the README's {name} synopsis is the help's", shown == wanted, f"{shown} != {wanted}")

sys.exit(1 if failed else 0)
