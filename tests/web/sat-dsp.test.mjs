// The saturator's preview script: its curve maths on the page's side, and its worklet processor
// run in a worklet scope on real signals, against the plug-in saturator's figures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { workletBase, post, render, sine, noise, tone, toDb } from './worklet-scope.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const source = fs.readFileSync(path.join(root, 'web/sat-dsp.js'), 'utf8');
const page = vm.createContext({});
vm.runInContext(source, page, { filename: 'sat-dsp.js' });
const M = page.verdaneSatMath();

function sat(rate = 48000, state = {}) {
  const { scope } = workletBase(rate);
  vm.runInContext(`(${page.verdaneSatWorklet.toString()})(B, (${page.verdaneSatMath.toString()})());`, scope,
    { filename: 'sat-worklet' });
  const Cls = scope.registered['verdane-sat'];
  assert.equal(typeof Cls, 'function');
  const p = new Cls();
  post(p, { type: 'state', state: { model: 'tape', drive: 0, bias: 0, tone: 0, lowcut: 20, highcut: 20000,
    auto: true, mix: 100, out: 0, bypass: false, ...state } });
  return p;
}
const meters = (p) => p.port.sent.filter((m) => m.type === 'meter');

// The 5 Hz DC blocker's response (1 - z^-1) / (1 - R z^-1) at f: magnitude and phase.
function dcBlocker(f, rate) {
  const R = Math.exp(-2 * Math.PI * 5 / rate), w = 2 * Math.PI * f / rate;
  const nr = 1 - Math.cos(w), ni = Math.sin(w), dr = 1 - R * Math.cos(w), di = R * Math.sin(w);
  return { abs: Math.hypot(nr, ni) / Math.hypot(dr, di), arg: Math.atan2(ni, nr) - Math.atan2(di, dr) };
}

// Amplitude ratio (dB) and delay (samples) of a tone of f Hz through p, measured after `skip`.
function through(p, f, rate, a, n = 16384, skip = 8192) {
  const x = sine(f, rate, n, a);
  const [y] = render(p, x);
  const c = f / rate, len = Math.round(Math.floor((n - skip) * c) / c);
  const tin = tone(x, skip, len, c), tout = tone(y, skip, len, c);
  let ph = tin.arg - tout.arg;
  ph -= 2 * Math.PI * Math.round(ph / (2 * Math.PI));
  return { db: toDb(tout.abs / tin.abs), delay: ph / (2 * Math.PI * c), y };
}

test('the maths: names and notes of the flavours, the harmonic figures, the bias', () => {
  assert.deepEqual(Object.keys(M.MODELS), ['tape', 'tube', 'iron', 'diode', 'fold']);
  assert.deepEqual(Object.values(M.MODELS).map((m) => m.name), ['Tape', 'Tube', 'Iron', 'Diode', 'Fold']);
  assert.equal(M.MODELS.iron.note, 'A transformer core: only the low end is driven.');
  const near = (got, want, tol) => got.forEach((g, i) => assert.ok(Math.abs(g - want[i]) < tol, `${g} vs ${want[i]}`));
  near(M.harmonics('tube', 1, 1, 0, 3), [-2.72, -30.6, -26.8], 0.06);
  near(M.harmonics('tape', 1, 1, 0, 3), [-1.81, -180, -25.31], 0.01);
  assert.equal(M.biasOf(100), 0.8);
  assert.equal(M.biasOf(-50), -0.4);
  assert.equal(M.raw('warm', 0.5), Math.tanh(0.5));
  for (const m of Object.keys(M.MODELS)) assert.ok(Math.abs(M.slope(m, 0) - 1) < 1e-4, m);
});

test('the latency is constant per rate and a quiet tone passes at unity, that many samples late', () => {
  const rows = [[44100, 85], [48000, 85], [88200, 84], [96000, 84], [192000, 81]];
  for (const [rate, lat] of rows) {
    for (const model of ['tape', 'tube', 'iron', 'diode', 'fold']) {
      const p = sat(rate, { model, auto: false });
      const r = through(p, 1000, rate, 0.001), r2 = through(sat(rate, { model, auto: false }), 1100, rate, 0.001);
      // The delay from the phase difference of two near tones: unambiguous up to fs / 100 samples.
      // Both phases without the DC blocker's own small lead.
      const ph1 = r.delay * 1000 + dcBlocker(1000, rate).arg / (2 * Math.PI) * rate;
      const ph2 = r2.delay * 1100 + dcBlocker(1100, rate).arg / (2 * Math.PI) * rate;
      let d = (ph2 - ph1) / rate;
      d -= Math.round(d);
      const delay = d * rate / 100;
      assert.ok(Math.abs(r.db) < 0.02, `${model} at ${rate}: ${r.db} dB`);
      assert.ok(Math.abs(delay - lat) < 0.1, `${model} at ${rate}: ${delay} samples late`);
      assert.ok(meters(p).every((m) => m.latency === lat), `${model} at ${rate}: reported latency`);
    }
  }
});

test('the oversampling depth follows flavour, drive and rate; a change cross-fades without moving the latency', () => {
  const depth = (p) => p.voices[0][p.cur].depth;
  const rows = [
    // rate, model, drive, depth
    [48000, 'tape', 13, 0], [48000, 'tape', 15, 1], [48000, 'tape', 23, 2],
    [96000, 'tape', 13, 0], [96000, 'tape', 15, 0], [96000, 'tape', 23, 1],
    [192000, 'tape', 23, 0], [48000, 'iron', 36, 0], [48000, 'fold', 31, 2], [48000, 'tube', 17, 1],
  ];
  for (const [rate, model, drive, d] of rows) {
    const p = sat(rate, { model, drive });
    render(p, sine(200, rate, 256, 0.3));
    assert.equal(depth(p), d, `${model} ${drive} dB at ${rate}`);
  }

  // 13 -> 15 dB at 48 kHz: both voices run for LAT + 16 samples and then 10 ms.
  const p = sat(48000, { drive: 13 });
  const x = sine(300, 48000, 48000, 0.3);
  render(p, x.slice(0, 4096));
  post(p, { type: 'state', state: { ...p.p, drive: 15 } });
  let blocks = 0, y = [];
  for (let off = 4096; p.cur === 0 && blocks < 50; off += 128, blocks++) y.push(...render(p, x.slice(off, off + 128))[0]);
  // The wait (101 samples) takes one block, the 480-sample fade four more.
  assert.equal(blocks, 5);
  assert.equal(depth(p), 1);
  assert.ok(meters(p).every((m) => m.latency === 85));
  let jump = 0;
  for (let i = 1; i < y.length; i++) jump = Math.max(jump, Math.abs(y[i] - y[i - 1]));
  assert.ok(jump < 0.05, `largest step through the fade ${jump}`);
});

test('auto gain brings heavy drive back to the dry level; heat tells how much the curve took', () => {
  const rate = 48000, x = sine(220, rate, 3 * rate, 0.5);
  const rms = (y, from) => Math.sqrt(y.slice(from).reduce((s, v) => s + v * v, 0) / (y.length - from));
  const on = sat(rate, { drive: 24, auto: true });
  const [y] = render(on, x);
  const dryRms = 0.5 / Math.SQRT2;
  assert.ok(Math.abs(toDb(rms(y, 2 * rate) / dryRms)) < 0.1, `auto gain leaves ${toDb(rms(y, 2 * rate) / dryRms)} dB`);
  const last = meters(on).at(-1);
  assert.ok(last.autoGain > 1 && last.autoGain <= 40);

  const off = sat(rate, { drive: 24, auto: false });
  const [z] = render(off, x);
  const lost = -toDb(rms(z, 2 * rate) / dryRms);
  const m = meters(off).at(-1);
  assert.ok(lost > 10, `drive took ${lost} dB`);
  assert.ok(Math.abs(m.heat - lost) < 0.2, `heat ${m.heat} vs ${lost}`);
  assert.equal(m.autoGain, 1);
});

test('flavours shape the spectrum: Tube adds a second harmonic, Tape only odd ones; bias makes Tape even too', () => {
  const rate = 48000, f = 375; // 128 samples a period
  const second = (state) => {
    const p = sat(rate, { auto: false, drive: 12, ...state });
    const [y] = render(p, sine(f, rate, 16384, 0.5));
    const h1 = tone(y, 8192, 8192, f / rate).abs, h2 = tone(y, 8192, 8192, 2 * f / rate).abs;
    const h3 = tone(y, 8192, 8192, 3 * f / rate).abs;
    return { h2: toDb(h2 / h1), h3: toDb(h3 / h1) };
  };
  const tube = second({ model: 'tube' }), tape = second({ model: 'tape' }), biased = second({ model: 'tape', bias: 60 });
  assert.ok(tube.h2 > -30, `tube second ${tube.h2}`);
  assert.ok(tape.h2 < -80, `tape second ${tape.h2}`);
  assert.ok(tape.h3 > -30, `tape third ${tape.h3}`);
  assert.ok(biased.h2 > -40, `biased tape second ${biased.h2}`);
});

// The tilt's response after the DC blocker: a one-pole low band at 1 kHz taken down, the rest up, by tone x 0.06 dB.
function tilt(tonePct, f, rate) {
  const a = 1 - Math.exp(-2 * Math.PI * 1000 / rate), w = 2 * Math.PI * f / rate;
  // low = a / (1 - (1 - a) e^-jw)
  const dr = 1 - (1 - a) * Math.cos(w), di = (1 - a) * Math.sin(w), d2 = dr * dr + di * di;
  const lr = a * dr / d2, li = -a * di / d2;
  const gl = Math.pow(10, -tonePct * 0.06 / 20), gh = Math.pow(10, tonePct * 0.06 / 20);
  return toDb(Math.hypot(gl * lr + gh * (1 - lr), gl * li - gh * li) * dcBlocker(f, rate).abs);
}

test('cuts and tilt: out at their defaults, Butterworth corners when set, +-6 dB of tilt', () => {
  const rate = 48000;
  const cases = [
    { name: 'defaults leave 25 Hz', state: {}, f: 25, db: 0, tol: 0.2 },
    { name: 'defaults leave 18 kHz', state: {}, f: 18000, db: 0, tol: 0.1 },
    { name: 'low cut at its corner', state: { lowcut: 200 }, f: 200, db: -3.01, tol: 0.1 },
    { name: 'high cut at its corner', state: { highcut: 4000 }, f: 4000, db: -3.01, tol: 0.1 },
    { name: 'tone +100 at 16 kHz', state: { tone: 100 }, f: 16000, db: tilt(100, 16000, rate), tol: 0.02 },
    { name: 'tone +100 at 40 Hz', state: { tone: 100 }, f: 40, db: tilt(100, 40, rate), tol: 0.05 },
    { name: 'tone -100 at 16 kHz', state: { tone: -100 }, f: 16000, db: tilt(-100, 16000, rate), tol: 0.02 },
  ];
  assert.ok(tilt(100, 40, rate) < -5.5 && tilt(100, 16000, rate) > 4);
  for (const c of cases) {
    const r = through(sat(rate, { auto: false, ...c.state }), c.f, rate, 0.001, 32768, 16384);
    assert.ok(Math.abs(r.db - c.db) < c.tol, `${c.name}: ${r.db.toFixed(3)} dB`);
  }
  const p = sat(rate, { auto: false });
  render(p, sine(100, rate, 1024, 0.001));
  assert.equal(p.lcb, 0);
  assert.equal(p.hcb, 0);
  post(p, { type: 'state', state: { ...p.p, lowcut: 100 } });
  const blends = [];
  for (let b = 0; b < 9; b++) { render(p, sine(100, rate, 128, 0.001)); blends.push(p.lcb); }
  // 20 ms is 960 samples: 7.5 blocks.
  assert.ok(blends[6] < 1 && blends[7] === 1, blends.join(' '));
});

test('the meter message carries heat, auto gain and the scope of the lined-up dry and final wave', () => {
  const p = sat(48000, { drive: 6 });
  const x = sine(375, 48000, 1024, 0.4);
  const [y] = render(p, x);
  const ms = meters(p);
  assert.equal(ms.length, 2);
  const m = ms[1];
  for (const k of ['inPk', 'outPk', 'latency', 'load', 'overruns', 'span', 'heat', 'autoGain', 'scopeIn', 'scopeOut', 'scopePos']) {
    assert.ok(k in m, k);
  }
  assert.equal(m.scopeIn.length, 256);
  assert.equal(m.scopeOut.length, 256);
  assert.equal(m.scopePos, 1024 % 256);
  // The newest scope entry is the last sample: the dry one delayed by the latency, the wet one as sent.
  assert.ok(Math.abs(m.scopeIn[255] - Math.fround(x[1023 - 85])) < 1e-6);
  assert.ok(Math.abs(m.scopeOut[255] - y[1023]) < 1e-6);
});

test('after a while of silence the saturator rests, and a sound after it comes out as from one that never rested', () => {
  const dozing = sat(48000, { drive: 12 }), awake = sat(48000, { drive: 12 });
  awake.settled = () => false;
  const x = sine(220, 48000, 9600, 0.5), quiet = new Array(48000 * 12).fill(0), after = sine(1000, 48000, 4800, 0.3);
  let slept = false;
  for (const p of [dozing, awake]) render(p, x);
  for (let off = 0; off < quiet.length; off += 48000) {
    for (const p of [dozing, awake]) render(p, quiet.slice(off, off + 48000));
    slept = slept || dozing.resting;
  }
  assert.ok(slept && dozing.resting, 'rests within twelve seconds of silence');
  assert.equal(awake.resting, false);
  const [a] = render(dozing, after), [b] = render(awake, after);
  let d = 0;
  for (let i = 0; i < a.length; i++) d = Math.max(d, Math.abs(a[i] - b[i]));
  assert.ok(d < 1e-6, `the woken saturator differs by ${d}`);
  assert.equal(dozing.resting, false);
});

test('the voices worked over a block in passes give what they give one sample at a time', () => {
  // Every flavour at each depth it reaches, a bias and drive that glide, a flavour or depth change
  // that cross-fades two voices, the cuts fading in, on loud noise in blocks of several lengths
  // (one longer than the passes' stretch).
  const x = noise(48000 * 0.4, 5).map((v, i) => v * (0.1 + 0.9 * Math.abs(Math.sin(i / 700))));
  const rows = [
    // settings, then what changes half-way
    [{ model: 'tape', drive: 12 }, { drive: 16, bias: 30 }],
    [{ model: 'tape', drive: 24, bias: -40 }, { model: 'tube' }],
    [{ model: 'tube', drive: 17, lowcut: 200, highcut: 5000 }, { drive: 30, tone: 60 }],
    [{ model: 'iron', drive: 36, bias: 50 }, { model: 'diode', drive: 20 }],
    [{ model: 'diode', drive: 27 }, { bias: -100, lowcut: 20 }],
    [{ model: 'fold', drive: 31, tone: -50 }, { model: 'iron', drive: 0 }],
  ];
  for (const [set, change] of rows) {
    const fast = sat(48000, set), plain = sat(48000, set);
    plain.bySample = true;
    const lengths = [128, 37, 300, 1, 128, 200];
    let d = 0, level = 0, changed = false;
    for (let at = 0, k = 0; at < x.length; k++) {
      const n = Math.min(lengths[k % lengths.length], x.length - at);
      if (!changed && at >= x.length / 2) {
        changed = true;
        for (const p of [fast, plain]) post(p, { type: 'state', state: { ...p.p, ...change } });
      }
      const left = x.slice(at, at + n), right = left.slice().reverse();
      const a = render(fast, left, right, n), b = render(plain, left, right, n);
      for (let c = 0; c < 2; c++) for (let i = 0; i < n; i++) { d = Math.max(d, Math.abs(a[c][i] - b[c][i])); level = Math.max(level, Math.abs(a[c][i])); }
      at += n;
    }
    assert.ok(level > 0.05 && d === 0, `${JSON.stringify(set)}: the passes differ by ${d} (level ${level})`);
    assert.ok(fast.fading === false && fast.cur === plain.cur, `${JSON.stringify(set)}: the same voice at the end`);
  }
});
