// The shared value helpers where a slip would reach the bridge: names cut to its byte limits and
// numbers read from text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cutBytes, numeric } from '../../../web/js/core/values.js';

test('text is cut to a byte limit without splitting a character', () => {
  const cases = [
    ['abc', 5, 'abc'],
    ['abcdef', 3, 'abc'],
    ['éé', 3, 'é'], // é is two bytes: the second would cross the limit
    ['aé', 2, 'a'],
    ['🎸x', 3, ''], // a four-byte character is never cut in half
    ['🎸x', 5, '🎸x'],
    ['', 4, ''],
  ];
  for (const [text, max, want] of cases) {
    const got = cutBytes(text, max);
    assert.equal(got, want, `${JSON.stringify(text)} in ${max} bytes`);
    assert.ok(new TextEncoder().encode(got).length <= max);
  }
});

test('numbers are read from numbers and numeric text only', () => {
  const cases = [[3, 3], ['4', 4], ['2.5', 2.5], ['', -1], ['x', -1], [NaN, -1], [Infinity, -1], [null, -1], [true, -1], [undefined, -1]];
  for (const [v, want] of cases) assert.equal(numeric(v, -1), want, String(v));
});
