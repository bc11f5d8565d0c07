// The page's effect frame (VerdaneProcessor) driven block by block as a worklet drives it: its
// settings check, dry alignment and latency fades, mix, gain and bypass glides, fault recovery,
// meter messages and song position, with the plug-in frame's figures where they are the same.
import test from 'node:test';
import assert from 'node:assert/strict';
import { workletBase, post, render, noise } from './worklet-scope.mjs';

const { B, setClock } = workletBase(48000);

/** A module that delays its input by its `latency` setting, so the wet signal lines up with the
    frame's dry copy exactly when the frame aligns it. */
class DelayFx extends B.VerdaneProcessor {
  constructor() {
    super({ latency: { min: 0, max: 200000, def: 0 }, model: { options: ['tape', 'tube'], def: 'tape' },
      drive: { min: 0, max: 36, def: 12 }, auto: { bool: true, def: true } });
    this.resets = 0;
  }
  start() { this.ring = new Float64Array(1 << 18); this.pos = 0; this.starts = (this.starts || 0) + 1; }
  reset() { this.ring.fill(0); this.resets++; }
  latencyFor(p) { return p.latency; }
  run(L, R, n) {
    for (let i = 0; i < n; i++) {
      const w = this.pos & 262143, r = (this.pos - this.p.latency) & 262143;
      this.ring[w] = L[i];
      L[i] = R[i] = this.ring[r];
      this.pos++;
      if (this.poisonAt === this.pos) L[i] = NaN;
    }
    if (this.throwAt !== undefined && this.pos >= this.throwAt) { this.throwAt = undefined; throw new Error('boom'); }
  }
  report() { return { extra: 7 }; }
}

function make(state = {}) {
  const fx = new DelayFx();
  post(fx, { type: 'state', state: { mix: 100, out: 0, bypass: false, ...state } });
  return fx;
}
const meters = (fx) => fx.port.sent.filter((m) => m.type === 'meter');
const faults = (fx) => fx.port.sent.filter((m) => m.type === 'fault');

test('settings are checked key by key against the description', () => {
  const fx = make({ drive: 20, model: 'tube', auto: true });
  assert.equal(fx.starts, 1);
  const cases = [
    // message, what p then holds
    [{ drive: '12', model: 'warm', bypass: 1, auto: true }, { drive: 20, model: 'tube', bypass: false, auto: true }],
    [{ drive: 99, mix: -5, out: 60 }, { drive: 36, mix: 0, out: 48, auto: false, bypass: false }],
    [{ drive: NaN, model: 'tape', bypass: true }, { drive: 36, model: 'tape', bypass: true, auto: false }],
  ];
  for (const [state, want] of cases) {
    post(fx, { type: 'state', state });
    for (const [k, v] of Object.entries(want)) assert.equal(fx.p[k], v, `${JSON.stringify(state)}: ${k}`);
  }
  // Not objects: nothing happens.
  for (const junk of [null, 3, 'state', { type: 'state', state: 5 }]) post(fx, junk);
  assert.equal(fx.p.drive, 36);
});

test('the first meter waits for the first settings, then comes every 512 samples', () => {
  const fx = new DelayFx(), x = noise(128 * 8);
  render(fx, x);
  assert.equal(meters(fx).length, 0);
  post(fx, { type: 'state', state: { latency: 0 } });
  assert.equal(fx.ready, true);
  render(fx, x.map((v) => 0.5 * v));
  const m = meters(fx);
  assert.equal(m.length, 2);
  assert.deepEqual(Object.keys(m[0]), ['type', 'inPk', 'outPk', 'latency', 'load', 'overruns', 'span', 'extra']);
  assert.equal(m[0].span, 512);
  assert.equal(m[0].extra, 7);
  assert.ok(m[0].inPk > 0.4 && m[0].inPk <= 0.5, m[0].inPk);
  assert.ok(Math.abs(m[0].outPk - m[0].inPk) < 1e-6);
});

test('the dry copy lines up with the module\'s latency at any mix, from the first block', () => {
  for (const [lat, mix, outDb] of [[0, 50, 0], [37, 50, 0], [500, 0, -6], [500, 30, 0], [2000, 100, 6]]) {
    const fx = make({ latency: lat, mix, out: outDb });
    const x = noise(6000, lat + 3), [l, r] = render(fx, x, x, 128);
    const g = Math.pow(10, outDb / 20);
    assert.equal(meters(fx).at(-1).latency, lat);
    for (let i = 0; i < x.length; i++) {
      const want = i < lat ? 0 : Math.fround(x[i - lat]) * g;
      assert.ok(Math.abs(l[i] - want) < 2e-6 && Math.abs(r[i] - want) < 2e-6, `latency ${lat} mix ${mix} at ${i}: ${l[i]} vs ${want}`);
    }
  }
});

test('a latency change fades down, switches, waits for the lines to refill and fades up', () => {
  const fx = make({ latency: 100 });
  const dc = new Array(128).fill(1);
  for (let i = 0; i < 20; i++) render(fx, dc);
  post(fx, { type: 'state', state: { latency: 2000 } });
  const ends = [], lats = [];
  const resetsBefore = fx.resets;
  for (let i = 0; i < 30; i++) { ends.push(render(fx, dc)[0][127]); lats.push(fx.lat); }
  for (let i = 0; i < 3; i++) {
    assert.ok(ends[i] > 0 && ends[i] < (i ? ends[i - 1] : 1), `down ${i}: ${ends[i]}`);
    assert.equal(lats[i], 100);
  }
  assert.equal(ends[3], 0);
  assert.equal(lats[4], 2000);
  assert.equal(fx.resets - resetsBefore, 1);
  for (let i = 4; i < 20; i++) assert.equal(ends[i], 0, `waiting ${i}`);
  for (let i = 20; i < 23; i++) assert.ok(ends[i] > 0 && ends[i] < 1, `up ${i}: ${ends[i]}`);
  assert.equal(ends[23], 1);
  // Asking for more than the ring holds: clamped.
  post(fx, { type: 'state', state: { latency: 200000 } });
  for (let i = 0; i < 8; i++) render(fx, dc);
  assert.equal(fx.lat, B.DLEN - 4096);
});

test('mix, output gain and bypass glide over 20 ms; bypass ends at the aligned dry at unity', () => {
  const fs = 48000, fx = make({ latency: 64, mix: 30, out: -12 });
  const x = noise(fs, 9);
  render(fx, x.slice(0, 4800));
  post(fx, { type: 'state', state: { latency: 64, mix: 30, out: -12, bypass: true } });
  const [l] = render(fx, x.slice(4800));
  // Right after the switch the output is still the mixed one; from 300 ms on (the glide snaps
  // within 1e-5) exactly the dry input.
  const g = Math.pow(10, -12 / 20);
  const mixed = (i) => Math.fround(x[4800 + i - 64]) * g; // a delayed wet equals the delayed dry
  assert.ok(Math.abs(l[0] - mixed(0)) < 0.01 * Math.abs(mixed(0)) + 1e-6);
  assert.equal(fx.byp, 1);
  for (let i = 14400; i < x.length - 4800; i += 97) assert.ok(Math.abs(l[i] - Math.fround(x[4800 + i - 64])) < 1e-6, `${i}`);
  // Halfway there after one time constant: bypass amount 1 - 1/e after 20 ms of blocks.
  const fy = make({ mix: 100, out: 0 });
  render(fy, noise(128));
  post(fy, { type: 'state', state: { bypass: true } });
  render(fy, noise(960));
  assert.ok(Math.abs(fy.byp - (1 - Math.exp(-1))) < 0.01, fy.byp);
});

test('a broken block leaves silent whole and the module restarts; later blocks are normal', () => {
  const fx = make();
  fx.poisonAt = 300; // in the third block
  const x = noise(512, 4), [l, r] = render(fx, x);
  for (let i = 0; i < 512; i++) {
    const want = i >= 256 && i < 384 ? 0 : Math.fround(x[i]);
    assert.equal(l[i], want, `${i}`);
    assert.equal(r[i], want, `${i}`);
  }
  assert.equal(fx.resets, 1);
  assert.deepEqual(faults(fx), [{ type: 'fault', message: 'output was not a number' }]);
});

test('a render that throws passes the cleaned input; the page hears of three faults', () => {
  const fx = make();
  const x = noise(128, 5);
  x[3] = NaN; x[4] = 1e-30; x[5] = 100;
  for (let k = 0; k < 5; k++) {
    fx.throwAt = fx.pos + 1;
    const [l] = render(fx, x);
    assert.equal(l[3], 0); assert.equal(l[4], 0); assert.equal(l[5], 64);
    assert.equal(l[6], Math.fround(x[6]));
  }
  assert.equal(fx.faults, 5);
  assert.deepEqual(faults(fx).map((m) => m.message), ['boom', 'boom', 'boom']);
  // So does a handler that throws.
  fx.message = () => { throw new Error('bad message'); };
  post(fx, { type: 'learn' });
  assert.equal(fx.faults, 6);
});

test('inputs: cleaned, mono feeds both sides, missing is silence, a side-chain needs two channels', () => {
  const fx = make();
  const seen = [];
  fx.run = function (L, R, n) { seen.push([this.hasSide, this.sideL[0], L[0], R[0], n]); };
  const outs = () => [[new Float32Array(128), new Float32Array(128)]];
  const block = (v) => new Float32Array(128).fill(v);
  fx.process([[block(0.25)], [block(0.5), block(0.5)]], outs());
  fx.process([[block(0.25), block(-0.75)], [block(0.5)]], outs());
  fx.process([[]], outs());
  fx.process([[new Float32Array(64)]], outs());
  fx.process([[block(Infinity), block(-1e-25)]], outs());
  assert.deepEqual(seen, [[true, 0.5, 0.25, 0.25, 128], [false, 0, 0.25, -0.75, 128], [false, 0, 0, 0, 128],
    [false, 0, 0, 0, 128], [false, 0, 64, 0, 128]]);
  // No first output channel: nothing runs.
  assert.equal(fx.process([[block(1)]], [[]]), true);
  assert.equal(seen.length, 5);
  // A block of another size is rendered at that size.
  fx.process([[new Float32Array(256)]], [[new Float32Array(256), new Float32Array(256)]]);
  assert.equal(seen[5][4], 256);
});

test('with a latency the input is cleaned and measured as without, and its dry copy comes that late', () => {
  // Values to clean on both channels, a peak on either side, blocks of several lengths.
  // (the left's peaks are its own in the first half, the right's its own in the second)
  const raw = [0.5, NaN, -1e-25, 100, -100, Infinity, -0.25, 3e-21, 0.125, -70];
  const x = noise(3000, 9).map((v, i) => (i % 11 === 5 && i < 1500 ? raw[i % raw.length] : v));
  const y = x.map((v, i) => (i % 13 === 2 && i >= 1500 ? raw[(i + 3) % raw.length] : -0.5 * v));
  const cleaned = (v) => Math.fround(B.clean(v));
  for (const lat of [0, 1, 37, 300]) {
    const fx = make({ latency: lat, mix: 0 }), seen = [[], []];
    const run = fx.run;
    fx.run = function (L, R, n) { seen[0].push(...L); seen[1].push(...R); run.call(this, L, R, n); };
    const out = [[], []], peaks = [], wantPeaks = [];
    let count = 0, pk = 0;
    for (let off = 0, k = 0; off < x.length; k++) {
      const n = Math.min([128, 37, 200, 1][k % 4], x.length - off);
      const o = [new Float32Array(n), new Float32Array(n)];
      fx.process([[Float32Array.from(x.slice(off, off + n)), Float32Array.from(y.slice(off, off + n))]], [o]);
      out[0].push(...o[0]); out[1].push(...o[1]);
      peaks.push(...meters(fx).map((m) => m.inPk));
      fx.port.sent.length = 0;
      // The meter's input peak: the largest cleaned value since the last meter, both channels.
      for (let i = off; i < off + n; i++) pk = Math.max(pk, Math.abs(cleaned(x[i])), Math.abs(cleaned(y[i])));
      count += n;
      if (count >= 512) { wantPeaks.push(pk); pk = 0; count = 0; }
      off += n;
    }
    const want = [x.map(cleaned), y.map(cleaned)];
    assert.deepEqual(seen, want, `latency ${lat}: what the module is given`);
    assert.deepEqual(peaks, wantPeaks, `latency ${lat}: the input peaks`);
    for (let c = 0; c < 2; c++) {
      for (let i = 0; i < x.length; i++) {
        assert.equal(out[c][i], i < lat ? 0 : want[c][i - lat], `latency ${lat}, channel ${c}, sample ${i}: the dry copy`);
      }
    }
  }
});

test('the song position moves on while playing; tempo and position are checked', () => {
  const fx = make();
  post(fx, { type: 'host', bpm: 104, playing: true, ppq: 0 });
  render(fx, noise(128 * 375)); // one second
  assert.ok(Math.abs(fx.host.ppq - 104 / 60) < 1e-9, fx.host.ppq);
  post(fx, { type: 'host', bpm: 5000, playing: 'yes', ppq: Infinity });
  assert.deepEqual({ ...fx.host }, { bpm: 104, hasBpm: true, playing: true, hasPosition: true, ppq: fx.host.ppq });
  post(fx, { type: 'host', bpm: null, ppq: null, playing: false });
  assert.deepEqual([fx.host.hasBpm, fx.host.hasPosition, fx.host.playing], [false, false, false]);
  const at = fx.host.ppq;
  render(fx, noise(512));
  assert.equal(fx.host.ppq, at);
});

test('load is busy time over real time each second; a block over its budget is an overrun', () => {
  const fx = make();
  let now = 0;
  setClock(() => now);
  const slow = fx.run.bind(fx);
  fx.run = (L, R, n) => { now += 5; slow(L, R, n); }; // 5 ms for a 2.67 ms block
  render(fx, noise(128 * 400)); // a little over a second
  assert.equal(fx.overruns, 400);
  assert.ok(Math.abs(fx.load - 5 / (128 / 48)) < 1e-9, fx.load);
  fx.run = slow;
  render(fx, noise(1024));
  assert.equal(meters(fx).at(-1).overruns, 400);
});

test('a processor told to stop ends: process returns false and no meter follows', () => {
  const fx = make();
  const x = noise(1024, 9);
  render(fx, x);
  const before = meters(fx).length;
  assert.ok(before > 0);
  post(fx, { type: 'stop' });
  for (let k = 0; k < 16; k++) {
    const outs = [[new Float32Array(128), new Float32Array(128)]];
    assert.equal(fx.process([[Float32Array.from(x.slice(0, 128)), Float32Array.from(x.slice(0, 128))]], outs), false);
  }
  assert.equal(meters(fx).length, before);
});

test('a settled module rests on silence: nothing runs, silence leaves, meters go on; sound or new values wake it', () => {
  // The delay module is at rest once a latency's worth of silence has gone into it.
  class RestFx extends DelayFx {
    run(L, R, n) {
      this.runs = (this.runs || 0) + 1;
      for (let i = 0; i < n; i++) this.zeros = L[i] === 0 && R[i] === 0 ? (this.zeros || 0) + 1 : 0;
      super.run(L, R, n);
    }
    settled() { return this.zeros > this.p.latency; }
    slept(n) { this.sleptN = (this.sleptN || 0) + n; }
  }
  const cases = [
    // what ends the rest, and the block it comes in
    ['a sound', (fx) => render(fx, [0, 0, 1e-30].concat(new Array(125).fill(0)))],
    ['new values', (fx) => { post(fx, { type: 'state', state: { mix: 100, out: 0, bypass: false, latency: 40 } }); render(fx, new Array(128).fill(0)); }],
  ];
  for (const [what, wake] of cases) {
    const fx = new RestFx();
    post(fx, { type: 'state', state: { mix: 100, out: 0, bypass: false, latency: 40 } });
    render(fx, noise(1280));
    assert.equal(fx.resting, false);
    // Silence: the ring empties after 40 samples, the frame waits out its own latency and a block.
    const [l] = render(fx, new Array(128 * 10).fill(0));
    assert.equal(fx.resting, true, `${what}: resting`);
    assert.ok(l.slice(40).every((v) => v === 0), `${what}: the tail ends 40 samples in`);
    const runs = fx.runs, sent = meters(fx).length, slept = fx.sleptN;
    const [l2, r2] = render(fx, new Array(128 * 8).fill(0));
    assert.equal(fx.runs, runs, `${what}: nothing runs while it rests`);
    assert.equal(fx.sleptN - slept, 128 * 8);
    assert.ok(l2.every((v) => v === 0) && r2.every((v) => v === 0));
    assert.equal(meters(fx).length, sent + 2, `${what}: the meter keeps its 512-sample pace`);
    assert.deepEqual([meters(fx).at(-1).inPk, meters(fx).at(-1).outPk, meters(fx).at(-1).span], [0, 0, 512]);
    wake(fx);
    assert.equal(fx.runs, runs + 1, `${what}: the waking block runs`);
    assert.equal(fx.resting, false);
  }
  // A module that never says it is settled runs on silence for ever.
  const awake = make({ latency: 40 });
  render(awake, new Array(128 * 40).fill(0));
  assert.equal(awake.resting, false);
});
