// The plug-in's own engines on the same signals: BrelmTest --render runs one module of the
// registry offline (lite as the rack runs it, or its full layout) and prints its latency and
// report.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { runTool } from '../brelm-test-tool.mjs';

let serial = 0;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'brelm-render-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

/** One module engine over stereo input (two arrays of equal length) at rate in blocks of block.
    values: { id: number } for the chosen layout; changes: [{ at (a sample), values }], each taking
    effect from the first block that starts at or after it; host: { bpm, playing, ppq } (each optional).
    Returns { L, R, info } with info the printed summary (latency, params, report). */
export function renderNative(module, left, right, rate, { block = 128, full = false, values = {}, changes = [], host = {} } = {}) {
  const n = left.length, inter = new Float32Array(2 * n);
  for (let i = 0; i < n; i++) { inter[2 * i] = left[i]; inter[2 * i + 1] = right[i]; }
  const stem = path.join(scratch, `${process.pid}-${serial++}`);
  fs.writeFileSync(`${stem}.in`, Buffer.from(inter.buffer));
  const args = ['--render', module, `${stem}.in`, `${stem}.out`, String(rate), String(block)];
  for (const [k, v] of Object.entries(values)) args.push(`${k}=${v}`);
  for (const c of changes) {
    args.push('--at', String(c.at));
    for (const [k, v] of Object.entries(c.values)) args.push(`${k}=${v}`);
  }
  if (full) args.push('--full');
  if (host.bpm !== undefined) args.push('--bpm', String(host.bpm));
  if (host.playing) args.push('--playing');
  if (host.ppq !== undefined) args.push('--ppq', String(host.ppq));
  const info = JSON.parse(runTool(args));
  const bytes = fs.readFileSync(`${stem}.out`);
  fs.rmSync(`${stem}.in`); fs.rmSync(`${stem}.out`);
  const out = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  const L = new Float32Array(n), R = new Float32Array(n);
  for (let i = 0; i < n; i++) { L[i] = out[2 * i]; R[i] = out[2 * i + 1]; }
  return { L, R, info };
}
