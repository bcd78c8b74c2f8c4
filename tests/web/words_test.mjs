// Numbers, times and sizes as the web page writes them (web/words.mjs),
// under node.
//
//   node --test tests/web/words_test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { count, sayBytes, sayDuration } from '../../web/words.mjs';

describe('words', () => {
  for (const [n, said] of [[0, '0'], [4248, '4,248'], [1000001000000, '1,000,001,000,000']])
    test(`${n}: ${said}`, () => assert.equal(count(n), said));

  // [ms, as said]
  const durations = [[0, 'less than a second'], [499, 'less than a second'], [500, '1 second'], [40000, '40 seconds'],
                     [59499, '59 seconds'], [59500, '1 minute'], [12 * 60000, '12 minutes'],
                     [3599999, '1 hour'], [(3 * 60 + 5) * 60000, '3 hours 5 minutes'],
                     [47 * 3600000, '47 hours'], [1000001000000 / 296000 * 1000, '39 days'],
                     [39 * 86400000, '39 days'], [86400000 * 2, '2 days']];
  for (const [ms, said] of durations) test(`${ms} ms: ${said}`, () => assert.equal(sayDuration(ms), said));

  // [bytes, as said]
  const sizes = [[0, '0 bytes'], [999, '999 bytes'], [999.5, '1 kB'], [1000, '1 kB'], [1234, '1.23 kB'],
                 [12345, '12.3 kB'], [123456, '123 kB'], [999499, '999 kB'], [999500, '1 MB'],
                 [20900000, '20.9 MB'], [2090000, '2.09 MB'], [5e12, '5000 GB']];
  for (const [bytes, said] of sizes) test(`${bytes} bytes: ${said}`, () => assert.equal(sayBytes(bytes), said));
});
