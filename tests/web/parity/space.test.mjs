// The page scripts of the denoiser, effects board, delay and reverb against their engines;
// the rows are in parity-rows.mjs.
import { parityTests } from './parity-rows.mjs';

parityTests('space');
