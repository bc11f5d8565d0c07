// The denoiser's preview script: its maths on the page's side, and its worklet processor run in a
// worklet scope on real signals, against the plug-in denoiser's figures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { workletBase, post, render, sine, noise, toDb } from './worklet-scope.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const source = fs.readFileSync(path.join(root, 'web/denoise-dsp.js'), 'utf8');
const page = vm.createContext({});
vm.runInContext(source, page, { filename: 'denoise-dsp.js' });
const M = page.verdaneDenoiseMath();

function denoiser(rate = 48000, state = {}) {
  const { scope } = workletBase(rate);
  vm.runInContext(`(${page.verdaneDenoiseWorklet.toString()})(B, (${page.verdaneDenoiseMath.toString()})());`, scope,
    { filename: 'denoise-worklet' });
  const Cls = scope.registered['verdane-denoise'];
  assert.equal(typeof Cls, 'function');
  const p = new Cls();
  post(p, { type: 'state', state: { mode: 'adaptive', quality: 'balanced', reduction: 12, threshold: 4, smoothing: 50,
    release: 120, tilt: 0, learn: false, listen: false, mix: 100, out: 0, bypass: false, ...state } });
  return p;
}
const meters = (p) => p.port.sent.filter((m) => m.type === 'meter');
const profiles = (p) => p.port.sent.filter((m) => m.type === 'profile');
const set = (p, change) => post(p, { type: 'state', state: { ...p.p, ...change } });
const rms = (y, from, to = y.length) => {
  let s = 0;
  for (let i = from; i < to; i++) s += y[i] * y[i];
  return Math.sqrt(s / (to - from));
};
const scaled = (x, a) => x.map((v) => v * a);

test('the maths: window sizes by quality and rate, the tilt of the reduction, smoothing times', () => {
  const rows = [['fast', 44100, 1024], ['balanced', 48000, 2048], ['fine', 48000, 4096], ['fast', 96000, 2048],
    ['fine', 96000, 8192], ['fine', 192000, 16384], ['balanced', 70000, 2048], ['balanced', 70001, 4096],
    ['balanced', 140000, 4096], ['nonsense', 48000, 2048]];
  for (const [q, fs, n] of rows) assert.equal(M.sizeFor(q, fs), n, `${q} at ${fs}`);
  assert.deepEqual(Object.values(M.QUALITY).map((q) => q.name), ['Fast', 'Balanced', 'Fine']);
  assert.deepEqual(Object.values(M.MODES).map((m) => m.name), ['Learned', 'Adaptive']);
  assert.equal(M.PROFN, 2049);
  assert.equal(M.BANDS, 96);
  assert.ok(Math.abs(M.bandHz(95) - 20000) < 1e-9);
  assert.ok(Math.abs(M.refDb(2048) - 10 * Math.log10(4096 / (Math.PI * Math.PI))) < 1e-12);
  assert.equal(M.keepAt(0, 1000), 1);
  assert.equal(M.keepAt(100, 20000), 0);
  assert.equal(M.keepAt(100, 20), 1);
  assert.equal(M.keepAt(-100, 20), 0);
  assert.ok(Math.abs(M.depthAt(20, 50, Math.sqrt(20 * 20000)) - 15) < 1e-9);
  assert.ok(Math.abs(M.smoothTau(50) - 0.1) < 1e-12);
  assert.equal(M.smoothTau(250), 0.4);
});

test('the maths: profiles are checked, clamped and rounded; a profile is read between its points', () => {
  const db = new Array(2049).fill(-80);
  assert.equal(M.checkProfile({ fs: 44100, db: db.slice(1) }), null);
  assert.equal(M.checkProfile({ fs: 4000, db }), null);
  assert.equal(M.checkProfile({ fs: 44100, db: [...db.slice(1), NaN] }), null);
  assert.equal(M.checkProfile({ fs: 44100, db: [...db.slice(1), 2e6] }), null);
  assert.equal(M.checkProfile({ fs: 44100, db: [...db.slice(1), '3'] }), null);
  assert.equal(M.checkProfile(null), null);
  const c = M.checkProfile({ fs: 44100, db: [-300, 75, -12.345, ...db.slice(3)] });
  assert.equal(c.fs, 44100);
  assert.equal(Object.prototype.toString.call(c.db), '[object Float32Array]');
  assert.deepEqual(Array.from(c.db.slice(0, 3)), [-200, 60, Math.fround(-12.34)]);
  const packed = M.packProfile(c);
  assert.ok(Array.isArray(packed.db));
  assert.equal(packed.db[2], -12.34);
  const p = { fs: 48000, db: new Float32Array(2049).fill(-60) };
  p.db[1024] = -50;
  assert.ok(Math.abs(M.profileAt(p, 12000) + 50) < 1e-6);
  assert.ok(Math.abs(M.profileAt(p, 96000) + 60) < 1e-6);
  assert.ok(Math.abs(M.profileAt(p, 12000 + 48000 / 2 / 2048 / 2) - 10 * Math.log10((1e-5 + 1e-6) / 2)) < 1e-6);
});

test('the latency is the window length (a hop more above 140 kHz), reported with it; without reduction the sound passes unchanged, that late', () => {
  const rows = [[48000, 'fast', 1024], [48000, 'balanced', 2048], [48000, 'fine', 4096], [96000, 'fine', 8192],
    [44100, 'balanced', 2048], [192000, 'fast', 5120, 4096]];
  for (const [rate, quality, lat, size = lat] of rows) {
    const p = denoiser(rate, { quality, reduction: 0 });
    const x = noise(lat + 8192, 7).map((v) => 0.3 * v);
    const [y] = render(p, x);
    let err = 0;
    for (let i = lat + 1024; i < x.length; i++) err = Math.max(err, Math.abs(y[i] - Math.fround(x[i - lat])));
    assert.ok(err < 1e-4, `${quality} at ${rate}: off by ${err}`);
    const m = meters(p).at(-1);
    assert.equal(m.latency, lat);
    assert.equal(m.size, size);
  }
});

test('steady noise is lowered by REDUCTION; a tone above it is kept; TILT moves the cut away from the top', () => {
  const rate = 48000, n = 4 * rate;
  const hiss = scaled(noise(n, 3), 0.05);
  const cut = (state) => {
    const p = denoiser(rate, state);
    const [y] = render(p, hiss);
    return { db: toDb(rms(y, 3 * rate) / rms(hiss, 3 * rate - 2048, n - 2048)), m: meters(p).at(-1) };
  };
  for (const reduction of [6, 12, 24]) {
    const r = cut({ reduction });
    assert.ok(Math.abs(r.db + reduction) < 1.5, `REDUCTION ${reduction}: ${r.db.toFixed(2)} dB`);
    assert.ok(Math.abs(r.m.reduction - reduction) < 1.5, `reported ${r.m.reduction}`);
    assert.equal(r.m.auto, true);
  }
  // White noise has most of its power up top, where a full upward tilt leaves it alone.
  assert.ok(cut({ reduction: 24, tilt: 100 }).db > -4);

  const x = sine(1000, rate, n, 0.3).map((v, i) => v + hiss[i]);
  const p = denoiser(rate, { reduction: 24 });
  const [y] = render(p, x);
  const lat = 2048, from = 3 * rate;
  let s = 0, c = 0;
  for (let i = from; i < n; i++) { const ph = 2 * Math.PI * 1000 * (i - lat) / rate; s += y[i] * Math.sin(ph); c += y[i] * Math.cos(ph); }
  const amp = 2 * Math.hypot(s, c) / (n - from);
  assert.ok(Math.abs(toDb(amp / 0.3)) < 0.5, `tone through ${toDb(amp / 0.3)} dB`);
});

test('the meter message: its keys, the band arrays only when new, a fresh start per quality', () => {
  // Fine windows come every 1024 samples, meters every 512.
  const p = denoiser(48000, { quality: 'fine' });
  render(p, scaled(noise(16384, 5), 0.1));
  const ms = meters(p);
  for (const m of ms) {
    for (const k of ['inPk', 'outPk', 'latency', 'reduction', 'learning', 'learnT', 'prof', 'auto', 'size']) assert.ok(k in m, k);
  }
  const withBands = ms.filter((m) => 'sIn' in m);
  assert.ok(Math.abs(withBands.length - ms.length / 2) <= 1, `${withBands.length} of ${ms.length}`);
  for (const k of ['sIn', 'sOut', 'sNoise', 'sGain']) assert.equal(withBands[0][k].length, 96);
  const last = withBands.at(-1);
  // All 96 bands lie below 24 kHz; gains never rise above unity.
  assert.ok(last.sIn.every((v) => v > -200));
  assert.ok(last.sGain.every((v) => v <= 0.01));
  // Per bin the noise has its variance, 0.01 / 3, as power (see the learn below); the display
  // takes off the level of a full-scale sine in a window of this size.
  const want = 10 * Math.log10(0.01 / 3) - M.refDb(4096);
  const mid = last.sIn.slice(40, 90).reduce((s, v) => s + v, 0) / 50;
  assert.ok(Math.abs(mid - want) < 2, `band level ${mid} vs ${want}`);
});

test('messages: one hello, profiles checked and cleared, a short learn kept out, a learn that is long enough installed', () => {
  const rate = 48000, p = denoiser(rate, { mode: 'learn' });
  set(p, {});
  assert.equal(p.port.sent.filter((m) => m.type === 'hello').length, 1);

  render(p, scaled(noise(4096, 1), 0.05));
  assert.equal(meters(p).at(-1).auto, true, 'no profile: the tracked floor');
  assert.equal(meters(p).at(-1).prof, false);

  post(p, { type: 'profile', fs: 44100, db: new Array(2048).fill(-60) });
  render(p, scaled(noise(1024, 2), 0.05));
  assert.equal(meters(p).at(-1).prof, false);
  post(p, { type: 'profile', fs: 44100, db: new Array(2049).fill(-60) });
  post(p, { type: 'nonsense' });
  post(p, { type: 'profile', fs: 'x', get db() { throw new Error('no'); } });
  render(p, scaled(noise(1024, 3), 0.05));
  assert.equal(meters(p).at(-1).prof, true);
  assert.equal(meters(p).at(-1).auto, false);
  post(p, { type: 'profile', clear: true });
  render(p, scaled(noise(1024, 4), 0.05));
  assert.equal(meters(p).at(-1).prof, false);

  // 0.3 s heard: too short.
  const hiss = scaled(noise(3 * rate, 9), 0.05);
  set(p, { learn: true });
  render(p, hiss.slice(0, Math.round(0.3 * rate)));
  assert.equal(meters(p).at(-1).learning, true);
  set(p, { learn: false });
  render(p, hiss.slice(0, 512));
  const short = profiles(p).at(-1);
  assert.equal(short.empty, true);
  assert.equal(short.short, true);
  assert.equal(short.need, 0.5);
  assert.ok(Math.abs(short.seconds - 0.3) < 0.03, `${short.seconds}`);
  assert.ok(Math.abs(short.seconds / (512 / rate) - Math.round(short.seconds / (512 / rate))) < 1e-9);
  assert.equal(meters(p).at(-1).prof, false);

  // On and off within four windows: empty.
  set(p, { learn: true });
  render(p, hiss.slice(0, 1024));
  set(p, { learn: false });
  render(p, hiss.slice(0, 512));
  assert.deepEqual(profiles(p).at(-1), { type: 'profile', empty: true });

  // Two seconds: learned at the context's rate, level for level the noise's own.
  set(p, { learn: true });
  render(p, hiss.slice(0, 2 * rate));
  set(p, { learn: false });
  render(p, hiss.slice(0, 512));
  const learned = profiles(p).at(-1);
  assert.equal(learned.fs, rate);
  assert.equal(learned.db.length, 2049);
  assert.ok(Math.abs(learned.seconds - 2) < 0.05);
  // Uniform noise of 0.05 has a variance of 0.05^2 / 3 in each channel. A windowed bin holds N var / 2
  // of it per channel (the sine window's mean square is 1/2); the pair of bins k and N - k of the
  // packed transform hold twice both channels', and the power scale divides by 2N: var per bin.
  const want = 10 * Math.log10(0.05 * 0.05 / 3);
  const mid = learned.db.slice(200, 1800);
  const mean = mid.reduce((s, v) => s + v, 0) / mid.length;
  assert.ok(Math.abs(mean - want) < 0.5, `learned ${mean.toFixed(2)} dB vs ${want.toFixed(2)}`);
  assert.ok(mid.every((v) => Math.abs(v - want) < 3));
  // Levels to 0.01 dB, as single-precision numbers.
  assert.ok(learned.db.every((v) => Math.abs(v * 100 - Math.round(v * 100)) < 1e-3));
  const m = meters(p).at(-1);
  assert.equal(m.prof, true);
  assert.equal(m.auto, false);
  assert.equal(p.port.sent.filter((x) => x.type === 'hello').length, 1);

  // A short learn after it keeps the learned profile.
  const kept = Array.from(p.prof);
  set(p, { learn: true });
  render(p, hiss.slice(0, Math.round(0.3 * rate)));
  set(p, { learn: false });
  render(p, hiss.slice(0, 512));
  assert.equal(profiles(p).at(-1).short, true);
  assert.equal(meters(p).at(-1).prof, true);
  assert.deepEqual(Array.from(p.prof), kept);

  // With the profile, Learned mode cuts that noise by REDUCTION.
  const [y] = render(p, hiss);
  const db = toDb(rms(y, 2 * rate) / rms(hiss, 2 * rate - 2048, hiss.length - 2048));
  assert.ok(Math.abs(db + 12) < 1.5, `learned cut ${db.toFixed(2)} dB`);
});

test('listen plays what is taken away; a change of quality switches the window and its latency', () => {
  const rate = 48000, hiss = scaled(noise(3 * rate, 11), 0.05);
  const p = denoiser(rate, { reduction: 40, listen: true });
  const [y] = render(p, hiss);
  // Nearly all of the noise goes: what is heard is close to the delayed noise itself.
  const db = toDb(rms(y, 2 * rate) / rms(hiss, 2 * rate - 2048, hiss.length - 2048));
  assert.ok(Math.abs(db) < 1, `listen level ${db.toFixed(2)} dB`);

  const q = denoiser(96000, { quality: 'fine' });
  render(q, scaled(noise(2048, 1), 0.05));
  assert.equal(meters(q).at(-1).latency, 8192);
  set(q, { quality: 'fast' });
  render(q, scaled(noise(8192, 2), 0.05));
  assert.equal(meters(q).at(-1).latency, 2048);
  assert.equal(meters(q).at(-1).size, 2048);
});

test('a denoiser made while the sound plays does no warm-up of its own: its blocks run one window per hop at most', () => {
  for (const rate of [48000, 192000]) {
    const { scope } = workletBase(rate);
    vm.runInContext(`(${page.verdaneDenoiseWorklet.toString()})(B, (${page.verdaneDenoiseMath.toString()})());`, scope,
      { filename: 'denoise-worklet' });
    const Cls = scope.registered['verdane-denoise'];
    let windows = 0;
    const frame = Cls.prototype.frame;
    Cls.prototype.frame = function (w) { windows++; return frame.call(this, w); };
    const p = new Cls();
    assert.equal(windows, 0, `windows analysed while the node was made at ${rate} Hz`);
    post(p, { type: 'state', state: { mode: 'adaptive', quality: 'fast', reduction: 12, threshold: 4, smoothing: 50,
      release: 120, tilt: 0, learn: false, listen: false, mix: 100, out: 0, bypass: false } });
    const x = noise(128, 3);
    let most = 0;
    for (let k = 0; k < 64; k++) {
      const before = windows;
      render(p, x);
      most = Math.max(most, windows - before);
    }
    assert.ok(most <= 1, `${most} windows in one block at ${rate} Hz`);
    // It still takes steady noise down.
    const n = rate, x2 = noise(n, 11).map((v) => 0.05 * v), [y] = render(p, x2);
    assert.ok(rms(y, n / 2) < 0.5 * rms(x2, n / 2), `noise ${rms(x2, n / 2)} -> ${rms(y, n / 2)} at ${rate} Hz`);
  }
});
