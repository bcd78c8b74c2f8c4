#!/usr/bin/env python3
"""The pictures in docs/ are exactly what the commands beside them make.

doc_pictures_test.py SOURCE_DIR TOOL...: reads the `orbits record|render`
commands in docs/programs.md's code block (orbit3d-X for X in a..c, orbit2d-X
for X in a..e, PROGRAM for each program of `TOOL list`), runs each with TOOL,
its --output moved to a folder of its own, and compares the bytes with the
committed file. Exit status 0 when every picture is the command's own.
"""
import os
import subprocess
import sys
import tempfile


def commands(page, programs):
    text = open(page).read()
    block = text[text.index('```\norbits ') + 4:]
    block = block[:block.index('```')]
    for line in block.splitlines():
        words = line.split()
        if not words or words[0] != 'orbits':
            continue
        if 'orbit3d-X' in line:
            names = [p for p in programs if p.startswith('orbit3d-')]
        elif 'orbit2d-X' in line:
            names = [p for p in programs if p.startswith('orbit2d-')]
        else:
            names = programs
        for name in names:
            args = [w.replace('PROGRAM', name).replace('orbit3d-X', name).replace('orbit2d-X', name) for w in words[1:]]
            yield args


def main():
    source, tool = sys.argv[1], sys.argv[2:]
    programs = [line.split()[0] for line in subprocess.run(tool + ['list'], capture_output=True,
                                                                  text=True).stdout.splitlines()]
    status = 0
    count = 0
    with tempfile.TemporaryDirectory() as folder:
        for args in commands(os.path.join(source, 'docs', 'programs.md'), programs):
            at = args.index('--output') + 1
            committed = os.path.join(source, args[at])
            args[at] = os.path.join(folder, os.path.basename(committed))
            run = subprocess.run(tool + args + ['--quiet'], capture_output=True, text=True)
            with open(args[at], 'rb') as made, open(committed, 'rb') as kept:
                same = run.returncode == 0 and made.read() == kept.read()
            print(f'{" ".join(args[:2])}: ' + ('same' if same else f'DIFFERS from {committed} {run.stderr}'))
            status |= not same
            count += 1
    if count != 2 * len(programs):
        print(f'{count} pictures, not {2 * len(programs)}: the commands were not found')
        status = 1
    sys.exit(status)


if __name__ == '__main__':
    main()
