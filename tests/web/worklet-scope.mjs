// The page's effect frame as an AudioWorklet sees it: the file is loaded as the page loads it, its
// function is turned into text and run in a scope that holds only what a worklet offers
// (sampleRate, AudioWorkletProcessor with its port, registerProcessor) and the built-ins.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const source = fs.readFileSync(path.join(root, 'Shared/web/verdane-worklet.js'), 'utf8');

/** The page's side: the script defines one global function and nothing else. */
export function pageGlobals() {
  const page = vm.createContext({});
  vm.runInContext(source, page, { filename: 'verdane-worklet.js' });
  return page;
}

/** The frame's blocks B inside a fresh worklet scope at the given rate; `scope` is that scope
    (its Date can be replaced to steer the load figures). */
export function workletBase(rate = 48000) {
  const text = pageGlobals().verdaneWorkletBase.toString();
  // The port records what is posted as this side receives it: a structured copy.
  const newPort = () => ({ sent: [], onmessage: null, postMessage(m) { this.sent.push(structuredClone(m)); } });
  const scope = vm.createContext({ sampleRate: rate, registered: {}, newPort });
  vm.runInContext(`
    class AudioWorkletProcessor {
      constructor() { this.port = newPort(); }
    }
    function registerProcessor(name, cls) { registered[name] = cls; }
    const B = (${text})();`, scope, { filename: 'worklet' });
  return { B: vm.runInContext('B', scope), scope, setClock: (now) => { vm.runInContext('Date', scope).now = now; } };
}

/** Sends a port message to a processor as the page would. */
export function post(proc, data) {
  proc.port.onmessage({ data });
}

/** Runs a processor block by block over stereo input (arrays of numbers, or null for no input);
    returns the two output channels. */
export function render(proc, left, right = left, block = 128) {
  const n = left ? left.length : 0;
  const outL = new Float32Array(n), outR = new Float32Array(n);
  for (let off = 0; off < n; off += block) {
    const m = Math.min(block, n - off);
    const ins = left ? [[Float32Array.from(left.slice(off, off + m)), Float32Array.from(right.slice(off, off + m))]] : [[]];
    const outs = [[new Float32Array(m), new Float32Array(m)]];
    proc.process(ins, outs);
    outL.set(outs[0][0], off);
    outR.set(outs[0][1], off);
  }
  return [outL, outR];
}

export const sine = (f, fs, n, a = 1) => Array.from({ length: n }, (_, k) => a * Math.sin(2 * Math.PI * f * k / fs));

/** Deterministic noise in -1..1. */
export function noise(n, seed = 1) {
  let s = seed >>> 0;
  return Array.from({ length: n }, () => { s = (Math.imul(s, 1664525) + 1013904223) >>> 0; return s / 2147483648 - 1; });
}

/** The complex amplitude of the tone at c cycles per sample over y[start, start + len). */
export function tone(y, start, len, c) {
  let s = 0, co = 0;
  for (let k = start; k < start + len; k++) {
    const ph = 2 * Math.PI * c * k;
    s += y[k] * Math.sin(ph);
    co += y[k] * Math.cos(ph);
  }
  return { re: 2 * s / len, im: 2 * co / len, abs: Math.hypot(2 * s / len, 2 * co / len), arg: Math.atan2(2 * co / len, 2 * s / len) };
}

export const toDb = (g) => 20 * Math.log10(Math.max(Math.abs(g), 1e-300));
