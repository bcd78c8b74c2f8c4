// The web page's address (web/address.mjs) under node: what a query asks
// for, and the address written for a run.
//
//   node --test tests/web/address_test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { addressOf, readAddress, readPass } from '../../web/address.mjs';

describe('the address', () => {
  const plain = { program: null, zoom: 1, centre: null, goal: null, start: true, notice: '' };
  // [the query, what it asks for beside the plain one's]
  const reads = [
    ['', {}],
    ['?program=orbit3d-b&zoom=2', { program: 'orbit3d-b', zoom: 2 }],
    ['?program=', {}],
    ['?zoom=0.125', { zoom: 1 / 8 }],
    ['?zoom=0.3333', { zoom: 1 / 3 }],
    ['?zoom=0.333', { zoom: 1 / 3 }],  // within a thousandth
    ['?zoom=1', {}],
    ['?zoom=9', { zoom: 9 }],  // between the steps
    ['?zoom=5', { zoom: 5 }],
    ['?zoom=16', { zoom: 16 }],
    ['?zoom=0.2', { zoom: 0.2 }],
    ['?zoom=16.0005', { zoom: 16 }],  // within a thousandth of the most
    ['?zoom=17', { notice: ' Zoom 17 is not offered (1/8 to 16 times the fit): it is shown fitted.' }],
    ['?zoom=0.1', { notice: ' Zoom 0.1 is not offered (1/8 to 16 times the fit): it is shown fitted.' }],
    ['?zoom=', { notice: ' Zoom  is not offered (1/8 to 16 times the fit): it is shown fitted.' }],
    ['?zoom=Infinity', { notice: ' Zoom Infinity is not offered (1/8 to 16 times the fit): it is shown fitted.' }],
    ['?zoom=big', { notice: ' Zoom big is not offered (1/8 to 16 times the fit): it is shown fitted.' }],
    ['?zoom=' + 'z'.repeat(41), { notice: ` Zoom ${'z'.repeat(40)}… is not offered (1/8 to 16 times the fit): it is shown fitted.` }],
    ['?pass=20000', { goal: 20000 }],
    ['?pass=0', { goal: 0 }],
    ['?pass=999999999999999', { goal: 999999999999999 }],
    ['?pass=1000000000000000', { notice: ' Pass 1000000000000000 is more than 15 digits long: from the start.' }],
    ['?pass=1e5', { notice: ' Pass 1e5 is no whole number: from the start.' }],
    ['?pass=-3', { notice: ' Pass -3 is negative: from the start.' }],
    ['?pass=', { notice: ' Pass  is empty: from the start.' }],
    ['?zoom=99&pass=x', { notice: ' Zoom 99 is not offered (1/8 to 16 times the fit): it is shown fitted.' +
                                 ' Pass x is no whole number: from the start.' }],
    ['?centre=120.5,-40', { centre: { x: 120.5, y: -40 } }],
    ['?centre=1,2,3', { notice: ' Centre 1,2,3 is no point x,y: the picture is centred.' }],
    ['?centre=,2', { notice: ' Centre ,2 is no point x,y: the picture is centred.' }],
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
    ['http://h/?program=orbit3d-a&centre=1,1', { program: 'orbit2d-e', zoom: 1.5, centre: { x: 100.25, y: 7 / 3 }, pass: 9 },
     'http://h/?program=orbit2d-e&centre=100.3%2C2.3&zoom=1.5&pass=9'],
    ['http://h/?program=orbit3d-a&centre=1,1', { program: 'orbit3d-a', zoom: 1, pass: null },
     'http://h/?program=orbit3d-a'],
  ];
  for (const [href, run, written] of writes)
    test(`writes ${written}`, () => assert.equal(addressOf(href, run), written));

  // [what the user wrote, what it reads as]
  const passes = [['0', { pass: 0 }], ['  42 ', { pass: 42 }], ['007', { pass: 7 }], ['000', { pass: 0 }],
                  ['999999999999999', { pass: 999999999999999 }],
                  ['0000000000000000000001', { pass: 1 }],  // leading zeros are no digits of the number
                  ['1000000000000000', { why: 'more than 15 digits long' }], ['', { why: 'empty' }],
                  [null, { why: 'empty' }], ['-5', { why: 'negative' }], ['2.5', { why: 'no whole number' }],
                  ['1,000,001,000,000', { pass: 1000001000000 }], ['4,248', { pass: 4248 }],
                  ['42,48', { why: 'no whole number' }], ['1,0000', { why: 'no whole number' }],
                  ['1e3', { why: 'no whole number' }], ['5k', { why: 'no whole number' }]];
  for (const [text, read] of passes)
    test(`a pass written ${JSON.stringify(text)}`, () => assert.deepEqual(readPass(text), read));
});
