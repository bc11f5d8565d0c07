// The delay's preview script in a worklet scope: whole-sample repeats, the page's tempo-synced
// tape setting, routings, the loop limiter, ducking and hold, the report and the settings check,
// with the plug-in engine's figures where it gives one.
import test from 'node:test';
import assert from 'node:assert/strict';
import { post, render, noise, sine } from './worklet-scope.mjs';
import { previewModule } from './preview-scope.mjs';
import { restsAsIfAwake } from './module-scope.mjs';

const fs = 48000;
const { Proc, M } = previewModule('delay-dsp.js', 'verdaneDelayMath', 'verdaneDelayWorklet', 'verdane-delay', fs);

// What the page's state builder sends for the lite module (tape, sync at the preview tempo).
const pageState = {
  time: 380, sync: true, tempo: 104, div: 'n8', feedback: 42, lowcut: 120, highcut: 7000, mode: 'stereo',
  spread: 50, flavour: 'tape', moddepth: 0, modrate: 0.6, duck: 0, hold: false, width: 100, mix: 100, out: 0, bypass: false,
};
// A plain digital delay with both cuts out and no feedback.
const plain = { ...pageState, sync: false, time: 100, feedback: 0, lowcut: 20, highcut: 20000, flavour: 'digital' };

function make(state) {
  const fx = new Proc();
  post(fx, { type: 'state', state });
  return fx;
}
const meters = (fx) => fx.port.sent.filter((m) => m.type === 'meter');
const last = (fx) => meters(fx).at(-1);
const impulse = (n, at = 0, a = 1) => { const x = new Array(n).fill(0); x[at] = a; return x; };
const peakAt = (y, from, to) => {
  let best = from;
  for (let i = from; i < to; i++) if (Math.abs(y[i]) > Math.abs(y[best])) best = i;
  return best;
};

test('digital with the cuts out repeats the input sample for sample, 4800 samples late at 100 ms', () => {
  const fx = make(plain);
  const x = noise(12000, 7).map((v) => 0.5 * v);
  const [l, r] = render(fx, x, x.map((v) => -v));
  for (let i = 0; i < 4800; i++) assert.equal(l[i], 0, `sample ${i} before the repeat`);
  for (let i = 4800; i < 12000; i++) {
    assert.equal(l[i], Math.fround(x[i - 4800]), `left ${i}`);
    assert.equal(r[i], Math.fround(-x[i - 4800]), `right ${i}`);
  }
  const m = last(fx);
  assert.equal(m.latency, 0);
  assert.equal(m.fl, 0);
  assert.ok(Math.abs(m.tL - 100) < 1e-9 && Math.abs(m.tR - 100) < 1e-9);
  assert.ok(Math.abs(m.inL - 0.5) < 0.01 && Math.abs(m.wetL - 0.5) < 0.01, JSON.stringify(m));
});

test('the page\'s settings give the lite module\'s tape delay: a 1/8 at 104 BPM repeats after 288.46 ms', () => {
  assert.ok(Math.abs(M.timeOf(pageState) - 288.4615) < 1e-3);
  const fx = make(pageState);
  // The host's tempo plays no part in the page's repeat time.
  post(fx, { type: 'host', bpm: 90, playing: true, ppq: 0 });
  const n = 40000;
  const [l] = render(fx, impulse(n, 0, 0.5));
  const m = meters(fx)[0];
  assert.deepEqual(Object.keys(m).slice(7), ['fl', 'duck', 'tL', 'tR', 'wetL', 'wetR', 'inL', 'inR', 'lim']);
  assert.equal(m.fl, 1);
  assert.ok(Math.abs(m.tL - 288.4615) < 1e-3 && Math.abs(m.tR - 288.4615) < 1e-3, JSON.stringify(m));
  // The first repeat lands within the tape's wow of the head (under a millisecond at this time),
  // and each trip round the loop darkens it and takes 42 % of it (less what the tape adds).
  const t = 288.4615 * fs / 1000;
  const first = peakAt(l, 1000, Math.round(1.5 * t)), second = peakAt(l, Math.round(1.5 * t), Math.round(2.5 * t));
  assert.ok(Math.abs(first - t) < 48, `first repeat at ${first}`);
  assert.ok(Math.abs(second - first - t) < 48, `second repeat at ${second}`);
  const e1 = energy(l, first - 200, first + 200), e2 = energy(l, second - 200, second + 200);
  assert.ok(e2 < 0.42 * 0.42 * e1 && e2 > 0.1 * 0.42 * 0.42 * e1, `energies ${e1} ${e2}`);
});

function energy(y, a, b) {
  let s = 0;
  for (let i = Math.max(0, a); i < Math.min(y.length, b); i++) s += y[i] * y[i];
  return s;
}

test('routings: dual spreads the right side, ping-pong bounces a left-only input', () => {
  const cases = [
    // spread, left ms, right ms
    [100, 300, 600],
    [-100, 300, 150],
    [0, 300, 300],
  ];
  for (const [spread, tl, tr] of cases) {
    const fx = make({ ...plain, time: 300, mode: 'dual', spread });
    const [l, r] = render(fx, impulse(40000, 0, 0.5));
    const m = last(fx);
    assert.ok(Math.abs(m.tL - tl) < 1e-9 && Math.abs(m.tR - tr) < 1e-9, `spread ${spread}: ${m.tL} ${m.tR}`);
    assert.equal(peakAt(l, 100, 40000), tl * 48);
    assert.equal(peakAt(r, 100, 40000), tr * 48);
    assert.equal(M.rightOf({ ...plain, time: 300, mode: 'dual', spread }), tr);
  }

  const fx = make({ ...plain, mode: 'pingpong', feedback: 100 });
  const x = impulse(30000, 0, 0.8);
  const [l, r] = render(fx, x, new Array(30000).fill(0));
  // The left line takes the mono average: half the impulse; at 100 % feedback only the loop's
  // 5 Hz DC filter takes a little off each trip.
  const at = (y, k) => y[k * 4800];
  for (const [k, loud, quiet] of [[1, l, r], [2, r, l], [3, l, r], [4, r, l]]) {
    assert.ok(Math.abs(at(loud, k) - 0.4) < 2e-3 && Math.abs(at(quiet, k)) < 1e-3, `repeat ${k}: ${at(l, k)} ${at(r, k)}`);
  }
});

test('feedback past unity grows until the loop limiter holds it', () => {
  const fx = make({ ...plain, time: 10, feedback: 110 });
  const n = 96000;
  const [l] = render(fx, sine(1000, fs, n, 0.3).map((v, i) => i < 2000 ? v : 0));
  let pk = 0;
  for (let i = n - 4800; i < n; i++) pk = Math.max(pk, Math.abs(l[i]));
  assert.ok(pk > 1 && pk <= 1.5, `peak ${pk}`);
  let line = 0;
  for (const v of fx.bufL) line = Math.max(line, Math.abs(v));
  assert.ok(line <= 1.5, `line peak ${line}`);
  assert.ok(meters(fx).some((m) => m.lim > 0));
  assert.ok(Math.abs(M.limit(1)) === 1 && Math.abs(M.limit(100) - 1.5) < 1e-12 && M.limit(-3) < -1.4);
});

test('ducking 100 % under a steady loud input takes 30 dB off the repeats and gives it back', () => {
  const fx = make({ ...plain, time: 20, feedback: 0, duck: 100 });
  const loud = sine(500, fs, 24000, 0.5);
  const [l] = render(fx, loud.concat(new Array(96000).fill(0)));
  const m = meters(fx).find((k, i) => i * 512 > 20000);
  assert.ok(Math.abs(m.duck - 30) < 0.1, `duck ${m.duck}`);
  // The wet level under ducking is the repeat less 30 dB.
  let pk = 0;
  for (let i = 20000; i < 24000; i++) pk = Math.max(pk, Math.abs(l[i]));
  assert.ok(Math.abs(20 * Math.log10(pk / 0.5) + 30) < 0.5, `ducked peak ${pk}`);
  assert.ok(last(fx).duck < 0.01);
  assert.equal(M.duckDb(-20, 100), 30);
  assert.equal(M.duckDb(-50, 100), 0);
});

test('hold keeps the captured loop going without decay and takes nothing new', () => {
  const fx = make({ ...plain, time: 50, feedback: 50 });
  const burst = sine(700, fs, 2400, 0.5);
  render(fx, burst.concat(new Array(2400).fill(0)));
  post(fx, { type: 'state', state: { ...plain, time: 50, feedback: 50, hold: true } });
  render(fx, new Array(4800).fill(0));
  // TIME changes meanwhile: the loop keeps its captured length.
  post(fx, { type: 'state', state: { ...plain, time: 200, feedback: 50, hold: true } });
  const [a] = render(fx, new Array(48000).fill(0));
  const [b] = render(fx, sine(3000, fs, 48000, 0.5));
  const ea = energy(a, 38400, 48000), eb = energy(b, 38400, 48000);
  assert.ok(ea > 1 && Math.abs(eb / ea - 1) < 0.05, `held energies ${ea} ${eb}`);
});

test('settings outside their lists or ranges are checked; meters only after the first settings', () => {
  const fx = new Proc();
  render(fx, noise(2048));
  assert.equal(meters(fx).length, 0);
  post(fx, { type: 'state', state: plain });
  post(fx, { type: 'state', state: { ...plain, flavour: 'bbd', feedback: 150, mode: 'wide' } });
  assert.equal(fx.p.flavour, 'digital');
  assert.equal(fx.p.mode, 'stereo');
  assert.equal(fx.p.feedback, 110);
  render(fx, noise(1024));
  assert.equal(meters(fx).length, 2);
  // The peaks are taken at each report: a silent stretch reports none.
  render(fx, new Array(4800 * 3).fill(0));
  const m = last(fx);
  assert.equal(m.inL, 0);
  assert.equal(m.inR, 0);
});

test('the maths: note lengths, the bucket-brigade band and one trip round the loop', () => {
  const cases = [
    // settings, timeOf ms
    [{ sync: true, tempo: 120, div: 'n4' }, 500],
    [{ sync: true, tempo: 120, div: 'n8d' }, 375],
    [{ sync: true, tempo: 120, div: 'n8t' }, 500 / 3],
    [{ sync: true, tempo: 60, div: 'nope' }, 500],
    [{ sync: false, time: 123, tempo: 60, div: 'n2' }, 123],
  ];
  for (const [s, ms] of cases) assert.ok(Math.abs(M.timeOf(s) - ms) < 1e-9, JSON.stringify(s));
  assert.equal(M.bbdCut(300), 4500);
  assert.equal(M.bbdCut(10), 6500);
  assert.equal(M.bbdCut(2000), 2200);
  assert.ok(Math.abs(M.modMs(100, 5) - 1) < 1e-12);
  const flat = { lowcut: 20, highcut: 20000, flavour: 'digital' };
  assert.equal(M.passDb(flat, 1000), 0);
  assert.ok(Math.abs(M.passDb({ ...flat, highcut: 2000 }, 2000) + 3.0103) < 1e-3);
  assert.ok(Math.abs(M.passDb({ ...flat, lowcut: 500 }, 500) + 3.0103) < 1e-3);
  assert.ok(M.passDb({ ...flat, flavour: 'tape' }, 10000) < -4);
});

test('a digital loop with a 2 kHz high cut loses 3 dB at 2 kHz per trip, as its design says', () => {
  const fx = make({ ...plain, time: 50, highcut: 2000 });
  const n = 12000;
  const [l] = render(fx, sine(2000, fs, n, 0.5));
  // Steady state of the first repeat (the input is a steady tone, so the repeat is its filtered copy).
  let pk = 0;
  for (let i = 6000; i < n; i++) pk = Math.max(pk, Math.abs(l[i]));
  assert.ok(Math.abs(20 * Math.log10(pk / 0.5) + 3.01) < 0.1, `gain ${20 * Math.log10(pk / 0.5)}`);
});

test('once its repeats have died away the delay rests, and what follows comes out as from one that never rested', () => {
  const z = noise(9600, 6), loud = sine(330, fs, 9600, 0.5).map((v, i) => v + 0.1 * z[i]);
  // Twelve stretches of 2.5 s: the repeats fall under -240 dB and the lines fill with silence.
  const quiet = new Array(fs * 5 / 2).fill(0), after = sine(520, fs, 24000, 0.4);
  const keys = ['fl', 'duck', 'tL', 'tR', 'wetL', 'wetR', 'inL', 'inR', 'lim'];
  // [settings, settings with the silence]: the page's tape with its wow and cuts, the time
  // turned as the silence starts; the diffuse flavour in ping-pong with ducking; the digital
  // flavour with modulation.
  const base = { ...pageState, sync: false, time: 300 };
  for (const [s, change] of [[{ ...base, flavour: 'tape' }, { ...base, flavour: 'tape', time: 450 }],
    [{ ...base, flavour: 'diffuse', mode: 'pingpong', duck: 50 }, null],
    [{ ...base, flavour: 'digital', moddepth: 40 }, null]]) {
    restsAsIfAwake(() => make(s), JSON.stringify(s), { loud, quiet, after, change, keys });
  }
});
