// The auto filter of the browser preview: the plug-in's auto filter written for the page's audio
// worklet. verdaneAfilterMath holds the pure maths a face draws with; verdaneAfilterWorklet(B, M)
// defines the processor on the page's effect frame B and registers it as "verdane-afilter".
function verdaneAfilterMath() {
  'use strict';

  const CIRCUITS = {
    clean: { name: 'Clean', note: 'A state-variable filter: in tune at any cutoff; DRIVE shapes the input and tames the resonance.' },
    ladder: { name: 'Ladder', note: 'Four saturating stages in one loop: the bass thins as the resonance rises.' },
    bite: { name: 'Bite', note: 'The clean filter with a hard ceiling on its resonance: it rings up and rasps.' },
  };
  const TYPES = { lp: { name: 'LP' }, hp: { name: 'HP' }, bp: { name: 'BP' }, notch: { name: 'Notch' }, peak: { name: 'Peak' } };
  const SLOPES = { s12: { name: '12' }, s24: { name: '24' } };
  const SHAPE_KEYS = ['sine', 'tri', 'up', 'down', 'square', 'sh', 'drift'];
  const SHAPES = {
    sine: { name: 'Sine' }, tri: { name: 'Tri' }, up: { name: 'Saw up' }, down: { name: 'Saw dn' },
    square: { name: 'Square' }, sh: { name: 'S&H' }, drift: { name: 'Drift' },
  };
  const DIVS = {
    b4: { name: '4 bars', beats: 16 }, b2: { name: '2 bars', beats: 8 }, b1: { name: '1 bar', beats: 4 },
    n2: { name: '1/2', beats: 2 }, n4: { name: '1/4', beats: 1 }, n8: { name: '1/8', beats: 0.5 },
    n8t: { name: '1/8 T', beats: 1 / 3 }, n16: { name: '1/16', beats: 0.25 },
  };

  const Q_MIN = 0.7071067811865476;
  const Q_MAX = 40;
  const K_MAX = 3.9;
  const F_LOW = 16;
  const EDGE_S = 0.002;
  const BITE_C = 1.5;
  const LADDER_C = 0.6;
  const OSR = 8;
  // State-variable output weights (high, band, low; band of BP is the damping, of Peak k0) by type.
  const SMIX = {
    lp: [0, 0, 0, 1], hp: [1, 0, 0, 0], bp: [0, 1, 0, 0], notch: [1, 0, 0, 1], peak: [1, 0, 1, 1],
  };
  // Ladder weights of (loop input node, four stages, plain input) by slope and type.
  const LMIX = {
    s12: { lp: [0, 0, 1, 0, 0, 0], hp: [1, -2, 1, 0, 0, 0], bp: [0, 2, -2, 0, 0, 0], notch: [1, -2, 2, 0, 0, 0], peak: [0.5, 0, 0, 0, 0, 0.5] },
    s24: { lp: [0, 0, 0, 0, 1, 0], hp: [1, -4, 6, -4, 1, 0], bp: [0, 0, 4, -8, 4, 0], notch: [1, -4, 8, -8, 4, 0], peak: [1, 0, 0, 0, 0, 0] },
  };

  const topHz = (fs) => Math.min(21000, 0.475 * fs);
  const clampHz = (f, fs) => Math.min(topHz(fs), Math.max(F_LOW, f));
  const qOf = (res) => Q_MIN * Math.pow(Q_MAX / Q_MIN, res / 100);
  const dampOf = (res, slope) => slope === 's24' ? 1 / Math.sqrt(qOf(res)) : 1 / qOf(res);
  const ladderK = (res) => { const r = 1 - res / 100; return K_MAX * (1 - r * r); };
  const ladderMakeup = (res, type) => Math.pow(1 + ladderK(res), type === 'lp' ? 0.5 : (type === 'hp' || type === 'bp') ? 0 : 0.25);
  const driveK = (drive) => 4 * drive / 100;
  const driveGain = (circuit, drive) => {
    const k = driveK(drive);
    return circuit === 'bite' ? Math.pow(1 + k * k * k * k, 0.25) : Math.sqrt(1 + k * k);
  };
  const rateOf = (s) => s.sync ? s.tempo / 60 / (DIVS[s.div] || DIVS.n4).beats : s.rate;
  const edgeOf = (rate) => Math.min(0.25, Math.max(0, rate * EDGE_S));

  // A value in [-1, 1) for each cycle number: the golden-ratio step and MurmurHash3's finaliser.
  function hash(n) {
    let a = (n + 0x9E3779B9) >>> 0;
    a = (a ^ (a >>> 16)) >>> 0;
    a = Math.imul(a, 0x85EBCA6B) >>> 0;
    a = (a ^ (a >>> 13)) >>> 0;
    a = Math.imul(a, 0xC2B2AE35) >>> 0;
    a = (a ^ (a >>> 16)) >>> 0;
    return a / 2147483648 - 1;
  }

  // The LFO's value -1..1 for shape index s at phase ph of cycle n, with edges of width w.
  function lfo(s, ph, n, w) {
    switch (s) {
      case 0: return Math.sin(2 * Math.PI * ph);
      case 1: { let f = ph + 0.25; f -= Math.floor(f); return 1 - 4 * Math.abs(f - 0.5); }
      case 2: return ph < 1 - w ? -1 + 2 * ph / (1 - w) : 1 - 2 * (ph - (1 - w)) / w;
      case 3: return ph < 1 - w ? 1 - 2 * ph / (1 - w) : -1 + 2 * (ph - (1 - w)) / w;
      case 4:
        if (ph < w) return -1 + 2 * ph / w;
        if (ph < 0.5) return 1;
        if (ph < 0.5 + w) return 1 - 2 * (ph - 0.5) / w;
        return -1;
      case 5: {
        const b = hash(n);
        if (ph < w) { const a = hash((n - 1) & 0xFFFFF); return a + (b - a) * ph / w; }
        return b;
      }
      default: {
        const a = hash(n), b = hash((n + 1) & 0xFFFFF);
        return a + (b - a) * ph * ph * (3 - 2 * ph);
      }
    }
  }

  // How far the modulation can move the cutoff, in octaves below and above FREQUENCY.
  const sweep = (s) => [-s.depth + Math.min(0, s.amount), s.depth + Math.max(0, s.amount)];

  // The filter's small-signal gain at f with the cutoff at fc, the analog circuits through the
  // bilinear transform.
  function response(circuit, type, slope, res, f, fc, fs) {
    const w = Math.tan(Math.PI * Math.min(f, 0.4995 * fs) / fs) / Math.tan(Math.PI * clampHz(fc, fs) / fs);
    if (circuit === 'ladder') {
      const m = LMIX[slope][type], K = ladderK(res);
      // Powers of a = 1 + jw as [re, im].
      const mul = (x, y) => [x[0] * y[0] - x[1] * y[1], x[0] * y[1] + x[1] * y[0]];
      const a1 = [1, w], a2 = mul(a1, a1), a3 = mul(a2, a1), a4 = mul(a3, a1);
      const den = [a4[0] + K, a4[1]];
      const re = m[0] * a4[0] + m[1] * a3[0] + m[2] * a2[0] + m[3] * a1[0] + m[4] + m[5] * den[0];
      const im = m[0] * a4[1] + m[1] * a3[1] + m[2] * a2[1] + m[3] * a1[1] + m[5] * den[1];
      return Math.hypot(re, im) / Math.hypot(den[0], den[1]) * ladderMakeup(res, type);
    }
    const k = dampOf(res, slope), k0 = dampOf(0, slope), m = SMIX[type];
    const mag = Math.hypot(m[3] - m[0] * w * w, (m[1] * k + m[2] * k0) * w) / Math.hypot(1 - w * w, k * w);
    return slope === 's24' ? mag * mag : mag;
  }

  return {
    CIRCUITS, TYPES, SLOPES, SHAPES, SHAPE_KEYS, DIVS,
    Q_MIN, Q_MAX, K_MAX, F_LOW, EDGE_S, BITE_C, LADDER_C, SMIX, LMIX, OSR,
    topHz, clampHz, qOf, dampOf, ladderK, ladderMakeup, driveK, driveGain, rateOf, edgeOf, hash, lfo, sweep, response,
  };
}

function verdaneAfilterWorklet(B, M) {
  'use strict';

  // The gliding values, in the plug-in's order.
  const K_ = 0, MH = 1, MB = 2, ML = 3, W24 = 4, KIN = 5, BT = 6, LK = 7, M0 = 8, MX = 13;
  const LGI = 14, LGO = 15, XF = 16, LNF = 17, DEP = 18, AMT = 19, OFF = 20, SENS = 21, NV = 22;
  const LN2 = Math.LN2, LN_LOW = Math.log(M.F_LOW), MASK = 0xFFFFF, WORDS = 10;
  const DELAY = (B.OS_LATENCY >> 1) + 1;   // where the sound reaches the filter inside the oversampler
  const TYPE_KEYS = Object.keys(M.TYPES);
  const T3 = 0.5 + (4 / 3) * Math.log(4);
  const LC = M.LADDER_C;
  const BLOCK_MAX = 128;   // the longest block processBlock takes

  const hardF = (v) => v / Math.sqrt(Math.sqrt(1 + v * v * v * v));
  // A quick tanh with its ceiling at 1 / LADDER_C, its antiderivative and its mean along a line.
  const bend = (v) => {
    const t = LC * v;
    if (t < -3) return -1 / LC;
    if (t > 3) return 1 / LC;
    const t2 = t * t;
    return v * (27 + t2) / (27 + 9 * t2);
  };
  const bendAD = (v) => {
    const t = Math.abs(LC * v);
    if (t > 3) return (t + T3 - 3) / (LC * LC);
    const t2 = t * t;
    return (t2 / 18 + (4 / 3) * Math.log1p(t2 / 3)) / (LC * LC);
  };
  const bendMean = (a, b) => { const d = b - a; return Math.abs(d) > 1e-5 ? (bendAD(b) - bendAD(a)) / d : bend(0.5 * (a + b)); };
  // The damping a section's level asks for (damping() of a copy's section with integrators s0,
  // last damping sl, input error e), as a plain function of numbers for the passes.
  const damped = (s0, sl, e, g, K, bt, halfK) => {
    const bp = (s0 + g * e) / (1 + g * (g + sl));
    let r = 0;
    if (bt < 1) { const q = halfK * bp; r = (1 - bt) / Math.sqrt(1 + q * q); }
    if (bt > 0) { const q = M.BITE_C * bp, q2 = q * q; r += bt / Math.sqrt(Math.sqrt(1 + q2 * q2)); }
    return 2 - (2 - K) * r;
  };
  const tinyZero = (v) => Number.isFinite(v) && !B.tiny(v) ? v : 0;

  // One channel: a 4x oversampler around one more doubling and eight interleaved copies of the
  // filter memory, each running at the base rate a further eighth of a sample on.
  class Circuit {
    constructor(fx) {
      this.fx = fx;
      this.up4 = new B.Oversampler(); this.up8 = new B.OversamplerMore();
      this.mem = new Float64Array(M.OSR * WORDS);
      this.copy = 0; this.xp = 0; this.g = 0; this.h = 1;
      this.u4 = new Float64Array(4); this.u8 = new Float64Array(8);
      // A block's 4x and 8x samples for processBlock, and the filter's 8x output.
      this.U4 = new Float64Array(4 * BLOCK_MAX); this.U8 = new Float64Array(8 * BLOCK_MAX);
      this.Y8 = new Float64Array(8 * BLOCK_MAX);
    }

    reset() {
      this.up4.reset(); this.up8.reset();
      this.mem.fill(0);
      this.copy = 0; this.xp = 0;
    }

    // buf[i] through the circuit in place, at the coefficient this.g; samples go between the
    // stages in place, so none is boxed on the way.
    process(buf, i) {
      const up4 = this.up4, up8 = this.up8, u4 = this.u4, u8 = this.u8;
      u4[0] = buf[i];
      up4.upIn(u4);
      up8.up(u4, 4, u8);
      for (let k = 0; k < 8; k++) this.core(u8, k);
      up8.down(u8, 4, u4);
      up4.downIn(u4);
      buf[i] = u4[0];
    }

    // buf[0..n) through the plain circuit (the state-variable filter alone, one section or two:
    // no drive, no ladder, every value standing still) at the coefficients G[t] and divisors Hd[t],
    // in passes: the block up to 8x, each of the eight filter copies over it with its memory in
    // locals, then down again. The same sums in the same order as process, sample for sample.
    processBlock(buf, n, G, Hd) {
      const up4 = this.up4, U4 = this.U4, U8 = this.U8, Y8 = this.Y8;
      up4.upBlock(buf, n, U4);
      this.up8.up(U4, 4 * n, U8);
      const v = this.fx.cur, K = v[K_], mh = v[MH], mb = v[MB], ml = v[ML], w24 = v[W24], s = this.mem, N8 = 8 * n;
      const two = this.fx.second;
      // Two copies, k and k + 4, side by side: their sums do not wait on each other.
      for (let k = 0; k < 4; k++) {
        const o = ((this.copy + k) & (M.OSR - 1)) * WORDS, p = ((this.copy + k + 4) & (M.OSR - 1)) * WORDS;
        let s0 = s[o], s1 = s[o + 1], s3 = s[o + 3], s4 = s[o + 4], prev = k === 0 ? this.xp : U8[k - 1];
        let r0 = s[p], r1 = s[p + 1], r3 = s[p + 3], r4 = s[p + 4], prev2 = U8[k + 3];
        for (let t = 0, q = k; t < n; t++, q += 8) {
          const g = G[t], h = Hd[t];
          const x = U8[q], xs = 0.5 * (x + prev), x2 = U8[q + 4], xs2 = 0.5 * (x2 + prev2);
          const e = xs - s1, b = (s0 + g * e) * h, l = s1 + g * b;
          const f = xs2 - r1, c = (r0 + g * f) * h, m = r1 + g * c;
          s0 = 2 * b - s0;
          s1 = 2 * l - s1;
          r0 = 2 * c - r0;
          r1 = 2 * m - r1;
          let y = mh * (xs - K * b - l) + mb * b + ml * l;
          let z = mh * (xs2 - K * c - m) + mb * c + ml * m;
          if (two) {
            const e2 = y - s4, b2 = (s3 + g * e2) * h, l2 = s4 + g * b2;
            const f2 = z - r4, c2 = (r3 + g * f2) * h, m2 = r4 + g * c2;
            s3 = 2 * b2 - s3;
            s4 = 2 * l2 - s4;
            r3 = 2 * c2 - r3;
            r4 = 2 * m2 - r4;
            y += w24 * (mh * (y - K * b2 - l2) + mb * b2 + ml * l2 - y);
            z += w24 * (mh * (z - K * c2 - m2) + mb * c2 + ml * m2 - z);
          }
          Y8[q] = y;
          Y8[q + 4] = z;
          prev = U8[q + 7];
          prev2 = U8[q + 11];
        }
        s[o] = s0; s[o + 1] = s1; s[o + 3] = s3; s[o + 4] = s4;
        s[p] = r0; s[p + 1] = r1; s[p + 3] = r3; s[p + 4] = r4;
      }
      this.xp = U8[N8 - 1];
      this.up8.down(Y8, 4 * n, U4);
      up4.downBlock(U4, n, buf);
    }

    // buf[0..n) through any circuit with every value standing still, at the coefficients G[t]
    // and divisors Hd[t], in passes as processBlock: up to 8x, each filter copy over the block
    // with its memory in locals (the drive's shaping, the dampings, the second section and the
    // ladder written out as core's steps have them, their constant factors taken once), then
    // down again. The same sums in the same order as process, sample for sample.
    processStill(buf, n, G, Hd) {
      const up4 = this.up4, U4 = this.U4, U8 = this.U8, Y8 = this.Y8, N8 = 8 * n;
      up4.upBlock(buf, n, U4);
      this.up8.up(U4, 4 * n, U8);
      const fx = this.fx, v = fx.cur, mem = this.mem, F = fx.hardAD;
      const svfOn = fx.svfOn, two = fx.second, nonlinear = fx.nonlinear, ladderOn = fx.ladderOn;
      const K = v[K_], mh = v[MH], mb = v[MB], ml = v[ML], w24 = v[W24], xf = v[XF];
      // shape(): the soft curve's and the hard curve's gains, and which of them is heard
      const kin = v[KIN], bt = v[BT], k2 = kin * kin, softG = Math.sqrt(1 + k2), halfK = kin * 0.5;
      const hardOn = !(bt <= 0 || kin <= 0), hardG = Math.sqrt(Math.sqrt(1 + k2 * k2)) / kin;
      // ladder(): its loop gain, weights and input and output gains
      const LKv = v[LK], m0 = v[M0], m1 = v[M0 + 1], m2 = v[M0 + 2], m3 = v[M0 + 3], m4 = v[M0 + 4];
      const mx = v[MX], lgi = v[LGI], lgo = v[LGO];
      for (let k = 0; k < 8; k++) {
        const o = ((this.copy + k) & (M.OSR - 1)) * WORDS;
        let s0 = mem[o], s1 = mem[o + 1], s2 = mem[o + 2], s3 = mem[o + 3], s4 = mem[o + 4], s5 = mem[o + 5];
        let s6 = mem[o + 6], s7 = mem[o + 7], s8 = mem[o + 8], s9 = mem[o + 9];
        let prev = k === 0 ? this.xp : U8[k - 1];
        for (let t = 0, q = k; t < n; t++, q += 8) {
          const x = U8[q], g = G[t], h = Hd[t];
          let y = 0;
          if (svfOn) {
            // shape(x, prev)
            let w;
            if (kin === 0) w = 0.5 * (x + prev);
            else {
              const soft = softG * (x + prev) / (Math.sqrt(1 + k2 * prev * prev) + Math.sqrt(1 + k2 * x * x));
              if (!hardOn) w = soft;
              else {
                const u = kin * x, up = kin * prev, du = u - up;
                const m = Math.abs(du) > 1e-4 ? (F(u) - F(up)) / du : hardF(0.5 * (u + up));
                const hard = hardG * m;
                w = bt >= 1 ? hard : soft + bt * (hard - soft);
              }
            }
            // svf(section 1, w)
            const e = w - s1;
            let keff = K, b;
            if (nonlinear) {
              keff = damped(s0, s2, e, g, K, bt, halfK);
              s2 = keff;
              b = (s0 + g * e) / (1 + g * (g + keff));
            } else b = (s0 + g * e) * h;
            const l = s1 + g * b;
            s0 = 2 * b - s0;
            s1 = 2 * l - s1;
            y = mh * (w - keff * b - l) + mb * b + ml * l;
            if (two) {
              // svf(section 2, y)
              const e2 = y - s4;
              let keff2 = K, b2;
              if (nonlinear) {
                keff2 = damped(s3, s5, e2, g, K, bt, halfK);
                s5 = keff2;
                b2 = (s3 + g * e2) / (1 + g * (g + keff2));
              } else b2 = (s3 + g * e2) * h;
              const l2 = s4 + g * b2;
              s3 = 2 * b2 - s3;
              s4 = 2 * l2 - s4;
              y += w24 * (mh * (y - keff2 * b2 - l2) + mb * b2 + ml * l2 - y);
            }
          }
          if (ladderOn) {
            // ladder(x, prev)
            const Gl = g / (1 + g), G2 = Gl * Gl, a = 1 / (1 + LKv * G2 * G2);
            const xin = x * lgi, xinp = prev * lgi;
            const fb = a * LKv * ((((s6 * Gl + s7) * Gl + s8) * Gl + s9) * (1 - Gl));
            const y0 = bendMean(a * xinp - fb, a * xin - fb);
            const u1 = (y0 - s6) * Gl, y1 = u1 + s6;
            s6 = y1 + u1;
            const i2 = bend(y1), u2 = (i2 - s7) * Gl, y2 = u2 + s7;
            s7 = y2 + u2;
            const i3 = bend(y2), u3 = (i3 - s8) * Gl, y3 = u3 + s8;
            s8 = y3 + u3;
            const i4 = bend(y3), u4 = (i4 - s9) * Gl, y4 = u4 + s9;
            s9 = y4 + u4;
            let out = m0 * y0 + m1 * y1 + m2 * y2 + m3 * y3 + m4 * y4;
            if (mx !== 0) out += mx * bendMean(xinp, xin);
            y += xf * (out * lgo - y);
          }
          Y8[q] = y;
          prev = U8[q + 7];
        }
        mem[o] = s0; mem[o + 1] = s1; mem[o + 2] = s2; mem[o + 3] = s3; mem[o + 4] = s4; mem[o + 5] = s5;
        mem[o + 6] = s6; mem[o + 7] = s7; mem[o + 8] = s8; mem[o + 9] = s9;
      }
      this.xp = U8[N8 - 1];
      this.up8.down(Y8, 4 * n, U4);
      up4.downBlock(U4, n, buf);
    }

    shape(x, xp) {
      const k = this.fx.cur[KIN];
      return k === 0 ? 0.5 * (x + xp) : this.driven(x, xp, k);
    }

    // The shaping with drive (kept apart so the plain path stays small enough to inline).
    driven(x, xp, k) {
      const v = this.fx.cur;
      const k2 = k * k;
      const soft = Math.sqrt(1 + k2) * (x + xp) / (Math.sqrt(1 + k2 * xp * xp) + Math.sqrt(1 + k2 * x * x));
      const bt = v[BT];
      if (bt <= 0 || k <= 0) return soft;
      const u = k * x, up = k * xp, du = u - up, F = this.fx.hardAD;
      const m = Math.abs(du) > 1e-4 ? (F(u) - F(up)) / du : hardF(0.5 * (u + up));
      const hard = Math.sqrt(Math.sqrt(1 + k2 * k2)) / k * m;
      return bt >= 1 ? hard : soft + bt * (hard - soft);
    }

    svf(s, o, x) {
      const v = this.fx.cur, g = this.g, e = x - s[o + 1];
      let keff = v[K_], b;
      if (this.fx.nonlinear) {
        keff = this.damping(s, o, e);
        b = (s[o] + g * e) / (1 + g * (g + keff));
      } else b = (s[o] + g * e) * this.h;   // the damping stays put: the base sample's divisor
      const l = s[o + 1] + g * b;
      s[o] = 2 * b - s[o];
      s[o + 1] = 2 * l - s[o + 1];
      return v[MH] * (x - keff * b - l) + v[MB] * b + v[ML] * l;
    }

    // The damping the level asks for, kept with the memory (kept apart from svf, as driven).
    damping(s, o, e) {
      const v = this.fx.cur, g = this.g;
      const bp = (s[o] + g * e) / (1 + g * (g + s[o + 2]));
      const bt = v[BT];
      let r = 0;
      if (bt < 1) { const q = v[KIN] * 0.5 * bp; r = (1 - bt) / Math.sqrt(1 + q * q); }
      if (bt > 0) { const q = M.BITE_C * bp, q2 = q * q; r += bt / Math.sqrt(Math.sqrt(1 + q2 * q2)); }
      const keff = 2 - (2 - v[K_]) * r;
      s[o + 2] = keff;
      return keff;
    }

    ladder(s, o, x, xp) {
      const v = this.fx.cur, g = this.g, G = g / (1 + g), K = v[LK], G2 = G * G, a = 1 / (1 + K * G2 * G2);
      const xin = x * v[LGI], xinp = xp * v[LGI];
      const fb = a * K * ((((s[o] * G + s[o + 1]) * G + s[o + 2]) * G + s[o + 3]) * (1 - G));
      const y0 = bendMean(a * xinp - fb, a * xin - fb);
      let inp = y0, out = v[M0] * y0;
      for (let i = 0; i < 4; i++) {
        const u = (inp - s[o + i]) * G, y = u + s[o + i];
        s[o + i] = y + u;
        out += v[M0 + 1 + i] * y;
        inp = bend(y);
      }
      if (v[MX] !== 0) out += v[MX] * bendMean(xinp, xin);
      return out * v[LGO];
    }

    core(u, k) {
      const x = u[k], fx = this.fx, v = fx.cur, s = this.mem, o = this.copy * WORDS;
      this.copy = (this.copy + 1) & (M.OSR - 1);
      const prev = this.xp;
      this.xp = x;
      let y = 0;
      if (fx.svfOn) {
        y = this.svf(s, o, this.shape(x, prev));
        if (fx.second) y += v[W24] * (this.svf(s, o + 3, y) - y);
      }
      if (fx.ladderOn) y += v[XF] * (this.ladder(s, o + 6, x, prev) - y);
      u[k] = y;
    }

    clearIdle(k) {
      const fx = this.fx, s = this.mem;
      for (let o = 0; o < s.length; o += WORDS) {
        if (!fx.svfOn) for (let i = 0; i < 6; i++) s[o + i] = 0;
        else if (!fx.second) { s[o + 3] = s[o + 4] = 0; s[o + 5] = k; }
        if (!fx.nonlinear) s[o + 2] = s[o + 5] = k;
        if (!fx.ladderOn) for (let i = 6; i < 10; i++) s[o + i] = 0;
      }
    }

    // Silence in gives silence out and leaves everything as it is: the last input, every filter
    // word but the dampings (which hold their value on silence) and both oversamplers' rings
    // empty.
    atRest() {
      if (this.xp !== 0) return false;
      const s = this.mem;
      for (let o = 0; o < s.length; o += WORDS) {
        for (let i = 0; i < WORDS; i++) if (i !== 2 && i !== 5 && s[o + i] !== 0) return false;
      }
      const a = this.up4, b = this.up8;
      return allZero(a.x) && allZero(a.w) && allZero(a.bx) && allZero(a.bw) && allZero(b.x) && allZero(b.w);
    }

    repair(k) {
      const s = this.mem;
      for (let o = 0; o < s.length; o += WORDS) {
        for (let i = 0; i < WORDS; i++) {
          const damping = i === 2 || i === 5, x = s[o + i];
          if (!(x > -1e6 && x < 1e6)) s[o + i] = damping ? k : 0;
          else if (!damping && B.tiny(x)) s[o + i] = 0;
        }
      }
      if (!Number.isFinite(this.xp)) this.xp = 0;
    }
  }

  // The sine (the lite module's LFO) as M.lfo has it, for the LFO's pass over a block.
  const TWO_PI = 2 * Math.PI;
  const allZero = (a) => { for (let i = 0; i < a.length; i++) if (a[i] !== 0) return false; return true; };
  const shifted = (ph, n, off) => { const p = ph + off; return p >= 1 ? [p - 1, (n + 1) & MASK] : [p, n]; };

  class VerdaneAfilter extends B.VerdaneProcessor {
    constructor() {
      super({
        freq: { min: 20, max: 20000, def: 1000 },
        res: { min: 0, max: 100, def: 30 },
        drive: { min: 0, max: 100, def: 0 },
        type: { options: TYPE_KEYS, def: 'lp' },
        slope: { options: Object.keys(M.SLOPES), def: 's12' },
        circuit: { options: Object.keys(M.CIRCUITS), def: 'clean' },
        depth: { min: 0, max: 5, def: 2 },
        rate: { min: 0.01, max: 30, def: 0.5 },
        sync: { bool: true, def: false },
        tempo: { min: 40, max: 240, def: 120 },
        div: { options: Object.keys(M.DIVS), def: 'n4' },
        shape: { options: M.SHAPE_KEYS, def: 'sine' },
        phase: { min: 0, max: 180, def: 0 },
        amount: { min: -6, max: 6, def: 0 },
        attack: { min: 0.1, max: 200, def: 5 },
        release: { min: 10, max: 2000, def: 150 },
        sens: { min: -24, max: 24, def: 0 },
        key: { bool: true, def: false },
      });
    }

    start() {
      const fs = this.fs;
      this.cur = new Float64Array(NV); this.tgt = new Float64Array(NV);
      this.endV = new Float64Array(NV); this.stepV = new Float64Array(NV);
      this.gScale = 4096 / (Math.log(M.topHz(fs)) - LN_LOW);
      this.table = new Float64Array(4098);
      for (let i = 0; i < 4098; i++) this.table[i] = Math.tan(Math.PI * Math.exp(LN_LOW + i / this.gScale) / fs);
      this.hardAD = B.antiderivative(hardF, -32, 32, 32768);
      this.circuit = [new Circuit(this), new Circuit(this)];
      this.ring = new Float64Array(64); this.wp = 0;
      this.gL = new Float64Array(BLOCK_MAX); this.hL = new Float64Array(BLOCK_MAX);
      this.gR = new Float64Array(BLOCK_MAX); this.hR = new Float64Array(BLOCK_MAX);
      this.lv = new Float64Array(BLOCK_MAX); this.rv = new Float64Array(BLOCK_MAX);
      this.peakF = this.env = this.envS = 0;
      this.phase = 0; this.cycle = 0; this.shapeInUse = 0;
      this.lo0 = this.lo1 = 0;
      this.clock = new B.SongPhase();
      this.svfOn = true; this.ladderOn = this.second = this.nonlinear = false;
      this.kPeak = Math.exp(-100 / fs);
      this.kSmooth = 1 - Math.exp(-1000 / fs);
      this.kOffset = Math.exp(-1 / (fs * 0.005));
      this.snap = true;
      this.edge = 0; this.rateNow = 0.5; this.keyed = false;
      this.uL = this.uR = (Math.log(1000) - LN_LOW) * this.gScale;
      this.lfoL = this.lfoR = 0;
      this.cutL = this.cutR = 1000; this.envOut = 0; this.circ = 0;
    }

    reset() {
      for (const c of this.circuit) c.reset();
      this.ring.fill(0); this.wp = 0;
      this.peakF = this.env = this.envS = 0;
      this.lo0 = this.lo1 = 0;
      this.snap = true;
      if (!Number.isFinite(this.phase)) this.phase = 0;
    }

    latencyFor() { return B.OS_LATENCY + B.OS_MORE_LATENCY; }

    setTargets() {
      const p = this.p, t = this.tgt, slope = p.slope, type = p.type, res = p.res;
      const k = M.dampOf(res, slope), mix = M.SMIX[type];
      t[K_] = k;
      t[MH] = mix[0];
      t[MB] = mix[1] * k + mix[2] * M.dampOf(0, slope);
      t[ML] = mix[3];
      t[W24] = slope === 's24' ? 1 : 0;
      t[KIN] = M.driveK(p.drive);
      // The ladder leaves BT where it was, so a return glides from there.
      if (p.circuit !== 'ladder') t[BT] = p.circuit === 'bite' ? 1 : 0;
      t[LK] = M.ladderK(res);
      const lm = M.LMIX[slope][type];
      for (let i = 0; i < 6; i++) t[M0 + i] = lm[i];
      const d = p.drive / 100;
      t[LGI] = 1 + 16 * d * d;
      t[LGO] = M.ladderMakeup(res, type) / Math.sqrt(1 + 16 * d * d);
      t[XF] = p.circuit === 'ladder' ? 1 : 0;
      t[LNF] = Math.log(p.freq);
      t[DEP] = p.depth;
      t[AMT] = p.amount;
      t[OFF] = p.phase / 360;
      t[SENS] = Math.pow(10, p.sens / 20);
    }

    glideOver(n) {
      const k = 1 - Math.exp(-n / (this.fs * 0.02)), cur = this.cur, tgt = this.tgt;
      let moving = false;
      for (let i = 0; i < NV; i++) {
        let e = cur[i] + (tgt[i] - cur[i]) * k;
        if (Math.abs(tgt[i] - e) < 1e-6) e = tgt[i];
        this.endV[i] = e;
        this.stepV[i] = (e - cur[i]) / n;
        if (this.stepV[i] !== 0) moving = true;
      }
      return moving;
    }

    moveLfo(n, first) {
      const fs = this.fs, p = this.p, h = this.host;
      const bpm = h.hasBpm && h.bpm > 0 && Number.isFinite(h.bpm) ? h.bpm : p.tempo;
      const beats = p.sync ? (M.DIVS[p.div] || M.DIVS.n4).beats : 0;
      this.rateNow = p.sync ? bpm / 60 / beats : p.rate;
      const w = this.edge = M.edgeOf(this.rateNow);
      const ppq = h.ppq - DELAY / fs * bpm / 60;

      const wasLocked = this.clock.locked, before = this.phase, cycleBefore = this.cycle;
      const p0 = this.clock.block({ playing: h.playing, hasPosition: h.hasPosition, bpm, ppq }, beats, this.rateNow, n, fs);
      if (this.clock.locked) {
        const c = Math.floor(ppq / beats - p0 + 0.5);
        this.cycle = Math.abs(c) <= 1e15 ? ((c % 1048576) + 1048576) % 1048576 : 0;
      }
      const off = this.cur[OFF], s = this.shapeInUse, cyc = this.cycle;
      if (this.clock.locked && !wasLocked && !first) {
        this.lo0 += M.lfo(s, before, cycleBefore, w) - M.lfo(s, p0, cyc, w);
        const a = shifted(before, cycleBefore, off), b = shifted(p0, cyc, off);
        this.lo1 += M.lfo(s, a[0], a[1], w) - M.lfo(s, b[0], b[1], w);
      }
      const shape = M.SHAPE_KEYS.indexOf(p.shape);
      if (shape !== this.shapeInUse) {
        this.lo0 += M.lfo(this.shapeInUse, p0, cyc, w) - M.lfo(shape, p0, cyc, w);
        const r = shifted(p0, cyc, off);
        this.lo1 += M.lfo(this.shapeInUse, r[0], r[1], w) - M.lfo(shape, r[0], r[1], w);
        this.shapeInUse = shape;
      }
      this.phase = p0;
    }

    // The LFO with the offsets that hide its jumps at phase ph of cycle n0, and the cutoffs in
    // table units it gives at envelope level e: into lfoL, lfoR, uL and uR.
    sweepAt(s, ph, n0, w, stereo, e) {
      const lv = M.lfo(s, ph, n0, w) + this.lo0;
      let rv = lv;
      if (stereo) {
        // The right channel's phase, as shifted() gives it, without an array per sample.
        let pr = ph + this.cur[OFF], nr = n0;
        if (pr >= 1) { pr -= 1; nr = (n0 + 1) & MASK; }
        rv = M.lfo(s, pr, nr, w) + this.lo1;
      }
      this.lfoL = lv; this.lfoR = rv;
      this.uL = this.unitsOf(lv, e);
      this.uR = stereo ? this.unitsOf(rv, e) : this.uL;
    }

    // The offsets one sample on, fading to nothing.
    fadeOffsets() {
      if (this.lo0 !== 0 || this.lo1 !== 0) {
        this.lo0 *= this.kOffset; this.lo1 *= this.kOffset;
        if (Math.abs(this.lo0) < 1e-7) this.lo0 = 0;
        if (Math.abs(this.lo1) < 1e-7) this.lo1 = 0;
      }
    }

    unitsOf(v, e) {
      const cur = this.cur, s = LN2 * this.gScale;
      const u = (cur[LNF] - LN_LOW) * this.gScale + s * cur[AMT] * e + s * cur[DEP] * v;
      return u > 0 ? Math.min(u, 4096) : 0;
    }

    coefficientAt(u) {
      const i = Math.floor(u), a = this.table[i];
      return a + (u - i) * (this.table[i + 1] - a);
    }

    run(L, R, n) {
      const p = this.p, cur = this.cur, tgt = this.tgt, fs = this.fs;
      this.setTargets();
      // Until the first settings arrive every run snaps to its targets.
      if (!this.ready) this.snap = true;
      const first = this.snap;
      if (this.snap) {
        cur.set(tgt);
        this.shapeInUse = M.SHAPE_KEYS.indexOf(p.shape);
        this.snap = false;
      }
      const moving = this.glideOver(n);
      const either = (i, test) => test(cur[i]) || test(tgt[i]);
      this.svfOn = either(XF, (v) => v < 1);
      this.ladderOn = either(XF, (v) => v > 0);
      this.second = either(W24, (v) => v > 0);
      this.nonlinear = either(KIN, (v) => v > 0) || either(BT, (v) => v > 0);
      const stereo = either(OFF, (v) => v > 0);
      for (const c of this.circuit) c.clearIdle(cur[K_]);

      this.moveLfo(n, first);
      const kAttack = 1 - Math.exp(-1000 / (fs * p.attack)), kRelease = 1 - Math.exp(-1000 / (fs * p.release));
      this.keyed = p.key && this.hasSide;
      const heardL = this.keyed ? this.sideL : L, heardR = this.keyed ? this.sideR : R;

      const ring = this.ring, LV = this.lv, RV = this.rv, kPeak = this.kPeak, kSmooth = this.kSmooth;
      const [cl, cr] = this.circuit;
      // With its values standing still the circuit goes through the block in passes (the plain
      // one in passes of its own): the follower and the LFO first (they hear the input, which the
      // filter then replaces).
      const still = !moving && n > 0 && n <= BLOCK_MAX;
      const plain = still && this.svfOn && !this.nonlinear && !this.ladderOn;
      const GL = this.gL, HL = this.hL, GR = this.gR, HR = this.hR;
      let wp = this.wp, peakF = this.peakF, env = this.env, envS = this.envS, uL = this.uL, uR = this.uR;
      for (let c0 = 0; c0 < n; c0 += BLOCK_MAX) {
        const m = Math.min(BLOCK_MAX, n - c0);
        this.lfoPass(m, moving, stereo);
        for (let j = 0; j < m; j++) {
          const i = c0 + j;
          if (moving) for (let q = 0; q < NV; q++) cur[q] += this.stepV[q];

          // The follower hears the sound as late as the filter does.
          ring[wp] = Math.max(Math.abs(heardL[i]), Math.abs(heardR[i]));
          const src = ring[(wp - DELAY) & 63] * cur[SENS];
          wp = (wp + 1) & 63;
          peakF = src > peakF ? src : peakF * kPeak;
          env += (peakF > env ? kAttack : kRelease) * (peakF - env);
          envS += kSmooth * (env - envS);
          const e = Math.min(1, envS);

          uL = this.unitsOf(LV[j], e);
          uR = stereo ? this.unitsOf(RV[j], e) : uL;

          // Each channel's coefficient, and a section's divisor 1 / (1 + g (g + K)) while its
          // damping stays put, once per base sample for the eight copies.
          const gl = this.coefficientAt(uL), hl = 1 / (1 + gl * (gl + cur[K_]));
          const gr = this.coefficientAt(uR), hr = 1 / (1 + gr * (gr + cur[K_]));
          if (still) {
            GL[i] = gl; HL[i] = hl; GR[i] = gr; HR[i] = hr;
          } else {
            cl.g = gl; cl.h = hl;
            cl.process(L, i);
            cr.g = gr; cr.h = hr;
            cr.process(R, i);
          }
        }
        this.lfoL = LV[m - 1]; this.lfoR = RV[m - 1];
      }
      this.wp = wp; this.peakF = peakF; this.env = env; this.envS = envS; this.uL = uL; this.uR = uR;
      if (plain) {
        cl.processBlock(L, n, GL, HL);
        cr.processBlock(R, n, GR, HR);
      } else if (still) {
        cl.processStill(L, n, GL, HL);
        cr.processStill(R, n, GR, HR);
      }
      if (moving) cur.set(this.endV);
      if (n === 0) this.lfoL = this.lfoR = 0;
      this.endChunk();
    }

    // The LFO over the next m samples, with the offsets that hide its jumps fading as they go:
    // each sample's left and right value into lv and rv, the phase and cycle moved on (as
    // sweepAt and fadeOffsets have it, sample by sample, the right phase following OFF as it
    // glides).
    lfoPass(m, moving, stereo) {
      const LV = this.lv, RV = this.rv, k = this.kOffset, w = this.edge, s = this.shapeInUse;
      const inc = this.clock.inc, offStep = this.stepV[OFF];
      let ph = this.phase, n0 = this.cycle, lo0 = this.lo0, lo1 = this.lo1, off = this.cur[OFF];
      for (let i = 0; i < m; i++) {
        if (moving) off += offStep;
        const lv = (s === 0 ? Math.sin(TWO_PI * ph) : M.lfo(s, ph, n0, w)) + lo0;
        let rv = lv;
        if (stereo) {
          let pr = ph + off, nr = n0;
          if (pr >= 1) { pr -= 1; nr = (n0 + 1) & MASK; }
          rv = (s === 0 ? Math.sin(TWO_PI * pr) : M.lfo(s, pr, nr, w)) + lo1;
        }
        LV[i] = lv; RV[i] = rv;
        if (lo0 !== 0 || lo1 !== 0) {
          lo0 *= k; lo1 *= k;
          if (Math.abs(lo0) < 1e-7) lo0 = 0;
          if (Math.abs(lo1) < 1e-7) lo1 = 0;
        }
        ph += inc;
        if (ph >= 1) { ph -= 1; n0 = (n0 + 1) & MASK; }
      }
      this.phase = ph; this.cycle = n0; this.lo0 = lo0; this.lo1 = lo1;
    }

    // At rest on silence: no value gliding, the follower's ring and both circuits holding
    // nothing but silence. The LFO, the song clock, the offsets and the follower move on in
    // slept.
    settled() {
      if (this.snap || !this.ready) return false;
      for (let i = 0; i < NV; i++) if (this.cur[i] !== this.tgt[i]) return false;
      return allZero(this.ring) && this.circuit[0].atRest() && this.circuit[1].atRest();
    }

    // What run does on n samples of silence without the filter: the clock and the cycle, the
    // offsets' decay and the follower sample by sample, the last sample's cutoffs and LFO values
    // for the report.
    slept(n) {
      const p = this.p, cur = this.cur, fs = this.fs;
      this.moveLfo(n, false);
      const kAttack = 1 - Math.exp(-1000 / (fs * p.attack)), kRelease = 1 - Math.exp(-1000 / (fs * p.release));
      this.keyed = p.key && this.hasSide;
      const stereo = cur[OFF] > 0;
      const follow = this.peakF !== 0 || this.env !== 0 || this.envS !== 0;
      let ph = this.phase, n0 = this.cycle;
      const inc = this.clock.inc, w = this.edge, s = this.shapeInUse;
      for (let i = 0; i < n; i++) {
        if (follow) {
          // The ring holds silence: nothing heard, the peak falls.
          this.peakF = 0 > this.peakF ? 0 : this.peakF * this.kPeak;
          this.env += (this.peakF > this.env ? kAttack : kRelease) * (this.peakF - this.env);
          this.envS += this.kSmooth * (this.env - this.envS);
        }
        if (i === n - 1) this.sweepAt(s, ph, n0, w, stereo, Math.min(1, this.envS));
        this.fadeOffsets();
        ph += inc;
        if (ph >= 1) { ph -= 1; n0 = (n0 + 1) & MASK; }
      }
      this.wp = (this.wp + n) & 63;
      if (n === 0) this.lfoL = this.lfoR = 0;
      this.phase = ph; this.cycle = n0;
      this.endChunk();
    }

    endChunk() {
      this.peakF = tinyZero(this.peakF); this.env = tinyZero(this.env); this.envS = tinyZero(this.envS);
      if (!(this.phase >= 0 && this.phase < 1)) this.phase = 0;
      if (!Number.isFinite(this.lo0)) this.lo0 = 0;
      if (!Number.isFinite(this.lo1)) this.lo1 = 0;
      for (let i = 0; i < NV; i++) {
        if (!Number.isFinite(this.cur[i])) { this.cur[i] = this.tgt[i]; this.snap = true; }
      }
      for (const c of this.circuit) c.repair(this.cur[K_]);
      this.clock.phase = this.phase;
      this.cutL = Math.exp(LN_LOW + this.uL / this.gScale);
      this.cutR = Math.exp(LN_LOW + this.uR / this.gScale);
      this.envOut = Math.min(1, this.envS);
      const xf = this.cur[XF], bt = this.cur[BT];
      this.circ = xf >= 1 ? 1 : xf > 0 ? -1 : bt >= 1 ? 2 : bt > 0 ? -1 : 0;
    }

    report() {
      return {
        cutL: this.cutL, cutR: this.cutR, env: this.envOut, lfoPh: this.phase, lfoN: this.cycle,
        lfoL: this.lfoL, lfoR: this.lfoR, keyed: this.keyed ? 1 : 0, rate: this.rateNow, circ: this.circ,
      };
    }
  }

  // The circuit, for the test that holds its passes over a block to its sample-by-sample path.
  VerdaneAfilter.Circuit = Circuit;
  registerProcessor('verdane-afilter', VerdaneAfilter);
  return VerdaneAfilter;
}
