// BrelmTest, the command-line program built from the plug-in's own sources: the one ctest names in
// BRELM_TEST_TOOL, else the build tree's.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export function testTool() {
  const tool = process.env.BRELM_TEST_TOOL || path.join(root, 'build/tools/brelmtest/BrelmTest');
  if (!fs.existsSync(tool)) throw new Error(`BrelmTest is not built (${tool}); build the brelm_test_tool target or set BRELM_TEST_TOOL`);
  return tool;
}

/** Runs BrelmTest with args and returns what it printed. */
export function runTool(args) {
  return execFileSync(testTool(), args, { encoding: 'utf8', maxBuffer: 64 << 20 });
}
