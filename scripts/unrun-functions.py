#!/usr/bin/env python3
# Prints, from gcovr's JSON report, the functions of the given folders that no
# test ran: "<folder>: <n> functions no test ran", then "  <file>:<line>
# <name>" for each, folder by folder, and the counts per folder; writes the
# same text to the output file. The instances of a template count as one
# function, run when any of them ran. The second file holds gcov's JSON
# reports (one a line) of the headers compiled with every inline function
# kept: a function they define that the report does not name is in no object
# file, so nothing calls it; it is listed too, marked "(in no object file)".
# Usage: unrun-functions.py <gcovr.json> <header-functions.jsonl> <output.txt> <folder>...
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


def qualified_name(name, brackets="([{"):
    """The qualified name without return type and parameters ("int A::f(B)
    const" -> "A::f"); a space inside one of the brackets separates
    nothing."""
    closers = {"(": ")", "[": "]", "{": "}", "<": ">"}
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
        if c in brackets:
            depth += 1
        elif c in (closers[b] for b in brackets):
            depth -= 1
        elif c == " " and depth == 0 and not name[:i].endswith("operator"):
            start = i + 1
    return name[start:]


def function_key(name):
    """What the instances of one template share: the qualified name without
    template arguments ("int A<B>::f(B) const" -> "A::f")."""
    return qualified_name(template_free(name))


def is_instance(name):
    """Whether the function itself, or a class it is a member of, takes
    template arguments ("A<int>::f()", "g<2>(B<C>)"; not "h(B<C>)")."""
    for i, op in enumerate(OPERATORS):
        name = name.replace(op, f"\0{i}\0")
    return "<" in qualified_name(name, "([{<")


def header_functions(path, roots):
    """{(file, name): line} of the functions the header compiles define in
    the given folders, files relative to the current folder."""
    found = {}
    with open(path) as f:
        for text in f:
            if not text.strip():
                continue
            report = json.loads(text)
            base = report.get("current_working_directory", os.getcwd())
            for entry in report["files"]:
                file = os.path.relpath(os.path.normpath(os.path.join(base, entry["file"])))
                if file.split("/")[0] not in roots:
                    continue
                for fn in entry.get("functions", []):
                    found.setdefault((file, fn.get("demangled_name") or fn["name"]), fn["start_line"])
    return found


def source_line(path, line):
    """The text of a line of a file ("" when it cannot be read)."""
    try:
        with open(path, errors="replace") as f:
            for number, text in enumerate(f, 1):
                if number == line:
                    return text
    except OSError:
        pass
    return ""


def main():
    report, headers, out_path, roots = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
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
    def key_of(name):
        return function_key(name) if is_instance(name) else name

    reported = {(f["file"], key_of(fn["name"])) for f in files for fn in f.get("functions", [])}
    # gcovr names at most one instance of a template at a line, sometimes
    # none: an instance whose line holds code is in an object file.
    code = {(f["file"], ln["line_number"]) for f in files for ln in f.get("lines", []) if not ln.get("gcovr/noncode")}
    unheld = {}  # (file, function key) -> [line, names]
    for (path, name), line in header_functions(headers, roots).items():
        key = (path, key_of(name))
        if key in reported or (is_instance(name) and (path, line) in code):
            continue
        entry = unheld.setdefault(key, [line, set()])
        entry[0] = min(entry[0], line)
        entry[1].add(name)
    folders.update(os.path.dirname(path) for path, _ in unheld)
    unrun = {folder: [] for folder in folders}
    for (folder, path, line, _), (ran, names) in functions.items():
        if ran:
            continue
        name = min(names)
        if len(names) > 1:
            name += f" (and {len(names) - 1} more instances)"
        unrun[folder].append((path, line, name))
    for (path, _), (line, names) in unheld.items():
        name = min(names)
        if len(names) > 1:
            name += f" (and {len(names) - 1} more instances)"
        # A constexpr function may have run while compiling, and no count
        # shows that.
        mark = "constexpr, in no object file" if "constexpr" in source_line(path, line) else "in no object file"
        unrun[os.path.dirname(path)].append((path, line, f"{name} ({mark})"))
    order = sorted(folders, key=lambda d: (roots.index(d.split("/")[0]), d))
    lines = []
    for folder in order:
        lines.append(f"{folder}: {len(unrun[folder])} functions no test ran")
        lines += [f"  {path}:{line} {name}" for path, line, name in sorted(unrun[folder])]
    lines += ["", "Functions no test ran, per folder:"]
    lines += [f"  {folder:<14} {len(unrun[folder]):>5}" for folder in order]
    lines.append(f"  {'all':<14} {sum(len(u) for u in unrun.values()):>5}")
    lines.append(f"Of them in no object file: {len(unheld)}")
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    with open(out_path, "w") as f:
        f.write(text)


main()
