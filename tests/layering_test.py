#!/usr/bin/env python3
"""Each room of the code includes only rooms below it (docs/architecture.md).

layering_test.py SOURCE_DIR: reads every #include "ROOM/..." of the system's
own code and checks it against the table below, which is the map's layering
written out: the arithmetic and the platform layers at the bottom, then
core, display, programs, formats, and the tool and the page on top, neither
including the other. It also checks that the page's executable compiles no
file of the tool's. Exit status 0 when every include is allowed.
"""
import os
import re
import sys

# The rooms each room may include (itself always).
ALLOWED = {
    'platform': set(),
    'arith': {'core', 'runtime'},  # the backends of core/extended.h's type, and the error stop they call
    'core': {'arith'},
    'runtime': {'core', 'arith', 'platform'},
    'graph': {'runtime', 'platform'},
    'crt': {'runtime'},
    'reference': {'core'},
    'display': {'core', 'graph', 'runtime'},
    'programs': {'core', 'display', 'graph', 'crt', 'runtime'},
    'formats': {'programs', 'display', 'core', 'graph', 'runtime'},
    'tools': {'formats', 'programs', 'display', 'core', 'graph', 'crt', 'runtime', 'platform'},
    'web': {'formats', 'programs', 'display', 'core', 'graph', 'crt', 'runtime', 'platform'},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')


def main():
    source = sys.argv[1]
    problems = []
    for room, allowed in ALLOWED.items():
        for folder, _, files in os.walk(os.path.join(source, room)):
            for name in files:
                if not name.endswith(('.h', '.cpp')):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding='utf-8') as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if match and match.group(1) != room and match.group(1) not in allowed | {room}:
                            problems.append(f'{os.path.relpath(path, source)}:{number}: {room}/ includes '
                                            f'{match.group(1)}/, a room above it or beside it')
    with open(os.path.join(source, 'CMakeLists.txt'), encoding='utf-8') as f:
        build = f.read()
    page = re.search(r'add_executable\(orbits_page[^)]*\)', build)
    if page is None or 'tools/' in page.group(0):
        problems.append('CMakeLists.txt: the page (orbits_page) compiles a file of the tool\'s, or is not found')
    print('\n'.join(problems) or 'every include goes to a room below its own')
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()
