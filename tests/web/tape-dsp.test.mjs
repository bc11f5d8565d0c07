// The tape machine's preview script: its maths on the page's side (standards, latency tiers,
// the tape's tone and harmonics, the wobble and crosstalk figures) and its worklet processor
// run in a worklet scope on real signals, against the plug-in tape engine's figures.
import test from 'node:test';
import assert from 'node:assert/strict';
import { post, render, sine, noise, tone, toDb, workletBase } from './worklet-scope.mjs';
import { previewModule } from './preview-scope.mjs';

const rate = 44100;
const { Proc, M } = previewModule('tape-dsp.js', 'verdaneTapeMath', 'verdaneTapeWorklet', 'verdane-tape', rate);

// What the page's state builder sends for the lite module at its defaults.
const pageState = { speed: 'ips15', machine: 'studio', eq: 'nab', bias: 100, width: 20, hiss: 0, hum: -100, noise: true,
  bump: 100, high: 100, xtalk: -50, drop: 0, print: -70, stop: false, stoptime: 0.8, auto: true, mix: 100,
  input: 3, sat: 50, wow: 100, flutter: 100, out: 0, bypass: false };
// The tape alone: no wobble, no noise, no crosstalk.
const still = { ...pageState, wow: 0, flutter: 0, noise: false, xtalk: -70, input: 0 };

function make(state, fs = rate) {
  const P = fs === rate ? Proc : previewModule('tape-dsp.js', 'verdaneTapeMath', 'verdaneTapeWorklet', 'verdane-tape', fs).Proc;
  const fx = new P();
  if (state) post(fx, { type: 'state', state });
  return fx;
}
const meters = (fx) => fx.port.sent.filter((m) => m.type === 'meter');
const rms = (y, from, to) => { let s = 0; for (let i = from; i < to; i++) s += y[i] * y[i]; return Math.sqrt(s / (to - from)); };

test('the standard follows speed, machine and the eq word, as the engine decides it', () => {
  const cases = [
    [{ machine: 'cassette', speed: 'ips15', eq: 'nab' }, '120 \u00b5s (Type I)', 3.75, 90],
    [{ machine: 'cassette', speed: 'ips15', eq: 'iec' }, '70 \u00b5s (Type II)', 3.75, 90],
    [{ machine: 'studio', speed: 'ips15', eq: 'nab' }, 'NAB 50 \u00b5s + 3180 \u00b5s', 15, 55],
    [{ machine: 'studio', speed: 'ips7', eq: 'iec' }, 'IEC 70 \u00b5s', 7.5, 27.5],
    [{ machine: 'studio', speed: 'ips15', eq: 'iec' }, 'IEC 35 \u00b5s', 15, 55],
    [{ machine: 'master', speed: 'ips30', eq: 'iec' }, 'AES 17.5 \u00b5s', 30, 90],
    [{ machine: 'tube', speed: 'ips30', eq: 'nab' }, 'AES 17.5 \u00b5s', 30, 130],
  ];
  for (const [s, name, ips, fb] of cases) {
    assert.equal(M.eqName(s), name, JSON.stringify(s));
    const ms = M.fill(s);
    assert.equal(ms.ips, ips, name);
    assert.ok(Math.abs(ms.fb - fb) < 1e-9, `${name}: bump at ${ms.fb}`);
  }
  // The record lift: slower tape needs more, never below 3 or above 14 dB.
  const lift = (s) => M.fill(s).lift;
  assert.deepEqual([lift({ speed: 'ips30' }), lift({ speed: 'ips15' }), lift({ speed: 'ips7' }),
    lift({ machine: 'cassette' }), lift({ machine: 'cassette', speed: 'ips7' })].map((v) => +v.toFixed(1)), [3, 5.7, 8.4, 11.1, 13.8]);
  // Unknown words: 15 ips, the studio deck; the standard is IEC only for "iec".
  const odd = M.fill({ speed: 'ips3', machine: 'reel', eq: 'IEC' });
  assert.deepEqual([odd.si, odd.mi, odd.standard, odd.tau, odd.mains], [1, 0, 0, 50, 60]);
  assert.equal(M.fill({ eq: 'iec' }).mains, 50);
});

test('the latency is the oversampler, the head filter and the wobble\'s room, as in the plug-in', () => {
  const lat = (s, fs) => M.latency({ ...pageState, ...s }, fs, 80);
  // The engine's own figures.
  assert.equal(lat({}, 48000), 135);
  assert.equal(lat({}, 44100), 133);
  assert.equal(lat({ machine: 'cassette' }, 48000), 207);
  assert.equal(lat({ machine: 'cassette', speed: 'ips7', wow: 400, flutter: 400 }, 48000), 1311);
  // 80 + 31 + the centre: max(2, tier x fs / 1000) with the tier the first that holds the excursion at 0.6 of it.
  for (const fs of [22050, 44100, 48000, 96000, 192000]) {
    for (const s of [{ wow: 0, flutter: 0 }, {}, { wow: 400 }, { machine: 'tube', speed: 'ips7', wow: 300 }, { machine: 'cassette', wow: 400, flutter: 400 }]) {
      const p = { ...pageState, ...s }, E = M.excursion(p);
      const tier = M.TIERS_MS.find((t) => E <= 0.6 * t) || 25;
      assert.equal(M.latency(p, fs, 80), 80 + Math.max(2, Math.round(tier * fs / 1000)) + 31, `${JSON.stringify(s)} at ${fs}`);
    }
  }
  // Its oversampler is the frame's: the same half-band sets and delay.
  const { B } = workletBase(rate), os = new B.Oversampler();
  assert.deepEqual(Array.from(Proc.oversampler.HB), Array.from(os.H));
  assert.deepEqual(Array.from(Proc.oversampler.HB2), Array.from(os.H2));
  assert.equal(Proc.oversampler.latency, B.OS_LATENCY);
  // The processor reports the same, and follows a change of machine.
  const fx = make(pageState);
  render(fx, noise(2048, 3).map((v) => 0.01 * v));
  assert.ok(meters(fx).every((m) => m.latency === 133));
  post(fx, { type: 'state', state: { ...pageState, machine: 'cassette' } });
  render(fx, noise(4096, 4).map((v) => 0.01 * v));
  assert.equal(meters(fx).at(-1).latency, M.latency({ ...pageState, machine: 'cassette' }, rate, 80));
});

test('a quiet tone passes at the head\'s response, exactly the reported latency late', () => {
  const fx = make(still);
  // Broadband noise at -40 dBFS: the output lines up with the input at the latency and nowhere near it.
  const n = 16384, x = noise(n, 7).map((v) => 0.01 * v), [y] = render(fx, x);
  const lat = meters(fx).at(-1).latency;
  assert.equal(lat, M.latency(still, rate, 80));
  const corr = (d) => { let s = 0; for (let i = 4096; i < n; i++) s += y[i] * x[i - d]; return s; };
  let best = 0;
  for (let d = lat - 40; d <= lat + 40; d++) if (Math.abs(corr(d)) > Math.abs(corr(best))) best = d;
  assert.equal(best, lat);
  // A 1 kHz tone comes back at the level the head's response gives there (auto gain on).
  const d = M.describe(still, rate), f = 1000;
  const fx2 = make(still), s = sine(f, rate, 32768, 0.01), [t] = render(fx2, s);
  const got = toDb(tone(t, 16384, 16384 - (16384 % 441), f / rate).abs / 0.01);
  assert.ok(Math.abs(got - d.response(f)) < 0.2, `${got} dB against ${d.response(f)} dB`);
});

test('the tone through the machine: unity and clean at the reference, squeezed and richer 12 dB above', () => {
  for (const machine of M.MACHINE_KEYS) {
    const ref = M.toneThrough(machine, 100, 0), hot = M.toneThrough(machine, 100, 12), soft = M.toneThrough(machine, 100, -20);
    assert.ok(Math.abs(ref.gain) < 0.2, `${machine}: ${ref.gain} dB at the reference`);
    assert.ok(Math.abs(soft.gain) < 0.02, `${machine}: ${soft.gain} dB 20 dB below`);
    assert.ok(Math.max(...ref.harmonics) < -35, `${machine}: ${ref.harmonics}`);
    assert.ok(hot.gain < ref.gain - 0.8, `${machine}: ${hot.gain} dB at +12`);
    assert.ok(hot.harmonics[1] > ref.harmonics[1] + 20, `${machine}: third harmonic ${hot.harmonics[1]} dB at +12`);
  }
  // Without bias the loop is wide open: the tone loses level and distorts even when quiet.
  const bare = M.toneThrough('studio', 0, -20);
  assert.ok(bare.gain < -10 && bare.harmonics[1] > -45, JSON.stringify(bare));
  // The tube's electronics add an even harmonic the studio deck does not have.
  assert.ok(M.toneThrough('tube', 100, 0).harmonics[0] > M.toneThrough('studio', 100, 0).harmonics[0] + 50);
});

test('the measures for drawing: the wobble, how alike the tracks are, the crosstalk and the head response', () => {
  const w = M.wobble(pageState);
  assert.deepEqual([w.W, w.F, w.wowHz, w.flutHz], [0.03, 0.02, 1.1, 8.5]);
  assert.ok(Math.abs(w.flut2Hz - 22.95) < 1e-9);
  assert.ok(Math.abs(w.rms - Math.sqrt(0.03 ** 2 * (0.5 + 0.0625) + 0.02 ** 2 * 0.5 * (1 + 0.35 ** 2))) < 1e-12);
  assert.ok(Math.abs(M.wobble({ ...pageState, machine: 'cassette', speed: 'ips7' }).W - 0.35) < 1e-12);
  assert.equal(M.alike(0), 1);
  assert.ok(Math.abs(M.alike(100)) < 1e-15);
  // The knob's figure at the bottom and about 10 dB less at the top.
  assert.ok(Math.abs(M.xtalkDb(-20, 20, 48000) + 20) < 0.1);
  assert.ok(Math.abs(M.xtalkDb(-20, 15000, 48000) + 30.1) < 0.2);
  assert.equal(M.xtalkDb(-70, 1000, 48000), -Infinity);
  // The head: its bump near 55 Hz, the losses and droop made up to within a dB or two up to 10 kHz.
  const r = M.describe(pageState, 48000).response;
  assert.ok(r(55) > 1 && r(55) < 2, String(r(55)));
  assert.ok(Math.abs(r(1000)) < 0.3 && r(10000) > -2 && r(20000) < r(10000), `${r(1000)} ${r(10000)} ${r(20000)}`);
  // HF LOSS 300 % is far duller than 0 %, which is flat apart from the droop make-up.
  const flat = M.describe({ ...pageState, high: 0 }, 48000).response, dull = M.describe({ ...pageState, high: 300 }, 48000).response;
  assert.ok(Math.abs(flat(10000) - flat(1000)) < 1.5 && dull(10000) < flat(10000) - 4, `${flat(10000)} ${dull(10000)}`);
});

test('the report: its values before any meter, then the engine\'s figures, the pitch in percent', () => {
  const fx = make(null);
  assert.deepEqual(fx.report ? { ...fx.rep } : null,
    { vuL: -60, vuR: -60, pkT: -60, sq: 0, ag: 0, wf: 0, wfR: 0, sp: 1, pos: 0, drop: 0, hiss: -120 });
  // Before the first settings nothing is posted.
  render(fx, sine(1000, rate, 2048, 0.1));
  assert.equal(meters(fx).length, 0);

  const p = make(pageState), n = 44032;
  render(p, sine(1000, rate, n, 0.12589254117941673));
  const ms = meters(p);
  assert.ok(ms.length >= 80);
  for (const k of ['vuL', 'vuR', 'pkT', 'sq', 'ag', 'wf', 'wfR', 'sp', 'pos', 'drop', 'hiss']) assert.equal(typeof ms[0][k], 'number', k);
  assert.equal(ms[0].wf, 0);   // the first report after priming is no pitch
  const last = ms.at(-1);
  // A sine at 0 VU, +3 dB of INPUT: the VU about +3, the peak about 3 dB above it.
  assert.ok(Math.abs(last.vuL - 3) < 0.3 && Math.abs(last.pkT - 3) < 0.3, `${last.vuL} ${last.pkT}`);
  assert.ok(Math.abs(last.ag + 3) < 1, `auto gain ${last.ag}`);   // INPUT taken off again
  assert.equal(last.hiss, -83);   // the studio deck's hiss at 15 ips
  assert.deepEqual([last.sp, last.drop], [1, 0]);
  assert.equal(last.pos, 512 * ms.length);   // samples played, at full speed
  // The pitch deviation in percent of the speed: the studio deck's 0.03 % wow and 0.02 % flutter.
  const wf = Math.max(...ms.slice(20).map((m) => Math.abs(m.wf)));
  assert.ok(wf > 0.005 && wf < 0.1, `wf ${wf}`);
});

test('hiss and hum follow the settings alone, also after long silence', () => {
  // 2.5 s of silence: the plug-in's gate would have let the hiss go; the preview keeps it.
  const n = Math.round(2.5 * rate), fx = make({ ...pageState, hum: -60 });
  const [y] = render(fx, new Array(n).fill(0));
  const early = toDb(rms(y, rate * 0.3, rate * 0.8)), late = toDb(rms(y, n - rate * 0.5, n));
  assert.ok(Math.abs(late - early) < 0.5, `${early} then ${late} dB`);
  // The mains hum at 60 Hz for NAB at the knob's level, less the INPUT the automatic gain takes
  // off again (silence leaves it at 1 / INPUT), with 0.4 of its second harmonic.
  const h1 = tone(y, n - 44100, 44100, 60 / rate).abs, h2 = tone(y, n - 44100, 44100, 120 / rate).abs;
  assert.ok(Math.abs(toDb(h1) + 63) < 0.5, `hum ${toDb(h1)} dB`);
  assert.ok(Math.abs(h2 / h1 - 0.4) < 0.05, `second harmonic ${h2 / h1}`);
  const quiet = make({ ...pageState, noise: false });
  const [z] = render(quiet, new Array(8192).fill(0));
  assert.equal(rms(z, 0, 8192), 0);
});

test('the settings check: defaults for missing keys, unknown words and strings keep what was there', () => {
  const fx = make({ input: 6 });
  const p = fx.p;
  assert.deepEqual([p.speed, p.machine, p.eq, p.input, p.bias, p.sat, p.wow, p.flutter, p.width, p.hiss, p.hum, p.bump,
    p.high, p.xtalk, p.drop, p.print, p.stoptime, p.mix, p.out],
  ['ips15', 'studio', 'nab', 6, 100, 50, 100, 100, 20, 0, -100, 100, 100, -50, 0, -70, 0.8, 100, 0]);
  // INPUT defaults to 0 here, not to the engine's 3 dB.
  assert.equal(make({}).p.input, 0);
  post(fx, { type: 'state', state: { ...pageState, machine: 'cassette', speed: 'ips7' } });
  post(fx, { type: 'state', state: { ...pageState, machine: 'reel', speed: 'ips3', eq: 'aes', sat: '90', input: NaN } });
  assert.deepEqual([fx.p.machine, fx.p.speed, fx.p.eq, fx.p.sat, fx.p.input], ['cassette', 'ips7', 'nab', 50, 3]);
  post(fx, { type: 'state', state: { ...pageState, input: 99, hum: -200 } });
  assert.deepEqual([fx.p.input, fx.p.hum], [24, -100]);
});

test('a non-finite input sample never leaves noise: the machine restarts and plays on', () => {
  const fx = make(still);
  const x = sine(1000, rate, 16384, 0.05);
  x[5000] = NaN; x[5001] = Infinity;
  const [y] = render(fx, x);
  assert.ok(y.every(Number.isFinite));
  assert.ok(rms(y, 12000, 16384) > 0.02, 'it plays again');
  assert.deepEqual(fx.port.sent.filter((m) => m.type === 'fault'), []);
});

test('the step reads each machine\'s curve from its signed table as the odd curve itself, tails and edges included', () => {
  const at = [-40, -16.5, -15.995, -15.985, -7.3, -1 / 256, -1e-9, 0, 1e-9, 0.5 / 256, 1, 3.14159, 15.985, 15.995, 16.5, 40];
  for (let v = -17; v <= 17; v += 0.0371) at.push(v);
  M.TABLES.forEach((cv, mi) => {
    let worst = 0;
    for (const v of at) worst = Math.max(worst, Math.abs(M.curveAtSpread(cv, 256 * v + 4096) - M.curveAt(cv, v)));
    assert.ok(worst < 1e-12, `${M.MACHINE_KEYS[mi]}: off by ${worst}`);
  });
});

test('the unbiased tape step is odd: a hot tone and its negative come out as each other\'s negative', () => {
  // (The bias cycle goes down before up, so only the unbiased step is odd.)
  const ms = M.fill({ ...pageState, machine: 'tube' }), cv = M.TABLES[ms.mi];
  const up = M.newState(), down = M.newState();
  for (const s of [up, down]) { M.setTape(s, ms); M.clearTape(s, cv); }
  let worst = 0, peak = 0;
  for (let i = 0; i < 20000; i++) {
    // Swings the field well past the table's reach, where the curve is its tail.
    const x = 30 * Math.sin(2 * Math.PI * i / 400) + 0.2 * Math.sin(2 * Math.PI * i / 37);
    const a = M.tape(up, cv, x), b = M.tape(down, cv, -x);
    worst = Math.max(worst, Math.abs(a + b));
    peak = Math.max(peak, Math.abs(a));
  }
  assert.ok(peak > 0.9 && peak < 1.2, `saturated near the curve's top (${peak})`);
  assert.ok(worst < 1e-9 * peak, `odd within ${worst}`);
});

test('the path in passes over each sub-chunk plays exactly what the sample-at-a-time path plays', () => {
  const heavy = { ...pageState, input: 24, sat: 100, wow: 400, flutter: 400, hiss: 30, hum: -40, drop: 100, print: -30,
    bias: 200, bump: 200, high: 300, xtalk: -20, width: 100 };
  // The 8x tape at 44.1 and 48 kHz, the 4x one at 96 kHz; blocks that split the sub-chunks
  // unevenly; the transport stopping and starting again, then the machine changed.
  const cases = [
    ['defaults', [pageState], 48000, 128],
    ['heavy', [heavy], 44100, 100],
    ['cassette 7.5 ips', [{ ...heavy, machine: 'cassette', speed: 'ips7', eq: 'iec' }], 48000, 37],
    ['tube 30 ips at 96 kHz', [{ ...heavy, machine: 'tube', speed: 'ips30' }], 96000, 128],
    ['stopping', [{ ...heavy, stoptime: 0.1 }, { ...heavy, stop: true, stoptime: 0.1 }, { ...heavy, stoptime: 0.1 },
      { ...heavy, machine: 'master' }], 48000, 128],
  ];
  for (const [name, states, fs, block] of cases) {
    const part = Math.round(0.25 * fs), n = part * states.length;
    const x = noise(n, 3).map((v) => 0.3 * v), y = noise(n, 4).map((v) => 0.3 * v);
    const play = (plain) => {
      const fx = make(null, fs), out = [new Float32Array(n), new Float32Array(n)];
      fx.plain = plain;
      states.forEach((state, k) => {
        post(fx, { type: 'state', state });
        const [l, r] = render(fx, x.slice(k * part, (k + 1) * part), y.slice(k * part, (k + 1) * part), block);
        out[0].set(l, k * part); out[1].set(r, k * part);
      });
      return { out, reports: meters(fx).map(({ load, overruns, ...m }) => m) };
    };
    const fast = play(false), plain = play(true);
    assert.ok(rms(plain.out[0], 0, n) > 1e-3, `${name}: it plays`);
    plain.out.forEach((ch, c) => assert.deepEqual(fast.out[c], ch, `${name}: channel ${c}`));
    assert.deepEqual(fast.reports, plain.reports, `${name}: reports`);
  }
});

test('the two-tape block step gives what the one-sample step gives, late or not, wild input included', () => {
  // A slow turn and tiny wiggles (on the unbiased tape: the short-move branches), a hot swing
  // past the table, steps that stand still, and samples the step must take as silence.
  const n = 8000, x = new Float64Array(n), y = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    x[i] = i < 2000 ? (i < 158 ? 0.002 * Math.sin(i / 100) : 0.002 - 2e-6 * (i - 158)) : i < 4000 ? 1e-7 * Math.sin(i / 3)
      : i < 6000 ? 25 * Math.sin(i / 30) : Math.floor(i / 200) * 0.01;
    y[i] = i < 3000 ? 0.8 * Math.sin(i / 7) + 0.3 * Math.sin(i / 101) : 1e-7 * Math.sin(i / 5) + 1e-6 * Math.sin(i / 500);
  }
  x[7100] = NaN; y[7200] = 1e12; x[7300] = -Infinity;
  for (const machine of M.MACHINE_KEYS) {
    for (const [shift, late] of [[3, true], [2, false]]) {
      const ms = M.fill({ machine }), cv = M.TABLES[ms.mi], BA = new Float64Array(n >> shift);
      for (let k = 0; k < BA.length; k++) BA[k] = machine === 'master' ? 0 : ms.acal * (0.5 + k / BA.length);
      const lanes = [M.newState(), M.newState(), M.newState(), M.newState()];
      for (const s of lanes) { M.setTape(s, ms); s[M.S.A] = BA[0]; M.clearTape(s, cv); }
      const [pa, pb, ra, rb] = lanes, ua = Float64Array.from(x), ub = Float64Array.from(y);
      // In two calls, as sub-chunks hand the state on.
      M.tapePair(pa, pb, cv, ua.subarray(0, 2400), ub.subarray(0, 2400), 2400, BA, shift, late);
      M.tapePair(pa, pb, cv, ua.subarray(2400), ub.subarray(2400), n - 2400, BA.subarray(2400 >> shift), shift, late);
      const one = (s, v, j) => {
        s[M.S.A] = BA[j >> shift]; s[M.S.inp] = v; M.tapeOn(s, cv);
        if (!late) return s[M.S.out];
        const held = s[M.S.h8]; s[M.S.h8] = s[M.S.out]; return held;
      };
      for (let j = 0; j < n; j++) {
        assert.equal(ua[j], one(ra, x[j], j), `${machine}, left ${j}`);
        assert.equal(ub[j], one(rb, y[j], j), `${machine}, right ${j}`);
      }
      assert.deepEqual([...pa], [...ra], `${machine}: left state`);
      assert.deepEqual([...pb], [...rb], `${machine}: right state`);
    }
  }
});
