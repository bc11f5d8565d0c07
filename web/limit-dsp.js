// The limiter for the browser preview, and the reference for the plug-in build's limiter: a
// look-ahead peak limiter on the page's effect frame (settings checking, clean input and output,
// bypass, delay alignment) with true peak, two clipper styles and a loudness meter of what leaves.
// verdaneLimitMath holds the tables and curves, pure; verdaneLimitWorklet is turned into text
// after the frame's code and run in the worklet scope. Everything works in units of the ceiling.

function verdaneLimitMath() {
  'use strict';
  const STYLES = {
    transparent: { name: 'Transparent', rel: 1, smooth: 2, knee: 0, pre: 'none', linear: false,
      note: 'Nothing added: an S-shaped look-ahead ramp and a plain release.' },
    punch: { name: 'Punch', rel: 0.6, smooth: 1, knee: 0, pre: 'clip', linear: false,
      note: 'A clipper takes up to 4 dB off the hits, so the body is not ducked for them.' },
    loud: { name: 'Loud', rel: 0.4, smooth: 1, knee: 0, pre: 'soft', linear: false,
      note: 'A soft clipper ahead of the limiter and a quick release: dense, coloured, loud.' },
    smooth: { name: 'Smooth', rel: 2.5, smooth: 2, knee: 3, pre: 'none', linear: false,
      note: 'Sets in 3 dB early and lets go slowly: for a bus or a quiet master.' },
    vintage: { name: 'Vintage', rel: 1.5, smooth: 1, knee: 1.5, pre: 'none', linear: true,
      note: 'One slow release at a steady rate: the deeper it went, the longer it takes.' },
  };
  const TP1 = 255, TP2 = 15, TP3 = 11, TPB = 6, TPD = 65;
  const TOPN = 65, TOPD = 32, TOPE = 0.0142, TOPS = 0.07, TOPB = 5.65, TOPK = 1.5;
  const TPK = TOPD + TPD + 1;   // 98: the delay of the whole true-peak measure
  const CLIP_FLOOR = 0.631, ROOM_FLAT = 0.05, ROOM_RAMP = 0.35, ROOM_TEST = 1;
  const TARGETS = [[-14, 'STREAM'], [-16, 'PODCAST'], [-23, 'BROADCAST']];

  // Halves go away from zero.
  const roundAway = (x) => (x < 0 ? -Math.round(-x) : Math.round(x));
  const lookSamples = (look, fs) => Math.max(4, roundAway(look * fs / 1000));
  const styleOf = (word) => STYLES[word] || STYLES.transparent;

  // The limiter's latency for settings s: look-ahead, true-peak measure, clipper stage.
  function latency(s, fs) {
    return lookSamples(s.look, fs) + (s.tp ? TPK : 0) + (styleOf(s.style).pre !== 'none' ? M.PRE : 0);
  }

  // Curves, a = |v|, each cut with the sign of v.
  const softClip = (a) => (a <= 0.5 ? a : 0.5 + 0.9 * Math.tanh((a - 0.5) / 0.9));
  function softCut(v) {
    const a = Math.abs(v);
    if (a <= 0.5) return 0;
    const u = a - 0.5;
    return Math.sign(v) * (0.9 * Math.tanh(u / 0.9) - u);
  }
  function softCutAD(v) {
    const a = Math.abs(v);
    if (a <= 0.5) return 0;
    const u = a - 0.5, s = u / 0.9;
    return 0.81 * (s + Math.log1p(Math.exp(-2 * s)) - Math.LN2) - u * u / 2;
  }
  function hardCut(v) {
    const a = Math.abs(v);
    if (a <= 1) return 0;
    return Math.sign(v) * (CLIP_FLOOR * a > 1 ? -0.369 * a : 1 - a);
  }
  function hardCutAD(v) {
    const a = Math.abs(v);
    if (a <= 1) return 0;
    if (a <= 1.5847860538827259) return -(a - 1) * (a - 1) / 2;
    return -0.1709873644078652 - 0.369 * (a * a - 2.511546836581182) / 2;
  }

  // Inside the knee: meets 1 at the knee's foot and 1/p at its top.
  function kneeGain(p, knee) {
    const x = 20 * Math.log10(p) + knee;
    return Math.pow(10, -x * x / (4 * knee) / 20);
  }

  // The gain a peak p (in units of the ceiling) asks for with a knee of `knee` dB.
  function request(p, knee) {
    const lo = knee > 0 ? Math.pow(10, -knee / 20) : 1, hi = 1 / lo;
    if (p <= lo) return 1;
    if (p >= hi) return 1 / p;
    return kneeGain(p, knee);
  }

  function besselI0(x) {
    let sum = 1, term = 1;
    for (let k = 1; k < 40; k++) {
      const r = x / (2 * k);
      term *= r * r;
      sum += term;
    }
    return sum;
  }

  // The (N + 1)/2 taps of a Kaiser-windowed half-sample interpolator, summing to 1.
  function halfTaps(N, beta) {
    const c = (N - 1) / 2, K = (N + 1) / 2, out = new Float64Array(K), i0b = besselI0(beta);
    let sum = 0;
    for (let k = 0; k < K; k++) {
      const x = 2 * k - c, r = x / c;
      out[k] = Math.sin(Math.PI * x / 2) / (Math.PI * x) * besselI0(beta * Math.sqrt(Math.max(0, 1 - r * r))) / i0b;
      sum += out[k];
    }
    for (let k = 0; k < K; k++) out[k] /= sum;
    return out;
  }

  // The top of the band: a low-pass moved up to half the sample rate.
  function topTaps() {
    const fc = (TOPE + TOPS) / 2, out = new Float64Array(TOPN), i0b = besselI0(TOPB);
    let sum = 0;
    for (let k = 0; k < TOPN; k++) {
      const x = k - TOPD, r = x / (TOPD + 1);
      const wk = besselI0(TOPB * Math.sqrt(Math.max(0, 1 - r * r))) / i0b;
      out[k] = (k === TOPD ? 2 * fc : Math.sin(2 * Math.PI * fc * x) / (Math.PI * x)) * wk;
      sum += out[k];
    }
    for (let k = 0; k < TOPN; k++) {
      out[k] /= sum;
      if ((k - TOPD) & 1) out[k] = -out[k];
    }
    return out;
  }

  // ITU-R BS.1770 K-weighting for the rate fs: the shelf kw1 and the high-pass kw2.
  function kWeight(fs) {
    let K = Math.tan(Math.PI * 1681.974450955533 / fs), Q = 0.7071752369554196;
    const Vh = Math.pow(10, 3.999843853973347 / 20), Vb = Math.pow(Vh, 0.4996667741545416);
    let a0 = 1 + K / Q + K * K;
    const kw1 = [(Vh + Vb * K / Q + K * K) / a0, 2 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
      2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0];
    K = Math.tan(Math.PI * 38.13547087602444 / fs); Q = 0.5003270373238773;
    a0 = 1 + K / Q + K * K;
    const kw2 = [1, -2, 1, 2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0];
    return { kw1, kw2 };
  }

  const M = {
    STYLES, TP1, TP2, TP3, TPB, TPD, TOPN, TOPD, TOPK, TPK, CLIP_FLOOR, ROOM_FLAT, ROOM_RAMP, ROOM_TEST,
    // PRE: the clipper stage's delay, the frame's OS_LATENCY + ADAA_LATENCY (80 + 1), so that
    // `latency` is right on the page as well as in the worklet.
    PRE: 81, TARGETS, lookSamples, latency, softClip, softCut, softCutAD, hardCut, hardCutAD, kneeGain, request,
    halfTaps, topTaps, kWeight,
  };
  return M;
}

function verdaneLimitWorklet(B, M) {
  'use strict';
  const abs = Math.abs, max = Math.max, min = Math.min;   // read once: the hot loops call them per point
  M.PRE = B.OS_LATENCY + B.ADAA_LATENCY;
  const PRE = M.PRE, TPK = M.TPK, TOPD = M.TOPD, TOPK = M.TOPK;
  const ORDER = Object.keys(M.STYLES);
  const CHUNK = 64;   // the longest piece run pass by pass (see run)
  const PRE_MODE = { none: 0, soft: 1, clip: 2 };
  const H1 = M.halfTaps(M.TP1, M.TPB), H2 = M.halfTaps(M.TP2, M.TPB), H3 = M.halfTaps(M.TP3, M.TPB);
  const TOPH = M.topTaps();
  const roundAway = (x) => (x < 0 ? -Math.round(-x) : Math.round(x));

  const allZero = (a) => { for (let i = 0; i < a.length; i++) if (a[i] !== 0) return false; return true; };
  const allOne = (a) => { for (let i = 0; i < a.length; i++) if (a[i] !== 1) return false; return true; };
  const adaaQuiet = (a) => a.x1 === 0 && allZero(a.z);
  const osQuiet = (os) => allZero(os.x) && allZero(os.w) && allZero(os.bx) && allZero(os.bw);
  // A top-band queue holding nothing but silence.
  // The top of the parabola through three neighbouring points when the middle one is a peak
  // (pa, pb, cur in time order), else the middle point itself.
  function parabolaTop(pa, pb, cur) {
    if (pb >= pa && pb >= cur) {
      const d = pa - 2 * pb + cur;
      if (d < -1e-300) return pb - (pa - cur) * (pa - cur) / (8 * d);
    }
    return pb;
  }

  function queueQuiet(q, RM) {
    for (let k = q.head; k < q.tail; k++) if (q.v[k & RM] !== 0) return false;
    return true;
  }
  // A channel's gain side at rest: no reduction asked or on its way, its sums exact.
  function gainAtRest(c, st) {
    if (!(c.e === 1 && c.slow === 1 && c.s1 === st.S1 && allOne(c.rq))) return false;
    for (let k = 0; k < st.S1; k++) if (c.b1[k] !== 1) return false;
    for (let k = c.qh; k < c.qt; k++) if (c.qv[k & st.RM] !== 1) return false;
    if (st.S2 > 1) {
      let sum = 0;
      for (let k = 0; k < st.S2; k++) { if (c.b2[k] !== c.b2[0]) return false; sum += c.b2[k]; }
      if (c.s2 !== sum) return false;
    }
    return true;
  }

  // The tallest point of the wave between the samples: eight points per sample from three
  // half-band stages, and the top of the parabola through each three neighbours. 65 samples late.
  // run() takes one sample (the plain form); block() takes a block and gives the same numbers.
  class Peak {
    constructor() {
      // The first stage's input, a ring of 256 kept twice over (written at i and i + 256) and read
      // without wrapping; the second and third stages' last inputs, the newest first.
      this.a = new Float64Array(512); this.b = new Float64Array(8); this.c = new Float64Array(6);
      // The sample in and the peak out, handed over here: a call that took and gave back a number
      // would box both, several times per sample.
      this.io = new Float64Array(1);
      this.e = new Float64Array(128); this.pt = new Float64Array(8);
      this.clear();
    }

    clear() {
      this.a.fill(0); this.b.fill(0); this.c.fill(0);
      this.pa = 0; this.pb = 0; this.ai = 0; this.m = 0;
    }

    atRest() { return this.pa === 0 && this.pb === 0 && allZero(this.a) && allZero(this.b) && allZero(this.c); }

    // The first stage at the ring position top (the newest sample): the point half a sample back.
    // The taps are symmetric: tap k and tap 127 - k meet the samples k and 127 - k back. Four
    // running sums, so the adds need not wait on each other.
    static half(a, top) {
      let s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      for (let k = 0; k < 64; k += 4) {
        s0 += H1[k] * (a[top - k] + a[top - 127 + k]);
        s1 += H1[k + 1] * (a[top - k - 1] + a[top - 126 + k]);
        s2 += H1[k + 2] * (a[top - k - 2] + a[top - 125 + k]);
        s3 += H1[k + 3] * (a[top - k - 3] + a[top - 124 + k]);
      }
      return (s0 + s1) + (s2 + s3);
    }

    // The sample in io[0] in, the peak left in io[0].
    run() {
      const io = this.io, a = this.a, top = this.ai + 256;
      a[this.ai] = a[top] = io[0];
      const e0 = Peak.half(a, top);
      this.ai = (this.ai + 1) & 255;
      // 2x to 4x, then on to the eight points, each with the top of the parabola through it and
      // its two neighbours where the middle one is a top.
      const b = this.b, c = this.c;
      let pa = this.pa, pb = this.pb, m = 0;
      for (let h = 0; h < 2; h++) {
        b.copyWithin(1, 0, 7);
        b[0] = h === 0 ? e0 : a[top - 63];
        const s2 = H2[0] * (b[0] + b[7]) + H2[1] * (b[1] + b[6]) + H2[2] * (b[2] + b[5]) + H2[3] * (b[3] + b[4]);
        const f1 = b[3];
        for (let q = 0; q < 2; q++) {
          c.copyWithin(1, 0, 5);
          c[0] = q === 0 ? s2 : f1;
          const s3 = H3[0] * (c[0] + c[5]) + H3[1] * (c[1] + c[4]) + H3[2] * (c[2] + c[3]);
          const g1 = c[2];
          for (let r = 0; r < 2; r++) {
            const cur = abs(r === 0 ? s3 : g1);
            const pk = parabolaTop(pa, pb, cur);
            if (pk > m) m = pk;
            pa = pb; pb = cur;
          }
        }
      }
      this.pa = pa; this.pb = pb; this.m = m;
      io[0] = max(pb, m);
    }

    // n samples of x in, their peaks into out: run() sample by sample, in two passes. The first
    // stage goes two samples at a time where the pair does not wrap the ring, sharing the taps
    // and the samples both read (each keeps its own four sums); the later stages keep their
    // inputs in locals over the block.
    block(x, out, n) {
      if (n > this.e.length) this.e = new Float64Array(n);
      const a = this.a, e = this.e;
      let ai = this.ai;
      for (let i = 0; i < n;) {
        const t = ai + 256;
        if ((ai & 1) === 0 && i + 1 < n) {
          const x0 = x[i], x1 = x[i + 1];
          a[ai] = a[t] = x0; a[ai + 1] = a[t + 1] = x1;
          let s0 = 0, s1 = 0, s2 = 0, s3 = 0, u0 = 0, u1 = 0, u2 = 0, u3 = 0;
          for (let k = 0; k < 64; k += 4) {
            const h0 = H1[k], h1 = H1[k + 1], h2 = H1[k + 2], h3 = H1[k + 3];
            const p = t - k, q = t - 127 + k;
            const yA = a[p + 1], y0 = a[p], y1 = a[p - 1], y2 = a[p - 2], y3 = a[p - 3];
            const z0 = a[q], z1 = a[q + 1], z2 = a[q + 2], z3 = a[q + 3], z4 = a[q + 4];
            s0 += h0 * (y0 + z0); u0 += h0 * (yA + z1);
            s1 += h1 * (y1 + z1); u1 += h1 * (y0 + z2);
            s2 += h2 * (y2 + z2); u2 += h2 * (y1 + z3);
            s3 += h3 * (y3 + z3); u3 += h3 * (y2 + z4);
          }
          e[i] = (s0 + s1) + (s2 + s3); e[i + 1] = (u0 + u1) + (u2 + u3);
          ai = (ai + 2) & 255; i += 2;
        } else {
          a[ai] = a[t] = x[i];
          e[i] = Peak.half(a, t);
          ai = (ai + 1) & 255; i += 1;
        }
      }
      const b = this.b, c = this.c;
      const g0 = H2[0], g1 = H2[1], g2 = H2[2], g3 = H2[3], k0 = H3[0], k1 = H3[1], k2 = H3[2];
      let b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3], b4 = b[4], b5 = b[5], b6 = b[6], b7 = b[7];
      let c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4], c5 = c[5];
      let pa = this.pa, pb = this.pb, m = this.m, aj = this.ai;
      const pt = this.pt;
      for (let j = 0; j < n; j++) {
        const top = aj + 256;
        aj = (aj + 1) & 255;
        // 2x (the new point, then the sample 63 back), each to 4x and on to the eight points.
        b7 = b6; b6 = b5; b5 = b4; b4 = b3; b3 = b2; b2 = b1; b1 = b0; b0 = e[j];
        let s2 = g0 * (b0 + b7) + g1 * (b1 + b6) + g2 * (b2 + b5) + g3 * (b3 + b4), f1 = b3;
        c5 = c4; c4 = c3; c3 = c2; c2 = c1; c1 = c0; c0 = s2;
        pt[0] = k0 * (c0 + c5) + k1 * (c1 + c4) + k2 * (c2 + c3); pt[1] = c2;
        c5 = c4; c4 = c3; c3 = c2; c2 = c1; c1 = c0; c0 = f1;
        pt[2] = k0 * (c0 + c5) + k1 * (c1 + c4) + k2 * (c2 + c3); pt[3] = c2;
        b7 = b6; b6 = b5; b5 = b4; b4 = b3; b3 = b2; b2 = b1; b1 = b0; b0 = a[top - 63];
        s2 = g0 * (b0 + b7) + g1 * (b1 + b6) + g2 * (b2 + b5) + g3 * (b3 + b4); f1 = b3;
        c5 = c4; c4 = c3; c3 = c2; c2 = c1; c1 = c0; c0 = s2;
        pt[4] = k0 * (c0 + c5) + k1 * (c1 + c4) + k2 * (c2 + c3); pt[5] = c2;
        c5 = c4; c4 = c3; c3 = c2; c2 = c1; c1 = c0; c0 = f1;
        pt[6] = k0 * (c0 + c5) + k1 * (c1 + c4) + k2 * (c2 + c3); pt[7] = c2;
        m = 0;
        for (let r = 0; r < 8; r++) {
          const cur = abs(pt[r]);
          const pk = parabolaTop(pa, pb, cur);
          if (pk > m) m = pk;
          pa = pb; pb = cur;
        }
        out[j] = max(pb, m);
      }
      b[0] = b0; b[1] = b1; b[2] = b2; b[3] = b3; b[4] = b4; b[5] = b5; b[6] = b6; b[7] = b7;
      c[0] = c0; c[1] = c1; c[2] = c2; c[3] = c3; c[4] = c4; c[5] = c5;
      this.ai = ai; this.pa = pa; this.pb = pb; this.m = m;
    }
  }

  const topQueue = (RB) => ({ v: new Float64Array(RB), at: new Float64Array(RB), head: 0, tail: 0 });
  const gainChannel = (RB) => ({
    rq: new Float64Array(RB).fill(1), qv: new Float64Array(RB), b1: new Float64Array(RB).fill(1),
    b2: new Float64Array(RB).fill(1), qi: new Int32Array(RB), qh: 0, qt: 0,
    e: 1, slow: 1, g: 1, s1: 1, s2: 1, p1: 0, p2: 0,
  });

  class VerdaneLimit extends B.VerdaneProcessor {
    constructor() {
      super({
        style: { options: ORDER, def: 'transparent' },
        gain: { min: 0, max: 24, def: 6 },
        ceiling: { min: -12, max: 0, def: -1 },
        look: { min: 0.1, max: 10, def: 1.5 },
        attack: { min: 0, max: 100, def: 100 },
        release: { min: 1, max: 1000, def: 150 },
        link: { min: 0, max: 100, def: 100 },
        auto: { bool: true, def: true },
        tp: { bool: true, def: true },
        match: { bool: true, def: false },
        out: { min: -24, max: 0, def: 0 },
      });
    }

    start() {
      const fs = this.fs;
      let RB = 256;
      while (fs * 0.0125 + 98 + 16 > RB) RB *= 2;
      const st = {
        RB, RM: RB - 1, w: 0, la: 0, tpOn: false, preOn: false, q: 0, Wm: 3, S1: 1, S2: 1, i1: 1, i2: 1,
        t: 0, ht: 0, gainStill: false, auto: false, lin: false, aF: 1, kF: 1, aX: 0, aSA: 0, aSR: 0, dn: -1, post: -1,
        bL: new Float64Array(2 * RB), bR: new Float64Array(2 * RB),
        ch: [gainChannel(RB), gainChannel(RB)],
        top: [topQueue(RB), topQueue(RB)], AH: 65 + roundAway(fs * 0.0025),
        tpL: new Peak(), tpR: new Peak(), mL: new Peak(), mR: new Peak(),
        // The block being rendered, until its loudness and true peak are measured.
        outNow: null, nNow: 0, measured: true,
        // The clipper stage.
        osL: new B.Oversampler(), osR: new B.Oversampler(), osP: new B.Oversampler(),
        adL: new B.Adaa(M.softCut, M.softCutAD), adR: new B.Adaa(M.softCut, M.softCutAD),
        hdL: new B.Adaa(M.hardCut, M.hardCutAD), hdR: new B.Adaa(M.hardCut, M.hardCutAD),
        pL: new Float64Array(256), pR: new Float64Array(256), pT: new Float64Array(256).fill(1), pw: 0,
        vR: new Float64Array(4), dR: new Float64Array(4),
        xl: new Float64Array(4), xr: new Float64Array(4), xt: new Float64Array(4).fill(1), xi: 0,
        tPrev: 1, pk: 0, env: 0, hc: 0, tA: 1, tB: 1,
        // The loudness of what leaves.
        kw: M.kWeight(fs), z: [new Float64Array(2), new Float64Array(2), new Float64Array(2), new Float64Array(2)],
        ss: 0, sub: max(1, roundAway(fs * 0.025)), cnt: 0, E: new Float64Array(120), ep: 0, eN: 0, eFill: 0,
        hE: new Float64Array(800), hN: new Float64Array(800), binE: new Float64Array(800),
        lufsM: -200, lufsS: -200, lufsI: -200,
        // Meters, kept until the report takes them.
        grMin: 1, clipMin: 1, inMax: 0, tpk: 0, safety: 0,
        ca: 0, cb: 0, hv: new Float64Array(2),
        // A piece's rows: each channel's peak measure (then its request and gain), the true-peak stage's
        // input and output.
        pkL: new Float64Array(CHUNK), pkR: new Float64Array(CHUNK), tpX: new Float64Array(CHUNK), tpP: new Float64Array(CHUNK),
      };
      for (let b = 0; b < 800; b++) st.binE[b] = Math.pow(10, ((b + 0.5) / 10 - 70 + 0.691) / 10);
      this.st = st;
      // The 4x stage functions of the transient clipper, made once.
      this.probe = (v, ph) => { st.vR[ph] = v; return 0; };
      this.takeR = (v, ph) => st.dR[ph];
      this.hard = (v, ph) => {
        const T = st.tA + (st.tB - st.tA) * (ph + 1) / 4, nl = v / T, nr = st.vR[ph] / T;
        const ol = st.hdL.flat(nl), or = st.hdR.flat(nr);
        const i = st.xi, l4 = st.xl[i], r4 = st.xr[i], T4 = st.xt[i];
        st.xl[i] = nl; st.xr[i] = nr; st.xt[i] = T; st.xi = (i + 1) & 3;
        // The louder channel is clipped by its own curve, the other turned down by the same share.
        const al = abs(l4), ar = abs(r4);
        let dl = ol, dr = or;
        if (al > ar) dr = r4 * min(0, max(-0.369, al > 1e-12 ? ol / l4 : 0));
        else if (ar > al) dl = l4 * min(0, max(-0.369, ar > 1e-12 ? or / r4 : 0));
        st.dR[ph] = dr * T4;
        return dl * T4;
      };
      this.softL = (v) => st.adL.flat(v);
      this.softR = (v) => st.adR.flat(v);
      this.clearControl();
      this.clearClip();
    }

    // The gain side starts again from no reduction.
    clearControl() {
      const st = this.st;
      for (let k = 0; k < 2; k++) {
        const c = st.ch[k];
        c.rq.fill(1); c.qh = 0; c.qt = 0;
        c.e = 1; c.slow = 1; c.g = 1;
        c.b1.fill(1); c.s1 = st.S1; c.p1 = 0;
        c.b2.fill(1); c.s2 = st.S2; c.p2 = 0;
      }
      st.t = 0;
    }

    clearClip() {
      const st = this.st;
      st.osL.reset(); st.osR.reset(); st.osP.reset();
      st.adL.reset(); st.adR.reset(); st.hdL.reset(); st.hdR.reset();
      st.pL.fill(0); st.pR.fill(0); st.pT.fill(1); st.pw = 0; st.xi = 0;
      st.vR.fill(0); st.dR.fill(0); st.xl.fill(0); st.xr.fill(0); st.xt.fill(1);
      st.tPrev = 1;
    }

    clearLoudness() {
      const st = this.st;
      st.hE.fill(0); st.hN.fill(0); st.lufsI = -200; st.eN = 0; st.eFill = 0;
    }

    reset() {
      const st = this.st, p = this.p;
      st.bL.fill(0); st.bR.fill(0); st.w = 0;
      st.tpL.clear(); st.tpR.clear();
      for (let k = 0; k < 2; k++) { st.top[k].head = 0; st.top[k].tail = 0; }
      st.ht = 0; st.pk = 0; st.env = 0; st.hc = 0;
      this.clearClip();
      // The settings that fit the delay the frame gives the untouched signal.
      const wantL = M.lookSamples(p.look, this.fs), wantTp = p.tp, wantPre = M.STYLES[p.style].pre !== 'none';
      const lat = this.lat;
      if (wantL + (wantTp ? TPK : 0) + (wantPre ? PRE : 0) === lat) {
        st.la = wantL; st.tpOn = wantTp; st.preOn = wantPre;
      } else {
        if (st.preOn && lat - PRE < 4) st.preOn = false;
        const lat1 = lat - (st.preOn ? PRE : 0);
        if (st.tpOn && lat1 - TPK < 4) st.tpOn = false;
        st.la = lat1 - (st.tpOn ? TPK : 0);
      }
      this.clearControl();
    }

    latencyFor(p) { return M.latency(p, this.fs); }

    // At rest on silence: drive and output at their targets, and the signal path, the clipper
    // and the meter's filters holding nothing but silence. The gain side need not be at rest:
    // while the limiter rests it goes on as silence drives it (see slept).
    settled() {
      const st = this.st, p = this.p;
      const drive = Math.pow(10, p.gain / 20), ceil = Math.pow(10, p.ceiling / 20);
      if (!(st.dn === drive / ceil && st.post === (p.match ? ceil / drive : ceil))) return false;
      if (!(allZero(st.bL) && allZero(st.bR) && this.clipAtRest())) return false;
      if (st.tpOn && !(st.tpL.atRest() && st.tpR.atRest() && queueQuiet(st.top[0], st.RM) && queueQuiet(st.top[1], st.RM))) return false;
      const z = st.z;
      return st.mL.atRest() && st.mR.atRest() && allZero(z[0]) && allZero(z[1]) && allZero(z[2]) && allZero(z[3])
        && st.ss === 0;
    }

    clipAtRest() {
      const st = this.st;
      if (!st.preOn) return true;
      return allZero(st.pL) && allZero(st.pR) && osQuiet(st.osL) && osQuiet(st.osR) && osQuiet(st.osP)
        && st.pk === 0 && st.env === 0 && st.tPrev === 1 && allOne(st.pT) && allOne(st.xt)
        && allZero(st.xl) && allZero(st.xr) && allZero(st.vR) && allZero(st.dR)
        && adaaQuiet(st.adL) && adaaQuiet(st.adR) && adaaQuiet(st.hdL) && adaaQuiet(st.hdR);
    }

    // Silence asks for no reduction at every sample: until the gain side is back at rest it runs
    // on those requests as in run, the reduction meter included; at rest they change nothing, and
    // its time and its rings' positions stand still (every value they index is the same).
    slept(n) {
      const st = this.st, cl = st.ch[0], cr = st.ch[1];
      // Found at rest, it stays so until the next run: asleep nothing moves it.
      if (st.gainStill) return;
      if (gainAtRest(cl, st) && gainAtRest(cr, st)) { st.gainStill = true; return; }
      let grMin = st.grMin;
      for (let i = 0; i < n; i++) {
        this.gainFor(cl, 1); this.gainFor(cr, 1);
        const ga = cl.g, gb = cr.g;
        st.t++;
        grMin = min(grMin, ga, gb);
      }
      st.grMin = grMin;
    }

    message(d) {
      if (d.type === 'resetMeter') this.clearLoudness();
    }

    // One sample of one channel's gain: the request r of the sample entering goes in, the gain of
    // the sample now leaving is left in c.g.
    gainFor(c, r) {
      const st = this.st, RM = st.RM, t = st.t;
      c.rq[t & RM] = r;
      const rd = c.rq[(t - st.q) & RM];
      while (c.qt > c.qh && c.qv[(c.qt - 1) & RM] >= rd) c.qt--;
      c.qv[c.qt & RM] = rd; c.qi[c.qt & RM] = t; c.qt++;
      while (c.qi[c.qh & RM] <= t - st.Wm) c.qh++;
      const m = c.qv[c.qh & RM];
      if (st.auto) {
        if (m < c.slow) c.slow += (m - c.slow) * st.aSA;
        else {
          c.slow += (1 - c.slow) * st.aSR;
          if (c.slow > 0.999999999) c.slow = 1;
        }
      } else c.slow = 1;
      if (m <= c.e) c.e = m;
      else {
        if (c.e < c.slow) {
          if (st.lin) {
            const up = c.e + (c.slow - c.e) * st.aX;
            c.e = min(max(c.e * st.kF, up), c.slow);
          } else {
            c.e += (c.slow - c.e) * st.aF;
            if (c.slow - c.e < 1e-9) c.e = c.slow;
          }
        }
        c.e = min(c.e, m);
      }
      let old = c.b1[c.p1];
      c.b1[c.p1] = c.e;
      if (++c.p1 < st.S1) c.s1 += c.e - old;
      else {
        c.p1 = 0; c.s1 = 0;
        for (let k = 0; k < st.S1; k++) c.s1 += c.b1[k];
      }
      let g = c.s1 * st.i1;
      if (st.S2 > 1) {
        old = c.b2[c.p2];
        c.b2[c.p2] = g;
        if (++c.p2 < st.S2) c.s2 += g - old;
        else {
          c.p2 = 0; c.s2 = 0;
          for (let k = 0; k < st.S2; k++) c.s2 += c.b2[k];
        }
        g = c.s2 * st.i2;
      }
      c.g = min(g, 1);
    }

    // gainFor over m samples from the time st.t on: the requests in g in, the gains left in their
    // place; the channel's state in locals.
    gains(c, g, m) {
      const st = this.st, RM = st.RM, q = st.q, Wm = st.Wm, S1 = st.S1, S2 = st.S2, i1 = st.i1, i2 = st.i2;
      const auto = st.auto, lin = st.lin, aF = st.aF, kF = st.kF, aX = st.aX, aSA = st.aSA, aSR = st.aSR;
      const rq = c.rq, qv = c.qv, qi = c.qi, b1 = c.b1, b2 = c.b2;
      let qh = c.qh, qt = c.qt, e = c.e, slow = c.slow, s1 = c.s1, s2 = c.s2, p1 = c.p1, p2 = c.p2, out = c.g;
      for (let i = 0, t = st.t; i < m; i++, t++) {
        rq[t & RM] = g[i];
        const rd = rq[(t - q) & RM];
        while (qt > qh && qv[(qt - 1) & RM] >= rd) qt--;
        qv[qt & RM] = rd; qi[qt & RM] = t; qt++;
        while (qi[qh & RM] <= t - Wm) qh++;
        const lo = qv[qh & RM];
        if (auto) {
          if (lo < slow) slow += (lo - slow) * aSA;
          else {
            slow += (1 - slow) * aSR;
            if (slow > 0.999999999) slow = 1;
          }
        } else slow = 1;
        if (lo <= e) e = lo;
        else {
          if (e < slow) {
            if (lin) {
              const up = e + (slow - e) * aX;
              e = min(max(e * kF, up), slow);
            } else {
              e += (slow - e) * aF;
              if (slow - e < 1e-9) e = slow;
            }
          }
          e = min(e, lo);
        }
        let old = b1[p1];
        b1[p1] = e;
        if (++p1 < S1) s1 += e - old;
        else {
          p1 = 0; s1 = 0;
          for (let k = 0; k < S1; k++) s1 += b1[k];
        }
        let v = s1 * i1;
        if (S2 > 1) {
          old = b2[p2];
          b2[p2] = v;
          if (++p2 < S2) s2 += v - old;
          else {
            p2 = 0; s2 = 0;
            for (let k = 0; k < S2; k++) s2 += b2[k];
          }
          v = s2 * i2;
        }
        out = min(v, 1);
        g[i] = out;
      }
      c.qh = qh; c.qt = qt; c.e = e; c.slow = slow; c.s1 = s1; c.s2 = s2; c.p1 = p1; c.p2 = p2; c.g = out;
    }

    // The clipper stage for one sample pair; the result goes to st.ca, st.cb.
    clip(mode, a, b, holdN, dec, eA, eR) {
      const st = this.st, pw = st.pw, d = (pw - PRE) & 255;
      st.pL[pw] = a; st.pR[pw] = b;
      if (mode === 1) {
        const xa = abs(a), xb = abs(b);
        if (xa > 0.5) { const y = M.softClip(xa); if (y < xa * st.clipMin) st.clipMin = y / xa; }
        if (xb > 0.5) { const y = M.softClip(xb); if (y < xb * st.clipMin) st.clipMin = y / xb; }
        st.ca = st.pL[d] + st.osL.step(a, this.softL);
        st.cb = st.pR[d] + st.osR.step(b, this.softR);
      } else if (mode === 2) {
        const am = max(abs(a), abs(b));
        // Lasting level is left to the limiter, sudden level is shaved.
        if (am >= st.pk) { st.pk = am; st.hc = holdN; }
        else if (st.hc > 0) st.hc--;
        else st.pk -= st.pk * dec;
        st.env += (st.pk - st.env) * (st.pk > st.env ? eA : eR);
        const th = max(st.env, 1);
        if (am > th) { const r = max(am * M.CLIP_FLOOR, th) / am; if (r < st.clipMin) st.clipMin = r; }
        st.pT[pw] = th;
        st.tA = st.tPrev; st.tB = st.pT[(pw - 40) & 255]; st.tPrev = st.tB;
        st.osP.step(b, this.probe);
        st.ca = st.pL[d] + st.osL.step(a, this.hard);
        st.cb = st.pR[d] + st.osR.step(b, this.takeR);
      } else {
        st.ca = st.pL[d]; st.cb = st.pR[d];
      }
      st.pw = (pw + 1) & 255;
    }

    // The top band of a channel's look-ahead ring, lined up with the sample 32 back, into out[k].
    topBand(ring, top, out, k) {
      // TOPD is a multiple of four: four running sums.
      let h0 = TOPH[TOPD] * ring[top - TOPD], h1 = 0, h2 = 0, h3 = 0;
      const far = top - 2 * TOPD;
      for (let j = 0; j < TOPD; j += 4) {
        h0 += TOPH[j] * (ring[top - j] + ring[far + j]);
        h1 += TOPH[j + 1] * (ring[top - j - 1] + ring[far + j + 1]);
        h2 += TOPH[j + 2] * (ring[top - j - 2] + ring[far + j + 2]);
        h3 += TOPH[j + 3] * (ring[top - j - 3] + ring[far + j + 3]);
      }
      out[k] = (h0 + h1) + (h2 + h3);
    }

    // The top band's level at time ht into the queue; returns the largest over the last AH.
    pushTop(q, v, ht) {
      const st = this.st, RM = st.RM;
      while (q.tail > q.head && q.v[(q.tail - 1) & RM] <= v) q.tail--;
      q.v[q.tail & RM] = v; q.at[q.tail & RM] = ht; q.tail++;
      while (q.at[q.head & RM] <= ht - st.AH) q.head++;
      return q.v[q.head & RM];
    }

    // One channel's true-peak reading of the n samples written from w0 on, into out: the peak
    // between the samples of what lies under the top band, plus TOPK times the top band's
    // largest level over the last AH samples, with the room.
    truePeaks(ring, tp, q, out, w0, n, room) {
      const st = this.st, RB = st.RB, RM = st.RM, hv = st.hv, x = st.tpX, ht = st.ht;
      for (let i = 0, w = w0; i < n; i++) {
        const top = w + RB;
        this.topBand(ring, top, hv, 0);
        const h = hv[0];
        x[i] = ring[top - TOPD] - h;
        out[i] = this.pushTop(q, abs(h), ht + i);
        w = (w + 1) & RM;
      }
      const pk = st.tpP;
      tp.block(x, pk, n);
      for (let i = 0; i < n; i++) out[i] = (pk[i] + TOPK * out[i]) * room;
    }


    run(L, R, n) {
      this.st.gainStill = false;
      const st = this.st, p = this.p, fs = this.fs, RB = st.RB, RM = st.RM;
      const style = M.STYLES[p.style];
      // Counters stay whole numbers: bring them back before they outgrow that.
      if (st.t > 1e9) {
        for (let s = 0; s < 2; s++) {
          const c = st.ch[s];
          for (let k = 0; k < RB; k++) if (c.qi[k] > -1e9) c.qi[k] -= 1e9;
          const turns = c.qh - (c.qh & RM);
          c.qh -= turns; c.qt -= turns;
        }
        st.t -= 1e9;
      }

      const wantL = M.lookSamples(p.look, fs), wantTp = p.tp, wantPre = style.pre !== 'none';
      if ((wantL !== st.la || wantTp !== st.tpOn || wantPre !== st.preOn) &&
          wantL + (wantTp ? TPK : 0) + (wantPre ? PRE : 0) === this.lat) {
        st.la = wantL; st.tpOn = wantTp; st.preOn = wantPre;
        this.clearControl();
        this.clearClip();
      }
      const D = st.la + (st.tpOn ? TPK : 0);
      let S = roundAway(Math.fround(Math.fround(st.la - 2) * Math.fround(p.attack)) / 100 + 2);
      S = max(min(S, st.la), 1);
      let S1 = S, S2 = 1;
      if (style.smooth === 2 && S >= 4) { S1 = (S + 2) >> 1; S2 = S + 1 - S1; }
      if (S1 !== st.S1 || S2 !== st.S2) {
        for (let s = 0; s < 2; s++) {
          const c = st.ch[s];
          c.b1.fill(c.g, 0, S1); c.b2.fill(c.g, 0, S2);
          c.s1 = c.g * S1; c.s2 = c.g * S2; c.p1 = 0; c.p2 = 0;
        }
        st.S1 = S1; st.S2 = S2; st.i1 = 1 / S1; st.i2 = 1 / S2;
      }
      st.q = st.la > S ? st.la - S : 0;
      st.Wm = S + 2 + (st.tpOn ? roundAway(fs * 0.0015) : 0);
      const room = (st.tpOn ? Math.pow(10, (M.ROOM_FLAT + M.ROOM_RAMP / S) / 20) : 1) * M.ROOM_TEST;

      const tau = p.release / 1000 * style.rel;
      st.auto = p.auto;
      const tauF = st.auto ? max(0.0005, 0.2 * tau) : tau;
      st.lin = style.linear;
      st.aF = 1 - Math.exp(-1 / (fs * tauF));
      st.kF = Math.pow(10, 6 / (tauF * fs) / 20);
      st.aX = 1 - Math.exp(-1 / (fs * tauF * 4));
      st.aSA = 1 - Math.exp(-1 / (fs * min(0.1, max(0.01, 0.4 * tau))));
      st.aSR = 1 - Math.exp(-1 / (fs * min(8, max(0.4, 8 * tau))));

      // Drive and ceiling glide over 20 ms.
      const kg = 1 - Math.exp(-n / (fs * 0.02));
      const drive = Math.pow(10, p.gain / 20), ceil = Math.pow(10, p.ceiling / 20);
      const dnT = drive / ceil, postT = p.match ? ceil / drive : ceil;
      if (st.dn < 0) { st.dn = dnT; st.post = postT; }
      let dn1 = st.dn + (dnT - st.dn) * kg;
      if (abs(dn1 - dnT) < 1e-7 * dnT) dn1 = dnT;
      let post1 = st.post + (postT - st.post) * kg;
      if (abs(post1 - postT) < 1e-7 * postT) post1 = postT;
      const ddn = (dn1 - st.dn) / n, dpost = (post1 - st.post) / n;
      let dn = st.dn, post = st.post;
      st.dn = dn1; st.post = post1;

      const mode = !st.preOn ? 0 : PRE_MODE[style.pre] || 3;
      const kLo = style.knee > 0 ? Math.pow(10, -style.knee / 20) : 1, kHi = 1 / kLo, knee = style.knee;
      const link = p.link / 100;
      const holdN = roundAway(fs * 0.01), dec = 1 - Math.exp(-1 / (fs * 0.03));
      const eA = 1 - Math.exp(-1 / (fs * 0.002)), eR = 1 - Math.exp(-1 / (fs * 0.06));
      const bL = st.bL, bR = st.bR, cl = st.ch[0], cr = st.ch[1];
      let grMin = st.grMin, inMax = st.inMax, saf = 0;
      const dL = st.pkL, dR = st.pkR;

      // In pieces of at most CHUNK samples, each in three passes: what the gain does not wait on
      // first (the drive and the clipper into the look-ahead rings, then each channel's peak
      // measure), then the gain. A piece is short enough that its writes never reach a slot the
      // delayed output still has to read (the rings hold the look-ahead, the true-peak delay and
      // more than CHUNK samples besides at every rate).
      for (let off = 0; off < n; off += CHUNK) {
        const m = min(CHUNK, n - off), w0 = st.w;
        for (let i = 0, w = w0; i < m; i++) {
          dn += ddn;
          let a = L[off + i] * dn, b = R[off + i] * dn;
          inMax = max(inMax, abs(a), abs(b));
          if (mode !== 0) { this.clip(mode, a, b, holdN, dec, eA, eR); a = st.ca; b = st.cb; }
          bL[w] = bL[w + RB] = a; bR[w] = bR[w + RB] = b;
          w = (w + 1) & RM;
        }
        if (st.tpOn) {
          this.truePeaks(bL, st.tpL, st.top[0], dL, w0, m, room);
          this.truePeaks(bR, st.tpR, st.top[1], dR, w0, m, room);
          st.ht += m;
        } else {
          for (let i = 0, w = w0; i < m; i++) { dL[i] = abs(bL[w]); dR[i] = abs(bR[w]); w = (w + 1) & RM; }
        }

        // The gain each peak asks for, linked; then each channel's gain over the piece.
        for (let j = 0; j < m; j++) {
          const pa = dL[j], pb = dR[j];
          let ra = pa <= kLo ? 1 : pa >= kHi ? 1 / pa : M.kneeGain(pa, knee);
          let rb = pb <= kLo ? 1 : pb >= kHi ? 1 / pb : M.kneeGain(pb, knee);
          if (ra !== rb) {
            const rl = min(ra, rb);
            ra += link * (rl - ra); rb += link * (rl - rb);
          }
          dL[j] = ra; dR[j] = rb;
        }
        this.gains(cl, dL, m);
        this.gains(cr, dR, m);
        st.t += m;

        let w = w0;
        for (let j = 0; j < m; j++) {
          const i = off + j;
          post += dpost;
          const top = w + RB, ga = dL[j], gb = dR[j];
          let ya = bL[top - D] * ga, yb = bR[top - D] * gb;
          // The safety: nothing leaves above the ceiling.
          if (ya > 1) { if (ya > 1.000001) saf++; ya = 1; } else if (ya < -1) { if (ya < -1.000001) saf++; ya = -1; }
          if (yb > 1) { if (yb > 1.000001) saf++; yb = 1; } else if (yb < -1) { if (yb < -1.000001) saf++; yb = -1; }
          L[i] = ya * post; R[i] = yb * post;
          grMin = min(grMin, ga, gb);
          w = (w + 1) & RM;
        }
        st.w = w;
      }

      if (B.tiny(st.pk)) st.pk = 0;
      if (B.tiny(st.env)) st.env = 0;
      const q0 = st.top[0], q1 = st.top[1];
      if (q0.tail > 1e15 || q1.tail > 1e15 || st.ht > 1e15) { st.ht = 0; q0.head = q0.tail = q1.head = q1.tail = 0; }
      const sum = cl.e + cl.slow + cl.s1 + cl.s2 + cr.e + cr.slow + cr.s1 + cr.s2 + st.pk + st.env +
        st.tpL.pa + st.tpL.pb + st.tpR.pa + st.tpR.pb + st.tPrev;
      st.grMin = grMin; st.inMax = inMax; st.safety += saf;
      if (!(sum > -1e12 && sum < 1e12)) {
        this.reset();
        st.dn = -1;
      }
    }

    // The loudness and true peak of what finally leaves, after OUTPUT and Bypass.
    // The frame writes OUTPUT and Bypass into the output and then, every 512 samples, posts its
    // meter with this processor's report; the block's loudness and true peak are measured at
    // whichever comes first, so that a meter includes the block it is posted in.
    render(inputs, out, n) {
      const st = this.st;
      st.outNow = out; st.nNow = n; st.measured = false;
      super.render(inputs, out, n);
      if (!st.measured) this.measure(out, n);
      st.outNow = null;
    }

    measure(out, n) {
      const st = this.st, oL = out[0], oR = out.length > 1 ? out[1] : out[0];
      st.measured = true;
      if (this.resting) {
        // Silence through filters and meters that hold none: only the 25 ms pieces go on.
        for (let left = n; left > 0;) {
          const take = min(left, st.sub - st.cnt);
          st.cnt += take; left -= take;
          if (st.cnt >= st.sub) { this.energy(st.ss / st.cnt); st.ss = 0; st.cnt = 0; }
        }
        return;
      }
      const kw1 = st.kw.kw1, kw2 = st.kw.kw2, z = st.z;
      for (let i = 0; i < n; i++) {
        const yl = B.filt(kw2, z[1], B.filt(kw1, z[0], oL[i])), yr = B.filt(kw2, z[3], B.filt(kw1, z[2], oR[i]));
        st.ss += yl * yl + yr * yr;
        if (++st.cnt >= st.sub) { this.energy(st.ss / st.cnt); st.ss = 0; st.cnt = 0; }
      }
      const x = st.tpX, pk = st.tpP;
      let peak = 0;
      for (let off = 0; off < n; off += CHUNK) {
        const m = min(CHUNK, n - off);
        for (let j = 0; j < m; j++) x[j] = oL[off + j];
        st.mL.block(x, pk, m);
        for (let j = 0; j < m; j++) peak = max(peak, pk[j]);
        for (let j = 0; j < m; j++) x[j] = oR[off + j];
        st.mR.block(x, pk, m);
        for (let j = 0; j < m; j++) peak = max(peak, pk[j]);
      }
      for (let k = 0; k < 4; k++) B.flush(z[k]);
      if (!(st.ss >= 0 && st.ss < 1e30)) { st.ss = 0; for (let k = 0; k < 4; k++) z[k].fill(0); }
      if (!(peak >= 0 && peak < 1e9)) { st.mL.clear(); st.mR.clear(); peak = 0; }
      st.tpk = max(st.tpk, peak);
    }

    // One 25 ms piece of weighted power: momentary, short-term, and the gated integrated reading.
    energy(e) {
      const st = this.st, E = st.E;
      E[st.ep] = e;
      st.ep = (st.ep + 1) % 120;
      let all = 0, mom = 0;
      for (let k = 0; k < 120; k++) all += E[k];
      for (let k = 1; k <= 16; k++) mom += E[(st.ep - k + 120) % 120];
      const short = all / 120;
      mom /= 16;
      st.lufsM = mom > 1e-20 ? -0.691 + 10 * Math.log10(mom) : -200;
      st.lufsS = short > 1e-20 ? -0.691 + 10 * Math.log10(short) : -200;
      if (st.eFill < 16) {
        st.eFill++;
        if (st.eFill < 16) return;
        st.eN = 3;
      }
      if (++st.eN < 4) return;
      st.eN = 0;
      if (st.lufsM >= -70) {
        const b = min(799, Math.floor((st.lufsM + 70) * 10));
        st.hE[b] += mom; st.hN[b] += 1;
      }
      let sum = 0, num = 0;
      for (let b = 0; b < 800; b++) { sum += st.hE[b]; num += st.hN[b]; }
      if (num === 0) { st.lufsI = -200; return; }
      const gate = 0.1 * sum / num;
      let sum2 = 0, num2 = 0;
      for (let b = 0; b < 800; b++) if (st.hN[b] > 0 && st.binE[b] >= gate) { sum2 += st.hE[b]; num2 += st.hN[b]; }
      st.lufsI = num2 > 0 && sum2 > 1e-20 ? -0.691 + 10 * Math.log10(sum2 / num2) : -200;
    }

    report() {
      const st = this.st;
      if (st.outNow && !st.measured) this.measure(st.outNow, st.nNow);
      const out = {
        gr: 0 - 20 * Math.log10(max(st.grMin, 1e-6)), clip: 0 - 20 * Math.log10(max(st.clipMin, 1e-6)),
        inLvl: st.inMax * Math.pow(10, this.p.ceiling / 20), tpk: st.tpk,
        lufsM: st.lufsM, lufsS: st.lufsS, lufsI: st.lufsI, safety: st.safety,
      };
      st.grMin = st.clipMin = 1; st.inMax = 0; st.tpk = 0;
      return out;
    }
  }

  registerProcessor('verdane-limit', VerdaneLimit);
}
