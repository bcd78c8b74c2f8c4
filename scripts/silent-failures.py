#!/usr/bin/env python3
"""The failed tests of a ctest run that printed nothing at all.

silent-failures.py RESULTS.xml (ctest --output-junit): prints, one a line,
the names of the failed tests whose process wrote no output whatever, the
mark of an emulator that started nothing (Wine, once in a few hundred
starts). Exit status 1 when any test failed otherwise, printing nothing: such
a failure is the test's own and stands.
"""
import sys
import xml.etree.ElementTree as ElementTree


def main():
    silent, other = [], []
    for case in ElementTree.parse(sys.argv[1]).getroot().iter('testcase'):
        if case.get('status') not in ('fail', 'failed') and case.find('failure') is None:
            continue
        output = case.find('system-out')
        (other if output is not None and (output.text or '').strip() else silent).append(case.get('name'))
    if other:
        sys.exit(1)
    print('\n'.join(silent))


if __name__ == '__main__':
    main()
