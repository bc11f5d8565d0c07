// A module's page script loaded as the page loads it: its maths function run on the page side,
// and the code the page builds for the worklet ("const B=(frame)();const M=(maths)();(worklet)(B,M);")
// run in a stub worklet scope, so the processor it registers can be driven block by block.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { pageGlobals } from './worklet-scope.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

/** The page's globals after loading web/<file>: its maths and worklet functions. */
export function modulePage(file) {
  const page = vm.createContext({});
  vm.runInContext(fs.readFileSync(path.join(root, 'web', file), 'utf8'), page, { filename: file });
  return page;
}

/** The processor class the module's worklet code registers under `name`, in a scope at `rate`,
    and the maths object M the page computes. */
export function moduleWorklet(file, mathName, workletName, name, rate = 48000) {
  const page = modulePage(file);
  const code = 'const B=(' + pageGlobals().verdaneWorkletBase.toString() + ')();' +
    'const M=(' + page[mathName].toString() + ')();(' + page[workletName].toString() + ')(B,M);';
  const newPort = () => ({ sent: [], onmessage: null, postMessage(m) { this.sent.push(structuredClone(m)); } });
  const scope = vm.createContext({ sampleRate: rate, registered: {}, newPort });
  vm.runInContext(`
    class AudioWorkletProcessor {
      constructor() { this.port = newPort(); }
    }
    function registerProcessor(name, cls) { registered[name] = cls; }
    ${code}`, scope, { filename: 'worklet' });
  return { Proc: scope.registered[name], M: page[mathName](), scope };
}

export const meters = (proc) => proc.port.sent.filter((m) => m.type === 'meter');


/** Runs a processor block by block over stereo input and, when `side` is given, a stereo side
    input; returns the two output channels. */
export function renderSide(proc, left, right, side, block = 128) {
  const n = left.length, outL = new Float32Array(n), outR = new Float32Array(n);
  for (let off = 0; off < n; off += block) {
    const m = Math.min(block, n - off), part = (x) => Float32Array.from(x.slice(off, off + m));
    const ins = [[part(left), part(right)]];
    if (side) ins.push([part(side), part(side)]);
    const outs = [[new Float32Array(m), new Float32Array(m)]];
    proc.process(ins, outs);
    outL.set(outs[0][0], off);
    outR.set(outs[0][1], off);
  }
  return [outL, outR];
}
