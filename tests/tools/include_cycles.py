#!/usr/bin/env python3
"""Fails when the sources under a directory include each other in a cycle.

A module is a header and the source file of the same name beside it
(outfile.h and outfile.cpp): what the source file includes, the module
depends on. So a header that declares what another module's source file
defines, and includes that module's header, closes a cycle as soon as that
source file includes it back. Headers are included by their bare names;
a name that is in no folder of the tree (a system or generated header) is
no edge. A header without a source file of its own whose name begins with
the name of a module beside it (idmgrint.h beside idmgr.cpp) is that
module's internal header and belongs to it.

Usage: include_cycles.py SRC_DIR
Prints every cycle, with the include lines that make it, and exits with 1
when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SUFFIXES = ('.h', '.cpp', '.inc')


def modules(root):
    """Maps each module (folder, stem) to its files, and bare names to paths."""
    files, by_name = {}, {}
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith(SUFFIXES):
                path = os.path.join(folder, name)
                files.setdefault((folder, os.path.splitext(name)[0]), []).append(path)
                by_name.setdefault(name, []).append(path)
    # Internal headers join their module.
    owner = {}
    for (folder, stem), paths in list(files.items()):
        if any(p.endswith('.cpp') for p in paths):
            continue
        hosts = [s for (f, s), ps in files.items() if f == folder and s != stem and
                 stem.startswith(s) and any(p.endswith('.cpp') for p in ps)]
        if hosts:
            owner[(folder, stem)] = (folder, max(hosts, key=len))
    for module, host in owner.items():
        files[host].extend(files.pop(module))
    return files, by_name


def edges(files, by_name):
    graph = {}
    for module, paths in files.items():
        out = graph.setdefault(module, {})
        for path in paths:
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            for name in INCLUDE.findall(text):
                here = os.path.join(os.path.dirname(path), name)
                targets = [here] if os.path.exists(here) else by_name.get(os.path.basename(name), [])
                for target in targets:
                    folder, base = os.path.split(target)
                    dep = (folder, os.path.splitext(base)[0])
                    dep = next((m for m, ps in files.items() if target in ps), dep)
                    if dep != module:
                        out.setdefault(dep, []).append(f'{path}: #include "{name}"')
    return graph


def cycles(graph):
    """The strongly connected components of more than one module (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in graph.get(v, {}):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(component)

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    root = os.path.normpath(sys.argv[1])
    graph = edges(*modules(root))
    found = cycles(graph)
    for component in found:
        members = set(component)
        names = sorted(os.path.relpath(os.path.join(f, s), root) for f, s in component)
        print('include cycle among: ' + ', '.join(names))
        for v in sorted(component):
            for w, lines in sorted(graph[v].items()):
                if w in members:
                    for line in lines:
                        print('  ' + os.path.relpath(line, root))
    if not found:
        print(f'no include cycle among the {len(graph)} modules under {root}')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
