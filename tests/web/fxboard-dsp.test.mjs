// The effects board's page script in a stub worklet scope, driven on real signals: latencies,
// switching, synced phases following the song, settings handling, the report and the maths.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { workletBase, post, render, sine, noise, tone, toDb } from './worklet-scope.mjs';
import { restsAsIfAwake } from './module-scope.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const source = fs.readFileSync(path.join(root, 'web/fxboard-dsp.js'), 'utf8');
const page = vm.createContext({});
vm.runInContext(source, page, { filename: 'fxboard-dsp.js' });
const M = page.verdaneFxboardMath();
const FS = 48000;

/** The page's way in: both functions turned into text behind the frame. */
function boardClass(rate = FS) {
  const { scope } = workletBase(rate);
  vm.runInContext(`(${page.verdaneFxboardWorklet.toString()})(B, (${page.verdaneFxboardMath.toString()})());`, scope);
  return scope.registered['verdane-fxboard'];
}
const Board = boardClass();

function make(state = {}) {
  const fx = new Board();
  post(fx, { type: 'state', state: { mix: 100, out: 0, bypass: false, ...state } });
  return fx;
}
const meters = (fx) => fx.port.sent.filter((m) => m.type === 'meter');
const last = (fx) => meters(fx).at(-1);
const rms = (y, a, b) => { let s = 0; for (let i = a; i < b; i++) s += y[i] * y[i]; return Math.sqrt(s / (b - a)); };

test('the latency is the Octave\'s 20 ms plus 81 samples while the Rotary is on', () => {
  const cases = [
    [{}, 0], [{ ocOn: true }, 960], [{ roOn: true }, 81], [{ ocOn: true, roOn: true }, 1041],
  ];
  for (const [state, lat] of cases) {
    const fx = make(state);
    render(fx, noise(1024));
    assert.equal(last(fx).latency, lat, JSON.stringify(state));
    assert.equal(last(fx).act & 1, state.ocOn ? 1 : 0);
  }
});

test('an impulse comes out late by the reported latency with every effect off but the delays', () => {
  for (const state of [{ ocOn: true, ocSub1: 0 }, { roOn: true }, { ocOn: true, ocSub1: 0, roOn: true }]) {
    const fx = make({ ...state, mix: 0 });
    const x = new Array(8192).fill(0);
    x[4000] = 1;
    const [y] = render(fx, x);
    const lat = last(fx).latency;
    let at = 0;
    for (let i = 0; i < y.length; i++) if (Math.abs(y[i]) > Math.abs(y[at])) at = i;
    assert.equal(at, 4000 + lat, JSON.stringify(state));
    assert.ok(Math.abs(y[at] - 1) < 1e-6);
  }
});

test('the Rotary\'s cabinet keeps a low tone\'s level, found at its Slow speeds', () => {
  const fx = make({ roOn: true, roDrive: 0, roDist: 0 });
  const x = sine(200, FS, FS);
  const [y] = render(fx, x);
  const level = toDb(rms(y, FS / 2, FS) / rms(x, FS / 2, FS));
  assert.ok(Math.abs(level) < 3, `level ${level} dB`);
  assert.ok(last(fx).act & (2 << 5), 'the Rotary is reported in');
  assert.equal(last(fx).roHS, 0.8, 'a cabinet found at its Slow speeds');
  assert.equal(last(fx).roDS, 0.67);
});

test('DRIVE adds harmonics to the cabinet\'s sound', () => {
  const third = (drive) => {
    const fx = make({ roOn: true, roDrive: drive, roDist: 0 });
    const [y] = render(fx, sine(200, FS, FS, 0.5));
    return tone(y, 24000, 24000, 600 / FS).abs / tone(y, 24000, 24000, 200 / FS).abs;
  };
  const clean = third(0), driven = third(100);
  assert.ok(driven > 0.05, `third harmonic at full drive ${driven}`);
  assert.ok(driven > 10 * clean, `${driven} against ${clean}`);
});

test('the Rotary switched in later comes in behind the fades without a click', () => {
  const fx = make({ roOn: false });
  const x = sine(200, FS, FS, 0.5);
  const [a] = render(fx, x.slice(0, 12000));
  post(fx, { type: 'state', state: { mix: 100, roOn: true } });
  const [b] = render(fx, x.slice(12000));
  const y = [...a, ...b];
  let jump = 0;
  for (let i = 1; i < y.length; i++) jump = Math.max(jump, Math.abs(y[i] - y[i - 1]));
  assert.ok(jump < 0.03, `largest step ${jump}`);
  assert.equal(last(fx).latency, 81);
  assert.equal(fx.fx.ro.fade, 1);
  assert.ok(rms(b, 24000, 36000) > 0.2, 'the cabinet is heard');
});

test('once the cabinet has faded out, its plain sound is the frame\'s late dry copy exactly', () => {
  // Switched off, the cabinet fades in 8 ms and the frame's own fade lasts 10 ms: in between, the
  // wet sound (mix 100) must equal the dry one (mix 0), both RO_LAT samples late.
  const x = sine(200, FS, 12288, 0.5);
  const outs = [0, 100].map((mix) => {
    const fx = make({ roOn: true, mix });
    render(fx, x.slice(0, 8192));
    post(fx, { type: 'state', state: { roOn: false, mix } });
    return render(fx, x.slice(8192))[0];
  });
  let biggest = 0;
  for (let i = 384; i < 512; i++) {
    assert.ok(Math.abs(outs[0][i] - outs[1][i]) < 1e-6, `sample ${i}: ${outs[0][i]} against ${outs[1][i]}`);
    biggest = Math.max(biggest, Math.abs(outs[0][i]));
  }
  assert.ok(biggest > 0.01, 'the window is still heard');
});

test('switching an effect in is an 8 ms linear crossfade', () => {
  // A flanger held still at 2 ms with no feedback and all wet is the input 96 samples late: on a
  // ramp its output differs from the input by a constant, so the fade shows sample by sample.
  const state = { flDepth: 0, flFeedback: 0, flMix: 100, flManual: 2 };
  const fx = make({ ...state, flOn: false });
  const x = Array.from({ length: 4096 }, (_, k) => k * 1e-4);
  render(fx, x.slice(0, 1024));
  post(fx, { type: 'state', state: { mix: 100, ...state, flOn: true } });
  const [y] = render(fx, x.slice(1024));
  for (let j = 0; j < 1024; j++) {
    const fade = Math.min(1, (j + 1) / 384);
    assert.ok(Math.abs(y[j] - (x[1024 + j] - fade * 96e-4)) < 1e-5, `sample ${j}: ${y[j]}`);
  }
  assert.ok(last(fx).act & (2 << 1));
});

test('a synced quarter-note tremolo is at phase 0 on every beat and runs on after the song stops', () => {
  const fx = make({ trOn: true, sync: true, trRate: 2, tempo: 120 });
  post(fx, { type: 'host', bpm: 120, playing: true, ppq: 0 });
  const x = sine(300, FS, 24000);
  render(fx, x);
  // 24000 samples at 120 BPM are exactly one beat: the tremolo's phase is at the bar line again.
  const ph = fx.fx.tr.ph;
  assert.ok(Math.min(ph, 1 - ph) < 1e-6, `phase ${ph}`);
  assert.equal(M.beatsOf({ sync: true, tempo: 120 }, 2, 0.1, 20), 1);
  post(fx, { type: 'host', playing: false });
  const before = fx.fx.tr.ph;
  render(fx, sine(300, FS, 128 * 3));
  const step = (fx.fx.tr.ph - before + 1) % 1;
  assert.ok(Math.abs(step - 384 * 2 / FS) < 1e-9, `runs on at 2 Hz: ${step}`);
});

test('the song position is taken back by the Octave\'s delay when the Octave is in', () => {
  const fx = make({ ocOn: true, trOn: true, sync: true, trRate: 2, tempo: 120 });
  render(fx, sine(300, FS, 4096));
  post(fx, { type: 'host', bpm: 120, playing: true, ppq: 8 });
  render(fx, sine(300, FS, 128));
  const want = (128 - 960) * 2 / FS;
  const ph = fx.fx.tr.ph;
  assert.ok(Math.abs(ph - (want - Math.floor(want))) < 1e-6, `${ph}`);
});

test('the tremolo\'s three types: together, at constant power side to side, lows against highs', () => {
  const dc = new Array(FS).fill(0.5);
  const run = (state) => render(make({ trOn: true, trRate: 5, ...state }), dc);
  {
    const [l, r] = run({ trType: 'amp', trDepth: 60 });
    const tail = l.slice(FS / 2);
    assert.ok(Math.abs(Math.min(...tail) - 0.5 * 0.4) < 2e-3 && Math.abs(Math.max(...tail) - 0.5) < 2e-3);
    assert.ok(l.every((v, i) => v === r[i]));
  }
  {
    const [l, r] = run({ trType: 'pan', trDepth: 100 });
    for (let i = 1000; i < FS; i += 97) assert.ok(Math.abs(l[i] * l[i] + r[i] * r[i] - 0.5) < 2e-3, `power at ${i}`);
    assert.ok(Math.min(...l.slice(FS / 2)) < 0.01, 'full depth pans all the way');
  }
  {
    // Depth 0: the two bands add back to the input exactly.
    const x = noise(8192);
    const [l] = render(make({ trOn: true, trType: 'harm', trDepth: 0 }), x);
    for (let i = 0; i < x.length; i++) assert.ok(Math.abs(l[i] - x[i]) < 1e-6);
  }
});

test('settings: words outside the lists are ignored and the rates follow the tempo change', () => {
  const fx = make({ chOn: true, chMode: 'three', phStages: 's8' });
  post(fx, { type: 'state', state: { chOn: true, chMode: 'quad', phStages: 's10' } });
  assert.equal(fx.p.chMode, 'three');
  assert.equal(fx.p.phStages, 's8');
  post(fx, { type: 'state', state: { sync: true, chRate: 2, tempo: 120 } });
  render(fx, noise(128));
  assert.equal(fx.rates.ch, 2);
  post(fx, { type: 'host', bpm: 90 });
  render(fx, noise(128));
  assert.equal(fx.rates.ch, 1.5);
  post(fx, { type: 'host', bpm: 5000 });   // not a tempo: kept
  render(fx, noise(128));
  assert.equal(fx.rates.ch, 1.5);
});

test('the meter carries the 23 keys of the board, every 512 samples', () => {
  const fx = make({ chOn: true, vbOn: true, vbDepth: 50, ocOn: true });
  render(fx, sine(220, FS, 48000, 0.5));
  const m = last(fx);
  const keys = ['act', 'chPh', 'chSw', 'flPh', 'flL', 'flR', 'phPh', 'phL', 'phR', 'trPh', 'trL', 'trR', 'trU',
    'vbPh', 'vbCt', 'vbMs', 'roHA', 'roDA', 'roHS', 'roDS', 'ocHz', 'ocCl', 'ocLv'];
  for (const k of keys) assert.equal(typeof m[k], 'number', k);
  assert.equal(m.span, 512);
  assert.ok(Math.abs(m.vbCt - 50) < 0.5, `vibrato cents ${m.vbCt}`);
  assert.ok(Math.abs(m.ocHz - 220) < 2, `pitch ${m.ocHz}`);
  assert.equal(M.noteName(m.ocHz), 'A3');
  assert.ok(Math.abs(m.chSw - M.chSwing('two', 50, 0.6)) < 1e-6);
});

test('the Octave adds the octave below a steady tone', () => {
  const fx = make({ ocOn: true, ocSub1: 100, ocDry: 0 });
  const [y] = render(fx, sine(440, FS, 48000, 0.5));
  const sub = tone(y, 24000, 24000, 220 / FS).abs, main = tone(y, 24000, 24000, 440 / FS).abs;
  assert.ok(sub > 0.3, `sub ${sub}`);
  assert.ok(main < sub / 10, `rest of the tone ${main}`);
});

test('phaser and flanger notches sit where the drawing maths put them', () => {
  // Phaser, no sweep: 4 stages at 700 Hz have two notches; the drawing says where.
  const f0 = M.phNotch(0, 4, 700, FS);
  const sines = (f) => { const g = make({ phOn: true, phDepth: 0, phFeedback: 0, phMix: 50, phCentre: 700 }); const s = sine(f, FS, FS); const [o] = render(g, s); return toDb(rms(o, 24000, 48000) / rms(s, 24000, 48000)); };
  assert.ok(sines(f0) < -30, `notch at ${f0}`);
  assert.ok(Math.abs(sines(5000) - M.phResponse(5000, 700, 4, 0, 50, FS)) < 0.5);
  const fl = (f) => { const g = make({ flOn: true, flDepth: 0, flFeedback: 0, flMix: 50, flManual: 2 }); const s = sine(f, FS, FS); const [o] = render(g, s); return toDb(rms(o, 24000, 48000) / rms(s, 24000, 48000)); };
  assert.ok(fl(250) < -30, 'first flanger notch at 1 / (2 x 2 ms)');
  assert.ok(Math.abs(fl(500) - M.flResponse(500, 2, 0, 50)) < 0.5);
});

test('the maths', () => {
  assert.equal(M.ocLatency(48000), 960);
  assert.equal(M.noteName(440), 'A4');
  assert.equal(M.noteName(5), '—');
  assert.equal(M.rateText({ sync: true, tempo: 120 }, 2, 0.1, 20), '1/4 · 2.0 Hz');
  assert.equal(M.rateText({ sync: false }, 0.5, 0.1, 20), '0.50 Hz');
  // 40 BPM, 20 Hz wanted: 1/32 gives 5.33 Hz, the nearest that fits.
  assert.ok(Math.abs(M.rateOf({ sync: true, tempo: 40 }, 20, 0.1, 20) - 40 / 60 / 0.125) < 1e-12);
  assert.ok(Math.abs(M.centsOf(M.vbSwing(30, 5) * 1000, 5) - 30) < 1e-9);
  assert.deepEqual([...M.ORDER], ['oc', 'ph', 'fl', 'ch', 'vb', 'tr', 'ro']);
});

test('below 20 kHz the flanger never reads the slot about to be written: the gaps after bursts stay silent', () => {
  for (const rate of [8000, 16000, 19000]) {
    const fx = new (boardClass(rate))();
    post(fx, { type: 'state', state: { mix: 100, out: 0, bypass: false, chOn: false, flOn: true, flDepth: 100, flManual: 0.2, flRate: 10, flFeedback: 0 } });
    const on = Math.floor(rate * 0.02), period = Math.floor(rate * 0.06), late = Math.floor(rate * 0.014);
    const x = noise(rate, 3).map((v, t) => (t % period < on ? 0.5 * v : 0));
    const [yl, yr] = render(fx, x, x, 32);
    let leak = 0;
    for (let t = 0; t < x.length; t++) if (t % period >= on + late) leak = Math.max(leak, Math.abs(yl[t]), Math.abs(yr[t]));
    assert.equal(leak, 0, `${rate} Hz`);
  }
});

test('the vibrato\'s rise starts again after a silence on the right channel alone', () => {
  const fx = make({ chOn: false, vbOn: true, vbDepth: 100, vbRise: 1000 });
  const zeros = (n) => new Array(n).fill(0);
  const tone = (n) => sine(1000, FS, n, 0.5);
  render(fx, zeros(72000), tone(72000), 32);
  assert.ok(Math.abs(last(fx).vbCt - 100) < 0.5, `full depth ${last(fx).vbCt}`);
  render(fx, zeros(9600), zeros(9600), 32);
  render(fx, zeros(4800), tone(4800), 32);
  assert.ok(last(fx).vbCt < 25, `depth after the silence ${last(fx).vbCt}`);
});

test('on silence the board rests once its lines are empty, and what follows comes out as from one that never rested', () => {
  const z = noise(9600, 8), loud = sine(260, FS, 9600, 0.5).map((v, i) => v + 0.1 * z[i]);
  const quiet = new Array(FS).fill(0), after = sine(640, FS, 9600, 0.4);
  const keys = ['act', 'chPh', 'chSw', 'flPh', 'flL', 'flR', 'phPh', 'phL', 'phR', 'trPh', 'trL', 'trR', 'trU', 'vbPh', 'vbCt', 'vbMs'];
  // [settings, settings with the silence]: the lite's chorus, phaser and tremolo, the chorus's
  // rate turned as the silence starts; the flanger and vibrato synced to the song while it plays;
  // the phaser switched off with the silence, fading out while the board may rest.
  const lite = { chOn: true, chMix: 50, phOn: true, phMix: 50, trOn: true, trDepth: 50 };
  for (const [s, change, song] of [[lite, { ...lite, chRate: 1.5 }, false],
    [{ flOn: true, vbOn: true, sync: true }, null, true], [lite, { ...lite, phOn: false }, false]]) {
    const board = () => {
      const fx = make(s);
      if (song) post(fx, { type: 'host', bpm: 96, playing: true, ppq: 0 });
      return fx;
    };
    restsAsIfAwake(board, JSON.stringify(s), { loud, quiet, after, change: change && { mix: 100, ...change }, keys });
  }
  // The Octave keeps moving on silence: the board stays awake with it.
  const fx = make({ ocOn: true });
  render(fx, loud);
  for (let k = 0; k < 4; k++) render(fx, quiet);
  assert.equal(fx.resting, false);
});
