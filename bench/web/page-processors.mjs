// What the browser preview's processors cost: each module's worklet processor, built and set by
// the preview's own table at its lite defaults, run block by block over pink noise in a plain
// worklet-like scope, in ms of CPU per second of stereo 48 kHz audio; then the whole cabinet
// (all twelve) as their sum. Lines read "name: value unit", as the native benchmarks print.
//
//   node bench/web/page-processors.mjs [seconds] [module id ...] [--silence]
//
// With --silence the lines are "page.<id>_silence": what each processor costs on silence once
// thirty seconds of it have passed (after the warm-up on the noise), when a module that can rest
// on silence rests (the delay's repeats at the lite defaults take about twenty to fall under
// -240 dB, where it lets them go).
import { previewTable } from '../../tests/web/parity/preview-dsp.mjs';

const RATE = 48000, BLOCK = 128, WARM_S = 5;
const args = process.argv.slice(2).filter((a) => a !== '--silence');
const quiet = args.length !== process.argv.length - 2;
const seconds = Number(args[0]) > 0 ? Number(args[0]) : 10;
const only = args.slice(1);

/** Stereo pink noise (Paul Kellett's filter on seeded white noise) at about -18 dBFS RMS. */
function pink(n, seed) {
  let s = seed >>> 0, b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  const out = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    const w = s / 2147483648 - 1;
    b0 = 0.99886 * b0 + w * 0.0555179; b1 = 0.99332 * b1 + w * 0.0750759; b2 = 0.969 * b2 + w * 0.153852;
    b3 = 0.8665 * b3 + w * 0.3104856; b4 = 0.55 * b4 + w * 0.5329522; b5 = -0.7616 * b5 - w * 0.016898;
    out[i] = 0.035 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
    b6 = w * 0.115926;
  }
  return out;
}

/** The class a module's code registers, made the way a worklet scope makes it: the code runs as a
    function of this realm with the scope's three names as its arguments (a vm context would slow
    every global lookup and say nothing about a browser). */
function processorClass(id) {
  const registered = {};
  class AudioWorkletProcessor {
    constructor() { this.port = { sent: [], onmessage: null, postMessage(m) { this.sent.push(m); } }; }
  }
  new Function('sampleRate', 'AudioWorkletProcessor', 'registerProcessor', table.code(id))(
    RATE, AudioWorkletProcessor, (name, cls) => { registered[name] = cls; });
  return registered[table.name(id)];
}

const cpuMs = () => { const u = process.cpuUsage(); return (u.user + u.system) / 1000; };

const table = previewTable();

const ids = table.ids.filter((id) => only.length === 0 || only.includes(id));
const n = RATE * seconds, L = pink(n, 1), R = pink(n, 2), Z = new Float32Array(BLOCK);
let total = 0;
for (const id of ids) {
  const Cls = processorClass(id);
  const proc = new Cls();
  proc.port.onmessage({ data: { type: 'state', state: table.state(id, table.defaults(id)) } });
  proc.port.onmessage({ data: { type: 'host', bpm: 104, playing: true, ppq: 0 } });
  // The audio thread hands every call the same input and output arrays (as a browser does while
  // the channel counts stay), so what is measured is the processor, not the bench's garbage.
  const inL = new Float32Array(BLOCK), inR = new Float32Array(BLOCK);
  const ins = [[inL, inR]], outs = [[new Float32Array(BLOCK), new Float32Array(BLOCK)]];
  const run = (from, to, silent = false) => {
    for (let off = from; off + BLOCK <= to; off += BLOCK) {
      if (silent) { inL.fill(0); inR.fill(0); } else { inL.set(L.subarray(off, off + BLOCK)); inR.set(R.subarray(off, off + BLOCK)); }
      proc.process(ins, outs);
      proc.port.sent.length = 0;
    }
  };
  // Five seconds to warm up: V8 moves the hot paths to its optimising compiler over the first
  // seconds (after one second most processors still ran a fifth slower), and a preview that
  // plays for minutes costs what follows.
  for (let k = 0; k < WARM_S; k++) run(0, RATE);
  if (quiet) for (let k = 0; k < 30; k++) run(0, RATE, true);
  const t0 = cpuMs();
  run(0, n, quiet);
  const ms = (cpuMs() - t0) / seconds;
  total += ms;
  console.log(`page.${id}${quiet ? '_silence' : ''}: ${ms.toFixed(2)} ms/s`);
}
if (only.length === 0) console.log(`page.cabinet${quiet ? '_silence' : ''}: ${total.toFixed(1)} ms/s`);
