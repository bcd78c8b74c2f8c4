#!/usr/bin/env python3
"""The tool's trace of one program against the x87's trajectory.

trace_golden_test.py GOLDEN PROGRAM TOOL...: runs `TOOL... trace PROGRAM
--steps N` for each N that GOLDEN (tests/golden/trajectories.txt) has for the
program, reads every state back from its %a text, and compares the FNV-1a
hash of all their binary64 bits, in order, with GOLDEN's; and the hash that
`trace --format hash` prints at that step. Exit status 0 when they agree.
"""
import struct
import subprocess
import sys


def fnv1a(lines):
    h = 0xCBF29CE484222325
    for line in lines:
        for field in line.split():
            for byte in struct.pack('<d', float.fromhex(field)):
                h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def main():
    golden, program, tool = sys.argv[1], sys.argv[2], sys.argv[3:]
    expected = {}
    with open(golden) as f:
        for line in f:
            fields = line.split()
            if fields and not line.startswith('#') and fields[0] == program:
                expected[int(fields[1])] = int(fields[2], 16)
    if not expected:
        sys.exit(f'{golden} has no trajectory of {program}')
    status = 0
    for steps, hash_ in sorted(expected.items()):
        run = subprocess.run(tool + ['trace', program, '--steps', str(steps)], capture_output=True, text=True)
        lines = run.stdout.splitlines()
        if run.returncode != 0 or len(lines) != steps + 1:
            print(f'{program}: exit status {run.returncode}, {len(lines)} lines for {steps} steps: {run.stderr}')
            status = 1
            continue
        got = fnv1a(lines)
        verdict = 'same' if got == hash_ else 'DIFFERENT'
        print(f'{program} {steps} steps: {got:016x} (x87: {hash_:016x}) {verdict}')
        if got != hash_:
            status = 1
        run = subprocess.run(tool + ['trace', program, '--steps', str(steps), '--every', str(steps), '--format', 'hash'],
                             capture_output=True, text=True)
        printed = run.stdout.splitlines()
        want = [f'0 {fnv1a(lines[:1]):016x}', f'{steps} {hash_:016x}']
        if run.returncode != 0 or printed != want:
            print(f'{program}: trace --format hash printed {printed} (status {run.returncode}), not {want}')
            status = 1
    sys.exit(status)


if __name__ == '__main__':
    main()
