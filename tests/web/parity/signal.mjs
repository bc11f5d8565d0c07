// The parity tests' input: seeded noise bursts of random level over a noise floor at -60 dB RMS,
// then a logarithmic sweep from 20 Hz to 20 kHz over the same floor; the two sides get their own
// noise, the sweep is the same on both.
export function paritySignal(rate, seconds, seed = 1) {
  const n = Math.round(rate * seconds), split = Math.round(0.55 * n);
  let s = seed >>> 0;
  const rand = () => { s = (Math.imul(s, 1664525) + 1013904223) >>> 0; return s / 4294967296; };
  const floor = 1e-3 * Math.sqrt(3); // uniform noise of RMS 1e-3
  const L = new Float32Array(n), R = new Float32Array(n);
  const burstLen = Math.round(0.06 * rate), every = Math.round(0.2 * rate), edge = Math.round(0.002 * rate);
  let level = 0;
  for (let i = 0; i < n; i++) {
    let l = floor * (2 * rand() - 1), r = floor * (2 * rand() - 1);
    if (i < split) {
      const k = i % every;
      if (k === 0) level = Math.pow(10, -(3 + 30 * rand()) / 20);
      if (k < burstLen) {
        const w = Math.min(1, k / edge, (burstLen - 1 - k) / edge), e = 0.5 - 0.5 * Math.cos(Math.PI * w);
        l += level * e * (2 * rand() - 1);
        r += level * e * (2 * rand() - 1);
      }
    } else {
      const t = (i - split) / rate, T = (n - split) / rate, k = Math.log(20000 / 20);
      const v = 0.3 * Math.sin(2 * Math.PI * 20 * T / k * (Math.exp(t / T * k) - 1));
      l += v; r += v;
    }
    L[i] = l; R[i] = r;
  }
  return { L, R, split };
}
