// The reverb's preview script in a worklet scope: the line lengths, reflections and feed delay of
// the plug-in's Hall, the decay solver's figures, the tail's 60 dB fall, hold, width, the flavours'
// own parts, the report and the settings check, and that no rate lets the tail grow.
import test from 'node:test';
import assert from 'node:assert/strict';
import { post, render, noise, sine } from './worklet-scope.mjs';
import { previewModule } from './preview-scope.mjs';

const fs = 48000;
const { Proc, M } = previewModule('verb-dsp.js', 'verdaneVerbMath', 'verdaneVerbWorklet', 'verdane-verb', fs);

// What the page's module table sends for the lite module (a Hall).
const pageState = {
  flavour: 'hall', predelay: 20, size: 55, decay: Math.log2(2.2), damping: 40, bass: 1.2, diffusion: 80, mod: 30,
  width: 100, lowcut: 80, highcut: 12000, hold: false, mix: 100, out: 0, bypass: false,
};

function make(state) {
  const fx = new Proc();
  post(fx, { type: 'state', state });
  return fx;
}
const meters = (fx) => fx.port.sent.filter((m) => m.type === 'meter');
const last = (fx) => meters(fx).at(-1);
const impulse = (n) => { const x = new Array(n).fill(0); x[0] = 1; return x; };
const energyDb = (y, a, b) => { let s = 0; for (let i = a; i < b; i++) s += y[i] * y[i]; return 10 * Math.log10(s); };

test('the Hall at 48 kHz: line lengths, all-passes, the first reflection and the loop feed', () => {
  const fx = make({ ...pageState, lowcut: 20, highcut: 20000 });
  const [l] = render(fx, impulse(4096), new Array(4096).fill(0));
  assert.deepEqual([...fx.Lt], [1277, 1409, 1481, 1637, 1721, 1931, 2053, 2281, 2383, 2647, 2833, 3137, 3299, 3637, 3863, 4253]);
  assert.equal(fx.lateT, 789);
  assert.deepEqual([...fx.apLen].slice(0, 4), [275, 207, 733, 536]);
  assert.deepEqual([...fx.apLen].slice(6, 10), [290, 221, 685, 574]);
  assert.deepEqual([fx.RL, fx.AL, fx.LL, fx.WL], [32768, 2048, 16384, 256]);
  // Nothing before the first left reflection, 960 + 495 samples on; the feed leaves at 960 + 789.
  for (let i = 0; i < 1455; i++) assert.equal(l[i], 0, `sample ${i}`);
  assert.ok(Math.abs(l[1455]) > 0.01);
  assert.equal(fx.pdC + fx.lateC, 1749);

  const room = make({ ...pageState, flavour: 'room', size: 50 });
  render(room, noise(256));
  assert.deepEqual([...room.Lt], [683, 757, 809, 907, 941, 1061, 1151, 1277, 1361, 1483, 1597, 1777, 1873, 2081, 2213, 2459]);
  assert.equal(room.lateT, 120);
});

test('the decay maths: the solver meets its three targets and the tail falls 60 dB in DECAY', () => {
  const cases = [
    // f, seconds
    [1000, 2.2], [20000, 0.714], [20, 2.64],
  ];
  for (const [f, want] of cases) {
    const got = M.decayAt(f, 'hall', 2.2, 40, 1.2, 55, fs);
    assert.ok(Math.abs(got - want) / want < 1e-3, `${f} Hz: ${got}`);
  }
  const P = M.plan(M.FLAVOURS.hall, fs);
  assert.ok(Math.abs(P.tH - 0.282029) < 1e-6 && Math.abs(P.tL - 0.0261859) < 1e-7);
  const m = M.coefs([0, 0, 0], 4253, fs, 2.2, M.hfRatio(40), 1.2, P, false);
  for (const [got, want] of [[m[0], -0.277649], [m[1], -0.193207], [m[2], 0.022905]]) assert.ok(Math.abs(got - want) < 1e-5, `${got}`);
  const flat = M.coefs([0, 0, 0], 4253, fs, 2.2, 1, 1, P, false);
  assert.ok(Math.abs(flat[1]) < 1e-9 && Math.abs(flat[2]) < 1e-9 && Math.abs(flat[0] + M.LN1000 * 4253 / fs / 2.2) < 1e-9);
  assert.ok(Math.abs(M.dampingFor(M.hfRatio(40)) - 40) < 1e-9);
  assert.ok(Math.abs(M.FLAVOURS.hall.erGain - 0.385633) < 1e-6 && Math.abs(M.FLAVOURS.hall.meanLine - 56.7273) < 1e-4);

  // DECAY 1 s with flat shelves: 0.3 s of tail later the energy is 18 dB down.
  const fx = make({ ...pageState, decay: 0, damping: 0, bass: 1, lowcut: 20, highcut: 20000, mod: 0 });
  const [l, r] = render(fx, impulse(48000));
  const both = l.map((v, i) => Math.hypot(v, r[i]));
  const drop = energyDb(both, 24000, 28800) - energyDb(both, 9600, 14400);
  assert.ok(Math.abs(drop + 18) < 1.5, `fall over 0.3 s: ${drop} dB`);
});

/** Pink noise (the white noise through a -3 dB per octave filter) with the given peak. */
function pink(n, peak, seed) {
  const w = noise(n, seed), b = new Array(7).fill(0);
  const y = w.map((x) => {
    b[0] = 0.99886 * b[0] + x * 0.0555179; b[1] = 0.99332 * b[1] + x * 0.0750759;
    b[2] = 0.96900 * b[2] + x * 0.1538520; b[3] = 0.86650 * b[3] + x * 0.3104856;
    b[4] = 0.55000 * b[4] + x * 0.5329522; b[5] = -0.7616 * b[5] - x * 0.0168980;
    const v = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + x * 0.5362;
    b[6] = x * 0.115926;
    return v;
  });
  const top = y.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
  return y.map((v) => v * peak / top);
}

test('every flavour at every rate: pink noise stays bounded and the tail dies away', () => {
  // At the low rates some flavours' high-shelf corners lie above the top of the band.
  for (const rate of [8000, 11025, 16000, 22050, 44100]) {
    const { Proc: P } = previewModule('verb-dsp.js', 'verdaneVerbMath', 'verdaneVerbWorklet', 'verdane-verb', rate);
    for (const flavour of M.ORDER) {
      const fx = new P();
      post(fx, { type: 'state', state: { ...pageState, flavour } });
      const played = rate, inPeak = 0.5;
      const input = pink(played, inPeak, 11).concat(new Array(3 * rate).fill(0));
      const [l, r] = render(fx, input, input);
      let peak = 0;
      for (let i = 0; i < l.length; i++) peak = Math.max(peak, Math.abs(l[i]), Math.abs(r[i]));
      assert.ok(peak < 3 * inPeak, `${rate} Hz ${flavour}: peak ${peak}`);
      // DECAY 2.2 s: the tail 2.5 s after the input stops is far below its start.
      const w = rate / 2, start = energyDb(l, played, played + w), end = energyDb(l, played + 5 * w, played + 6 * w);
      assert.ok(start > -30, `${rate} Hz ${flavour}: tail starts at ${start} dB`);
      assert.ok(!(end > start - 50), `${rate} Hz ${flavour}: tail ${end} dB after 2.5 s, from ${start} dB`);
    }
  }
});

test('meters: rt, holding and RMS levels since the last report only', () => {
  const fx = make({ ...pageState, decay: Math.log2(2.2) });
  render(fx, noise(512).map((v) => 0.5 * v));
  const a = last(fx);
  assert.deepEqual(Object.keys(a).slice(7), ['wet', 'inp', 'rt', 'holding']);
  assert.ok(Math.abs(a.rt - 2.2) < 1e-9 && a.holding === false);
  assert.ok(Math.abs(a.inp - 0.5 / Math.sqrt(3)) < 0.03, `inp ${a.inp}`);
  // Nothing reaches the output inside the first 30 ms (the pre-delay and the first reflection).
  assert.equal(a.wet, 0);
  render(fx, new Array(4096).fill(0));
  const b = last(fx);
  assert.equal(b.inp, 0);
  assert.ok(b.wet > 0.01, `wet ${b.wet}`);
});

test('hold rings the tail on undiminished and takes no new input', () => {
  const fx = make({ ...pageState, decay: Math.log2(0.5) });
  render(fx, noise(9600).map((v) => 0.3 * v));
  post(fx, { type: 'state', state: { ...pageState, decay: Math.log2(0.5), hold: true } });
  const [a] = render(fx, new Array(24000).fill(0));
  const [b] = render(fx, sine(440, fs, 48000, 0.5));
  const early = energyDb(a, 14400, 24000), late = energyDb(b, 38400, 48000);
  assert.ok(Math.abs(late - early) < 1, `held ${early} dB, then ${late} dB`);
  assert.equal(last(fx).holding, true);
});

test('width 0 is mono; the Plate has no reflections and its own parts; Ambience is mostly reflections', () => {
  const mono = make({ ...pageState, width: 0 });
  const [l, r] = render(mono, noise(9600), noise(9600, 5));
  for (let i = 2400; i < 9600; i++) assert.ok(Math.abs(l[i] - r[i]) < 1e-6, `sample ${i}`);

  const plate = make({ ...pageState, flavour: 'plate', predelay: 0 });
  render(plate, noise(256));
  assert.equal(plate.nT, 0);
  assert.equal(M.FLAVOURS.plate.apN, 6);
  assert.equal(M.FLAVOURS.plate.er.length, 0);
  const amb = M.FLAVOURS.ambience;
  assert.equal(amb.lateLevel, 0.2);
  assert.equal(amb.erLevel, 0.7);
});

test('settings are checked; a flavour change fades out, switches and fades back in', () => {
  const fx = make(pageState);
  post(fx, { type: 'state', state: { ...pageState, flavour: 'cathedral', size: 250 } });
  assert.equal(fx.p.flavour, 'hall');
  assert.equal(fx.p.size, 100);
  render(fx, noise(9600));
  post(fx, { type: 'state', state: { ...pageState, flavour: 'plate' } });
  const [l] = render(fx, noise(4800, 3));
  assert.equal(fx.F, M.FLAVOURS.plate);
  // The fade leaves a silent block on the way over (6 ms down, then up from nothing).
  let quiet = false;
  for (let b = 0; b < 4800; b += 128) {
    let pk = 0;
    for (let i = b; i < b + 128; i++) pk = Math.max(pk, Math.abs(l[i]));
    if (pk < 1e-3) quiet = true;
  }
  assert.ok(quiet);
});

test('the lines run line by line give the same output as sample by sample, gliding and still', () => {
  // [settings after the first half second]: a still tail, the smallest room moving its lines and
  // shelves, the biggest plate with full modulation, hold
  const x = noise(fs, 7), y = noise(fs, 8);
  for (const s of [{}, { flavour: 'ambience', size: 0, damping: 90, decay: -2 }, { flavour: 'plate', size: 100, mod: 100 }, { hold: true }]) {
    const fast = make(pageState), plain = make(pageState);
    plain.linesAhead = () => false;
    let byLine = 0;
    const ahead = fast.linesAhead.bind(fast);
    fast.linesAhead = (n) => { const r = ahead(n); if (r) byLine++; return r; };
    const half = fs / 2;
    const a0 = render(fast, x.slice(0, half), y.slice(0, half)), b0 = render(plain, x.slice(0, half), y.slice(0, half));
    for (const fx of [fast, plain]) post(fx, { type: 'state', state: { ...pageState, ...s } });
    const a1 = render(fast, x.slice(half), y.slice(half), 100), b1 = render(plain, x.slice(half), y.slice(half), 100);
    const what = JSON.stringify(s);
    assert.ok(byLine > 300, `${what}: the lines ran line by line in ${byLine} chunks`);
    for (const [a, b] of [[a0, b0], [a1, b1]]) {
      for (let c = 0; c < 2; c++) assert.deepEqual(a[c], b[c], `${what}: channel ${c}`);
    }
    for (const key of ['wet', 'inp', 'rt', 'holding']) assert.equal(last(fast)[key], last(plain)[key], `${what}: ${key}`);
  }
});
