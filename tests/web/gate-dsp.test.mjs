// The page's gate run in a stub worklet scope on real signals, against the plug-in gate's own
// figures: the wake fade and floor, the attack ramp, hold and hysteresis counts, the look-ahead
// delay and its switch, the key filters heard through key listen, and the meter keys.
import test from 'node:test';
import assert from 'node:assert/strict';
import { post, render, sine, tone, toDb, noise } from './worklet-scope.mjs';
import { moduleWorklet, renderSide, meters, restsAsIfAwake } from './module-scope.mjs';

const FS = 48000;
const { Proc, M } = moduleWorklet('gate-dsp.js', 'verdaneGateMath', 'verdaneGateWorklet', 'verdane-gate', FS);
const NL = Math.LN10 / 20;
const fill = (n, v) => new Array(n).fill(v);

function make(state = {}) {
  const g = new Proc();
  post(g, { type: 'state', state: { ...state } });
  return g;
}

/** The gain the gate applies to a quiet constant input of 0.01 while `key` drives the side-chain:
    out / in, sample by sample. */
function gainUnderKey(state, key) {
  const g = make({ ext: true, ...state });
  const x = fill(key.length, 0.01);
  const [l] = renderSide(g, x, x, key);
  return { gain: Array.from(l, (v) => v / 0.01), proc: g };
}

test('a quiet input from the start fades in over 4 ms to its resting level', () => {
  const quiet = 0.001;   // -60 dB, well under the threshold
  for (const [mode, rest] of [['gate', 0.01], ['duck', 1]]) {
    const g = make({ mode, range: 40, look: 0 });
    const [l, r] = render(g, fill(2048, quiet));
    for (const k of [0, 95, 191]) assert.ok(Math.abs(l[k] - quiet * rest * (k + 1) / 192) < 1e-9, `${mode} ${k}: ${l[k]}`);
    for (const k of [192, 500, 2047]) {
      assert.ok(Math.abs(l[k] / quiet - rest) < 1e-5, `${mode} ${k}: ${l[k] / quiet}`);
      assert.equal(r[k], l[k]);
    }
  }
});

test('a step in the key opens the gate in a straight line of ATTACK, long before the sound arrives', () => {
  const s = 1024, key = fill(4096, 0).map((v, i) => (i >= s ? 1 : 0));
  const { gain } = gainUnderKey({ threshold: -26, range: 40, attack: 0.1, look: 2 }, key);
  assert.ok(Math.abs(gain[s - 1] - 0.01) < 1e-6, gain[s - 1]);
  const stepA = (1 - 0.01) / 4.8;
  for (let k = 0; k < 4; k++) assert.ok(Math.abs(gain[s + k] - (0.01 + stepA * (k + 1))) < 1e-5, `${k}: ${gain[s + k]}`);
  assert.ok(Math.abs(gain[s + 4] - 1) < 1e-6);
  assert.ok(Math.abs(gain[s + 96] - 1) < 1e-6);
});

test('HOLD counts from the end of the 5 ms window, plus the look-ahead; RELEASE falls in dB', () => {
  // [hold ms, look ms, hold in samples]: up to 5 ms adds nothing beyond the look-ahead.
  for (const [hold, look, holdN] of [[60, 2, 2736], [3, 2, 96], [0, 0, 0], [5, 10, 480]]) {
    const s = 2048, W = 240, key = fill(s + W + holdN + 6000, 0).map((v, i) => (i < s ? 1 : 0));
    const { gain } = gainUnderKey({ hold, look, release: 180, range: 40 }, key);
    const shut = s + W + holdN;
    assert.ok(Math.abs(gain[shut - 1] - 1) < 1e-6, `${hold}/${look}: open until ${shut - 1}: ${gain[shut - 1]}`);
    assert.ok(gain[shut] < 1 - 1e-6, `${hold}/${look}: falls at ${shut}`);
    // 40 dB over 180 ms: halfway down after 90 ms.
    assert.ok(Math.abs(toDb(gain[shut + 4320 - 1]) + 20) < 0.01, `${toDb(gain[shut + 4320 - 1])}`);
  }
});

test('the hysteresis band keeps the gate open; only below it does the hold run down', () => {
  const s = 1024, n = s + 12000;
  // [key level after the hit in dB, whether the gate still stands open at the end]
  for (const [db, open] of [[-29, true], [-21, true], [-31, false], [-60, false]]) {
    const lvl = Math.pow(10, db / 20), key = fill(n, 0).map((v, i) => (i < s ? 1 : lvl));
    const { gain, proc } = gainUnderKey({ threshold: -26, hyst: 4, hold: 60, release: 100 }, key);
    assert.equal(Math.abs(gain[n - 1] - 1) < 1e-6, open, `${db} dB: ${gain[n - 1]}`);
    assert.equal(meters(proc).at(-1).open, open ? 1 : 0);
  }
});

test('a threshold moved while open acts from the next block, without gliding', () => {
  const g = make({ threshold: -26, hyst: 4, hold: 0, look: 0, range: 40, release: 180 });
  const x = fill(1024, 0.1);   // -20 dB: open
  const [a] = render(g, x);
  assert.ok(Math.abs(a[1023] / 0.1 - 1) < 1e-6);
  post(g, { type: 'state', state: { ...g.p, threshold: -10 } });
  const [b] = render(g, fill(128, 0.1));
  const kDown = Math.exp(-NL * 40 / (0.18 * FS));
  assert.ok(Math.abs(b[0] / 0.1 - kDown) < 1e-6, `${b[0] / 0.1} vs ${kDown}`);
  assert.ok(Math.abs(b[127] / 0.1 - Math.pow(kDown, 128)) < 1e-5);
});

test('the expander turns quiet sound down by its ratio, never further than RANGE', () => {
  // [level under the threshold dB, ratio, knee, range, reduction dB]
  for (const [under, ratio, knee, range, want] of [[10, 2, 0, 40, 10], [10, 3, 0, 40, 20], [30, 3, 0, 40, 40], [0, 2, 6, 40, 0.75], [-10, 2, 6, 40, 0]]) {
    const lvl = Math.pow(10, (-26 - under) / 20);
    const g = make({ mode: 'expander', threshold: -26, ratio, knee, range, look: 0, attack: 1 });
    const [l] = render(g, fill(8192, lvl));
    assert.ok(Math.abs(toDb(l[8191] / lvl) + want) < 1e-3, `${under} dB under, ratio ${ratio}: ${toDb(l[8191] / lvl)}`);
    assert.ok(Math.abs(M.expand(-26 - under, -26, ratio, knee, range) - want) < 1e-9);
  }
});

test('the look-ahead delays the sound by its samples; a new look-ahead fades over and restarts clean', () => {
  const g = make({ look: 2, threshold: -60 });
  assert.equal(g.latencyFor(g.p), 96);
  const pulse = (n, at) => fill(n, 0).map((v, i) => (i === at ? 1 : 0));
  const [a] = render(g, pulse(2048, 1000));
  const at = a.findIndex((v) => Math.abs(v) > 0.5);
  assert.equal(at, 1096);
  assert.ok(Math.abs(a[at] - 1) < 1e-6);
  post(g, { type: 'state', state: { ...g.p, look: 5 } });
  assert.equal(g.latencyFor(g.p), 240);
  const [b] = render(g, pulse(16384, 12000));
  assert.equal(meters(g).at(-1).latency, 240);
  assert.equal(b.findIndex((v) => Math.abs(v) > 0.5), 12240);
  // The restart begins shut and fades the sound in: nothing loud leaks during the switch.
  assert.ok(b.slice(0, 11000).every((v) => Math.abs(v) < 1e-6));
});

test('key listen plays the filtered key: a 24 dB/octave Butterworth, 3 dB down at its corner', () => {
  const n = 16384;
  // [key high-pass Hz, key low-pass Hz, tone Hz, level dB]
  for (const [hp, lp, f, db] of [[1000, 20000, 1000, -3.01], [1000, 20000, 125, -72.25], [1000, 20000, 8000, 0],
    [20, 2000, 2000, -3.01], [20, 2000, 200, 0]]) {
    const g = make({ listen: true, keyhp: hp, keylp: lp, mix: 50, threshold: 0 });
    const [l] = render(g, sine(f, FS, n, 0.5));
    const got = toDb(tone(l, n - 4800, 4800, f / FS).abs / 0.5);
    assert.ok(Math.abs(got - db) < 0.1, `${hp}/${lp} at ${f} Hz: ${got}`);
  }
  // A key low-pass at or above 0.45 x the rate is off from the first sample.
  const { Proc: Proc32 } = moduleWorklet('gate-dsp.js', 'verdaneGateMath', 'verdaneGateWorklet', 'verdane-gate', 32000);
  const at32 = (keylp) => {
    const g = new Proc32();
    post(g, { type: 'state', state: { listen: true, keylp } });
    return render(g, sine(9000, 32000, 2048, 0.5))[0];
  };
  const high = at32(15000), off = at32(20000);
  for (let i = 0; i < 2048; i++) assert.equal(high[i], off[i], `KEY LOW-PASS 15 kHz at 32 kHz, sample ${i}`);
  // Bypass brings the true input back.
  const g = make({ listen: true, keyhp: 1000, bypass: true });
  const x = sine(125, FS, n, 0.5), [l] = render(g, x);
  assert.ok(Math.abs(toDb(tone(l, n - 4800, 4800, 125 / FS).abs / 0.5)) < 0.01);
});

test('meter messages carry the gate\'s keys; a missing side-chain reports ext 0', () => {
  const x = fill(4096, 0.001), loud = fill(4096, 0.5);
  const g = make({ ext: true, range: 30 });
  render(g, x);
  let m = meters(g).at(-1);
  assert.deepEqual(Object.keys(m), ['type', 'inPk', 'outPk', 'latency', 'load', 'overruns', 'span', 'red', 'redMin', 'key', 'open', 'flips', 'ext']);
  assert.equal(m.ext, 0);
  assert.ok(Math.abs(m.red - 30) < 1e-6 && Math.abs(m.redMin - 30) < 1e-6, `${m.red} ${m.redMin}`);
  assert.ok(Math.abs(m.key - 0.001) < 1e-9);
  assert.equal(m.open, 0);
  renderSide(g, x, x, loud);
  m = meters(g).at(-1);
  assert.equal(m.ext, 1);
  assert.equal(m.open, 1);
  assert.ok(Math.abs(m.red) < 1e-12);
  assert.ok(Math.abs(m.key - 0.5) < 1e-6);
  assert.equal(m.flips, 2);   // both channels opened once; the count is never cleared
  renderSide(g, x, x, loud);
  assert.equal(meters(g).at(-1).flips, 2);
});

test('settings arrive as words; an unknown mode keeps the one before', () => {
  const g = make({ mode: 'duck' });
  post(g, { type: 'state', state: { mode: 'Duck' } });
  assert.equal(g.p.mode, 'duck');
  post(g, { type: 'state', state: { mode: 2 } });
  assert.equal(g.p.mode, 'duck');
  post(g, { type: 'state', state: { mode: 'expander', hold: -5, ratio: 50 } });
  assert.deepEqual([g.p.mode, g.p.hold, g.p.ratio], ['expander', 0, 10]);
});

test('the maths a face draws with: the resting reduction of each mode', () => {
  const s = { mode: 'gate', threshold: -26, range: 40, hyst: 4, ratio: 2, knee: 0 };
  // [mode, key level dB, already open, reduction dB]
  for (const [mode, lvl, on, want] of [['gate', -20, false, 0], ['gate', -28, false, 40], ['gate', -28, true, 0],
    ['gate', -31, true, 40], ['duck', -20, false, 40], ['duck', -40, false, 0], ['expander', -36, false, 10],
    ['expander', -100, false, 40]]) {
    assert.equal(M.reduction({ ...s, mode }, lvl, on), want, `${mode} ${lvl} ${on}`);
  }
  assert.deepEqual(Object.keys(M.MODES), ['gate', 'expander', 'duck']);
  assert.equal(M.MODES.duck.name, 'Duck');
  assert.equal(M.WINDOW_MS, 5);
  assert.equal(M.latency({ look: 10 }, 44100), 441);
});

test('after a while of silence the gate rests, and what follows comes out as from one that never rested', () => {
  const burst = (f, n, a) => { const z = noise(n, 7); return sine(f, FS, n, a).map((v, i) => v + 0.2 * a * z[i]); };
  const loud = burst(300, 9600, 0.5), quiet = fill(FS, 0), after = burst(700, 4800, 0.4);
  // [settings, settings with the silence]: the defaults, RANGE turned as the silence starts; an
  // expander with the key filters in, listening; a ducker without look-ahead, its key filters
  // switched in with the silence.
  for (const [s, change] of [[{}, { range: 20 }], [{ mode: 'expander', keyhp: 200, keylp: 5000, listen: true }, null],
    [{ mode: 'duck', look: 0, range: 60 }, { mode: 'duck', look: 0, range: 60, keyhp: 300 }]]) {
    restsAsIfAwake(() => make(s), JSON.stringify(s), { loud, quiet, after, change, keys: ['red', 'redMin', 'key', 'open', 'flips', 'ext'] });
  }
});
