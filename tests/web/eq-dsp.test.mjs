// The EQ's preview worklet, taken out of the face script as the preview takes it (the function
// turned into text) and run in a worklet scope on real signals.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { workletBase, post, render, sine, noise, tone, toDb } from './worklet-scope.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const face = fs.readFileSync(path.join(root, 'web/brm.js'), 'utf8');

// The function's own text: from its head to the brace that closes it (its body holds no braces
// inside strings or comments).
function functionText(src, name) {
  const start = src.indexOf(`function ${name}(`);
  assert.ok(start >= 0, `${name} is in the face script`);
  let depth = 0;
  for (let i = src.indexOf('{', start); i < src.length; i++) {
    if (src[i] === '{') depth++;
    else if (src[i] === '}' && --depth === 0) return src.slice(start, i + 1);
  }
  throw new Error(`${name} never closes`);
}

const text = functionText(face, 'brmQuarlWorklet');

function eq(rate = 48000) {
  const { scope } = workletBase(rate);
  vm.runInContext(`(${text})();`, scope, { filename: 'eq-worklet' });
  const Cls = scope.registered['brm-quarl'];
  assert.equal(typeof Cls, 'function');
  return new Cls();
}

const FLAT = {
  lcon: 0, lcfreq: 40, lcslope: 0, lsgain: 0, lsfreq: 100, lmgain: 0, lmfreq: 350, lmq: 1,
  hmgain: 0, hmfreq: 2800, hmq: 1, hsgain: 0, hsfreq: 9000, hcon: 0, hcfreq: 18000, output: 0, bypass: 0,
};
const state = (over) => ({ type: 'state', state: { ...FLAT, ...over } });

// The steady gain in dB of a tone of f Hz through the processor, measured after it settles.
function gainAt(over, f, rate = 48000) {
  const p = eq(rate);
  post(p, state(over));
  const n = 16384, x = sine(f, rate, n, 0.25);
  const [y] = render(p, x);
  const c = f / rate, len = Math.round(Math.floor((n - 8192) * c) / c);
  return toDb(tone(y, 8192, len, c).abs / 0.25);
}

test('before any settings the input passes unchanged and no meter is posted', () => {
  const p = eq();
  const x = noise(2048, 3), r = noise(2048, 4);
  const [yl, yr] = render(p, x, r);
  for (let i = 0; i < x.length; i++) {
    assert.equal(yl[i], Math.fround(x[i]));
    assert.equal(yr[i], Math.fround(r[i]));
  }
  assert.equal(p.port.sent.length, 0);
});

test('flat settings leave the signal as it is; the meter reports peaks every 512 samples, latency 0', () => {
  const p = eq();
  post(p, state({}));
  const x = sine(1000, 48000, 2048, 0.5);
  const [y] = render(p, x);
  for (let i = 0; i < x.length; i++) assert.ok(Math.abs(y[i] - x[i]) < 1e-6);
  assert.equal(p.port.sent.length, 4);
  for (const m of p.port.sent) {
    assert.deepEqual(Object.keys(m).sort(), ['inPk', 'latency', 'outPk', 'type']);
    assert.equal(m.type, 'meter');
    assert.equal(m.latency, 0);
    assert.ok(Math.abs(m.inPk - 0.5) < 1e-3 && Math.abs(m.outPk - 0.5) < 1e-3);
  }
});

test('the sections give the plug-in design\'s figures', () => {
  const cases = [
    // Butterworth cuts: -3 dB at the corner; away from it the analog slope at the warped
    // frequency, -10 log10(1 + r^2N) with r = tan(pi f / fs) / tan(pi fc / fs).
    { name: 'low cut 12 at its corner', over: { lcon: 1, lcfreq: 200 }, f: 200, db: -3.01, tol: 0.05 },
    { name: 'low cut 12 two octaves down', over: { lcon: 1, lcfreq: 400 }, f: 100, db: -24.1, tol: 0.3 },
    { name: 'low cut 24 at its corner', over: { lcon: 1, lcfreq: 200, lcslope: 1 }, f: 200, db: -3.01, tol: 0.05 },
    { name: 'low cut 24 two octaves down', over: { lcon: 1, lcfreq: 400, lcslope: 1 }, f: 100, db: -48.2, tol: 0.5 },
    { name: 'low cut passes the top', over: { lcon: 1, lcfreq: 200, lcslope: 1 }, f: 5000, db: 0, tol: 0.02 },
    { name: 'high cut at its corner', over: { hcon: 1, hcfreq: 4000 }, f: 4000, db: -3.01, tol: 0.05 },
    { name: 'high cut an octave up', over: { hcon: 1, hcfreq: 2000 }, f: 4000, db: -24.71, tol: 0.05 },
    { name: 'low mid peak at its centre', over: { lmgain: 6, lmfreq: 500, lmq: 2 }, f: 500, db: 6, tol: 0.05 },
    { name: 'high mid dip at its centre', over: { hmgain: -9, hmfreq: 3000 }, f: 3000, db: -9, tol: 0.05 },
    { name: 'low shelf well below', over: { lsgain: 9, lsfreq: 300 }, f: 30, db: 9, tol: 0.1 },
    { name: 'low shelf halfway at its corner', over: { lsgain: 9, lsfreq: 300 }, f: 300, db: 4.5, tol: 0.1 },
    { name: 'high shelf well above', over: { hsgain: -12, hsfreq: 2000 }, f: 18000, db: -12, tol: 0.15 },
    { name: 'output gain', over: { output: -6 }, f: 1000, db: -6, tol: 0.01 },
  ];
  for (const c of cases) {
    const db = gainAt(c.over, c.f);
    assert.ok(Math.abs(db - c.db) < c.tol, `${c.name}: ${db.toFixed(3)} dB, wanted ${c.db}`);
  }
});

test('a high cut at or above 0.45 of the rate stays out', () => {
  // 22000 Hz at 44.1 kHz: nothing is taken off even at 18 kHz.
  assert.ok(Math.abs(gainAt({ hcon: 1, hcfreq: 22000 }, 18000, 44100)) < 0.01);
  // Below the line it cuts.
  assert.ok(gainAt({ hcon: 1, hcfreq: 19000 }, 18000, 44100) > -6);
  assert.ok(gainAt({ hcon: 1, hcfreq: 6000 }, 18000, 44100) < -30);
});

test('a section put in front keeps the memories where they were, by position', () => {
  const p = eq();
  post(p, state({ hmgain: 6 }));
  render(p, noise(1024, 9));
  assert.equal(p.list.length, 1);
  const before = Float64Array.from(p.mem[0]);
  assert.ok(before.some((v) => v !== 0));
  post(p, state({ hmgain: 6, lsgain: 3 }));
  assert.equal(p.list.length, 2);
  assert.deepEqual(Array.from(p.mem[0]), Array.from(before), 'position 0 keeps its memory, now the shelf\'s');
  assert.deepEqual(Array.from(p.mem[1]), new Array(8).fill(0), 'the new position starts clear');
  // Going back to one section removes no memory.
  post(p, state({ hmgain: 6 }));
  assert.equal(p.list.length, 1);
  assert.equal(p.mem.length, 2);
});

test('bypass glides to the input within about 20 ms, output gain likewise', () => {
  const p = eq();
  post(p, state({ lcon: 1, lcfreq: 1000, lcslope: 1 }));
  const x = sine(100, 48000, 9600, 0.5);
  render(p, x.slice(0, 4800));
  post(p, state({ lcon: 1, lcfreq: 1000, lcslope: 1, bypass: 1 }));
  const [y] = render(p, x.slice(4800));
  // After 20 ms (one time constant) well on the way, after 100 ms the input.
  const tail = y.slice(4800 - 960);
  let worst = 0;
  for (let i = 0; i < tail.length; i++) worst = Math.max(worst, Math.abs(tail[i] - x[4800 + 3840 + i]));
  assert.ok(worst < 0.01, `bypassed output differs by ${worst}`);
  const at20ms = tone(y, 960, 480, 100 / 48000).abs / 0.5;
  assert.ok(at20ms > 0.5 && at20ms < 0.8, `after 20 ms the tone is at ${at20ms}`);

  const q = eq();
  post(q, state({ output: -12 }));
  const [g] = render(q, new Array(4800).fill(0.5));
  // A 20 ms time constant per sample: after 20 ms 1 - 1/e of the way from unity, after 100 ms
  // all but e^-5.
  const to = Math.pow(10, -12 / 20), at = (ms) => 1 + (to - 1) * (1 - Math.exp(-ms / 20));
  assert.ok(Math.abs(g[959] / 0.5 - at(20)) < 1e-3, `after 20 ms the gain is ${g[959] / 0.5}, wanted ${at(20)}`);
  assert.ok(Math.abs(g[4799] / 0.5 - at(100)) < 1e-3, `after 100 ms the gain is ${g[4799] / 0.5}`);
});

test('a mono input feeds both sides; a broken output becomes silence', () => {
  const p = eq();
  post(p, state({ hmgain: 3 }));
  const x = sine(440, 48000, 256, 0.3);
  const outs = [[new Float32Array(128), new Float32Array(128)]];
  p.process([[Float32Array.from(x.slice(0, 128))]], outs);
  assert.deepEqual(Array.from(outs[0][1]), Array.from(outs[0][0]));
  assert.ok(Math.max(...outs[0][0].map(Math.abs)) > 0.01);

  const q = eq();
  post(q, state({ output: 0 }));
  const o2 = [[new Float32Array(128), new Float32Array(128)]];
  q.process([[new Float32Array(128).fill(Infinity), new Float32Array(128).fill(NaN)]], o2);
  assert.ok(o2[0][0].every((v) => v === 0) && o2[0][1].every((v) => v === 0));
});

test('one bad input sample or a state without an output gain does not silence the EQ', () => {
  const x = sine(1000, 48000, 4096, 0.25);
  const level = (y, from) => Math.max(...Array.from(y.subarray(from)).map(Math.abs));

  // A NaN and an infinity in the middle of a tone through two sections: the tone comes back.
  const p = eq();
  post(p, state({ lmgain: 6, hcon: 1, hcfreq: 8000 }));
  const bad = x.slice();
  bad[1000] = NaN; bad[1001] = Infinity;
  const [y] = render(p, bad);
  const q = eq();
  post(q, state({ lmgain: 6, hcon: 1, hcfreq: 8000 }));
  const [ref] = render(q, x);
  assert.ok(y.every(Number.isFinite));
  assert.ok(level(y, 3072) > 0.2, `the tone is back at ${level(y, 3072)}`);
  for (let i = 3072; i < 4096; i++) assert.ok(Math.abs(y[i] - ref[i]) < 1e-3, `sample ${i}`);

  // Settings that lack the output gain, or carry one that is not a number, play at unity.
  for (const output of [undefined, NaN, 'loud', Infinity]) {
    const e = eq();
    const s = { ...FLAT, output };
    if (output === undefined) delete s.output;
    post(e, { type: 'state', state: s });
    const [z] = render(e, x);
    assert.ok(Math.abs(level(z, 2048) - 0.25) < 1e-3, `output ${String(output)}: ${level(z, 2048)}`);
  }

  // A frequency that is not a number falls back to the plug-in's default: the 2.8 kHz middle band.
  const at = (over) => gainAt(over, 2800);
  assert.ok(Math.abs(at({ hmgain: 6, hmfreq: NaN }) - at({ hmgain: 6, hmfreq: 2800 })) < 0.01);
});

test('a processor told to stop ends: it asks to be dropped and posts nothing more', () => {
  const p = eq();
  post(p, state({}));
  render(p, noise(1024, 5));
  const sent = p.port.sent.length;
  post(p, { type: 'stop' });
  const outs = [[new Float32Array(128), new Float32Array(128)]];
  for (let k = 0; k < 8; k++) assert.equal(p.process([[new Float32Array(128), new Float32Array(128)]], outs), false);
  assert.equal(p.port.sent.length, sent);
});
