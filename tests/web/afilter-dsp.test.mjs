// The auto filter's preview script in a worklet scope: each circuit's small-signal response
// against the bilinear-transformed analog response the maths gives, the resonance and drive
// figures, the latency, the LFO with its tempo and song lock, the follower, the report and the
// settings check, with the plug-in engine's figures where it gives one.
import test from 'node:test';
import assert from 'node:assert/strict';
import { post, render, sine, tone, noise, toDb } from './worklet-scope.mjs';
import { previewModule } from './preview-scope.mjs';

const fs = 48000;
const { Proc, M } = previewModule('afilter-dsp.js', 'verdaneAfilterMath', 'verdaneAfilterWorklet', 'verdane-afilter', fs);

// A still filter at 1 kHz: no LFO, no envelope.
const still = { freq: 1000, res: 0, drive: 0, type: 'lp', slope: 's12', circuit: 'clean', depth: 0, amount: 0, mix: 100, out: 0 };
// What the page's state builder sends for the lite module.
const pageState = {
  freq: 900, res: 35, drive: 0, type: 'lp', slope: 's24', circuit: 'clean', depth: 2, rate: 0.25, sync: true, tempo: 104,
  div: 'n4', shape: 'sine', phase: 30, amount: 0, attack: 5, release: 150, sens: 0, key: false, mix: 100, out: -3, bypass: false,
};

function make(state) {
  const fx = new Proc();
  post(fx, { type: 'state', state });
  return fx;
}
const meters = (fx) => fx.port.sent.filter((m) => m.type === 'meter');
const last = (fx) => meters(fx).at(-1);
/** The level in dB of a tone at f after the filter has settled. */
function gainDb(state, f, a = 0.001, n = 36000) {
  const fx = make(state);
  const [l] = render(fx, sine(f, fs, n, a));
  return toDb(tone(l, n / 2, n / 2, f / fs).abs / a);
}

test('quiet tones follow the analog response of each circuit, type and slope', () => {
  const cases = [
    // circuit, type, slope, res
    ['clean', 'lp', 's12', 0], ['clean', 'hp', 's24', 30], ['clean', 'bp', 's12', 50], ['clean', 'notch', 's12', 20],
    ['clean', 'peak', 's24', 60], ['ladder', 'lp', 's24', 50], ['ladder', 'hp', 's12', 20], ['ladder', 'bp', 's24', 30],
    ['bite', 'lp', 's24', 40],
  ];
  for (const [circuit, type, slope, res] of cases) {
    for (const f of [150, 700, 2500]) {
      const got = gainDb({ ...still, circuit, type, slope, res }, f);
      const want = toDb(M.response(circuit, type, slope, res, f, 1000, fs));
      assert.ok(Math.abs(got - want) < 0.05, `${circuit} ${type} ${slope} res ${res} at ${f} Hz: ${got} dB, want ${want}`);
    }
  }
  // The -3 dB corner of the 12 dB low-pass at RESONANCE 0 is the cutoff.
  assert.ok(Math.abs(gainDb(still, 1000) + 3.0103) < 0.02);
});

test('resonance and drive figures: Q 40 at the top, the ladder\'s bass loss half made up', () => {
  // Clean 12 dB at RESONANCE 100: +32 dB at the cutoff for a quiet sine.
  assert.ok(Math.abs(gainDb({ ...still, res: 100 }, 1000, 0.001, 96000) - toDb(40)) < 0.1);
  // Ladder LP at RESONANCE 100: the loop takes 1 / (1 + 3.9) off the bass, half of it in dB comes back.
  assert.ok(Math.abs(gainDb({ ...still, circuit: 'ladder', slope: 's24', res: 100 }, 60) - toDb(1 / Math.sqrt(4.9))) < 0.05);
  // DRIVE lifts quiet sounds by sqrt(1 + k^2) in Clean and (1 + k^4)^(1/4) in Bite.
  for (const circuit of ['clean', 'bite']) {
    const got = gainDb({ ...still, circuit, drive: 100 }, 100);
    assert.ok(Math.abs(got - toDb(M.driveGain(circuit, 100))) < 0.05, `${circuit}: ${got}`);
  }
  // Loud input with DRIVE: the resonant peak gives way instead of growing with the input.
  const quiet = gainDb({ ...still, res: 100, drive: 50 }, 1000, 0.001, 48000);
  const loud = gainDb({ ...still, res: 100, drive: 50 }, 1000, 0.5, 48000);
  assert.ok(loud < quiet - 12, `quiet ${quiet} dB, loud ${loud} dB`);
  // Bite at full resonance rings up to a ceiling.
  const fx = make({ ...still, circuit: 'bite', res: 100 });
  const [l] = render(fx, sine(1000, fs, 48000, 0.5));
  let pk = 0;
  for (const v of l) pk = Math.max(pk, Math.abs(v));
  assert.ok(pk < 8 && pk > 0.5, `bite peak ${pk}`);
});

test('latency is 83 samples for every circuit and drive; the impulse arrives then', () => {
  for (const state of [still, { ...still, circuit: 'ladder', drive: 80 }, { ...still, circuit: 'bite', drive: 100, res: 90 }]) {
    const fx = make(state);
    render(fx, noise(1024));
    assert.equal(last(fx).latency, 83);
  }
  // The frame lines the dry copy up with the wet: at half mix a wide-open filter's impulse lands once, 83 late.
  const fx = make({ ...still, freq: 20000, mix: 50 });
  const x = new Array(2048).fill(0);
  x[256] = 1;
  const [l] = render(fx, x);
  let best = 0;
  for (let i = 0; i < 2048; i++) if (Math.abs(l[i]) > Math.abs(l[best])) best = i;
  assert.equal(best, 256 + 83);
});

test('the LFO: free rate, stereo phase, the song lock and the report', () => {
  // Free at 2 Hz, two octaves: the cutoff swings from 250 Hz to 4 kHz, the right side 90 degrees on.
  const fx = make({ ...still, depth: 2, rate: 2, phase: 90, shape: 'sine' });
  const lows = [], rights = [];
  for (let b = 0; b < 80; b++) {
    render(fx, noise(600, b + 1).map((v) => 0.01 * v));
    const m = last(fx);
    lows.push(m.cutL);
    rights.push(m.cutR);
    assert.ok(Math.abs(Math.sin(2 * Math.PI * (m.lfoPh + 0.25)) - m.lfoR) < 0.02, `right LFO at ${m.lfoPh}`);
  }
  assert.ok(Math.min(...lows) < 270 && Math.max(...lows) > 3700, `${Math.min(...lows)} .. ${Math.max(...lows)}`);
  assert.ok(Math.abs(last(fx).rate - 2) < 1e-12);

  // Depth 0: the cutoff is FREQUENCY on both sides, clamped to the table.
  for (const [freq, want] of [[900, 900], [20000, 20000]]) {
    const f = make({ ...still, freq, phase: 45 });
    render(f, noise(1024));
    assert.ok(Math.abs(last(f).cutL - want) / want < 1e-9 && last(f).cutL === last(f).cutR, `${freq}`);
  }
  assert.equal(M.clampHz(5, fs), 16);
  assert.equal(M.topHz(44100), 20947.5);

  // The page's settings with the host stopped: free at the preview tempo, 104 / 60 Hz at 1/4.
  const page = make(pageState);
  render(page, noise(1024));
  assert.ok(Math.abs(last(page).rate - 104 / 60) < 1e-9);
  assert.equal(M.rateOf(pageState), 104 / 60);

  // Song playing: the phase is that of the song position 41 samples back, in beats of the division.
  const song = make({ ...pageState, div: 'b1' });
  post(song, { type: 'host', bpm: 120, playing: true, ppq: 9.5 });
  render(song, noise(512));
  const m = last(song);
  const ppqAtEnd = 9.5 + 512 / fs * 2 - 41 / fs * 2;
  assert.ok(Math.abs(m.lfoPh - ((ppqAtEnd / 4) % 1)) < 1e-6, `phase ${m.lfoPh}`);
  assert.equal(m.lfoN, 2);
});

test('changing shape or taking the song lock moves the cutoff without a jump', () => {
  const fx = make({ ...still, depth: 3, rate: 1, shape: 'sine' });
  render(fx, noise(12000).map((v) => 0.01 * v));
  const before = last(fx);
  post(fx, { type: 'state', state: { ...still, depth: 3, rate: 1, shape: 'square' } });
  render(fx, noise(512).map((v) => 0.01 * v));
  const after = last(fx);
  // 512 samples on, the free sine moved by about 0.07 octaves: no jump to a square's level.
  assert.ok(Math.abs(Math.log2(after.cutL / before.cutL)) < 0.3, `${before.cutL} -> ${after.cutL}`);
  // ...and 50 ms later the difference has faded to the square.
  render(fx, noise(2400).map((v) => 0.01 * v));
  assert.ok(Math.abs(Math.abs(last(fx).lfoL) - 1) < 1e-3, `lfoL ${last(fx).lfoL}`);
});

test('the follower opens the filter with the input level, or with the side-chain when keyed', () => {
  const state = { ...still, freq: 200, amount: 4, attack: 1, release: 100 };
  const fx = make(state);
  render(fx, sine(100, fs, 4800, 1));
  const m = last(fx);
  assert.ok(m.env > 0.9 && m.env <= 1, `env ${m.env}`);
  assert.ok(m.cutL > 200 * Math.pow(2, 3.5), `cut ${m.cutL}`);
  assert.equal(m.keyed, 0);

  // Keyed with a side-chain: a silent main input, a loud key.
  const keyed = make({ ...state, key: true });
  for (let b = 0; b < 40; b++) {
    keyed.process([[new Float32Array(128), new Float32Array(128)], [new Float32Array(128).fill(0.5), new Float32Array(128).fill(0.5)]],
      [[new Float32Array(128), new Float32Array(128)]]);
  }
  assert.equal(last(keyed).keyed, 1);
  assert.ok(last(keyed).env > 0.45, `keyed env ${last(keyed).env}`);
  // Keyed without a side-chain: the input is heard.
  const open = make({ ...state, key: true });
  render(open, new Array(4800).fill(0));
  assert.equal(last(open).keyed, 0);
  assert.equal(last(open).env, 0);
});

test('settings are checked against their lists; the report waits for the first settings', () => {
  const fx = new Proc();
  assert.deepEqual({ ...fx.report() }, { cutL: 1000, cutR: 1000, env: 0, lfoPh: 0, lfoN: 0, lfoL: 0, lfoR: 0, keyed: 0, rate: 0.5, circ: 0 });
  render(fx, noise(1024));
  assert.equal(meters(fx).length, 0);
  post(fx, { type: 'state', state: still });
  post(fx, { type: 'state', state: { ...still, type: 'band', freq: 30000, circuit: 'ladder' } });
  assert.equal(fx.p.type, 'lp');
  assert.equal(fx.p.freq, 20000);
  render(fx, noise(512));
  // The circuit is on its way to the ladder.
  assert.deepEqual(Object.keys(last(fx)).slice(7), ['cutL', 'cutR', 'env', 'lfoPh', 'lfoN', 'lfoL', 'lfoR', 'keyed', 'rate', 'circ']);
  assert.equal(last(fx).circ, -1);
  // ... and there once the 20 ms glide has settled.
  render(fx, noise(19200));
  assert.equal(last(fx).circ, 1);
});

test('the maths: S&H and Drift levels per cycle, edges and the sweep', () => {
  // The hash of a cycle, worked by hand for n = 0: 0x9E3779B9 through the finaliser.
  let a = 0x9E3779B9;
  a = (a ^ (a >>> 16)) >>> 0; a = Math.imul(a, 0x85EBCA6B) >>> 0; a = (a ^ (a >>> 13)) >>> 0;
  a = Math.imul(a, 0xC2B2AE35) >>> 0; a = (a ^ (a >>> 16)) >>> 0;
  assert.equal(M.hash(0), a / 2147483648 - 1);
  const w = M.edgeOf(1);
  for (let n = 1; n < 50; n++) {
    assert.ok(M.hash(n) >= -1 && M.hash(n) < 1);
    assert.equal(M.lfo(5, 0.5, n, w), M.hash(n));
    assert.equal(M.lfo(5, 0, n, w), M.hash(n - 1));
    assert.equal(M.lfo(6, 0, n, w), M.hash(n));
    assert.ok(Math.abs(M.lfo(6, 1 - 1e-12, n, w) - M.hash(n + 1)) < 1e-9);
  }
  assert.equal(M.edgeOf(1000), 0.25);
  assert.equal(M.lfo(4, 0.25, 0, w), 1);
  assert.equal(M.lfo(4, 0.75, 0, w), -1);
  assert.equal(M.lfo(1, 0.25, 0, w), 1);
  assert.equal(M.lfo(1, 0, 0, w), 0);
  assert.deepEqual([...M.sweep({ depth: 2, amount: -3 })], [-5, 2]);
  assert.ok(Math.abs(M.qOf(100) - 40) < 1e-12 && Math.abs(M.ladderK(100) - 3.9) < 1e-12);
});

test('after a while of silence the filter rests, and what follows comes out as from one that never rested', () => {
  const loud = noise(9600, 7).map((v) => 0.5 * v), quiet = new Array(fs).fill(0), after = noise(4800, 9).map((v) => 0.4 * v);
  // [settings, song]: the page's settings locked to a playing song; drive, the bite and the
  // follower still falling through the rest (a long release); the ladder with a drifting LFO.
  for (const [s, song] of [
    [pageState, { type: 'host', bpm: 120, playing: true, ppq: 3.25 }],
    [{ ...pageState, sync: false, rate: 3, slope: 's12', circuit: 'bite', drive: 40, shape: 'sh', amount: 3, release: 1500 }, null],
    [{ ...pageState, sync: false, rate: 0.7, circuit: 'ladder', drive: 20, shape: 'drift', phase: 90, amount: -2 }, null],
  ]) {
    const dozing = make(s), awake = make(s);
    awake.settled = () => false;
    for (const fx of [dozing, awake]) {
      if (song) post(fx, song);
      render(fx, loud);
    }
    let slept = false;
    for (let k = 0; k < 3; k++) {
      for (const fx of [dozing, awake]) render(fx, quiet);
      slept = slept || dozing.resting;
    }
    const what = `${s.circuit} ${s.shape}`;
    assert.ok(slept && dozing.resting, `${what}: rests within three seconds of silence`);
    assert.equal(awake.resting, false);
    // The modulation went on through the rest: the same report as the filter that kept running.
    const keys = ['cutL', 'cutR', 'env', 'lfoPh', 'lfoN', 'lfoL', 'lfoR', 'rate', 'circ'];
    for (const key of keys) assert.ok(Math.abs(last(dozing)[key] - last(awake)[key]) <= 1e-9, `${what}: ${key} at rest`);
    const [a, ar] = render(dozing, after), [b, br] = render(awake, after);
    let d = 0, level = 0;
    for (let i = 0; i < a.length; i++) {
      d = Math.max(d, Math.abs(a[i] - b[i]), Math.abs(ar[i] - br[i]));
      level = Math.max(level, Math.abs(a[i]));
    }
    assert.ok(level > 0.05 && d < 1e-6, `${what}: the woken filter differs by ${d} (level ${level})`);
    assert.equal(dozing.resting, false);
    for (const key of keys) assert.ok(Math.abs(last(dozing)[key] - last(awake)[key]) <= 1e-6, `${what}: ${key} after`);
  }
});

/** The largest difference between a circuit of fx run sample by sample and one run through
    `pass` over blocks of several lengths, on x with a sweeping coefficient; and the level. */
function againstSamples(fx, pass, x) {
  const bySample = new Proc.Circuit(fx), inPasses = new Proc.Circuit(fx);
  let d = 0, level = 0, at = 0;
  for (const n of [128, 1, 37, 128, 90, 128]) {
    const g = new Float64Array(n), h = new Float64Array(n), a = new Float64Array(n), b = new Float64Array(n);
    for (let t = 0; t < n; t++) {
      // Both paths take the divisor as given: any that goes with the coefficient will do.
      g[t] = 0.02 + 0.6 * (0.5 + 0.5 * Math.sin((at + t) / 40));
      h[t] = 1 / (1 + g[t] * (g[t] + 0.3));
      a[t] = b[t] = x[at + t];
    }
    for (let t = 0; t < n; t++) { bySample.g = g[t]; bySample.h = h[t]; bySample.process(a, t); }
    inPasses[pass](b, n, g, h);
    for (let t = 0; t < n; t++) { d = Math.max(d, Math.abs(a[t] - b[t])); level = Math.max(level, Math.abs(a[t])); }
    at += n;
  }
  return { d, level };
}

test('the circuit run over a block in passes gives what it gives sample by sample', () => {
  // The plain circuit's own passes (the clean circuit without drive, one section or two, every
  // type), and the passes of any circuit standing still (drive, Bite, the ladder with and without
  // its plain-input weight), on loud noise with a sweeping coefficient.
  const x = noise(4 * 128 + 40, 3).map((v, i) => v * (0.2 + 0.8 * Math.abs(Math.sin(i / 90))));
  const rows = [
    // pass, settings
    ['processBlock', { type: 'lp', slope: 's24', res: 35 }], ['processBlock', { type: 'lp', slope: 's12', res: 0 }],
    ['processBlock', { type: 'hp', slope: 's24', res: 80 }], ['processBlock', { type: 'bp', slope: 's12', res: 50 }],
    ['processBlock', { type: 'notch', slope: 's12', res: 20 }], ['processBlock', { type: 'peak', slope: 's24', res: 100 }],
    ['processStill', { type: 'lp', slope: 's24', res: 60, drive: 70 }], ['processStill', { type: 'bp', slope: 's12', res: 90, drive: 100, circuit: 'bite' }],
    ['processStill', { type: 'lp', slope: 's24', res: 80, drive: 60, circuit: 'ladder' }],
    ['processStill', { type: 'peak', slope: 's12', res: 100, drive: 30, circuit: 'ladder' }],
    ['processStill', { type: 'notch', slope: 's24', res: 40, drive: 0, circuit: 'bite' }],
  ];
  for (const [pass, set] of rows) {
    const fx = make({ ...still, ...set });
    render(fx, x.slice(0, 256));
    const what = `${pass} ${JSON.stringify(set)}`;
    if (pass === 'processBlock') assert.ok(fx.svfOn && !fx.nonlinear && !fx.ladderOn && fx.second === (set.slope === 's24'), `${what}: a plain circuit`);
    else assert.ok(fx.nonlinear || fx.ladderOn, `${what}: a driven or ladder circuit`);
    const { d, level } = againstSamples(fx, pass, x);
    assert.ok(level > 0.02 && d === 0, `${what}: the passes differ by ${d} (level ${level})`);
  }
});
