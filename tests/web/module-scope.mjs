// A module's page script loaded as the page loads it: its maths function run on the page side,
// and the code the page builds for the worklet ("const B=(frame)();const M=(maths)();(worklet)(B,M);")
// run in a stub worklet scope, so the processor it registers can be driven block by block.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { pageGlobals, post, render } from './worklet-scope.mjs';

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

/** Two processors from make(), one never allowed to rest, through `loud`, twelve blocks of
    `quiet` (one render each) and then `after`: the other must have rested, its meter `keys` must read as the
    running one's (within 1e-9 at rest, 1e-6 after) and its output after waking must be within
    1e-6 of the running one's while `after` is heard (its peak above `heard`). A key may name
    an array of readings, compared one by one. Settings in `change`, when given, arrive with
    the silence. */
export function restsAsIfAwake(make, what, { loud, quiet, after, keys, heard = 0.01, change = null }) {
  const dozing = make(), awake = make();
  awake.settled = () => false;
  for (const p of [dozing, awake]) render(p, loud);
  if (change) for (const p of [dozing, awake]) post(p, { type: 'state', state: change });
  let slept = false;
  for (let k = 0; k < 12; k++) {
    for (const p of [dozing, awake]) render(p, quiet);
    slept = slept || dozing.resting;
  }
  assert.ok(slept && dozing.resting, `${what}: rests within twelve renders of silence`);
  assert.equal(awake.resting, false);
  const same = (when, tol) => {
    const [ma, mb] = [meters(dozing).at(-1), meters(awake).at(-1)];
    for (const key of keys) {
      const list = (v) => (v !== null && typeof v === 'object' ? Array.from(v) : [v]), a = list(ma[key]), b = list(mb[key]);
      assert.equal(a.length, b.length, `${what}: ${key} ${when}`);
      for (let k = 0; k < a.length; k++) assert.ok(Math.abs(a[k] - b[k]) <= tol, `${what}: ${key} ${k} ${when}: ${a[k]} vs ${b[k]}`);
    }
  };
  same('at rest', 1e-9);
  const [a, ar] = render(dozing, after), [b, br] = render(awake, after);
  let d = 0, level = 0;
  for (let i = 0; i < a.length; i++) {
    d = Math.max(d, Math.abs(a[i] - b[i]), Math.abs(ar[i] - br[i]));
    level = Math.max(level, Math.abs(a[i]));
  }
  assert.ok(level > heard && d < 1e-6, `${what}: the woken processor differs by ${d} (level ${level})`);
  assert.equal(dozing.resting, false);
  same('after', 1e-6);
}
