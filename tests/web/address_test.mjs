// The web page's address (web/address.mjs) under node: what a query asks
// for, and the address written for a run.
//
//   node --test tests/web/address_test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { addressOf, readAddress } from '../../web/address.mjs';

describe('the address', () => {
  const plain = { program: null, zoom: 1, goal: null, start: true, notice: '' };
  // [the query, what it asks for beside the plain one's]
  const reads = [
    ['', {}],
    ['?program=orbit3d-b&zoom=2', { program: 'orbit3d-b', zoom: 2 }],
    ['?program=', {}],
    ['?zoom=0.125', { zoom: 1 / 8 }],
    ['?zoom=0.3333', { zoom: 1 / 3 }],
    ['?zoom=0.333', { zoom: 1 / 3 }],  // within a thousandth
    ['?zoom=1', {}],
    ['?zoom=9', { notice: ' Zoom 9 is not offered (1/8 to 16 times the fit): it is shown fitted.' }],
    ['?zoom=big', { notice: ' Zoom big is not offered (1/8 to 16 times the fit): it is shown fitted.' }],
    ['?zoom=' + 'z'.repeat(41), { notice: ` Zoom ${'z'.repeat(40)}… is not offered (1/8 to 16 times the fit): it is shown fitted.` }],
    ['?pass=20000', { goal: 20000 }],
    ['?pass=0', { goal: 0 }],
    ['?pass=999999999999999', { goal: 999999999999999 }],
    ['?pass=1000000000000000', { notice: ' Pass 1000000000000000 is no whole number: from the start.' }],
    ['?pass=1e5', { notice: ' Pass 1e5 is no whole number: from the start.' }],
    ['?pass=-3', { notice: ' Pass -3 is no whole number: from the start.' }],
    ['?zoom=9&pass=x', { notice: ' Zoom 9 is not offered (1/8 to 16 times the fit): it is shown fitted.' +
                                 ' Pass x is no whole number: from the start.' }],
    ['?start=no', { start: false }],
    ['?start=yes', {}],
  ];
  for (const [query, asks] of reads)
    test(`reads ${JSON.stringify(query.slice(0, 30))}`, () => assert.deepEqual(readAddress(query), { ...plain, ...asks }));

  // [the address, the run, the address written]
  const writes = [
    ['http://h/?start=no', { program: 'orbit2d-c', zoom: 1, pass: 20000 }, 'http://h/?program=orbit2d-c&pass=20000'],
    ['http://h/?program=orbit3d-a&zoom=2&pass=5', { program: 'orbit2d-a', zoom: 1, pass: null },
     'http://h/?program=orbit2d-a'],
    ['http://h/', { program: 'orbit3d-a', zoom: 1 / 3, pass: null }, 'http://h/?program=orbit3d-a&zoom=0.3333'],
    ['http://h/site/?program=orbit3d-a', { program: 'orbit3d-a', zoom: 16, pass: 0 },
     'http://h/site/?program=orbit3d-a&zoom=16&pass=0'],
  ];
  for (const [href, run, written] of writes)
    test(`writes ${written}`, () => assert.equal(addressOf(href, run), written));
});
