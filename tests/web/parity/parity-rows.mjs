// Each module's page script against its plug-in engine: the same seeded signal through the
// processor the preview builds (its own code and state builders) and through the engine run by
// BrelmTest --render, at three rates (or the rates a row names) in 128-sample blocks. Both sides
// must agree to 1e-5 (-100 dBFS) on both channels after the warm-up a row names, and report the
// same latency.
// Rows with "face" values set lite controls, run on the engine as the rack runs it; rows with
// "page" settings reach what the lite controls cannot (models, flavours, styles, modes) and run
// on the engine's full layout with every setting the page sent. The rows are run in three test
// files, one per world of modules, which node runs side by side.
import test from 'node:test';
import assert from 'node:assert/strict';
import { previewTable, processorClass } from './preview-dsp.mjs';
import { renderNative } from './native-render.mjs';
import { paritySignal } from './signal.mjs';

const TOL = 1e-5;
const RATES = [44100, 48000, 96000];
// Rates where some of the reverb's shelf corners lie above the top of the band.
const LOW_RATES = [8000, 11025, 16000, 22050];
const seconds = (rate) => (rate > 48000 ? 0.5 : 1.0);
// The host as the preview tells its nodes: the drum loop's tempo, playing from the top. The
// engine's synced delay and filter take the host's tempo; the page's delay and filter take their
// tempo setting, which the state builder sets to the same preview tempo.
const HOST = { bpm: 104, playing: true, ppq: 0 };

const table = previewTable();
const compMakeup = (model, more = {}) => (s) => ({ model, makeup: table.window.verdaneCompMath().autoMakeup(model, s.thr, s.ratio, 8, 60), ...more });

// id, name, face: lite values over the catalog defaults; page: settings over what the builder
// made (or a function of it); then: { at (seconds), face, page }, a change during the run; warm:
// seconds left out of the comparison.
const ROWS = [
  { id: 'gate', name: 'lite defaults' },
  { id: 'gate', name: 'fast release, deep range', face: { threshold: -30, range: 70, release: 20 } },
  { id: 'gate', name: 'expander', page: { mode: 'expander' } },
  { id: 'gate', name: 'duck', page: { mode: 'duck' } },
  // A new threshold: the engine smooths its gain for 250 ms, the page applies it at once; RANGE
  // and RELEASE are meant to move alike.
  { id: 'gate', name: 'range and release turned mid-run', then: { at: 0.3, face: { range: 20, release: 20 } } },
  { id: 'denoise', name: 'lite defaults' },
  { id: 'denoise', name: 'fast quality', page: { quality: 'fast' } },
  { id: 'denoise', name: 'fine quality, tilt', page: { quality: 'fine', tilt: 40 } },
  { id: 'denoise', name: 'reduction and sensitivity turned mid-run', then: { at: 0.3, face: { reduction: 30, threshold: -6 } } },
  { id: 'eq', name: 'lite defaults' },
  // The engine preloads a high cut's memories with the signal when it comes in; the page EQ
  // starts it from cleared memories: compared after those first milliseconds.
  { id: 'eq', name: 'cuts at 24 dB/oct, shelves', face: { lcon: 1, lcfreq: 120, lcslope: 1, lsgain: 4, hsgain: -6, hcon: 1, hcfreq: 9000 }, warm: 0.01 },
  // The page's output gain glides from unity at the start where the engine takes it at once
  // (the page EQ's own glide): compared once the glide has settled.
  { id: 'eq', name: 'mids, 12 dB/oct cut, output +4 dB', face: { lcon: 1, lcfreq: 60, lmgain: -5, lmq: 3, hmgain: 6, hmfreq: 4000, output: 4 }, warm: 0.35 },
  { id: 'comp', name: 'lite defaults' },
  { id: 'comp', name: 'VCA', page: compMakeup('vca') },
  { id: 'comp', name: 'FET', page: compMakeup('fet') },
  // The quickest attack the engine takes, where the models' attack floors act.
  { id: 'comp', name: 'FET at its quickest attack', page: compMakeup('fet', { att: 0.05 }) },
  { id: 'comp', name: 'VCA at its quickest attack', page: compMakeup('vca', { att: 0.05 }) },
  { id: 'comp', name: 'Opto', page: compMakeup('opto') },
  { id: 'comp', name: 'Vari-Mu', page: compMakeup('varimu') },
  // A new attack, release or model: the engine ramps its time constants across a chunk and
  // crossfades to a new model, the page takes them from the next block and fades; threshold,
  // ratio and output are meant to move alike.
  { id: 'comp', name: 'threshold, ratio and output turned mid-run', then: { at: 0.3, face: { thr: -30, ratio: 8, out: 6 } } },
  { id: 'deess', name: 'lite defaults' },
  { id: 'deess', name: 'wideband, absolute', page: { mode: 'wide', detect: 'absolute', thr: -30 } },
  { id: 'deess', name: 'dynamic bell', page: { mode: 'bell', thr: -30 } },
  // A new frequency: the engine blends the designs over a block, the page takes the new ones at once.
  { id: 'deess', name: 'threshold and range turned mid-run', then: { at: 0.3, face: { thr: -35, range: 16 } } },
  { id: 'sat', name: 'lite defaults' },
  { id: 'sat', name: 'Tube', page: { model: 'tube', drive: 18 } },
  { id: 'sat', name: 'Iron', page: { model: 'iron', bias: 30 } },
  { id: 'sat', name: 'Diode', page: { model: 'diode', tone: 40 } },
  { id: 'sat', name: 'Fold', page: { model: 'fold', drive: 24, auto: false, out: -12 } },
  { id: 'sat', name: 'drive and tone turned mid-run', then: { at: 0.3, face: { drive: 26, tone: -50, mix: 70 } } },
  { id: 'sat', name: 'Tape to Tube mid-run', then: { at: 0.3, page: { model: 'tube' } } },
  { id: 'tape', name: 'lite defaults' },
  { id: 'tape', name: 'master deck at 30 ips', page: { machine: 'master', speed: 'ips30' } },
  { id: 'tape', name: 'tube deck at 7.5 ips, IEC', page: { machine: 'tube', speed: 'ips7', eq: 'iec' } },
  { id: 'tape', name: 'cassette, hiss up', page: { machine: 'cassette', hiss: 12, hum: -60 } },
  { id: 'tape', name: 'input, saturation and age turned mid-run', then: { at: 0.3, face: { input: 12, sat: 90, age: 300 } } },
  { id: 'tape', name: 'studio to cassette at 7.5 ips mid-run', then: { at: 0.3, page: { machine: 'cassette', speed: 'ips7' } } },
  { id: 'afilter', name: 'lite defaults' },
  { id: 'afilter', name: 'ladder high-pass', page: { circuit: 'ladder', type: 'hp', drive: 40 } },
  { id: 'afilter', name: 'bite band-pass, saw, 12 dB', page: { circuit: 'bite', type: 'bp', slope: 's12', shape: 'up' } },
  { id: 'afilter', name: 'envelope, peak, square', page: { type: 'peak', shape: 'square', amount: 3, sens: 6, attack: 2, release: 80 } },
  { id: 'afilter', name: 'frequency, resonance and note turned mid-run', then: { at: 0.3, face: { freq: 3000, res: 80, div: 7 } } },
  { id: 'delay', name: 'lite defaults' },
  { id: 'delay', name: 'digital ping-pong', page: { flavour: 'digital', mode: 'pingpong' } },
  { id: 'delay', name: 'analog dual', page: { flavour: 'analog', mode: 'dual', feedback: 80 } },
  { id: 'delay', name: 'diffuse, modulated', page: { flavour: 'diffuse', moddepth: 60, duck: 50 } },
  { id: 'delay', name: 'note, feedback and tone turned mid-run', then: { at: 0.3, face: { div: 3, feedback: 90, highcut: 2000 } } },
  { id: 'verb', name: 'lite defaults' },
  { id: 'verb', name: 'Room', page: { flavour: 'room' } },
  { id: 'verb', name: 'Chamber', page: { flavour: 'chamber' } },
  { id: 'verb', name: 'Ambience', page: { flavour: 'ambience' } },
  { id: 'verb', name: 'Plate', page: { flavour: 'plate' } },
  { id: 'verb', name: 'size, decay and tone turned mid-run', then: { at: 0.3, face: { size: 90, decay: 6, damping: 80 } } },
  { id: 'verb', name: 'Hall to Plate mid-run', then: { at: 0.3, page: { flavour: 'plate' } } },
  ...['room', 'hall', 'chamber', 'ambience', 'plate'].map((flavour) => ({ id: 'verb', name: `${flavour} at the low rates`, page: { flavour }, rates: LOW_RATES })),
  { id: 'limit', name: 'lite defaults' },
  { id: 'limit', name: 'Punch', page: { style: 'punch' } },
  { id: 'limit', name: 'Loud', page: { style: 'loud', gain: 12 } },
  { id: 'limit', name: 'Smooth', page: { style: 'smooth' } },
  { id: 'limit', name: 'Vintage, sample peaks', page: { style: 'vintage', tp: false } },
  // A style with a clipper brings its delay in behind the frame's fade.
  { id: 'limit', name: 'Transparent to Loud mid-run', then: { at: 0.3, page: { style: 'loud' } } },
  { id: 'limit', name: 'gain and ceiling turned mid-run', then: { at: 0.3, face: { gain: 14, ceiling: -3 } } },
  // The board switches an effect in with an 8 ms linear crossfade on the page, the engine with
  // its 20 ms smoothstep, from the first block on: compared after the engine's fade.
  { id: 'fxboard', name: 'lite defaults', warm: 0.025 },
  { id: 'fxboard', name: 'three-voice chorus locked to the song', page: { sync: true, chMode: 'three' }, warm: 0.025 },
  { id: 'fxboard', name: 'dimension chorus', page: { chMode: 'dim', chDepth: 80 }, warm: 0.025 },
  { id: 'fxboard', name: 'phaser, panning tremolo', page: { chOn: false, phOn: true, trOn: true, trType: 'pan' }, warm: 0.025 },
  { id: 'fxboard', name: 'octave', page: { chOn: false, ocOn: true, ocSub2: 40, ocUp: 30 } },
  { id: 'fxboard', name: 'chorus and board mix turned mid-run', warm: 0.025, then: { at: 0.3, face: { chMix: 90, mix: 60 } } },
  { id: 'fxboard', name: 'vibrato rising', page: { chOn: false, vbOn: true, vbRise: 200 }, warm: 0.025 },
  // The fade's difference circulates in the flanger's feedback loop until it has died away.
  { id: 'fxboard', name: 'flanger', page: { chOn: false, flOn: true }, warm: 0.15 },
  // The page's rotary works its amplifier at four times the rate through the frame's oversampler
  // (81 samples more latency) where the engine runs it at the rate: the same cabinet, not the
  // same samples. Compared: that latency and the level on each side, within 0.1 dB.
  { id: 'fxboard', name: 'rotary', page: { chOn: false, roOn: true }, warm: 0.025, level: { extraLatency: 81, db: 0.1 } },
];

// The maths the page itself holds (outside the worklet) give the latency of a settings object
// for these modules.
const PAGE_LATENCY = {
  gate: (M, state, rate) => M.latency(state, rate),
  limit: (M, state, rate) => M.latency(state, rate),
};

// The page's settings in the engine's full layout: numbers as they are, switches 1/0, words by
// their place among the processor's options (the compressor carries its own frame: its words
// are its maths' models). The reverb's page takes the decay as log2 of seconds. The compressor's
// page has no automatic make-up: its state builder sends the make-up the engine works out itself
// under Auto gain, so the engine keeps its own make-up control at 0.
function nativeValues(id, state, proc, ids) {
  const out = {};
  for (const [k, v] of Object.entries(state)) {
    if (!ids.includes(k)) continue; // a page-only setting (listen, learn, match)
    let x = v;
    if (typeof v === 'boolean') x = v ? 1 : 0;
    else if (typeof v === 'string') {
      const words = proc.settings ? proc.settings[k].options : Object.keys(table.window.verdaneCompMath().MODELS);
      x = words.indexOf(v);
      assert.ok(x >= 0, `${id}: ${k} "${v}" is one of the page's words`);
    } else if (id === 'verb' && k === 'decay') x = Math.pow(2, v);
    else if (id === 'comp' && k === 'makeup') x = 0;
    out[k] = x;
  }
  return out;
}

const fullIds = {};
function fullLayoutIds(id) {
  if (!fullIds[id]) fullIds[id] = Object.keys(renderNative(id, [0], [0], 48000, { full: true }).info.params);
  return fullIds[id];
}

/** The processor over L, R; `later` (optional) is { at: a sample, state }, sent before the first
    block that starts at or after it, as the engine takes a change. */
function runPage(id, state, rate, L, R, later) {
  const Cls = processorClass(table, id, rate), proc = new Cls();
  proc.port.onmessage({ data: { type: 'state', state } });
  proc.port.onmessage({ data: { type: 'host', ...HOST } });
  const n = L.length, outL = new Float32Array(n), outR = new Float32Array(n);
  let pending = later;
  for (let off = 0; off < n; off += 128) {
    if (pending && pending.at <= off) {
      proc.port.onmessage({ data: { type: 'state', state: pending.state } });
      pending = null;
    }
    const m = Math.min(128, n - off), outs = [[new Float32Array(m), new Float32Array(m)]];
    proc.process([[L.subarray(off, off + m), R.subarray(off, off + m)]], outs);
    outL.set(outs[0][0], off);
    outR.set(outs[0][1], off);
  }
  const meters = proc.port.sent.filter((m) => m.type === 'meter');
  return { L: outL, R: outR, proc, state: later ? later.state : state, maths: table.maths(id), latency: meters.length ? meters[meters.length - 1].latency : undefined };
}

/** Max and RMS of |a - b| over both channels from sample `from`. */
function difference(a, b, from) {
  let max = 0, sum = 0, count = 0;
  for (const ch of ['L', 'R']) {
    for (let i = from; i < a[ch].length; i++) {
      const d = Math.abs(a[ch][i] - b[ch][i]);
      if (!(d <= max)) max = d; // NaN counts as the worst
      sum += d * d;
      count++;
    }
  }
  return { max, rms: Math.sqrt(sum / Math.max(1, count)) };
}

function levelDb(x, from) {
  let sum = 0;
  for (let i = from; i < x.length; i++) sum += x[i] * x[i];
  return 10 * Math.log10(sum / (x.length - from) + 1e-30);
}

const dBFS = (v) => (v > 0 ? (20 * Math.log10(v)).toFixed(1) : '-inf');

/** The page's and the engine's outputs of one row at one rate. */
function parityRun(row, rate) {
  const { L, R } = paritySignal(rate, seconds(rate), 7);
  const face = { ...table.defaults(row.id), ...(row.face || {}) };
  const own = (over, s) => (typeof over === 'function' ? over(s) : over || {});
  const settings = (faceValues, ...overs) => {
    const s = table.state(row.id, faceValues);
    return Object.assign(s, ...overs.map((o) => own(o, s)));
  };
  const state = settings(face, row.page);
  const then = row.then && { at: Math.round(row.then.at * rate), face: { ...face, ...(row.then.face || {}) } };
  if (then) then.state = settings(then.face, row.page, row.then.page);
  const script = runPage(row.id, state, rate, L, R, then);
  const full = !!(row.page || (row.then && row.then.page));
  const values = (st, lite) => (full ? nativeValues(row.id, st, script.proc, fullLayoutIds(row.id)) : lite);
  const changes = then ? [{ at: then.at, values: values(then.state, row.then.face || {}) }] : [];
  const native = renderNative(row.id, L, R, rate, { full, values: values(state, row.face || {}), changes, host: HOST });
  return { script, native, warm: Math.round((row.warm || 0) * rate) };
}

/** The worlds of modules, each run by its own test file. */
export const WORLDS = {
  dynamics: ['gate', 'comp', 'deess', 'limit'],
  tone: ['eq', 'sat', 'tape', 'afilter'],
  space: ['denoise', 'fxboard', 'delay', 'verb'],
};

/** Registers the parity test of every row of the world's modules. */
export function parityTests(world) {
  for (const row of ROWS.filter((r) => WORLDS[world].includes(r.id))) parityTest(row);
}

function parityTest(row) {
  test(`${row.id} ${row.name}: the page script plays as the engine`, (t) => {
    for (const rate of row.rates || RATES) {
      const { script, native, warm } = parityRun(row, rate);
      const d = difference(native, script, warm);
      t.diagnostic(`${row.id} | ${row.name} | ${rate} | max ${dBFS(d.max)} dBFS | rms ${dBFS(d.rms)} dBFS | latency ${native.info.latency}/${script.latency}`);
      if (row.level) {
        assert.equal(script.latency, native.info.latency + row.level.extraLatency, `${row.id} ${row.name} at ${rate}: latency`);
        for (const ch of ['L', 'R']) {
          const gap = levelDb(script[ch], warm) - levelDb(native[ch], warm);
          assert.ok(Math.abs(gap) <= row.level.db, `${row.id} ${row.name} at ${rate}: ${ch} level differs by ${gap.toFixed(3)} dB`);
        }
        continue;
      }
      assert.equal(script.latency, native.info.latency, `${row.id} ${row.name} at ${rate}: latency`);
      if (PAGE_LATENCY[row.id])
        assert.equal(PAGE_LATENCY[row.id](script.maths, script.state, rate), native.info.latency, `${row.id} ${row.name} at ${rate}: the page's own latency`);
      assert.ok(d.max <= TOL, `${row.id} ${row.name} at ${rate}: max |native - script| ${dBFS(d.max)} dBFS`);
    }
  });
}

/** Every module with a page script belongs to a world and has rows. */
export function coverageTest() {
  test('every module with a page script has rows in one of the worlds', () => {
    const covered = new Set(ROWS.map((r) => r.id)), inWorld = Object.values(WORLDS).flat();
    for (const id of table.ids) {
      assert.ok(covered.has(id), `${id} has parity rows`);
      assert.ok(inWorld.includes(id), `${id} is run by a world's test file`);
    }
  });
}
