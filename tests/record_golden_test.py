#!/usr/bin/env python3
"""The tool's recordings: the same bytes in every build, and what a viewer plays.

record_golden_test.py GOLDEN TOOL...: for each line of GOLDEN
(tests/golden/recordings.txt), runs `TOOL... record PROGRAM --passes N --every
K --size WxH` and compares the file's SHA-256 with the line's. Where Pillow is
at hand it also decodes every frame, as an independent reader: the file loops
for ever, no frame is shorter than 20 ms, the frames last the run's own time
(N passes of the program's pause), and where the build renders, the last
frame composes to the pixels of `TOOL... render` of the same passes. Without
Pillow it says so; with ORBITS_REQUIRE_TOOLS set (as the test script sets
it), a missing Pillow is a failure. Exit status 0 when all of it holds.
"""
import hashlib
import os
import subprocess
import sys
import tempfile

PAUSE_MS = {'orbit3d': 1, 'orbit2d': 3}


def frames_hold(gif, png, program, passes):
    try:
        from PIL import Image
    except ImportError:
        if os.environ.get('ORBITS_REQUIRE_TOOLS'):
            return ['Pillow (python3-pil) is missing, and ORBITS_REQUIRE_TOOLS asks for every check']
        print(f'{program}: no Pillow (python3-pil): the frames are not decoded')
        return []
    problems = []
    image = Image.open(gif)
    if image.info.get('loop') != 0:
        problems.append(f'loop count {image.info.get("loop")}, not for ever')
    durations = []
    last = None
    for index in range(image.n_frames):
        image.seek(index)
        durations.append(image.info.get('duration', 0))
        last = image.convert('RGB')
    if min(durations) < 20:
        problems.append(f'a frame of {min(durations)} ms')
    expected = round(passes * PAUSE_MS[program[:7]] / 10) * 10
    if sum(durations) != expected:
        problems.append(f'{sum(durations)} ms in all, not {expected}')
    if png is not None and list(Image.open(png).convert('RGB').getdata()) != list(last.getdata()):
        problems.append('the last frame differs from the rendered picture')
    return problems


def main():
    golden, tool = sys.argv[1], sys.argv[2:]
    status = 0
    with open(golden) as f, tempfile.TemporaryDirectory() as folder:
        for line in f:
            if line.startswith('#') or not line.split():
                continue
            program, passes, every, size, digest = line.split()
            gif, png = os.path.join(folder, 'r.gif'), os.path.join(folder, 'r.png')
            run = subprocess.run(tool + ['record', program, '--passes', passes, '--every', every, '--size', size,
                                         '--quiet', '--output', gif], capture_output=True, text=True)
            if run.returncode != 0:
                print(f'{program}: record ended with {run.returncode}: {run.stderr}')
                status = 1
                continue
            with open(gif, 'rb') as g:
                got = hashlib.sha256(g.read()).hexdigest()
            problems = [] if got == digest else [f'SHA-256 {got}, not {digest}']
            rendered = subprocess.run(tool + ['render', program, '--passes', passes, '--size', size, '--quiet',
                                              '--output', png], capture_output=True)
            problems += frames_hold(gif, png if rendered.returncode == 0 else None, program, int(passes))
            print(f'{program} {passes} passes every {every}, {size}: ' + ('; '.join(problems) or 'same'))
            status |= bool(problems)
    sys.exit(status)


if __name__ == '__main__':
    main()
