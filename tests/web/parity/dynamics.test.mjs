// The page scripts of the gate, compressor, de-esser and limiter against their engines;
// the rows are in parity-rows.mjs.
import { coverageTest, parityTests } from './parity-rows.mjs';

parityTests('dynamics');
coverageTest();
