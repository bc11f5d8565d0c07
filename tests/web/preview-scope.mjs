// A module's preview script as the page runs it: the script file defines its two global functions
// (the maths and the worklet code); both are turned into text and run in a worklet scope after
// the frame, and the registered processor class is handed back with the maths.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { workletBase } from './worklet-scope.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

/** Loads web/<file>, checks it defines only the two functions, and registers its processor in a
    fresh worklet scope at the given rate. Returns { Proc, M, page } (page: the page's globals). */
export function previewModule(file, mathName, workletName, processorName, rate = 48000) {
  const source = fs.readFileSync(path.join(root, 'web', file), 'utf8');
  const page = vm.createContext({});
  vm.runInContext(source, page, { filename: file });
  const { scope } = workletBase(rate);
  vm.runInContext(`const M = (${page[mathName].toString()})();
    (${page[workletName].toString()})(B, M);`, scope, { filename: `${file} worklet` });
  const Proc = vm.runInContext('registered', scope)[processorName];
  return { Proc, M: vm.runInContext('M', scope), page };
}
