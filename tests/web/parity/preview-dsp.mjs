// The preview's own module table, taken out of the face script as it stands: the code builder
// (the text each worklet module is made of) and the state builder (face values to a processor's
// settings) of every module, run on a stand-in window that holds the frame and the module
// scripts the page would have loaded. Nothing of the table is restated here.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const read = (file) => fs.readFileSync(path.join(root, file), 'utf8');

/** From the first `head` in src to the brace that closes the block it opens, plus what follows
    up to the end of that line (the ";" of a `var X = {...};`). Strings in these pieces hold no
    braces. */
function blockText(src, head) {
  const start = src.indexOf(head);
  if (start < 0) throw new Error(`the face script has no "${head}"`);
  let depth = 0;
  for (let i = src.indexOf('{', start); i < src.length; i++) {
    if (src[i] === '{') depth++;
    else if (src[i] === '}' && --depth === 0) {
      const eol = src.indexOf('\n', i);
      return src.slice(start, eol < 0 ? src.length : eol);
    }
  }
  throw new Error(`"${head}" never closes`);
}

/** One line of src that starts (after indentation) with head. */
function lineText(src, head) {
  const m = src.split('\n').find((l) => l.trimStart().startsWith(head));
  if (!m) throw new Error(`the face script has no line "${head}"`);
  return m;
}

const face = read('web/brm.js');
const catalog = (() => {
  const c = vm.createContext({ window: {} });
  vm.runInContext(read('web/brm-catalog.js'), c);
  return c.window.BRM_CATALOG;
})();

/** The preview's table on a window that has loaded the frame and every module script that
    exists. Returns { DSP, window, ids, missing, defaults(id), lite(id), state(id, values), code(id), name(id), maths(id) }. */
export function previewTable() {
  const win = vm.createContext({});
  win.window = win;
  vm.runInContext(read('Shared/web/verdane-worklet.js'), win, { filename: 'verdane-worklet.js' });
  const pieces = [
    lineText(face, 'function lim('), lineText(face, 'function num('), lineText(face, 'var PREVIEW_BPM'),
    lineText(face, 'function pick('), lineText(face, 'function on('), blockText(face, 'function withFixed('),
    blockText(face, 'function framed('), blockText(face, 'function dspEntry('),
    blockText(face, 'function brmQuarlWorklet('), lineText(face, 'var EQ_WORKLET'), blockText(face, 'var DSP = {'),
  ];
  vm.runInContext(pieces.join('\n') + '\nwindow.__DSP = DSP;', win, { filename: 'brm.js (preview table)' });
  const DSP = win.__DSP;
  const missing = [];
  for (const id of Object.keys(DSP)) {
    const file = DSP[id].file;
    if (!file) continue;
    if (!fs.existsSync(path.join(root, 'web', file))) { missing.push(id); continue; }
    vm.runInContext(read(path.join('web', file)), win, { filename: file });
  }
  const row = (id) => catalog.find((m) => m.id === id);
  return {
    DSP, missing, window: win, ids: Object.keys(DSP).filter((id) => !missing.includes(id)),
    /** The face values a module starts with: its catalog defaults. */
    defaults: (id) => Object.fromEntries(row(id).params.map((p) => [p.id, p.def])),
    lite: (id) => row(id).params,
    state: (id, values) => DSP[id].state(values),
    code: (id) => DSP[id].code(),
    /** The module's maths as the page itself makes it (none for the EQ). */
    maths: (id) => {
      const stem = DSP[id].name.replace(/^verdane-/, ''), make = win['verdane' + stem[0].toUpperCase() + stem.slice(1) + 'Math'];
      return typeof make === 'function' ? make() : null;
    },
    name: (id) => DSP[id].name,
  };
}

/** The class a module's worklet code registers, in a fresh worklet scope at rate. */
export function processorClass(table, id, rate) {
  const newPort = () => ({ sent: [], onmessage: null, postMessage(m) { this.sent.push(m); } });
  const scope = vm.createContext({ sampleRate: rate, registered: {}, newPort });
  vm.runInContext(`
    class AudioWorkletProcessor { constructor() { this.port = newPort(); } }
    function registerProcessor(name, cls) { registered[name] = cls; }
    ${table.code(id)}`, scope, { filename: `${id} worklet` });
  const Cls = scope.registered[table.name(id)];
  if (typeof Cls !== 'function') throw new Error(`${id}'s code registers no "${table.name(id)}"`);
  return Cls;
}
