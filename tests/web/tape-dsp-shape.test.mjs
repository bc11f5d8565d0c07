// The tape processor keeps its shape while it plays: a processor made (and run one block) before another
// has played through warm-up, knob turns to fractional values, a stop and restart, drop-outs, print-through
// and a machine change still has the same hidden class (V8's map) as the one that played, and so
// do their tracks, settings, glide and report records. A field added late, or one first given a
// small integer that later takes a fraction, changes the map of every such object, and V8 throws
// away the compiled code of each function that knew the old one: hundreds of times in the first
// seconds of playback, where a dropout is heard. The map is V8's, so the check runs in a node
// child that may ask for it.
import test from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const scope = pathToFileURL(path.join(here, 'preview-scope.mjs')).href;

const child = `
import { previewModule } from ${JSON.stringify(scope)};
const rate = 48000, n = 128;
const { Proc } = previewModule('tape-dsp.js', 'verdaneTapeMath', 'verdaneTapeWorklet', 'verdane-tape', rate);
const send = (fx, state) => fx.port.onmessage({ data: { type: 'state', state } });
const base = { speed: 'ips15', machine: 'studio', eq: 'nab', bias: 100, width: 20, hiss: 0, hum: -100, noise: true,
  bump: 100, high: 100, xtalk: -50, drop: 0, print: -70, stop: false, stoptime: 0.8, auto: true, mix: 100,
  input: 0, sat: 50, wow: 100, flutter: 100, out: 0, bypass: false };
const L = new Float32Array(n), R = new Float32Array(n), out = [[new Float32Array(n), new Float32Array(n)]];
// The frame sizes its block buffers on the first block, so the one compared has run one.
const fresh = new Proc();
send(fresh, base);
fresh.process([[L, R]], out);
const fx = new Proc();
send(fx, base);
const turns = { 1.5: { input: 3.5, sat: 62.5, wow: 150.5, bias: 97.5 }, 2: { stop: true, stoptime: 0.2 },
  2.5: { stop: false }, 3: { drop: 60, print: -40, hum: -60.5, mix: 55.5, out: -3.5 }, 3.5: { machine: 'tube', speed: 'ips7' } };
let state = base, seed = 1;
for (let b = 0; b < 4 * rate / n; b++) {
  const turn = turns[b * n / rate];
  if (turn) send(fx, state = { ...state, ...turn });
  for (let i = 0; i < n; i++) {
    seed = (Math.imul(seed, 1664525) + 1013904223) | 0;
    L[i] = 0.1 * Math.sin(2 * Math.PI * 440 * (b * n + i) / rate) + 0.02 * (seed / 2147483648);
    R[i] = 0.9 * L[i];
  }
  fx.process([[L, R]], out);
  fx.port.sent.length = 0;
}
// The processor first: reading a field of an object whose map was dropped moves it to the new one.
const processor = %HaveSameMap(fresh, fx);
const pairs = { settings: [fresh.q, fx.q], glides: [fresh.ramp, fx.ramp], report: [fresh.rep, fx.rep],
  'left track': [fresh.tracks[0], fx.tracks[0]], 'right track': [fresh.tracks[1], fx.tracks[1]] };
const changed = (processor ? [] : ['processor']).concat(Object.keys(pairs).filter((k) => !%HaveSameMap(pairs[k][0], pairs[k][1])));
console.log(JSON.stringify({ changed, added: Object.keys(fx).filter((k) => !(k in fresh)) }));
`;

test('the processor and its records keep the shape they were made with through playing and knob turns', () => {
  const r = spawnSync(process.execPath, ['--allow-natives-syntax', '--input-type=module', '-e', child], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  const { changed, added } = JSON.parse(r.stdout.trim().split('\n').pop());
  assert.deepEqual(added, [], 'fields added while playing');
  assert.deepEqual(changed, [], 'reshaped while playing');
});
