#!/usr/bin/env python3
"""Builds the emptying benchmark's Trash: files/ and info/ as a freedesktop.org
Trash keeps them, with 10,000 items: 6,000 files of 1 to 16 KiB and 4,000
folders, each holding 2 to 5 files and a subfolder with 1 to 3 more (about
34,000 entries in all, 90 MB). Each item has its record in info/. A run copies
this Trash into the benchmark's home before every emptying. Reproducible from
the seed.

Usage: maketrash.py <folder>"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from arguments import check  # noqa: E402

SEED = 20261213
FILES, FOLDERS = 6000, 4000


def main(root):
    rng = random.Random(SEED)
    files, info = os.path.join(root, "files"), os.path.join(root, "info")
    os.makedirs(files)
    os.makedirs(info)

    def write(path):
        with open(path, "wb") as out:
            out.write(b"x" * rng.randint(1024, 16 * 1024))

    names = [f"file-{n:05d}.bin" for n in range(FILES)] + [f"folder-{n:05d}" for n in range(FOLDERS)]
    rng.shuffle(names)
    for name in names:
        item = os.path.join(files, name)
        if name.startswith("file-"):
            write(item)
        else:
            os.makedirs(os.path.join(item, "sub"))
            for n in range(rng.randint(2, 5)):
                write(os.path.join(item, f"part-{n}.dat"))
            for n in range(rng.randint(1, 3)):
                write(os.path.join(item, "sub", f"deeper-{n}.dat"))
        with open(os.path.join(info, name + ".trashinfo"), "w") as record:
            record.write(f"[Trash Info]\nPath=/home/user/{name}\nDeletionDate=2026-12-01T10:00:00\n")


if __name__ == "__main__":
    check()
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
