#!/usr/bin/env python3
# Prints, from gcovr's JSON report, the functions of the given folders that no
# test ran: "<folder>: <n> functions no test ran", then "  <file>:<line>
# <name>" for each, folder by folder, and the counts per folder; writes the
# same text to the output file. The instances of a template count as one
# function, run when any of them ran.
# Usage: unrun-functions.py <gcovr.json> <output.txt> <folder>...
import json
import os
import sys

# Operators whose "<" or ">" is no template bracket.
OPERATORS = ["operator<<=", "operator<=>", "operator<<", "operator<=", "operator<",
             "operator>>=", "operator>>", "operator>=", "operator>", "operator->*", "operator->"]


def template_free(name):
    """The name without its template arguments ("A<int>::f(B<C>)" -> "A::f(B)")."""
    for i, op in enumerate(OPERATORS):
        name = name.replace(op, f"\0{i}\0")
    kept, depth = [], 0
    for c in name:
        if c == "<":
            depth += 1
        elif c == ">" and depth > 0:
            depth -= 1
        elif depth == 0:
            kept.append(c)
    name = "".join(kept)
    for i, op in enumerate(OPERATORS):
        name = name.replace(f"\0{i}\0", op)
    return name


def function_key(name):
    """What the instances of one template share: the qualified name without
    template arguments, return type and parameters ("int A<B>::f(B) const"
    -> "A::f")."""
    name = template_free(name)
    qualifiers = (" const", " volatile", " &&", " &", " noexcept")
    while any(name.endswith(q) for q in qualifiers):
        name = name[: name.rindex(" ")]
    if name.endswith(")"):
        depth = 0
        for i in range(len(name) - 1, -1, -1):
            depth += {")": 1, "(": -1}.get(name[i], 0)
            if depth == 0:
                name = name[:i]
                break
    depth, start = 0, 0
    for i, c in enumerate(name):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == " " and depth == 0 and not name[:i].endswith("operator"):
            start = i + 1
    return name[start:]


def main():
    report, out_path, roots = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(report) as f:
        files = json.load(f)["files"]
    # (folder, file, line, name; a template's function_key) -> [ran, names]
    functions = {}
    folders = set()
    for f in files:
        path = f["file"]
        if path.split("/")[0] not in roots:
            continue
        folder = os.path.dirname(path)
        folders.add(folder)
        for fn in f.get("functions", []):
            name = fn["name"]
            key = (folder, path, fn["lineno"], function_key(name) if template_free(name) != name else name)
            entry = functions.setdefault(key, [False, set()])
            entry[0] = entry[0] or fn["execution_count"] > 0
            entry[1].add(fn["name"])
    unrun = {folder: [] for folder in folders}
    for (folder, path, line, _), (ran, names) in functions.items():
        if ran:
            continue
        name = min(names)
        if len(names) > 1:
            name += f" (and {len(names) - 1} more instances)"
        unrun[folder].append((path, line, name))
    order = sorted(folders, key=lambda d: (roots.index(d.split("/")[0]), d))
    lines = []
    for folder in order:
        lines.append(f"{folder}: {len(unrun[folder])} functions no test ran")
        lines += [f"  {path}:{line} {name}" for path, line, name in sorted(unrun[folder])]
    lines += ["", "Functions no test ran, per folder:"]
    lines += [f"  {folder:<14} {len(unrun[folder]):>5}" for folder in order]
    lines.append(f"  {'all':<14} {sum(len(u) for u in unrun.values()):>5}")
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    with open(out_path, "w") as f:
        f.write(text)


main()
