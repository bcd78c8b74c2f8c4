// The check of a browser against the native build (web/check.mjs), under
// node: fingerprints written by hand.
//
//   node --test tests/web/check_test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { compare, readFingerprints } from '../../web/check.mjs';

const text = 'orbit3d-a 0 aa\norbit3d-a 100 bb\norbit3d-a 200 cc\norbit2d-a 0 dd\norbit2d-a 100 ee\n\n';

describe('the check of a browser', () => {
  test('check.txt read by program, in order', () => {
    assert.deepEqual([...readFingerprints(text)], [['orbit3d-a', [[0, 'aa'], [100, 'bb'], [200, 'cc']]],
                                                   ['orbit2d-a', [[0, 'dd'], [100, 'ee']]]]);
  });

  // [case, the browser's lines, the verdict]
  const cases = [
    ['all the same', '0 aa\n100 bb\n200 cc\n', { same: true, passes: 200 }],
    ['the same, then different', '0 aa\n100 bb\n200 c0\n', { same: false, after: 100, at: 200 }],
    ['different from the start', '0 a0\n100 bb\n200 cc\n', { same: false, after: null, at: 0 }],
    ['a pass missing', '0 aa\n200 cc\n', { same: false, after: 0, at: 100 }],
  ];
  const native = readFingerprints(text).get('orbit3d-a');
  for (const [what, lines, verdict] of cases) test(what, () => assert.deepEqual(compare(native, lines), verdict));
});
