// The checked-in module catalog as the page reads it: its modules, their parameters in order,
// and the rows whose names, ranges and scaling the face depends on. (That it is exactly what the
// registry prints is the brelm_catalog_current test.)
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { makeWindow, load } from './fake-dom.mjs';

const win = makeWindow();
load(win, 'web/brm-catalog.js');
// Plain values of this realm, so deep comparisons see arrays as arrays.
const catalog = JSON.parse(JSON.stringify(win.BRM_CATALOG));
const param = (mod, id) => catalog.find((m) => m.id === mod).params.find((p) => p.id === id);

test('twelve modules in registry order, 71 parameters, each ending in its bypass', () => {
  const ids = {
    gate: 'threshold range release bypass',
    denoise: 'reduction threshold bypass',
    eq: 'lcon lcfreq lcslope lsgain lsfreq lmgain lmfreq lmq hmgain hmfreq hmq hsgain hsfreq hcon hcfreq output bypass',
    comp: 'thr ratio att rel out bypass',
    deess: 'freq thr range bypass',
    sat: 'drive tone mix out bypass',
    tape: 'input sat age out bypass',
    afilter: 'freq res depth div mix bypass',
    fxboard: 'chOn chMix phOn phMix trOn trDepth mix bypass',
    delay: 'div feedback highcut mix bypass',
    verb: 'decay size damping mix bypass',
    limit: 'gain ceiling bypass',
  };
  assert.deepEqual(catalog.map((m) => m.id), Object.keys(ids));
  for (const m of catalog) {
    assert.deepEqual(m.params.map((p) => p.id), ids[m.id].split(' '), m.id);
    assert.deepEqual(m.params.at(-1), { id: 'bypass', name: 'Bypass', kind: 'toggle', min: 0, max: 1, def: 0, unit: '', log: false });
    assert.ok(m.name && m.world, m.id);
  }
  assert.equal(catalog.flatMap((m) => m.params).length, 71);
  const togglesOn = catalog.flatMap((m) => m.params.filter((p) => p.kind === 'toggle' && p.def === 1).map((p) => `${m.id}_${p.id}`));
  assert.deepEqual(togglesOn, ['fxboard_chOn']);
});

test('rows the face depends on carry the layout names, ranges, defaults and scaling', () => {
  const rows = [
    ['gate', 'threshold', 'THRESHOLD', 'number', -80, 0, -26, 'dB', false],
    ['gate', 'release', 'RELEASE', 'number', 5, 4000, 180, 'ms', true],
    ['denoise', 'threshold', 'Sensitivity', 'number', -12, 18, 4, 'dB', false],
    ['eq', 'lcslope', 'Low cut slope', 'choice', 0, 1, 0, '', false, ['12 dB/oct', '24 dB/oct']],
    ['eq', 'lmq', 'Low mid Q', 'number', 0.3, 8, 1, '', true],
    ['comp', 'att', 'Attack', 'number', 0.05, 250, 10, 'ms', true],
    ['afilter', 'div', 'Note', 'choice', 0, 7, 4, '', false, ['4 bars', '2 bars', '1 bar', '1/2', '1/4', '1/8', '1/8 T', '1/16']],
    ['fxboard', 'chOn', 'Chorus', 'toggle', 0, 1, 1, '', false],
    ['delay', 'div', 'Note', 'choice', 0, 5, 2, '', false, ['1/2', '1/4', '1/8', '1/8 D', '1/8 T', '1/16']],
    ['delay', 'feedback', 'Feedback', 'number', 0, 110, 42, '%', false],
    ['delay', 'highcut', 'Tone', 'number', 500, 20000, 7000, 'Hz', true],
    ['verb', 'decay', 'Decay', 'number', 0.2, 20, 2.2, 's', true],
    ['verb', 'damping', 'Tone', 'number', 0, 100, 40, '%', false],
    ['limit', 'gain', 'GAIN', 'number', 0, 24, 6, 'dB', false],
  ];
  for (const [mod, id, name, kind, min, max, def, unit, log, choices] of rows) {
    const want = { id, name, kind, min, max, def, unit, log };
    if (choices) want.choices = choices;
    assert.deepEqual(param(mod, id), want, `${mod}_${id}`);
  }
  // Only numbers are ever on a log scale, and a choice's range is its list.
  for (const p of catalog.flatMap((m) => m.params)) {
    if (p.kind !== 'number') assert.equal(p.log, false, p.id);
    if (p.kind === 'choice') assert.equal(p.max, p.choices.length - 1, p.id);
    assert.ok(p.min <= p.def && p.def <= p.max, p.id);
  }
});

test('the file is the generated text: header line, layout, no hand edits', () => {
  const text = fs.readFileSync(path.join(import.meta.dirname, '../../web/brm-catalog.js'), 'utf8');
  const lines = text.split('\n');
  assert.equal(lines[0], '// Verdane Brelm — the modules and their parameters, written by BrelmTest --catalog from the plugin itself: do not edit.');
  assert.equal(lines[1], 'window.BRM_CATALOG = [');
  assert.equal(lines.at(-2), '];');
  assert.equal(lines.at(-1), '');
  assert.ok(!text.startsWith('\ufeff'));
  // An entry opens its parameter list, each parameter and each entry ends with a comma.
  for (const l of lines.slice(2, -2)) assert.match(l, /^( {2}\{ id: '.*, params: \[| {4}\{ id: '.* \},| {2}\] \},)$/, l);
});
