// The page's effect frame for the browser preview. verdaneWorkletBase is turned into text and put
// in front of each module's worklet code, which calls it once inside the AudioWorklet scope; it
// therefore uses nothing but that scope (sampleRate, AudioWorkletProcessor) and the built-ins.
// It returns the frame (VerdaneProcessor, the twin of the plug-in's effect frame) and the shared
// blocks the modules are made of, twins of the plug-in's own: the same designs and tables.
function verdaneWorkletBase() {
  'use strict';

  const DLEN = 131072;          // dry ring length
  const DMASK = DLEN - 1;
  const LIMIT = 64;             // inputs are held to +-LIMIT
  const MAX_LAT = DLEN - 4096;
  const OS_LATENCY = 80;        // Oversampler, base-rate samples
  const OS_MORE_LATENCY = 3;    // an OversamplerMore inside the 4x stage
  const ADAA_LATENCY = 1;       // Adaa.flat at 4x, in base-rate samples

  // ---- samples ----
  const tiny = (v) => v > -1e-20 && v < 1e-20;
  const clean = (v) => (typeof v !== 'number' || v !== v || tiny(v)) ? 0 : (v > LIMIT ? LIMIT : v < -LIMIT ? -LIMIT : v);
  const num = (v, lo, hi, fallback) => (typeof v === 'number' && v === v) ? Math.min(hi, Math.max(lo, v)) : fallback;

  // ---- second-order sections ----
  // [b0, b1, b2, a1, a2], normalised by a0; written into `out` when one is given (no new array).
  function biquad(type, f, q, fs, gainDb, out) {
    f = Math.min(Math.max(f, 5), 0.45 * fs);
    const w = 2 * Math.PI * f / fs, c = Math.cos(w), s = Math.sin(w);
    const alpha = s / (2 * Math.max(q, 0.05));
    let b0, b1, b2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    switch (type) {
      case 'lowpass': b0 = b2 = (1 - c) / 2; b1 = 1 - c; break;
      case 'highpass': b0 = b2 = (1 + c) / 2; b1 = -(1 + c); break;
      case 'bandpass': b0 = alpha; b1 = 0; b2 = -alpha; break;
      case 'notch': b0 = 1; b1 = -2 * c; b2 = 1; break;
      case 'allpass': b0 = 1 - alpha; b1 = -2 * c; b2 = 1 + alpha; break;
      case 'peak': {
        const A = Math.pow(10, gainDb / 40);
        b0 = 1 + alpha * A; b1 = -2 * c; b2 = 1 - alpha * A;
        a0 = 1 + alpha / A; a2 = 1 - alpha / A;
        break;
      }
      case 'lowshelf': {
        const A = Math.pow(10, gainDb / 40), r = 2 * Math.sqrt(A) * alpha;
        b0 = A * ((A + 1) - (A - 1) * c + r);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - r);
        a0 = (A + 1) + (A - 1) * c + r;
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - r;
        break;
      }
      default: {
        const A = Math.pow(10, gainDb / 40), r = 2 * Math.sqrt(A) * alpha;
        b0 = A * ((A + 1) + (A - 1) * c + r);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - r);
        a0 = (A + 1) - (A - 1) * c + r;
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - r;
      }
    }
    if (!out) return [b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0];
    out[0] = b0 / a0; out[1] = b1 / a0; out[2] = b2 / a0; out[3] = a1 / a0; out[4] = a2 / a0;
    return out;
  }

  // One sample through coefficients c with memory z (two numbers), transposed direct form II.
  function filt(c, z, x) {
    const y = c[0] * x + z[0];
    z[0] = c[1] * x - c[3] * y + z[1];
    z[1] = c[2] * x - c[4] * y;
    return y;
  }

  // Filter memories that went bad or denormal start again from zero.
  function flush(z) {
    for (let i = 0; i < z.length; i++) if (!Number.isFinite(z[i]) || tiny(z[i])) z[i] = 0;
  }

  // ---- half-band oversampling ----
  function besselI0(x) {
    let sum = 1, term = 1;
    for (let j = 1; j < 40; j++) {
      const r = x / (2 * j);
      term *= r * r;
      sum += term;
    }
    return sum;
  }

  // The odd taps of a Kaiser-windowed half-band of length 2M + 1, summing to 0.25.
  function halfband(M, beta) {
    const D = (M + 1) >> 1, c = new Float64Array(D), i0b = besselI0(beta);
    let sum = 0;
    for (let i = 0; i < D; i++) {
      const k = 2 * i + 1, r = k / (M + 1);
      c[i] = Math.sin(Math.PI * k / 2) / (Math.PI * k) * besselI0(beta * Math.sqrt(1 - r * r)) / i0b;
      sum += c[i];
    }
    const scale = 0.25 / sum;
    for (let i = 0; i < D; i++) c[i] *= scale;
    return c;
  }

  const HB = halfband(71, 10.5);   // 1x <-> 2x, 143 taps
  const HB2 = halfband(15, 13);    // 2x <-> 4x, 31 taps
  const HB3 = halfband(11, 12);    // 4x <-> 8x, 23 taps

  // A per-sample stage run at four times the rate: stage(v, phase 0..3) is called four times per
  // input sample, in time order. Hot loops may call up(v, u), work on u[0..3] in place and hand
  // them to down(u), which is the same step without a call per 4x sample. Each ring is kept twice
  // over (an entry written at p and p + its length), so a filter reads it without wrapping.
  class Oversampler {
    constructor() {
      this.H = HB; this.H2 = HB2;
      this.x = new Float64Array(256); this.w = new Float64Array(512);
      this.bx = new Float64Array(128); this.bw = new Float64Array(256);
      this.i = 0; this.j = 0;
      this.u = new Float64Array(4);
    }

    reset() {
      this.x.fill(0); this.w.fill(0); this.bx.fill(0); this.bw.fill(0);
      this.i = 0; this.j = 0;
    }

    step(v, stage) {
      const u = this.u;
      this.up(v, u);
      for (let ph = 0; ph < 4; ph++) u[ph] = stage(u[ph], ph);
      return this.down(u);
    }

    // The four 4x samples of input v, into u.
    up(v, u) {
      u[0] = v;
      this.upIn(u);
    }

    // The same for the input in u[0]: a hot loop calling it boxes no number.
    upIn(u) {
      const H = this.H, H2 = this.H2, x = this.x, bx = this.bx;
      const p = this.i & 127, q = this.j & 63;
      x[p] = x[p + 128] = u[0];
      // x[(i - 36 - t) & 127] and x[(i - 35 + t) & 127]
      const a = p + 92, b = p + 93;
      // Four running sums, so the adds need not wait on each other.
      let o0 = 0, o1 = 0, o2 = 0, o3 = 0;
      for (let t = 0; t < 36; t += 4) {
        o0 += H[t] * (x[a - t] + x[b + t]);
        o1 += H[t + 1] * (x[a - t - 1] + x[b + t + 1]);
        o2 += H[t + 2] * (x[a - t - 2] + x[b + t + 2]);
        o3 += H[t + 3] * (x[a - t - 3] + x[b + t + 3]);
      }
      const o = (o0 + o1) + (o2 + o3);
      const q1 = (q + 1) & 63;
      bx[q] = bx[q + 64] = x[a];
      bx[q1] = bx[q1 + 64] = 2 * o;
      // The sum of H2[t] (bx[(k - 8 - t) & 63] + bx[(k - 7 + t) & 63]) for k = j and j + 1,
      // written out: the same adds in the same order as a loop over t.
      const c0 = q + 56, c1 = q1 + 56;
      u[0] = bx[c0];
      u[1] = 2 * (H2[0] * (bx[c0] + bx[c0 + 1]) + H2[1] * (bx[c0 - 1] + bx[c0 + 2]) + H2[2] * (bx[c0 - 2] + bx[c0 + 3])
        + H2[3] * (bx[c0 - 3] + bx[c0 + 4]) + H2[4] * (bx[c0 - 4] + bx[c0 + 5]) + H2[5] * (bx[c0 - 5] + bx[c0 + 6])
        + H2[6] * (bx[c0 - 6] + bx[c0 + 7]) + H2[7] * (bx[c0 - 7] + bx[c0 + 8]));
      u[2] = bx[c1];
      u[3] = 2 * (H2[0] * (bx[c1] + bx[c1 + 1]) + H2[1] * (bx[c1 - 1] + bx[c1 + 2]) + H2[2] * (bx[c1 - 2] + bx[c1 + 3])
        + H2[3] * (bx[c1 - 3] + bx[c1 + 4]) + H2[4] * (bx[c1 - 4] + bx[c1 + 5]) + H2[5] * (bx[c1 - 5] + bx[c1 + 6])
        + H2[6] * (bx[c1 - 6] + bx[c1 + 7]) + H2[7] * (bx[c1 - 7] + bx[c1 + 8]));
    }

    // The output for the four worked 4x samples u of the last up().
    down(u) {
      this.downIn(u);
      return u[0];
    }

    // The same, the output left in u[0]: a hot loop calling it boxes no number.
    downIn(u) {
      const H = this.H, H2 = this.H2, w = this.w, bw = this.bw, i = this.i, j = this.j;
      const r = (2 * i) & 255, k0 = (2 * j) & 127, k1 = (2 * j + 2) & 127;
      bw[k0] = bw[k0 + 128] = u[0];
      bw[k0 + 1] = bw[k0 + 129] = u[1];
      // centred on 2 (j - 8); written out as above
      const e0 = k0 + 112;
      w[r] = w[r + 256] = 0.5 * bw[e0] + H2[0] * (bw[e0 - 1] + bw[e0 + 1]) + H2[1] * (bw[e0 - 3] + bw[e0 + 3])
        + H2[2] * (bw[e0 - 5] + bw[e0 + 5]) + H2[3] * (bw[e0 - 7] + bw[e0 + 7]) + H2[4] * (bw[e0 - 9] + bw[e0 + 9])
        + H2[5] * (bw[e0 - 11] + bw[e0 + 11]) + H2[6] * (bw[e0 - 13] + bw[e0 + 13]) + H2[7] * (bw[e0 - 15] + bw[e0 + 15]);
      bw[k1] = bw[k1 + 128] = u[2];
      bw[k1 + 1] = bw[k1 + 129] = u[3];
      const e1 = k1 + 112;
      w[r + 1] = w[r + 257] = 0.5 * bw[e1] + H2[0] * (bw[e1 - 1] + bw[e1 + 1]) + H2[1] * (bw[e1 - 3] + bw[e1 + 3])
        + H2[2] * (bw[e1 - 5] + bw[e1 + 5]) + H2[3] * (bw[e1 - 7] + bw[e1 + 7]) + H2[4] * (bw[e1 - 9] + bw[e1 + 9])
        + H2[5] * (bw[e1 - 11] + bw[e1 + 11]) + H2[6] * (bw[e1 - 13] + bw[e1 + 13]) + H2[7] * (bw[e1 - 15] + bw[e1 + 15]);
      // centred on 2 (i - 36)
      const c = r + 184;
      let y0 = 0.5 * w[c], y1 = 0, y2 = 0, y3 = 0;
      for (let t = 0; t < 36; t += 4) {
        y0 += H[t] * (w[c - 2 * t - 1] + w[c + 2 * t + 1]);
        y1 += H[t + 1] * (w[c - 2 * t - 3] + w[c + 2 * t + 3]);
        y2 += H[t + 2] * (w[c - 2 * t - 5] + w[c + 2 * t + 5]);
        y3 += H[t + 3] * (w[c - 2 * t - 7] + w[c + 2 * t + 7]);
      }
      u[0] = (y0 + y1) + (y2 + y3);
      this.i = (i + 1) & 65535;
      this.j = (j + 2) & 65535;
    }

    // The four 4x samples of each input src[k], k < n, into dst[4k..4k+3] (dst may be src when
    // n is 1), as n upIn calls with the ring positions moved on between them as the downs would:
    // the positions themselves stay where they are, for the downBlock that follows.
    upBlock(src, n, dst) {
      const H = this.H, H2 = this.H2, x = this.x, bx = this.bx, i = this.i, j = this.j;
      const h0 = H[0], h1 = H[1], h2 = H[2], h3 = H[3], h4 = H[4], h5 = H[5];
      const h6 = H[6], h7 = H[7], h8 = H[8], h9 = H[9], h10 = H[10], h11 = H[11];
      const h12 = H[12], h13 = H[13], h14 = H[14], h15 = H[15], h16 = H[16], h17 = H[17];
      const h18 = H[18], h19 = H[19], h20 = H[20], h21 = H[21], h22 = H[22], h23 = H[23];
      const h24 = H[24], h25 = H[25], h26 = H[26], h27 = H[27], h28 = H[28], h29 = H[29];
      const h30 = H[30], h31 = H[31], h32 = H[32], h33 = H[33], h34 = H[34], h35 = H[35];
      const g0 = H2[0], g1 = H2[1], g2 = H2[2], g3 = H2[3], g4 = H2[4], g5 = H2[5];
      const g6 = H2[6], g7 = H2[7];
      for (let k = 0; k < n; k++) {
        const p = (i + k) & 127, q = (j + 2 * k) & 63, q1 = (q + 1) & 63;
        x[p] = x[p + 128] = src[k];
        // x[(i - 36 - t) & 127] and x[(i - 35 + t) & 127]; four running sums, so the adds need
        // not wait on each other
        const a = p + 92, b = p + 93;
        const o0 = 0 + h0 * (x[a] + x[b]) + h4 * (x[a - 4] + x[b + 4]) + h8 * (x[a - 8] + x[b + 8])
          + h12 * (x[a - 12] + x[b + 12]) + h16 * (x[a - 16] + x[b + 16]) + h20 * (x[a - 20] + x[b + 20])
          + h24 * (x[a - 24] + x[b + 24]) + h28 * (x[a - 28] + x[b + 28]) + h32 * (x[a - 32] + x[b + 32]);
        const o1 = 0 + h1 * (x[a - 1] + x[b + 1]) + h5 * (x[a - 5] + x[b + 5]) + h9 * (x[a - 9] + x[b + 9])
          + h13 * (x[a - 13] + x[b + 13]) + h17 * (x[a - 17] + x[b + 17]) + h21 * (x[a - 21] + x[b + 21])
          + h25 * (x[a - 25] + x[b + 25]) + h29 * (x[a - 29] + x[b + 29]) + h33 * (x[a - 33] + x[b + 33]);
        const o2 = 0 + h2 * (x[a - 2] + x[b + 2]) + h6 * (x[a - 6] + x[b + 6]) + h10 * (x[a - 10] + x[b + 10])
          + h14 * (x[a - 14] + x[b + 14]) + h18 * (x[a - 18] + x[b + 18]) + h22 * (x[a - 22] + x[b + 22])
          + h26 * (x[a - 26] + x[b + 26]) + h30 * (x[a - 30] + x[b + 30]) + h34 * (x[a - 34] + x[b + 34]);
        const o3 = 0 + h3 * (x[a - 3] + x[b + 3]) + h7 * (x[a - 7] + x[b + 7]) + h11 * (x[a - 11] + x[b + 11])
          + h15 * (x[a - 15] + x[b + 15]) + h19 * (x[a - 19] + x[b + 19]) + h23 * (x[a - 23] + x[b + 23])
          + h27 * (x[a - 27] + x[b + 27]) + h31 * (x[a - 31] + x[b + 31]) + h35 * (x[a - 35] + x[b + 35]);
        const o = (o0 + o1) + (o2 + o3);
        bx[q] = bx[q + 64] = x[a];
        bx[q1] = bx[q1 + 64] = 2 * o;
        // the sum of H2[t] (bx[(m - 8 - t) & 63] + bx[(m - 7 + t) & 63]) for m = j and j + 1,
        // written out: the same adds in the same order as a loop over t
        const c0 = q + 56, c1 = q1 + 56, d = 4 * k;
        dst[d] = bx[c0];
        dst[d + 1] = 2 * (g0 * (bx[c0] + bx[c0 + 1]) + g1 * (bx[c0 - 1] + bx[c0 + 2]) + g2 * (bx[c0 - 2] + bx[c0 + 3])
          + g3 * (bx[c0 - 3] + bx[c0 + 4]) + g4 * (bx[c0 - 4] + bx[c0 + 5]) + g5 * (bx[c0 - 5] + bx[c0 + 6])
          + g6 * (bx[c0 - 6] + bx[c0 + 7]) + g7 * (bx[c0 - 7] + bx[c0 + 8]));
        dst[d + 2] = bx[c1];
        dst[d + 3] = 2 * (g0 * (bx[c1] + bx[c1 + 1]) + g1 * (bx[c1 - 1] + bx[c1 + 2]) + g2 * (bx[c1 - 2] + bx[c1 + 3])
          + g3 * (bx[c1 - 3] + bx[c1 + 4]) + g4 * (bx[c1 - 4] + bx[c1 + 5]) + g5 * (bx[c1 - 5] + bx[c1 + 6])
          + g6 * (bx[c1 - 6] + bx[c1 + 7]) + g7 * (bx[c1 - 7] + bx[c1 + 8]));
      }
    }

    // The output for each four worked 4x samples src[4k..4k+3] of the last upBlock, into dst[k]
    // (dst may be src): n downIn calls.
    downBlock(src, n, dst) {
      const H = this.H, H2 = this.H2, w = this.w, bw = this.bw;
      const h0 = H[0], h1 = H[1], h2 = H[2], h3 = H[3], h4 = H[4], h5 = H[5];
      const h6 = H[6], h7 = H[7], h8 = H[8], h9 = H[9], h10 = H[10], h11 = H[11];
      const h12 = H[12], h13 = H[13], h14 = H[14], h15 = H[15], h16 = H[16], h17 = H[17];
      const h18 = H[18], h19 = H[19], h20 = H[20], h21 = H[21], h22 = H[22], h23 = H[23];
      const h24 = H[24], h25 = H[25], h26 = H[26], h27 = H[27], h28 = H[28], h29 = H[29];
      const h30 = H[30], h31 = H[31], h32 = H[32], h33 = H[33], h34 = H[34], h35 = H[35];
      const g0 = H2[0], g1 = H2[1], g2 = H2[2], g3 = H2[3], g4 = H2[4], g5 = H2[5];
      const g6 = H2[6], g7 = H2[7];
      let i = this.i, j = this.j;
      for (let k = 0; k < n; k++) {
        const r = (2 * i) & 255, k0 = (2 * j) & 127, k1 = (2 * j + 2) & 127, s = 4 * k;
        bw[k0] = bw[k0 + 128] = src[s];
        bw[k0 + 1] = bw[k0 + 129] = src[s + 1];
        // centred on 2 (j - 8); written out as above
        const e0 = k0 + 112;
        w[r] = w[r + 256] = 0.5 * bw[e0] + g0 * (bw[e0 - 1] + bw[e0 + 1]) + g1 * (bw[e0 - 3] + bw[e0 + 3])
          + g2 * (bw[e0 - 5] + bw[e0 + 5]) + g3 * (bw[e0 - 7] + bw[e0 + 7]) + g4 * (bw[e0 - 9] + bw[e0 + 9])
          + g5 * (bw[e0 - 11] + bw[e0 + 11]) + g6 * (bw[e0 - 13] + bw[e0 + 13]) + g7 * (bw[e0 - 15] + bw[e0 + 15]);
        bw[k1] = bw[k1 + 128] = src[s + 2];
        bw[k1 + 1] = bw[k1 + 129] = src[s + 3];
        const e1 = k1 + 112;
        w[r + 1] = w[r + 257] = 0.5 * bw[e1] + g0 * (bw[e1 - 1] + bw[e1 + 1]) + g1 * (bw[e1 - 3] + bw[e1 + 3])
          + g2 * (bw[e1 - 5] + bw[e1 + 5]) + g3 * (bw[e1 - 7] + bw[e1 + 7]) + g4 * (bw[e1 - 9] + bw[e1 + 9])
          + g5 * (bw[e1 - 11] + bw[e1 + 11]) + g6 * (bw[e1 - 13] + bw[e1 + 13]) + g7 * (bw[e1 - 15] + bw[e1 + 15]);
        // centred on 2 (i - 36)
        const c = r + 184;
        const y0 = 0.5 * w[c] + h0 * (w[c - 1] + w[c + 1]) + h4 * (w[c - 9] + w[c + 9]) + h8 * (w[c - 17] + w[c + 17])
          + h12 * (w[c - 25] + w[c + 25]) + h16 * (w[c - 33] + w[c + 33]) + h20 * (w[c - 41] + w[c + 41])
          + h24 * (w[c - 49] + w[c + 49]) + h28 * (w[c - 57] + w[c + 57]) + h32 * (w[c - 65] + w[c + 65]);
        const y1 = 0 + h1 * (w[c - 3] + w[c + 3]) + h5 * (w[c - 11] + w[c + 11]) + h9 * (w[c - 19] + w[c + 19])
          + h13 * (w[c - 27] + w[c + 27]) + h17 * (w[c - 35] + w[c + 35]) + h21 * (w[c - 43] + w[c + 43])
          + h25 * (w[c - 51] + w[c + 51]) + h29 * (w[c - 59] + w[c + 59]) + h33 * (w[c - 67] + w[c + 67]);
        const y2 = 0 + h2 * (w[c - 5] + w[c + 5]) + h6 * (w[c - 13] + w[c + 13]) + h10 * (w[c - 21] + w[c + 21])
          + h14 * (w[c - 29] + w[c + 29]) + h18 * (w[c - 37] + w[c + 37]) + h22 * (w[c - 45] + w[c + 45])
          + h26 * (w[c - 53] + w[c + 53]) + h30 * (w[c - 61] + w[c + 61]) + h34 * (w[c - 69] + w[c + 69]);
        const y3 = 0 + h3 * (w[c - 7] + w[c + 7]) + h7 * (w[c - 15] + w[c + 15]) + h11 * (w[c - 23] + w[c + 23])
          + h15 * (w[c - 31] + w[c + 31]) + h19 * (w[c - 39] + w[c + 39]) + h23 * (w[c - 47] + w[c + 47])
          + h27 * (w[c - 55] + w[c + 55]) + h31 * (w[c - 63] + w[c + 63]) + h35 * (w[c - 71] + w[c + 71]);
        dst[k] = (y0 + y1) + (y2 + y3);
        i = (i + 1) & 65535;
        j = (j + 2) & 65535;
      }
      this.i = i; this.j = j;
    }

  }

  // One more doubling, typically inside an Oversampler stage: stage(v, phase 0..1) twice per
  // sample; or, for hot loops, up(src, n, dst) takes n samples to 2n, the caller works them in
  // place, and down(src, n, dst) takes the 2n back to n (the same steps, in batches; samples stay
  // in arrays, so none is boxed between calls). Rings kept twice over as above.
  class OversamplerMore {
    constructor() {
      this.H3 = HB3;
      this.x = new Float64Array(64); this.w = new Float64Array(128);
      this.i = 0;
      this.u = new Float64Array(2); this.one = new Float64Array(1);
    }

    reset() {
      this.x.fill(0); this.w.fill(0);
      this.i = 0;
    }

    step(v, stage) {
      const u = this.u, one = this.one;
      one[0] = v;
      this.up(one, 1, u);
      u[0] = stage(u[0], 0);
      u[1] = stage(u[1], 1);
      this.down(u, 1, one);
      return one[0];
    }

    up(src, n, dst) {
      const H3 = this.H3, x = this.x, i = this.i;
      const g0 = H3[0], g1 = H3[1], g2 = H3[2], g3 = H3[3], g4 = H3[4], g5 = H3[5];
      for (let k = 0; k < n; k++) {
        const p = (i + k) & 31;
        x[p] = x[p + 32] = src[k];
        // The sum of H3[t] (x[(i - 6 - t) & 31] + x[(i - 5 + t) & 31]), written out as above.
        const a = p + 26;
        dst[2 * k] = x[a];
        dst[2 * k + 1] = 2 * (g0 * (x[a] + x[a + 1]) + g1 * (x[a - 1] + x[a + 2]) + g2 * (x[a - 2] + x[a + 3])
          + g3 * (x[a - 3] + x[a + 4]) + g4 * (x[a - 4] + x[a + 5]) + g5 * (x[a - 5] + x[a + 6]));
      }
    }

    down(src, n, dst) {
      const H3 = this.H3, w = this.w;
      const g0 = H3[0], g1 = H3[1], g2 = H3[2], g3 = H3[3], g4 = H3[4], g5 = H3[5];
      let i = this.i;
      for (let k = 0; k < n; k++) {
        const r = (2 * i) & 63;
        w[r] = w[r + 64] = src[2 * k];
        w[r + 1] = w[r + 65] = src[2 * k + 1];
        // centred on 2 (i - 6); written out as above
        const c = r + 52;
        dst[k] = 0.5 * w[c] + g0 * (w[c - 1] + w[c + 1]) + g1 * (w[c - 3] + w[c + 3]) + g2 * (w[c - 5] + w[c + 5])
          + g3 * (w[c - 7] + w[c + 7]) + g4 * (w[c - 9] + w[c + 9]) + g5 * (w[c - 11] + w[c + 11]);
        i = (i + 1) & 65535;
      }
      this.i = i;
    }
  }

  // ---- anti-aliased curves ----
  // A curve f averaged over the line from the previous input by its antiderivative F; flat() adds
  // the correction that undoes the averaging's top-end droop (made for 4x rates).
  class Adaa {
    constructor(f, F) {
      this.f = f; this.F = F;
      this.z = new Float64Array(8);
      this.reset();
    }

    reset() {
      this.x1 = 0; this.F1 = this.F(0);
      this.z.fill(0); this.zi = 0;
    }

    // After a change of curve (or of x1): the carried antiderivative belongs to the old one.
    changed() { this.F1 = this.F(this.x1); }

    // The averaging alone, half a sample late.
    step(x) {
      const d = x - this.x1, Fx = this.F(x);
      const y = (d > 1e-5 || d < -1e-5) ? (Fx - this.F1) / d : this.f(0.5 * (x + this.x1));
      this.x1 = x; this.F1 = Fx;
      return y;
    }

    // Averaged and corrected, four samples late.
    flat(x) {
      const z = this.z, i = this.zi;
      z[i] = this.step(x);
      const out = 1.0000022593760896 * (0.7368669226425726 * (z[(i - 3) & 7] + z[(i - 4) & 7])
        - 0.30801216332569653 * (z[(i - 2) & 7] + z[(i - 5) & 7])
        + 0.08130957840902053 * (z[(i - 1) & 7] + z[(i - 6) & 7])
        - 0.010165467411389073 * (z[i] + z[(i - 7) & 7]));
      this.zi = (i + 1) & 7;
      return out;
    }
  }

  const LN2 = Math.log(2);
  const curves = {
    tanh: { f: Math.tanh, F: (x) => { const a = Math.abs(x); return a + Math.log1p(Math.exp(-2 * a)) - LN2; } },
    clip: {
      f: (x) => x > 1 ? 1 : x < -1 ? -1 : x,
      F: (x) => x > 1 ? x - 0.5 : x < -1 ? -x - 0.5 : x * x / 2,
    },
    soft: { f: (x) => x / Math.sqrt(1 + x * x), F: (x) => Math.sqrt(1 + x * x) },
    fold: {
      f: (x) => Math.sin(Math.PI * x / 2) * 2 / Math.PI,
      F: (x) => -Math.cos(Math.PI * x / 2) * 4 / (Math.PI * Math.PI),
    },
    tube: {
      f: (x) => x >= 0 ? 1 - Math.exp(-x) : -(1 - Math.exp(0.6 * x)) / 0.6,
      F: (x) => x >= 0 ? x + Math.exp(-x) : (Math.exp(0.6 * x) / 0.6 - x) / 0.6 + 1 - 2.7777777777777777,
    },
  };

  // The antiderivative through 0 of a curve without a closed form: integrated once per cell by
  // Boole's rule, read back by cubic Hermite interpolation with the curve as the slope; beyond the
  // range the curve counts as flat.
  function antiderivative(f, lo = -64, hi = 64, n = 16384) {
    const h = (hi - lo) / n, fv = new Float64Array(n + 1), Fv = new Float64Array(n + 1);
    for (let i = 0; i <= n; i++) fv[i] = f(lo + i * h);
    for (let i = 0; i < n; i++) {
      const a = lo + i * h;
      Fv[i + 1] = Fv[i] + h / 90 * (7 * fv[i] + 32 * f(a + h / 4) + 12 * f(a + h / 2) + 32 * f(a + 3 * h / 4) + 7 * fv[i + 1]);
    }
    const at = (x) => {
      if (x <= lo) return Fv[0] + fv[0] * (x - lo);
      if (x >= hi) return Fv[n] + fv[n] * (x - hi);
      const u = (x - lo) / h, i = Math.min(n - 1, Math.floor(u)), t = u - i, t2 = t * t, t3 = t2 * t;
      return (2 * t3 - 3 * t2 + 1) * Fv[i] + (t3 - 2 * t2 + t) * h * fv[i]
        + (-2 * t3 + 3 * t2) * Fv[i + 1] + (t3 - t2) * h * fv[i + 1];
    };
    const F0 = lo < 0 && 0 < hi ? at(0) : 0;
    return (x) => at(x) - F0;
  }

  // ---- spectra ----
  const plans = new Map();
  function planFor(n) {
    let p = plans.get(n);
    if (p) return p;
    let bits = 0;
    while ((1 << bits) < n) bits++;
    const rev = new Int32Array(n), cos = new Float64Array(n >> 1), sin = new Float64Array(n >> 1);
    for (let j = 0; j < n; j++) {
      let r = 0;
      for (let b = 0; b < bits; b++) if (j & (1 << b)) r |= 1 << (bits - 1 - b);
      rev[j] = r;
    }
    for (let k = 0; k < n >> 1; k++) {
      cos[k] = Math.cos(2 * Math.PI * k / n);
      sin[k] = Math.sin(2 * Math.PI * k / n);
    }
    p = { rev, cos, sin };
    plans.set(n, p);
    return p;
  }

  // In-place complex transform of a power-of-two length; forward unscaled, inverse divided by n.
  function fft(re, im, inverse) {
    const n = re.length, p = planFor(n), rev = p.rev;
    for (let i = 0; i < n; i++) {
      const r = rev[i];
      if (i < r) {
        let t = re[i]; re[i] = re[r]; re[r] = t;
        t = im[i]; im[i] = im[r]; im[r] = t;
      }
    }
    // The butterflies of a stage are independent: each twiddle is read once and used down the stage.
    const sign = inverse ? 1 : -1, cos = p.cos, sin = p.sin;
    for (let len = 2; len <= n; len *= 2) {
      const half = len >> 1, stride = n / len;
      for (let j = 0; j < half; j++) {
        const k = j * stride, wr = cos[k], wi = sign * sin[k];
        for (let a = j; a < n; a += len) {
          const b = a + half;
          const xr = re[b] * wr - im[b] * wi, xi = re[b] * wi + im[b] * wr;
          re[b] = re[a] - xr; im[b] = im[a] - xi;
          re[a] += xr; im[a] += xi;
        }
      }
    }
    if (inverse) {
      // n is a power of two: multiplying by 1/n is the same as dividing.
      const inv = 1 / n;
      for (let i = 0; i < n; i++) { re[i] *= inv; im[i] *= inv; }
    }
  }

  // Short-time processing of one channel: sine windows in and out at a hop of a quarter window,
  // work(re, im, channel) on each spectrum; step() returns each sample `size` samples late.
  class Spectral {
    constructor(size) {
      this.size = size; this.hop = size >> 2;
      this.win = new Float64Array(size);
      for (let i = 0; i < size; i++) this.win[i] = Math.sin(Math.PI * (i + 0.5) / size);
      this.inp = new Float64Array(size); this.acc = new Float64Array(size);
      this.re = new Float64Array(size); this.im = new Float64Array(size);
      this.reset();
    }

    reset() {
      this.inp.fill(0); this.acc.fill(0);
      this.ipos = 0; this.opos = 0; this.fill = 0;
    }

    step(x, work, channel) {
      const size = this.size, inp = this.inp, acc = this.acc;
      inp[this.ipos] = x;
      this.ipos = (this.ipos + 1) % size;
      const y = acc[this.opos];
      acc[this.opos] = 0;
      this.opos = (this.opos + 1) % size;
      if (++this.fill < this.hop) return y;
      this.fill = 0;
      const re = this.re, im = this.im, win = this.win;
      for (let i = 0; i < size; i++) { re[i] = inp[(this.ipos + i) % size] * win[i]; im[i] = 0; }
      fft(re, im, false);
      work(re, im, channel);
      fft(re, im, true);
      // Four sine-squared windows overlap to 2.
      for (let i = 0; i < size; i++) acc[(this.opos + i) % size] += 0.5 * win[i] * re[i];
      return y;
    }
  }

  // ---- the song's clock ----
  // The phase 0..1 of something that runs with the song: locked to the position while the song
  // plays (a drift closed over 15 ms), free at hz otherwise.
  const wrap01 = (p) => { p -= Math.floor(p); return p >= 0 && p < 1 ? p : 0; };
  class SongPhase {
    constructor() { this.reset(); }

    reset() { this.phase = 0; this.inc = 0; this.locked = false; }

    // The phase of the block's first sample.
    block(host, beats, hz, n, fs) {
      const lock = !!(host && host.playing && host.hasPosition && beats > 0 && host.bpm > 0);
      this.inc = (lock ? host.bpm / 60 / beats : hz) / fs;
      if (lock) {
        const q = host.ppq / beats;
        let d = (q - Math.floor(q)) - this.phase;
        d -= Math.round(d);
        if (this.locked && Math.abs(d) >= 1e-7) this.phase += d * (1 - Math.exp(-n / (fs * 0.015)));
        else this.phase += d;
      }
      this.locked = lock;
      const p0 = wrap01(this.phase);
      this.phase = wrap01(p0 + this.inc * n);
      return p0;
    }
  }

  // ---- the frame ----
  const glide = (v, target, k) => {
    const next = v + (target - v) * k;
    return Math.abs(target - next) < 1e-5 ? target : next;
  };
  const usable = (ch, n) => ch && ch.length === n ? ch : null;
  // Every sample exactly zero (a missing channel is silence); any other value, tiny or not a
  // number, counts as sound.
  function silent(src, n) {
    if (!src) return true;
    for (let i = 0; i < n; i++) if (src[i] !== 0) return false;
    return true;
  }

  // dst[0..n) = the cleaned src (silence when there is none); returns the largest magnitude.
  function cleanInto(dst, src, n) {
    if (!src) { dst.fill(0); return 0; }
    let pk = 0;
    for (let i = 0; i < n; i++) {
      const v = src[i];
      const c = (typeof v !== 'number' || v !== v || (v > -1e-20 && v < 1e-20)) ? 0 : (v > LIMIT ? LIMIT : v < -LIMIT ? -LIMIT : v);
      dst[i] = c;
      const r = dst[i], m = r < 0 ? -r : r;   // the peak of what was kept, as the buffer holds it
      if (m > pk) pk = m;
    }
    return pk;
  }

  // A module's processor extends this with its settings description and supplies start(),
  // reset(), latencyFor(p) and run(L, R, n), and optionally report(), changed(p) and message(d).
  // A module that can tell it is at rest on silence supplies settled() (and, for what must keep
  // time while it rests, slept(n)): the frame then stops running it on silence, as the plug-in's
  // frame does.
  class VerdaneProcessor extends AudioWorkletProcessor {
    constructor(settings) {
      super();
      this.fs = sampleRate;
      this.settings = Object.assign({
        mix: { min: 0, max: 100, def: 100 },
        out: { min: -48, max: 48, def: 0 },
        bypass: { bool: true, def: false },
      }, settings || {});
      this.p = {};
      for (const k of Object.keys(this.settings)) this.p[k] = this.settings[k].def;
      this.ready = false;
      this.faults = 0;
      this.n = 0;
      // Numbers that take fractions are made with one first: V8 keeps a field's first kind of
      // number, and a field of small integers that later takes a fraction reshapes the processor
      // and throws away the compiled code of every function that knew the old shape.
      this.mix = this.gain = this.byp = this.gate = 0.5;
      this.mix = 1; this.gain = 1; this.byp = 0; this.gate = 1;
      this.lat = 0; this.wait = 0; this.started = false;
      this.dry = [new Float32Array(DLEN), new Float32Array(DLEN)];
      this.dpos = 0;
      this.peak = Float64Array.of(0, 0);
      this.count = 0;
      this.busyMs = this.spanMs = this.load = 0.5;
      this.busyMs = 0; this.spanMs = 0; this.load = 0; this.overruns = 0;
      this.host = { bpm: 120, hasBpm: false, playing: false, hasPosition: false, ppq: 0 };
      this.hasSide = false; this.sideHeld = false;
      this.stopped = false;
      this.resting = false; this.silentN = 0;
      this.port.onmessage = (e) => this.receive(e && e.data);
      this.start();
    }

    start() {}
    reset() {}
    latencyFor() { return 0; }
    run() {}
    // True when the module, fed silence, would give silence and keep its state (to within 1e-6
    // of full scale on the next sound); asked only after a run of silent blocks.
    settled() { return false; }
    // A block of n samples rested through instead of run.
    slept() {}

    receive(d) {
      if (!d || typeof d !== 'object') return;
      try {
        if (d.type === 'state') this.apply(d.state);
        else if (d.type === 'host') this.song(d);
        else if (d.type === 'stop') this.stopped = true;
        else if (typeof this.message === 'function') this.message(d);
      } catch (err) {
        this.fault(err);
      }
    }

    // Every key of the description is checked; what the message lacks or gets wrong keeps its
    // value, except a switch, which is on only for true.
    apply(state) {
      if (!state || typeof state !== 'object') return;
      for (const k of Object.keys(this.settings)) {
        const d = this.settings[k], v = state[k];
        if (d.bool) this.p[k] = v === true;
        else if (d.options) { if (d.options.indexOf(v) >= 0) this.p[k] = v; }
        else if (typeof v === 'number' && v === v) this.p[k] = Math.min(d.max, Math.max(d.min, v));
      }
      // New values start glides the module must follow, silence or not.
      this.resting = false; this.silentN = 0;
      if (!this.ready) {
        this.mix = this.p.mix / 100;
        this.gain = Math.pow(10, this.p.out / 20);
        this.byp = this.p.bypass ? 1 : 0;
        this.ready = true;
      }
      if (typeof this.changed === 'function') this.changed(this.p);
    }

    song(d) {
      const h = this.host;
      if (typeof d.bpm === 'number' && d.bpm > 1 && d.bpm < 2000) { h.bpm = d.bpm; h.hasBpm = true; }
      else if (d.bpm === null) h.hasBpm = false;
      if (typeof d.playing === 'boolean') h.playing = d.playing;
      if (typeof d.ppq === 'number' && Number.isFinite(d.ppq)) { h.ppq = d.ppq; h.hasPosition = true; }
      else if (d.ppq === null) h.hasPosition = false;
    }

    sized(n) {
      this.n = n;
      this.L = new Float32Array(n); this.R = new Float32Array(n);
      this.dryL = new Float32Array(n); this.dryR = new Float32Array(n);
      this.sideL = new Float32Array(n); this.sideR = new Float32Array(n);
      this.sideHeld = false;
    }

    // A processor whose node has left the chain is told to stop: it renders nothing more and lets
    // the audio graph drop it.
    process(inputs, outputs) {
      if (this.stopped) return false;
      const out = outputs && outputs[0];
      if (!out || !out[0]) return true;
      const n = out[0].length;
      const t0 = Date.now();
      try {
        this.render(inputs, out, n);
      } catch (err) {
        this.passClean(inputs, out, n);
        this.fault(err);
      }
      const ms = Date.now() - t0, budget = n / this.fs * 1000;
      this.busyMs += ms;
      this.spanMs += budget;
      if (ms >= Math.ceil(budget) + 1) this.overruns++;
      if (this.spanMs >= 1000) {
        this.load = this.busyMs / this.spanMs;
        this.busyMs = this.spanMs = 0;
      }
      return true;
    }

    // What leaves when a render fails: the cleaned input, silence where there is none.
    passClean(inputs, out, n) {
      const inp = inputs && inputs[0];
      const a = usable(inp && inp[0], n), b = inp && inp.length > 1 ? usable(inp[1], n) : a;
      for (let c = 0; c < out.length && c < 2; c++) {
        const src = c === 0 ? a : b, o = out[c];
        for (let i = 0; i < o.length; i++) o[i] = src ? clean(src[i]) : 0;
      }
    }

    render(inputs, out, n) {
      if (n !== this.n) this.sized(n);
      const L = this.L, R = this.R, dryL = this.dryL, dryR = this.dryR;
      const inp = inputs && inputs[0];
      const a = usable(inp && inp[0], n), b = inp && inp.length > 1 ? usable(inp[1], n) : a;
      const side = inputs && inputs[1];
      this.hasSide = !!(side && usable(side[0], n) && usable(side[1], n));
      if (this.hasSide) {
        for (let i = 0; i < n; i++) { this.sideL[i] = clean(side[0][i]); this.sideR[i] = clean(side[1][i]); }
        this.sideHeld = true;
      } else if (this.sideHeld) {
        // silence, written once when the side-chain goes
        this.sideL.fill(0); this.sideR.fill(0);
        this.sideHeld = false;
      }
      if (this.resting) {
        if (!this.hasSide && silent(a, n) && silent(b, n)) {
          // Silence in, silence out, nothing run: the dry rings, a latency's worth of silence
          // behind their position, are what a wake-up reads first.
          for (let c = 0; c < out.length && c < 2; c++) out[c].fill(0);
          this.slept(n);
          this.closeBlock(n, 0, 0);
          return;
        }
        this.resting = false; this.silentN = 0;
      }
      // Latency changes: fade down, switch on a block that starts silent, wait for the emptied
      // delay lines to refill, fade up. The first block switches at once.
      const asked = Math.round(this.latencyFor(this.p));
      const want = asked === asked ? Math.min(MAX_LAT, Math.max(0, asked)) : 0;
      const step = n / (this.fs * 0.01);
      if (this.wait > 0) this.wait -= n;
      const g0 = this.gate;
      if (want === this.lat && this.wait <= 0) {
        this.gate = Math.min(1, g0 + step);
      } else {
        this.gate = Math.max(0, g0 - step);
        if (want !== this.lat && (g0 === 0 || !this.started)) {
          this.lat = want;
          this.wait = this.started ? want : 0;
          this.reset();
          this.dry[0].fill(0); this.dry[1].fill(0);
          this.gate = this.started ? 0 : 1;
        }
      }
      this.started = true;

      // The cleaned input into L and R, and into the dry rings, from which the dry signal a
      // latency late is read (the rings are emptied at every change of the latency, so with none
      // nothing written to them could ever be read: the dry signal is the input itself).
      const dpos = this.dpos;
      let inPk;
      if (this.lat === 0 || !a || !b) {
        inPk = Math.max(cleanInto(L, a, n), cleanInto(R, b, n));
        if (this.lat === 0) { dryL.set(L); dryR.set(R); } else this.delayDry(n);
      } else {
        const dl = this.dry[0], dr = this.dry[1], back = dpos - this.lat;
        let pk = 0;
        for (let i = 0; i < n; i++) {
          // the peaks of what was kept, as the buffers hold it
          const ru = Math.fround(clean(a[i])), rv = Math.fround(clean(b[i]));
          L[i] = ru; R[i] = rv;
          const mu = ru < 0 ? -ru : ru, mv = rv < 0 ? -rv : rv;
          if (mu > pk) pk = mu;
          if (mv > pk) pk = mv;
          const w = (dpos + i) & DMASK, r = (back + i) & DMASK;
          dl[w] = ru; dr[w] = rv;
          dryL[i] = dl[r]; dryR[i] = dr[r];
        }
        inPk = pk;
      }
      this.dpos = (dpos + n) & DMASK;

      this.run(L, R, n);

      const k = 1 - Math.exp(-n / (this.fs * 0.02));
      const m0 = this.mix, q0 = this.gain, b0 = this.byp, f0 = g0;
      const mixT = this.p.mix / 100, gainT = Math.pow(10, this.p.out / 20), bypT = this.p.bypass ? 1 : 0;
      this.mix = glide(m0, mixT, k);
      this.gain = glide(q0, gainT, k);
      this.byp = glide(b0, bypT, k);
      const oL = out[0], oR = out.length > 1 ? out[1] : null;
      const b1 = this.byp, m1 = this.mix, q1 = this.gain, f1 = this.gate;
      let outPk = 0, broken = false;
      // While nothing glides, the mix, level and fade of every sample are those of the first.
      const glides = b1 !== b0 || m1 !== m0 || q1 !== q0 || f1 !== f0;
      let wet = m0 * (1 - b0), level = q0 + b0 * (1 - q0), fade = f0 * f0 * (3 - 2 * f0);
      for (let i = 0; i < n; i++) {
        if (glides) {
          const t = (i + 1) / n;
          const by = b0 + (b1 - b0) * t, m = m0 + (m1 - m0) * t, g = q0 + (q1 - q0) * t;
          const f = f0 + (f1 - f0) * t;
          wet = m * (1 - by); level = g + by * (1 - g); fade = f * f * (3 - 2 * f);
        }
        const yl = (dryL[i] + wet * (L[i] - dryL[i])) * level * fade;
        const yr = (dryR[i] + wet * (R[i] - dryR[i])) * level * fade;
        if (!(yl > -1e9 && yl < 1e9) || !(yr > -1e9 && yr < 1e9)) { broken = true; break; }
        oL[i] = yl;
        if (oR) oR[i] = yr;
        const al = yl < 0 ? -yl : yl, ar = yr < 0 ? -yr : yr, pk = al > ar ? al : ar;
        if (pk > outPk) outPk = pk;
      }
      if (broken) {
        oL.fill(0);
        if (oR) oR.fill(0);
        this.fault('output was not a number');
      } else {
        // Silent blocks with every glide at rest count up; once the dry rings hold nothing but
        // silence, the module decides whether it may rest.
        const still = inPk === 0 && outPk === 0 && !this.hasSide && this.gate === 1 && this.wait <= 0
          && m1 === mixT && q1 === gainT && b1 === bypT;
        this.silentN = still ? Math.min(this.silentN + n, DLEN) : 0;
        if (this.silentN > this.lat + 128 && this.settled()) this.resting = true;
      }
      this.closeBlock(n, inPk, outPk);
    }

    // L and R into the dry rings, and the dry signal a latency late out of them.
    delayDry(n) {
      const L = this.L, R = this.R, dryL = this.dryL, dryR = this.dryR;
      const dl = this.dry[0], dr = this.dry[1], dpos = this.dpos, back = dpos - this.lat;
      for (let i = 0; i < n; i++) {
        const w = (dpos + i) & DMASK, r = (back + i) & DMASK;
        dl[w] = L[i]; dr[w] = R[i];
        dryL[i] = dl[r]; dryR[i] = dr[r];
      }
    }

    // The end of every block, run or rested through: peaks, the song's position and the meter.
    closeBlock(n, inPk, outPk) {
      this.peak[0] = Math.max(this.peak[0], inPk);
      this.peak[1] = Math.max(this.peak[1], outPk);
      const h = this.host;
      if (h.playing && h.hasPosition) h.ppq += n / this.fs * h.bpm / 60;

      this.count += n;
      if (this.count >= 512) {
        if (this.ready) {
          const m = { type: 'meter', inPk: this.peak[0], outPk: this.peak[1], latency: this.lat, load: this.load,
            overruns: this.overruns, span: this.count };
          if (typeof this.report === 'function') Object.assign(m, this.report());
          this.port.postMessage(m);
        }
        this.peak[0] = this.peak[1] = 0;
        this.count = 0;
      }
    }

    // The module starts over clean; the page hears of the first three faults.
    fault(err) {
      this.faults++;
      try { this.reset(); } catch (e) { /* the restart itself failed: the rings still clear */ }
      this.dry[0].fill(0); this.dry[1].fill(0);
      if (!Number.isFinite(this.mix)) this.mix = 1;
      if (!Number.isFinite(this.gain)) this.gain = 1;
      if (!Number.isFinite(this.byp)) this.byp = 0;
      if (this.faults <= 3) {
        this.port.postMessage({ type: 'fault', message: err && err.message !== undefined ? String(err.message) : String(err) });
      }
    }
  }

  return {
    VerdaneProcessor, tiny, clean, num, DLEN, biquad, filt, flush,
    Oversampler, OS_LATENCY, OversamplerMore, OS_MORE_LATENCY, Adaa, ADAA_LATENCY,
    curves, antiderivative, SongPhase, fft, Spectral,
  };
}
