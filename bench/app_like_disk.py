#!/usr/bin/env python3
"""A raw disk of real files laid out as an application's volume holds them.

usage: bench/app_like_disk.py OUT MIB

An app bundle is mostly machine code (the executable and its frameworks), then pictures,
localised strings, text and fonts. This takes each from the system's own files, in that
proportion: shared libraries, icons, message catalogues, documentation and fonts,
each file padded with zeros to whole 4 KiB blocks as a file system stores it, and 10 % of
the disk left free (zeros). Files are taken in name order, so one machine gives the same
disk every time; other machines give other bytes of the same kinds.
"""
import os
import sys

BLOCK = 4096
# (folder, share of the used space)
SOURCES = [
    ("/usr/lib/x86_64-linux-gnu", 0.62),
    ("/usr/lib/llvm-14/lib", 0.10),
    ("/usr/share/icons", 0.04),
    ("/usr/share/locale", 0.12),
    ("/usr/share/doc", 0.10),
    ("/usr/share/fonts", 0.02),
]


def files_under(root):
    for folder, subfolders, names in os.walk(root):
        subfolders.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                yield path


def main():
    out_path, mib = sys.argv[1], int(sys.argv[2])
    total = mib << 20
    used_target = total * 9 // 10
    written = 0
    with open(out_path, "wb") as out:
        for root, share in SOURCES:
            budget, used = int(used_target * share), 0
            for path in files_under(root):
                try:
                    with open(path, "rb") as f:
                        data = f.read()
                except OSError:
                    continue
                padded = len(data) + (-len(data)) % BLOCK
                if used + padded > budget:
                    continue
                out.write(data + b"\0" * (padded - len(data)))
                used += padded
            written += used
            print(f"{root}: {used >> 20} MiB", file=sys.stderr)
        if written < total:
            out.truncate(total)


if __name__ == "__main__":
    main()
