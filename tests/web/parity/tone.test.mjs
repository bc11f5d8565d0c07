// The page scripts of the EQ, saturator, tape and auto filter against their engines;
// the rows are in parity-rows.mjs.
import { parityTests } from './parity-rows.mjs';

parityTests('tone');
