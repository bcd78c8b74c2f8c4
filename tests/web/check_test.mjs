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

  // [case, check.txt as shipped, the page's programs]: each is refused, not
  // taken for a shorter check
  const both = ['orbit3d-a', 'orbit2d-a'];
  const broken = [
    ['empty', '', both],
    ['a program missing', 'orbit3d-a 0 aa\norbit3d-a 100 bb\n', both],
    ['a program with one pass', text + 'orbit2d-b 0 ff\n', [...both, 'orbit2d-b']],
    ['a line cut short', text.replace('orbit2d-a 100 ee', 'orbit2d-a 100'), both],
    ['a pass that is no number', text.replace('orbit3d-a 200', 'orbit3d-a 2x0'), both],
  ];
  for (const [what, shipped, programs] of broken) {
    test(`refused: ${what}`, () => assert.equal(readFingerprints(shipped, programs), null));
  }
  test('whole when every program is there', () => assert.equal(readFingerprints(text, both).size, 2));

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
