// The series toolkit's formats and the two preview sounds in node, and the preview engine's
// placeholder inside the plug-in (a fake backend).
import test from 'node:test';
import assert from 'node:assert/strict';
import { makeWindow, load } from './fake-dom.mjs';
import { workletBase } from './worklet-scope.mjs';

const { B } = workletBase(48000);

function page({ hosted = false } = {}) {
  const win = makeWindow({ hosted });
  load(win, 'Shared/web/verdane.js');
  load(win, 'Shared/web/ov-host.js');
  load(win, 'Shared/web/verdane-audio.js');
  return win;
}

/** An audio context's buffer making, enough for the sounds. */
const fakeContext = (sampleRate) => ({
  sampleRate,
  createBuffer: (channels, length, rate) => {
    const data = Array.from({ length: channels }, () => new Float32Array(length));
    return { numberOfChannels: channels, length, sampleRate: rate, getChannelData: (c) => data[c] };
  },
});

test('formats and number parsing', () => {
  const V = page().Verdane;
  const hz = [[20, '20.0 Hz'], [99.94, '99.9 Hz'], [100, '100 Hz'], [632.46, '632 Hz'], [999.4, '999 Hz'],
    [1000, '1.00 kHz'], [2400, '2.40 kHz'], [9999, '10.00 kHz'], [10000, '10.0 kHz'], [19990, '20.0 kHz']];
  for (const [f, text] of hz) assert.equal(V.fmtHz(f), text, String(f));
  assert.equal(V.fmtDb(0), '+0.0 dB');
  assert.equal(V.fmtDb(3.14159, 2), '+3.14 dB');
  assert.equal(V.fmtDb(-6), '-6.0 dB');
  const nums = [['2.4k', 2400], ['250 hz', 250], ['-3.5 dB', -3.5], ['  +12 ', 12], ['2.4 k', 2.4], ['.5', 0.5],
    ['1K', 1000], ['k2', NaN], ['dB', NaN], ['', NaN], ['- 3', NaN]];
  for (const [text, v] of nums) {
    if (Number.isNaN(v)) assert.ok(Number.isNaN(V.parseNum(text)), text);
    else assert.equal(V.parseNum(text), v, text);
  }
  assert.deepEqual([V.clamp(5, 0, 2), V.clamp(-1, 0, 2), V.clamp(1.5, 0, 2)], [2, 0, 1.5]);
});

test('the drum loop: two bars at 104 BPM, the same every time, peak 0.7, hats panned', () => {
  const V = page().Verdane;
  for (const sr of [44100, 48000]) {
    const a = V.sounds.drumLoop(fakeContext(sr)), b = V.sounds.drumLoop(fakeContext(sr));
    const n = Math.round(8 * 60 / 104 * sr);
    assert.equal(a.length, n);
    assert.equal(a.numberOfChannels, 2);
    assert.deepEqual(a.getChannelData(0), b.getChannelData(0));
    assert.deepEqual(a.getChannelData(1), b.getChannelData(1));
    const L = a.getChannelData(0), R = a.getChannelData(1);
    let peak = 0, diff = 0;
    for (let i = 0; i < n; i++) { peak = Math.max(peak, Math.abs(L[i]), Math.abs(R[i])); diff += Math.abs(L[i] - R[i]); }
    assert.ok(Math.abs(peak - 0.7) < 1e-6, String(peak));
    assert.ok(diff / n > 1e-3, 'left and right differ');
    // Every kick starts with a jump in level: 20 ms after the beat against 20 ms before it.
    const energy = (from, len) => { let s = 0; for (let i = from; i < from + len; i++) s += L[i] * L[i] + R[i] * R[i]; return s; };
    const w = Math.round(0.02 * sr);
    for (const beat of [1.5, 4, 5.5]) {
      const at = Math.round(beat * 60 / 104 * sr);
      assert.ok(energy(at, w) > 3 * energy(at - w, w), `kick at beat ${beat}`);
    }
  }
});

test('pink noise: 8 s of stereo at -18 dB RMS per channel, equal energy per octave', () => {
  const V = page().Verdane, sr = 48000, buf = V.sounds.pinkNoise(fakeContext(sr));
  assert.equal(buf.length, 8 * sr);
  const [L, R] = [buf.getChannelData(0), buf.getChannelData(1)];
  for (const d of [L, R]) {
    let s = 0;
    for (const v of d) s += v * v;
    assert.ok(Math.abs(10 * Math.log10(s / d.length) + 18) < 1e-3, 'RMS -18 dB');
  }
  assert.notDeepEqual(L.slice(0, 100), R.slice(0, 100));
  // Averaged spectrum of the left channel, summed per octave.
  const N = 4096, power = new Float64Array(N / 2);
  for (let off = 0; off + N <= L.length; off += N) {
    const re = Float64Array.from(L.subarray(off, off + N), (v, i) => v * (0.5 - 0.5 * Math.cos(2 * Math.PI * i / N)));
    const im = new Float64Array(N);
    B.fft(re, im, false);
    for (let k = 0; k < N / 2; k++) power[k] += re[k] * re[k] + im[k] * im[k];
  }
  const octave = (lo) => { let s = 0; for (let k = Math.ceil(lo * N / sr); k < 2 * lo * N / sr; k++) s += power[k]; return 10 * Math.log10(s); };
  const ref = octave(1000);
  for (const lo of [125, 250, 500, 2000, 4000, 8000]) {
    assert.ok(Math.abs(octave(lo) - ref) < 1.5, `octave from ${lo} Hz: ${(octave(lo) - ref).toFixed(2)} dB`);
  }
});

test('inside the plug-in the preview is a placeholder that talks to the host bridge', async () => {
  const win = page({ hosted: true });
  const seen = { ready: [], state: [], msgs: [] };
  const a = win.Verdane.preview({ code: 'not loaded', name: 'x', onReady: (e) => seen.ready.push(e),
    onState: (s) => seen.state.push(s), onMessage: (d) => seen.msgs.push(d) });
  assert.equal(seen.ready.length, 0); // on the next turn
  await new Promise((r) => setTimeout(r, 5));
  assert.equal(seen.ready.length, 1);
  assert.equal(seen.ready[0], a);
  assert.equal(a.ctx.sampleRate, 48000);
  assert.equal(a.ctx.state, 'running');
  a.post({ type: 'state', state: { drive: 3 } });
  a.node.port.postMessage({ cmd: 'learn', lv: new win.Float32Array([0.5]) });
  a.post(7);
  assert.deepEqual(seen.state, [{ drive: 3 }]);
  assert.deepEqual(win.sent, [['ov', { t: 'msg', v: { cmd: 'learn', lv: [0.5] } }]]);
  a.feed({ type: 'meter', inPk: 1 });
  assert.deepEqual(seen.msgs, [{ type: 'meter', inPk: 1 }]);
  await a.start();
  a.stop();
  await a.loadFile({ name: 'x.wav' });
  assert.equal(win.sent.length, 1);
});
