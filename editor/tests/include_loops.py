#!/usr/bin/env python3
"""Fails when the editor's folders include one another in a loop.

Every editor header is included by a name that says its folder
("shell/CMainFrame.h"), so a folder's includes say which folders it
depends on. This check reads the includes of every source file under each
top-level folder of the editor (a folder's own tests count as the folder),
builds the graph of folder dependencies and fails on a cycle, naming one
include for each step of it. It also fails on an editor header included
without its folder, which would hide a dependency from the check.

Usage: include_loops.py EDITOR_DIR
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp")


def folders_of(editor):
    return sorted(
        name for name in os.listdir(editor)
        if os.path.isdir(os.path.join(editor, name)) and not name.startswith("."))


def sources_under(root):
    for directory, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def header_folder(editor, folders, included):
    """The editor folder that the included name designates, or None."""
    head, _, rest = included.partition("/")
    if not rest or head not in folders:
        return None
    # The database library keeps its public headers under include/database/.
    for candidate in (os.path.join(editor, head, rest),
                      os.path.join(editor, head, "include", head, rest)):
        if os.path.isfile(candidate):
            return head
    return None


def read_graph(editor):
    folders = folders_of(editor)
    by_basename = {}
    for folder in folders:
        for path in sources_under(os.path.join(editor, folder)):
            if path.endswith(".h"):
                by_basename.setdefault(os.path.basename(path), []).append(path)
    edges = {}  # (from, to) -> an include that makes it
    unnamed = []
    for folder in folders:
        for path in sources_under(os.path.join(editor, folder)):
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            where = os.path.relpath(path, editor)
            for included in INCLUDE.findall(text):
                target = header_folder(editor, folders, included)
                if target is None:
                    if "/" not in included and included in by_basename:
                        unnamed.append(f'{where}: #include "{included}" does not name its folder')
                    continue
                if target != folder:
                    edges.setdefault((folder, target), f'{where}: #include "{included}"')
    return folders, edges, unnamed


def find_cycle(folders, edges):
    """One cycle of the graph as a list of folders (first == last), or None."""
    successors = {folder: sorted(t for (f, t) in edges if f == folder) for folder in folders}
    state = {folder: 0 for folder in folders}  # 0 new, 1 on the path, 2 done
    path = []

    def visit(folder):
        state[folder] = 1
        path.append(folder)
        for nxt in successors[folder]:
            if state[nxt] == 1:
                return path[path.index(nxt):] + [nxt]
            if state[nxt] == 0:
                found = visit(nxt)
                if found:
                    return found
        path.pop()
        state[folder] = 2
        return None

    for folder in folders:
        if state[folder] == 0:
            found = visit(folder)
            if found:
                return found
    return None


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    editor = argv[1]
    folders, edges, unnamed = read_graph(editor)
    failed = False
    for line in unnamed:
        print(line)
        failed = True
    cycle = find_cycle(folders, edges)
    if cycle:
        print("The editor's folders include one another in a loop: " + " -> ".join(cycle))
        for a, b in zip(cycle, cycle[1:]):
            print(f"  {a} -> {b}: {edges[(a, b)]}")
        failed = True
    if not failed:
        order = sorted({f for edge in edges for f in edge})
        print(f"No include loop among {len(order)} folders ({len(edges)} dependencies).")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
