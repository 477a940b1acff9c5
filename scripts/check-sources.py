#!/usr/bin/env python3
"""Checks that every source file is named in a CMakeLists.txt.

The targets list their sources one by one. A .cpp file (or a factory preset) that no
CMakeLists.txt names is never built, so a new test would silently never run. A file is
listed when the CMakeLists.txt of its folder or of a folder above it names its path
relative to that folder.

Usage: check-sources.py [project folder]   (default: the folder above this script)
Prints each file that is not listed and exits 1 when there is any.
"""

import os
import re
import sys

FOLDERS = ["engine", "kelvjuce", "core", "ui", "app", "bench", "tests", "resources"]
SUFFIXES = (".cpp", ".xml")
SKIPPED = {"resources/catalog.xml"}  # packed by path into the skin archive
# Fuzz inputs are read by folder, not built.
SKIPPED_FOLDERS = ("tests/fuzz/seeds/", "tests/fuzz/regressions/")


def listed_names(cmake_file, cache={}):
    if cmake_file not in cache:
        with open(cmake_file, encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        cache[cmake_file] = set(re.findall(r"[^\s()\"]+", text))
    return cache[cmake_file]


def is_listed(root, path):
    folder = os.path.dirname(path)
    while True:
        cmake_file = os.path.join(root, folder, "CMakeLists.txt")
        if os.path.exists(cmake_file):
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            names = listed_names(cmake_file)
            if relative in names or "${CMAKE_CURRENT_SOURCE_DIR}/" + relative in names:
                return True
        if not folder:
            return False
        folder = os.path.dirname(folder)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                           else os.path.join(os.path.dirname(__file__), ".."))
    missing = []
    checked = 0
    for top in FOLDERS:
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders.sort()
            for name in sorted(files):
                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                if not name.endswith(SUFFIXES) or path in SKIPPED or path.startswith(SKIPPED_FOLDERS):
                    continue
                checked += 1
                if not is_listed(root, path):
                    missing.append(path)

    for path in missing:
        print(f"{path}: not listed in the CMakeLists.txt of its folder")
    if missing:
        return 1
    print(f"sources: {checked} files, every one listed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
