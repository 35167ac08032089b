#!/usr/bin/env python3
"""Prints the folder include graph of module/ and server/ and fails when an
include crosses a layer the wrong way.

Each folder may include its own files, the layers listed for it below and the
public C interface (include/kov/). A layer may have rooms of its own
(foundation/text, app/pages): a room is named by its path, and a layer named
alone admits every room inside it; "core/." admits the layer's own files
without its rooms. Anything else, an include of a folder the
table does not know included, is reported with its file and line, and the
script exits with status 1.

Usage: tools/check-layers.py [SOURCE_ROOT]   (default: the folder above tools/)
"""

import pathlib
import re
import sys

# The public C interface: every folder may use it.
PUBLIC = "kov"

# Which folders each folder may include, beside itself and the public header.
# The module's layers from the bottom up; abi is the composition root (the
# entry point and the tag and action tables) and sits above every handler.
ALLOWED = {
    "module": {
        # The foundation's rooms, from the bottom up.
        "foundation/memory": set(),
        "foundation/text": {"foundation/memory"},
        "foundation/numbers": {"foundation/text", "foundation/memory"},
        "foundation/time": {"foundation/numbers", "foundation/text", "foundation/memory"},
        "foundation/files": {"foundation/text", "foundation/memory"},
        "foundation/net": {"foundation/time", "foundation/numbers", "foundation/text",
                           "foundation/memory"},
        "foundation/crypto": {"foundation/time", "foundation/numbers", "foundation/text",
                              "foundation/memory"},
        "host": {"foundation"},
        "store": {"host", "foundation"},
        "shop": {"store", "host", "foundation"},
        "checkout": {"shop", "store", "host", "foundation"},
        "admin": {"shop", "store", "host", "foundation"},
        "abi": {"checkout", "admin", "shop", "store", "host", "foundation"},
    },
    "server": {
        # The host services, then the two engines over them; "core/." is the
        # services alone, without the engines beside them.
        "core": set(),
        "core/sqlite": {"core/."},
        "core/postgres": {"core/."},
        # kovhost's rooms from the bottom up; the top of app/ (main.cc, the
        # configuration and the site server) composes them and picks the
        # engine a database address names.
        "app/base": set(),
        "app/http": {"app/base", "core/."},
        "app/delivery": {"app/base"},
        "app/admin": {"app/base"},
        "app/pages": {"app/delivery", "app/http", "app/base", "core/."},
        "app": {"app/pages", "app/admin", "app/delivery", "app/http", "app/base", "core"},
    },
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = {".h", ".cc", ".c", ".cpp"}


def scan(root):
    """Yields (tree, folder, file, line number, included folder, include text)."""
    for tree in ALLOWED:
        base = root / tree
        for path in sorted(base.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(base)
            if len(relative.parts) < 2:
                continue  # files at the tree's top level belong to no layer
            folder = "/".join(relative.parts[:-1])
            with path.open(encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    text = match.group(1)
                    target = text.rsplit("/", 1)[0] if "/" in text else folder
                    yield tree, folder, path.relative_to(root), number, target, text


def admits(allowed, target):
    """Whether a set of layers and rooms admits the folder `target`."""
    return any(target == layer[:-2] if layer.endswith("/.") else
               target == layer or target.startswith(layer + "/") for layer in allowed)


def find_cycle(edges):
    """A list of folders that form a circle, or None."""
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for succ in sorted(edges.get(node, ())):
            if state.get(succ) == "open":
                return trail[trail.index(succ):] + [succ] if succ in trail else [node, succ]
            if succ not in state:
                found = visit(succ, trail + [succ])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    graph = {}  # (tree, folder) -> {target: count}
    violations = []
    for tree, folder, path, number, target, text in scan(root):
        layers = ALLOWED[tree]
        node = graph.setdefault((tree, folder), {})
        if target == PUBLIC or target.startswith(PUBLIC + "/"):
            node["include/kov"] = node.get("include/kov", 0) + 1
            continue
        if target != folder:
            node[f"{tree}/{target}"] = node.get(f"{tree}/{target}", 0) + 1
        if folder not in layers:
            violations.append(f"{path}:{number}: folder {tree}/{folder} has no layer; add it to "
                              f"tools/check-layers.py")
        elif target != folder and not admits(layers[folder], target):
            may = ", ".join(sorted(layers[folder]) + ["include/kov"])
            violations.append(f'{path}:{number}: #include "{text}": {tree}/{folder} may include '
                              f"only its own files and {may}")

    print("Folder include graph (folder -> included folders, with include counts):")
    for (tree, folder) in sorted(graph):
        targets = graph[(tree, folder)]
        listed = ", ".join(f"{t} ({n})" for t, n in sorted(targets.items())) or "-"
        print(f"  {tree}/{folder} -> {listed}")

    edges = {}
    for (tree, folder), targets in graph.items():
        edges.setdefault(f"{tree}/{folder}", set()).update(t for t in targets if t != "include/kov")
    cycle = find_cycle(edges)
    if cycle:
        violations.append("include circle: " + " -> ".join(cycle))
    else:
        print("No include circle.")

    if violations:
        print(f"\n{len(violations)} include(s) cross a layer the wrong way:", file=sys.stderr)
        for violation in violations:
            print("  " + violation, file=sys.stderr)
        return 1
    print("Every include keeps to its layer.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
