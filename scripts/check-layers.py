#!/usr/bin/env python3
"""Checks that #include lines point only down the layers.

    engine -> kelvjuce -> core -> ui -> app

A file may include headers of its own layer and of the layers below it, never of a
layer above it or beside it. The skin archive header (resources/) sits below core;
the build-time tools under resources/tools link core. A test folder tests/<layer>
follows its layer's rule and may use the test helpers of the layers below.
The engine is plain C++: it includes no JUCE and no SQLite header.

Usage: check-layers.py [project folder]   (default: the folder above this script)
Prints one line per offending include (file:line) and exits 1 when there is any.
"""

import os
import re
import sys

# Each layer with the layers it may include, itself first.
LAYERS = {
    "engine": ["engine"],
    "kelvjuce": ["kelvjuce", "engine"],
    "resources": ["resources"],
    "core": ["core", "resources", "kelvjuce", "engine"],
    "resources/tools": ["resources/tools", "core", "resources", "kelvjuce", "engine"],
    "ui": ["ui", "core", "resources", "kelvjuce", "engine"],
    "app": ["app", "ui", "core", "resources", "kelvjuce", "engine"],
    "bench": ["bench", "kelvjuce", "engine"],
}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
ENGINE_FORBIDDEN = re.compile(r"^(juce_|JuceHeader|sqlite3)")


def layer_of(relative_path):
    """The layer a project path belongs to (longest folder prefix), or None."""
    best = None
    for layer in LAYERS:
        if relative_path == layer or relative_path.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def allowed_for(file_path):
    """The layers a file may include, and its own layer's name for messages."""
    if file_path.startswith("tests/"):
        tested = layer_of(file_path[len("tests/"):])
        if tested is None:
            return None, None
        allowed = LAYERS[tested]
        return allowed + ["tests/" + layer for layer in allowed], "tests/" + tested
    layer = layer_of(file_path)
    if layer is None:
        return None, None
    return LAYERS[layer], layer


def target_of(file_path, included, root):
    """The project path an include names, or None for a header from outside the project."""
    relative = os.path.normpath(os.path.join(os.path.dirname(file_path), included))
    if os.path.exists(os.path.join(root, relative)) and not relative.startswith(".."):
        return relative  # found beside the including file
    if os.path.exists(os.path.join(root, included)):
        return os.path.normpath(included)  # found from the project root
    return None


def target_layer(target):
    if target.startswith("tests/"):
        layer = layer_of(target[len("tests/"):])
        return "tests/" + layer if layer else None
    return layer_of(target)


def check_file(root, file_path):
    allowed, own = allowed_for(file_path)
    if allowed is None:
        return []

    problems = []
    with open(os.path.join(root, file_path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(2).strip()

            if own in ("engine", "tests/engine") and ENGINE_FORBIDDEN.match(included):
                problems.append(f"{file_path}:{number}: includes <{included}>: the engine is plain C++")
                continue

            target = target_of(file_path, included, root)
            if target is None:
                continue
            layer = target_layer(target)
            if layer is not None and layer not in allowed:
                problems.append(f"{file_path}:{number}: includes \"{included}\" ({layer}): "
                                f"{own} may include only {', '.join(allowed)}")
    return problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                           else os.path.join(os.path.dirname(__file__), ".."))
    problems = []
    checked = 0
    for top in list(LAYERS) + ["tests"]:
        if "/" in top:
            continue  # walked with its parent folder
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                    problems += check_file(root, path)
                    checked += 1

    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layer direction in {checked} files")
        return 1
    print(f"layers: {checked} files, every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
