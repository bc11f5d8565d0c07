// The page's limiter run in a stub worklet scope on real signals, against the plug-in limiter's
// own figures: latencies and the switch that brings a clipper into force, the ramp that meets a
// lone peak at the ceiling, the knee, link and gain match, both clippers, the true peak and the
// loudness of what leaves, the meter keys, and the counters brought back after a billion samples.
import test from 'node:test';
import assert from 'node:assert/strict';
import { noise, post, render, sine, toDb } from './worklet-scope.mjs';
import { moduleWorklet, meters } from './module-scope.mjs';

const FS = 48000;
const W = moduleWorklet('limit-dsp.js', 'verdaneLimitMath', 'verdaneLimitWorklet', 'verdane-limit', FS);
const { Proc, M } = W;
const near = (a, b, tol, what) => assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} vs ${b}`);
const peakOf = (y, from = 0, to = y.length) => Math.max(...Array.from(y.slice(from, to), Math.abs));
const fill = (n, v) => new Array(n).fill(v);

function make(state = {}, P = Proc) {
  const l = new P();
  post(l, { type: 'state', state: { ...state } });
  return l;
}

test('latency: look-ahead, 98 for true peak, 81 for a clipper; a switch puts the new settings in force', () => {
  // The page's own maths (no worklet involved) knows the clipper's delay.
  assert.equal(M.PRE, 81);
  const d = { style: 'transparent', look: 1.5, tp: true };
  // [settings, rate, latency]
  for (const [s, fs, want] of [[d, 48000, 170], [{ ...d, style: 'punch' }, 48000, 251], [{ ...d, style: 'loud' }, 48000, 251],
    [{ ...d, tp: false, look: 0.1 }, 48000, 5], [d, 44100, 164], [{ ...d, tp: false }, 44100, 66], [{ ...d, tp: false, look: 0.1 }, 8000, 4]]) {
    assert.equal(M.latency(s, fs), want, `${JSON.stringify(s)} at ${fs}`);
  }
  const l = make({ tp: true, auto: true });
  assert.equal(l.latencyFor(l.p), 170);
  render(l, sine(1000, FS, 4096, 0.3));
  assert.deepEqual([l.st.la, l.st.tpOn, l.st.preOn], [72, true, false]);
  post(l, { type: 'state', state: { ...l.p, style: 'loud' } });
  assert.equal(l.latencyFor(l.p), 251);
  render(l, sine(1000, FS, 8192, 0.3));
  assert.equal(meters(l).at(-1).latency, 251);
  assert.deepEqual([l.st.la, l.st.tpOn, l.st.preOn], [72, true, true]);
  // 44.1 kHz: the rings and windows of its own rate.
  const { Proc: P44 } = moduleWorklet('limit-dsp.js', 'verdaneLimitMath', 'verdaneLimitWorklet', 'verdane-limit', 44100);
  const s44 = new P44().st;
  assert.deepEqual([s44.RB, s44.AH, s44.sub], [1024, 175, 1103]);
});

test('a lone peak at twice the ceiling leaves at the ceiling, the ramp S samples ahead of it', () => {
  const ceil = Math.pow(10, -1 / 20), n = 8192, at = 4000, base = 0.25 * ceil;
  const x = fill(n, base);
  x[at] = 2 * ceil;
  const l = make({ gain: 0, ceiling: -1, tp: false, attack: 100 });
  const lat = l.latencyFor(l.p);
  assert.equal(lat, 72);
  const [y] = render(l, x);
  near(y[at + lat], ceil, 1e-6, 'the peak');
  // The gain the steady base shows: 1 until the ramp, a falling S-curve over 72 samples, 0.5 at the peak.
  const g = (k) => y[k + lat] / base;
  near(g(at - 73), 1, 1e-6, 'before the ramp');
  near(g(at - 1), 0.5, 0.02, 'end of the ramp');
  for (let k = at - 72; k < at; k++) assert.ok(g(k) <= g(k - 1) + 1e-9, `falls at ${k}`);
  // S-shaped: steepest in the middle.
  const q0 = g(at - 72), q1 = g(at - 54), q3 = g(at - 18), q4 = g(at - 1);
  assert.ok(q1 - q3 > 2 * (q0 - q1) && q1 - q3 > 2 * (q3 - q4), `S-shaped: ${q0} ${q1} ${q3} ${q4}`);
  // The window is S + 2 samples: after it the release lets go.
  near(g(at + 1), 0.5, 1e-6, 'held');
  assert.ok(g(at + 80) > 0.5 + 1e-4, `releasing: ${g(at + 80)}`);
  const m = meters(l).find((v) => v.gr > 5);
  near(m.gr, 6.02, 0.01, 'gr');
});

test('the ceiling holds on a loud tone, in sample peak and true peak, and the safety never fires', () => {
  for (const [tp, style] of [[false, 'transparent'], [true, 'transparent'], [true, 'punch'], [true, 'loud'], [true, 'smooth'], [true, 'vintage']]) {
    const l = make({ gain: 12, ceiling: -1, tp, style });
    const x = sine(997, FS, 48000, 0.5).map((v, i) => v * (1 + 0.5 * Math.sin(2 * Math.PI * 3 * i / FS)));
    const [y] = render(l, x);
    const ceil = Math.pow(10, -1 / 20), tail = y.slice(4800);
    assert.ok(peakOf(tail) <= ceil * 1.000001, `${style}/${tp}: ${peakOf(tail)}`);
    assert.ok(peakOf(tail) > ceil * 0.9, `${style}/${tp}: it still reaches the ceiling`);
    const ms = meters(l).slice(10);
    assert.equal(ms.at(-1).safety, 0, `${style}/${tp}: safety`);
    if (tp) assert.ok(Math.max(...ms.map((m) => m.tpk)) <= ceil * 1.01, `${style}: true peak`);
    near(Math.max(...ms.map((m) => m.inLvl)), 0.75 * 4 * 0.5 * 2, 0.05, `${style}: inLvl after GAIN`);
  }
});

test('true peak errs on the high side: a tone next to half the rate counts 1.5 times its top band', () => {
  // [tone in cycles per sample, peak in units of the ceiling, reduction dB roughly]
  for (const [c, a, gr] of [[1000 / FS, 0.8, 0], [0.49, 0.8, toDb(1.5 * 0.8)], [0.49, 0.5, 0]]) {
    const l = make({ gain: 0, ceiling: 0, tp: true });
    render(l, Array.from({ length: 9600 }, (_, i) => a * Math.sin(2 * Math.PI * c * i)));
    near(meters(l).at(-1).gr, gr, 0.15, `${c} at ${a}`);
  }
});

test('the knee sets in early; STEREO LINK shares the smaller request; gain match gives the input back', () => {
  const ceil = Math.pow(10, -1 / 20);
  // Smooth, 3 dB knee, sample peaks: [peak in units of the ceiling, output peak in the same units]
  for (const [pk, want] of [[0.5, 0.5], [0.85, 0.85 * M.request(0.85, 3)], [1.5, 1]]) {
    const l = make({ gain: 0, ceiling: -1, tp: false, style: 'smooth' });
    const [y] = render(l, sine(500, FS, 24000, pk * ceil));
    near(peakOf(y, 14400) / ceil, want, 0.003, `knee at ${pk}`);
  }
  near(toDb(M.request(0.85, 3)), -0.2, 0.05, 'about 0.2 dB at 0.85');
  // Loud left, quiet right.
  for (const [link, right] of [[0, 0.3], [100, 0.3 * ceil / 1.6]]) {
    const l = make({ gain: 0, ceiling: -1, tp: false, link });
    const [yl, yr] = render(l, sine(500, FS, 24000, 1.6), sine(500, FS, 24000, 0.3));
    near(peakOf(yl, 14400), ceil, 0.002, `link ${link}: left`);
    near(peakOf(yr, 14400), right, 0.003, `link ${link}: right`);
  }
  // Match: GAIN 6 dB into a signal whose peaks stay under the ceiling after it.
  const l = make({ gain: 6, ceiling: -1, match: true });
  const x = sine(440, FS, 24000, 0.3), [y] = render(l, x), lat = l.latencyFor(l.p);
  for (const k of [12000, 17777, 23999]) near(y[k], x[k - lat], 1e-6, `match at ${k}`);
});

test('the clippers: untouched below their line, Punch shaves a sudden hit by 4 dB', () => {
  // Under half the ceiling Loud leaves the sound exactly as it came, only later.
  let l = make({ gain: 0, ceiling: 0, style: 'loud', tp: true });
  const x = sine(1000, FS, 9600, 0.45), [y] = render(l, x), lat = l.latencyFor(l.p);
  assert.equal(lat, 251);
  for (const k of [4000, 7000, 9599]) near(y[k], x[k - lat], 1e-6, `loud at ${k}`);
  assert.equal(meters(l).at(-1).clip, 0);
  // A click at three times the clip level out of quiet: the transient curve gives 0.631 of it.
  l = make({ gain: 0, ceiling: 0, style: 'punch', tp: false });
  const hit = fill(9600, 0.01);
  for (let k = 6000; k < 6004; k++) hit[k] = 3;
  render(l, hit);
  near(Math.max(...meters(l).map((m) => m.clip)), -20 * Math.log10(0.631), 1e-3, 'punch clip');
  // A steady loud tone: the clip level follows it and the clipper leaves it to the limiter.
  l = make({ gain: 0, ceiling: 0, style: 'punch' });
  render(l, sine(200, FS, 48000, 2));
  assert.ok(meters(l).at(-1).clip < 0.3, `steady: ${meters(l).at(-1).clip}`);
  assert.ok(meters(l).at(-1).gr > 5);
  // Without a clipper the clip meter stays 0.
  l = make({ gain: 12 });
  render(l, sine(200, FS, 9600, 0.9));
  assert.equal(meters(l).at(-1).clip, 0);
});

test('the loudness and true peak of what leaves; "resetMeter" restarts the integrated reading', () => {
  // Bypassed, the module measures the untouched signal.
  const run = (left, right, seconds) => {
    const l = make({ bypass: true });
    render(l, sine(1000, FS, FS * seconds, left), sine(1000, FS, FS * seconds, right));
    return l;
  };
  const a = Math.pow(10, -20 / 20);
  let l = run(a, a, 3.2), m = meters(l).at(-1);
  near(m.lufsM, -20, 0.1, 'momentary');
  near(m.lufsS, -20, 0.1, 'short-term');
  near(m.lufsI, -20, 0.1, 'integrated');
  near(meters(l)[40].lufsM, -20, 0.1, 'momentary after 430 ms');
  l = run(a, 0, 3.2);
  near(meters(l).at(-1).lufsM, -23.01, 0.1, 'one channel');
  l = run(0, 0, 1);
  m = meters(l).at(-1);
  assert.deepEqual([m.lufsM, m.lufsS, m.lufsI, m.tpk], [-200, -200, -200, 0]);
  // A tone at a quarter of the rate whose samples fall at 0.7071 of its height reads its full height.
  const q = make({ bypass: true });
  render(q, Array.from({ length: 4800 }, (_, i) => Math.sin(Math.PI / 2 * i + Math.PI / 4)));
  const tp = meters(q).at(-1).tpk;
  assert.ok(tp > 0.99 && tp < 1.01, `true peak ${tp}`);
  // The integrated reading restarts at the message.
  l = run(a, a, 1);
  post(l, { type: 'resetMeter' });
  render(l, sine(1000, FS, 1024, a));
  assert.equal(meters(l).at(-1).lufsI, -200);
  assert.ok(meters(l).at(-1).lufsM > -21, 'the momentary reading goes on');
});

test('a meter measures the blocks it covers, the one it is posted in included', () => {
  // Bypassed with a 5-sample delay: a tone only in the last block of every other 512-sample
  // span. The meter posted with that block must already hold its true peak (the measure reaches
  // a sample TPK samples late, well inside the block); the next meter holds the rest of it.
  const l = make({ bypass: true, tp: false, look: 0.1 });
  assert.equal(l.latencyFor(l.p), 5);
  const levels = [0.3, 0.6, 0.9];
  const x = [];
  for (const a of levels) x.push(...fill(384, 0), ...sine(997, FS, 128, a), ...fill(512, 0));
  render(l, x);
  const ms = meters(l);
  levels.forEach((a, k) => {
    near(ms[2 * k].tpk, a, 0.03 * a, `meter ${2 * k}: true peak of its own last block`);
    near(ms[2 * k + 1].tpk, a, 0.03 * a, `meter ${2 * k + 1}: the rest of it`);
  });
});

test('meters carry the limiter\'s keys, cleared at each report', () => {
  const l = make({ gain: 12 });
  render(l, sine(1000, FS, 4096, 0.5));
  render(l, fill(2048, 0));
  const ms = meters(l);
  assert.deepEqual(Object.keys(ms[0]), ['type', 'inPk', 'outPk', 'latency', 'load', 'overruns', 'span',
    'gr', 'clip', 'inLvl', 'tpk', 'lufsM', 'lufsS', 'lufsI', 'safety']);
  assert.ok(ms[5].gr > 5, `gr ${ms[5].gr}`);
  const last = ms.at(-1);
  // The limiter lets go slowly, but nothing new came in: the input level reads 0.
  assert.equal(last.inLvl, 0);
  assert.ok(last.gr < ms[5].gr);
});

test('after a billion samples the counters are brought back without a step in the gain', () => {
  const x = sine(300, FS, 19200, 1.2);
  const plain = make({ gain: 0, ceiling: -1 }), late = make({ gain: 0, ceiling: -1 });
  render(plain, x.slice(0, 128)); render(late, x.slice(0, 128));
  late.st.t = plain.st.t + 1e9 - 4096;
  // The queue times follow the counter, as they would have had it run that long.
  for (const c of late.st.ch) for (let k = 0; k < c.qi.length; k++) c.qi[k] += 1e9 - 4096;
  const [a] = render(plain, x.slice(128)), [b] = render(late, x.slice(128));
  assert.ok(late.st.t < 1e9, `brought back: ${late.st.t}`);
  for (let k = 0; k < a.length; k++) if (Math.abs(a[k] - b[k]) > 1e-9) assert.fail(`differs at ${k}: ${a[k]} vs ${b[k]}`);
});

test('settings: words for the style, OUTPUT only turns down, unknown words keep the style', () => {
  const l = make({ style: 'vintage', out: 6 });
  assert.equal(l.p.out, 0);
  post(l, { type: 'state', state: { style: 'Loud', out: -30 } });
  assert.deepEqual([l.p.style, l.p.out, l.p.auto, l.p.tp], ['vintage', -24, false, false]);
  assert.deepEqual(Object.keys(M.STYLES), ['transparent', 'punch', 'loud', 'smooth', 'vintage']);
  assert.equal(M.STYLES.punch.pre, 'clip');
  assert.equal(M.STYLES.loud.pre, 'soft');
});

test('after a while of silence the limiter rests, and what follows comes out as from one that never rested', () => {
  // [settings]: the default style with true peak, a clipper style, and one without true peak
  for (const s of [{ gain: 12 }, { gain: 12, style: 'punch' }, { gain: 9, style: 'loud', tp: false, auto: false }]) {
    const dozing = make(s), awake = make(s);
    awake.settled = () => false;
    const loud = sine(220, FS, 9600, 0.8), quiet = fill(FS, 0), after = sine(1000, FS, 4800, 0.6);
    for (const l of [dozing, awake]) render(l, loud);
    let slept = false;
    for (let k = 0; k < 12; k++) {
      for (const l of [dozing, awake]) render(l, quiet);
      slept = slept || dozing.resting;
    }
    const what = JSON.stringify(s);
    assert.ok(slept && dozing.resting, `${what}: rests within twelve seconds of silence`);
    assert.equal(awake.resting, false);
    // The meters went on through the rest: the same readings as the limiter that kept running.
    const [ma, mb] = [meters(dozing).at(-1), meters(awake).at(-1)];
    for (const key of ['gr', 'lufsM', 'lufsS', 'lufsI', 'tpk', 'outPk']) near(ma[key], mb[key], 1e-9, `${what}: ${key} at rest`);
    const [a, ar] = render(dozing, after), [b, br] = render(awake, after);
    let d = 0;
    for (let i = 0; i < a.length; i++) d = Math.max(d, Math.abs(a[i] - b[i]), Math.abs(ar[i] - br[i]));
    assert.ok(d < 1e-6, `${what}: the woken limiter differs by ${d}`);
    assert.equal(dozing.resting, false);
    const [na, nb] = [meters(dozing).at(-1), meters(awake).at(-1)];
    for (const key of ['gr', 'lufsM', 'lufsS', 'lufsI', 'tpk']) near(na[key], nb[key], 1e-6, `${what}: ${key} after`);
  }
});

test('the true-peak measure block by block gives exactly its peaks sample by sample', () => {
  const Peak = make().st.tpL.constructor;
  // A tone at a quarter of the rate whose samples miss its top by 3 dB, under noise.
  const n = 6000, w = noise(n, 3), x = w.map((v, k) => 0.5 * Math.sin(Math.PI / 2 * k + Math.PI / 4) + 0.1 * v);
  const one = new Peak(), many = new Peak(), inp = new Float64Array(64), out = new Float64Array(64);
  // Pieces of odd and even lengths, so that pairs start on odd ring places and wrap the ring.
  const lens = [1, 2, 3, 64, 5, 7, 33, 64, 64, 63];
  let top = 0, differ = 0;
  for (let off = 0, k = 0; off < n; k++) {
    const m = Math.min(lens[k % lens.length], n - off);
    for (let j = 0; j < m; j++) inp[j] = x[off + j];
    many.block(inp, out, m);
    for (let j = 0; j < m; j++) {
      one.io[0] = x[off + j];
      one.run();
      if (one.io[0] !== out[j]) differ++;
      top = Math.max(top, out[j]);
    }
    off += m;
  }
  assert.equal(differ, 0);
  assert.equal(many.atRest(), false);
  const sampled = Math.max(...x.map(Math.abs));
  assert.ok(top > sampled + 0.03 && top < 0.8, `the peak between the samples: ${top} against ${sampled} on them`);
});

test('the gain over a piece at once follows exactly the gain sample by sample', () => {
  // [settings]: two smoothing stages with the automatic release, one linear release without it
  for (const s of [{ gain: 18, style: 'smooth' }, { gain: 12, style: 'vintage', auto: false, attack: 30 }]) {
    const l = make(s);
    render(l, noise(4800, 5).map((v) => 0.5 * v));
    const st = l.st, t0 = st.t, one = structuredClone(st.ch[0]), piece = structuredClone(st.ch[0]);
    // Requests that dip and recover: bursts of reduction between stretches of none.
    const req = Float64Array.from({ length: 3000 }, (_, i) => (Math.floor(i / 150) % 3 === 1 ? 0.3 + 0.2 * Math.sin(i / 7) : 1));
    const want = req.map((r) => { l.gainFor(one, r); st.t++; return one.g; });
    st.t = t0;
    const got = Float64Array.from(req);
    for (let off = 0; off < got.length; off += 64) {
      l.gains(piece, got.subarray(off, off + 64), Math.min(64, got.length - off));
      st.t += Math.min(64, got.length - off);
    }
    assert.deepEqual(got, want, JSON.stringify(s));
    assert.deepEqual(piece, one, `${JSON.stringify(s)}: the channel's state`);
    assert.ok(Math.min(...want) < 0.6, `${JSON.stringify(s)}: the gain went down`);
  }
});
