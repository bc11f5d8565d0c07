// The saturator for the browser preview. verdaneSatMath holds the curve maths (the face draws
// with it too); verdaneSatWorklet(B, M), given the effect frame's blocks B and those maths M,
// defines the worklet processor "verdane-sat": the plug-in's saturator, the same curves,
// oversampling, voice cross-fades, cuts, tilt and level matching. Both functions are turned into
// text for the worklet, so each uses nothing from outside but its arguments and the built-ins.

function verdaneSatMath() {
  'use strict';

  const MODELS = {
    tape: { name: 'Tape', note: 'Soft and rounded; the highs give way first.' },
    tube: { name: 'Tube', note: 'One half of the wave bends more than the other: warm second harmonic.' },
    iron: { name: 'Iron', note: 'A transformer core: only the low end is driven.' },
    diode: { name: 'Diode', note: 'Clean until it clips, then firm and bright.' },
    fold: { name: 'Fold', note: 'Past the top the wave folds back on itself: metallic overtones.' },
  };

  // The bare curves, each of slope 1 at the centre; anything unknown is Tape.
  function raw(model, v) {
    switch (model) {
      case 'tube': return v >= 0 ? 1 - Math.exp(-v) : -(1 - Math.exp(0.6 * v)) / 0.6;
      case 'iron': return v / Math.sqrt(1 + v * v);
      case 'diode': return v / Math.pow(1 + v * v * v * v, 0.25);
      case 'fold': return Math.sin(Math.PI * v / 2) * 2 / Math.PI;
      default: return Math.tanh(v);
    }
  }

  const slope = (model, v) => (raw(model, v + 1e-4) - raw(model, v - 1e-4)) / 2e-4;

  // The curve driven by k around the working point b, unity gain for quiet signals.
  const shape = (model, x, k, b) => (raw(model, k * x + b) - raw(model, b)) / (k * slope(model, b));

  // Levels in dB of harmonics 1..n of a sine of the given peak through shape.
  function harmonics(model, peak, k, b, n) {
    const N = 256, y = new Float64Array(N), out = [];
    for (let i = 0; i < N; i++) y[i] = shape(model, peak * Math.sin(2 * Math.PI * i / N), k, b);
    for (let h = 1; h <= n; h++) {
      let re = 0, im = 0;
      for (let i = 0; i < N; i++) {
        const ph = 2 * Math.PI * h * i / N;
        re += y[i] * Math.cos(ph);
        im -= y[i] * Math.sin(ph);
      }
      out.push(20 * Math.log10(2 * Math.hypot(re, im) / N + 1e-9));
    }
    return out;
  }

  const biasOf = (percent) => percent / 100 * 0.8;

  return { MODELS, raw, slope, shape, harmonics, biasOf };
}

function verdaneSatWorklet(B, M) {
  'use strict';

  const SCOPE = 256, FADE = 0.010, GLIDE = 0.02;
  const WORDS = ['tape', 'tube', 'iron', 'diode', 'fold'];
  const TAPE = 0, IRON = 2;
  // The drive (dB) above which one and two more doublings are needed; Iron stays at 4x.
  const STEPS = { tape: [14, 22], tube: [16, 28], diode: [14, 26], fold: [22, 30] };
  // The delay a voice adds beyond the 4x oversampler, base samples, by doublings beyond 4x.
  const OWN = [1, 3.5, 4.75];
  const CUT_Q = 0.7071067811865476;
  const BLOCK = 128;   // the longest stretch the voices work in passes
  const diodeF = B.antiderivative((v) => M.raw('diode', v));

  // A smooth function on 0..top as one polynomial of degree 9 per cell, interpolating it at the
  // cell's Chebyshev points, so that it costs a handful of multiplies and adds where the library
  // makes transcendental calls. Coefficients by cell, powers of t = 2 (u - cell) - 1 ascending.
  function curveTable(f, top, cells) {
    const n = 10, c = new Float64Array(cells * n), half = top / cells / 2;
    const values = new Float64Array(n), cheb = new Float64Array(n), mono = new Float64Array(n);
    let older = new Float64Array(n), old = new Float64Array(n), next = new Float64Array(n);
    for (let cell = 0; cell < cells; cell++) {
      const centre = half * (2 * cell + 1);
      for (let k = 0; k < n; k++) values[k] = f(centre + half * Math.cos(Math.PI * (k + 0.5) / n));
      // Chebyshev coefficients of the interpolant...
      for (let j = 0; j < n; j++) {
        let sum = 0;
        for (let k = 0; k < n; k++) sum += values[k] * Math.cos(Math.PI * j * (k + 0.5) / n);
        cheb[j] = sum * 2 / n;
      }
      cheb[0] /= 2;
      // ...turned into powers of t, through T(j+1) = 2 t T(j) - T(j-1).
      mono.fill(0); older.fill(0); old.fill(0);
      older[0] = 1; mono[0] = cheb[0];
      old[1] = 1; mono[1] = cheb[1];
      for (let j = 2; j < n; j++) {
        for (let q = 0; q < n; q++) next[q] = -older[q] + (q > 0 ? 2 * old[q - 1] : 0);
        for (let q = 0; q < n; q++) mono[q] += cheb[j] * next[q];
        const spare = older; older = old; old = next; next = spare;
      }
      c.set(mono, cell * n);
    }
    return { c, top, scale: cells / top };
  }

  // Tape's ln cosh v as |v| + ln(1 + e^(-2|v|)) - ln 2, the middle term from its table below 20
  // (beyond, it is under half a unit in the last place of |v|), as the plug-in's saturator has it.
  const DECAY = curveTable((a) => Math.log1p(Math.exp(-2 * a)), 20, 160);
  const tapeF = (v) => {
    const a = Math.abs(v);
    if (!(a < 20)) return a - 0.6931471805599453;
    const u = a * 8, i = u | 0, t = 2 * (u - i) - 1, p = DECAY.c, o = i * 10;
    const t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
    const p01 = p[o] + p[o + 1] * t, p23 = p[o + 2] + p[o + 3] * t, p45 = p[o + 4] + p[o + 5] * t;
    const p67 = p[o + 6] + p[o + 7] * t, p89 = p[o + 8] + p[o + 9] * t;
    return (a + (((p01 + p23 * t2) + (p45 + p67 * t2) * t4) + p89 * t8)) - 0.6931471805599453;
  };
  const CURVES = [{ f: Math.tanh, F: tapeF }, B.curves.tube, null, { f: (v) => M.raw('diode', v), F: diodeF }, B.curves.fold];

  // A cut frequency one block further along its glide in octaves, snapped when it is there.
  const octave = (old, target, a20) => {
    const f = old * Math.pow(target / old, a20);
    return Math.abs(target / f - 1) < 1e-5 ? target : f;
  };
  const tiny = (v) => !Number.isFinite(v) || (v > -1e-20 && v < 1e-20);
  // A plain array copy of a typed array (Array.from walks an iterator, ten times slower).
  const listOf = (a) => { const out = new Array(a.length); for (let i = 0; i < a.length; i++) out[i] = a[i]; return out; };
  const settle = (v) => tiny(v) ? 0 : v;
  const small = (list, below) => { for (let i = 0; i < list.length; i++) if (!(Math.abs(list[i]) < below)) return false; return true; };

  class Voice {
    constructor(proc) {
      this.os = new B.Oversampler();
      this.more = [new B.OversamplerMore(), new B.OversamplerMore()];
      this.ring = new Float64Array(32); this.ri = 0; this.pad = 0;
      this.model = TAPE; this.depth = 0;
      this.e0 = 1; this.e1 = 0; this.ea = 0;
      this.pre = 0; this.sat = 0; this.de = 0; this.core = 0;
      this.adaas = CURVES.map((c) => c ? new B.Adaa(c.f, c.F) : null);
      this.adaa = this.adaas[TAPE];
      // What the voice's curve reads while it runs: drive, working point and its corrections.
      this.k = 1; this.b = 0; this.rb = 0; this.sb = 1;
      this.proc = proc;
      this.u4 = new Float64Array(4); this.u2 = new Float64Array(2); this.u1 = new Float64Array(1);
      this.u2x = new Float64Array(4);
    }

    // A stretch of n base samples src[0..n) up to the rate the voice's curve runs at, the pad's
    // delay at 4x on the way: into the scratch array it returns (S.u4, S.u8 or S.u16).
    up(src, n, S) {
      const U4 = S.u4, N4 = 4 * n;
      this.os.upBlock(src, n, U4);
      this.delay(U4, N4, S.held);
      if (this.depth === 0) return U4;
      this.more[0].up(U4, N4, S.u8);
      if (this.depth === 1) return S.u8;
      this.more[1].up(S.u8, 2 * N4, S.u16);
      return S.u16;
    }

    // The worked stretch back down into dst[0..n).
    down(n, dst, S) {
      const N4 = 4 * n;
      if (this.depth === 2) this.more[1].down(S.u16, 2 * N4, S.u8);
      if (this.depth > 0) this.more[0].down(S.u8, N4, S.u4);
      this.os.downBlock(S.u4, n, dst);
    }

    // U[0..N) late by the pad, as N steps of the ring would make it: what the ring still holds
    // comes first, and the ring keeps the last of U.
    delay(U, N, held) {
      const ring = this.ring, pad = this.pad, ri = this.ri, early = Math.min(pad, N);
      for (let q = 0; q < early; q++) held[q] = ring[(ri + q - pad) & 31];
      for (let q = Math.max(0, N - 32); q < N; q++) ring[(ri + q) & 31] = U[q];
      if (N > pad) U.copyWithin(pad, 0, N - pad);
      for (let q = 0; q < early; q++) U[q] = held[q];
      this.ri = (ri + N) & 31;
    }

    // The same one base sample at a time through step().
    bySample(src, n, dst, K, Bw, R, S) {
      const u4 = this.u4;
      for (let j = 0; j < n; j++) {
        this.k = K[j]; this.b = Bw[j]; this.rb = R[j]; this.sb = S[j];
        u4[0] = src[j];
        this.step();
        dst[j] = u4[0];
      }
    }

    // The curve over n base samples' worth of U, each base sample's `per` points in turn (Tape
    // runs two voices at once: tapeCurves).
    curve(U, n, per, K, Bw, R, S) {
      if (this.model === IRON) this.ironCurve(U, n, per, K, Bw, R, S);
      else this.plainCurve(U, n, per, K, Bw, R, S);
    }

    // Iron: only the low band through the curve, without averaging.
    ironCurve(U, n, per, K, Bw, R, S) {
      const coreA = this.proc.coreA;
      let core = this.core;
      for (let j = 0, q = 0; j < n; j++) {
        const k = K[j], b = Bw[j], rb = R[j], k16 = 1.6 * k, ks = k16 * S[j];
        for (let r = 0; r < per; r++, q++) {
          const x = U[q];
          core += coreA * (x - core);
          const v = k16 * core + b;
          U[q] = (x - core) + (v / Math.sqrt(1 + v * v) - rb) / ks;
        }
      }
      this.core = core;
    }

    // Tube, Diode and Fold: the voice's averaged curve and its correction.
    plainCurve(U, n, per, K, Bw, R, S) {
      const a = this.adaa, z = a.z, zi = a.zi, f = a.f, F = a.F;
      let x1 = a.x1, F1 = a.F1;
      let d1 = z[(zi - 1) & 7], d2 = z[(zi - 2) & 7], d3 = z[(zi - 3) & 7], d4 = z[(zi - 4) & 7];
      let d5 = z[(zi - 5) & 7], d6 = z[(zi - 6) & 7], d7 = z[(zi - 7) & 7], d8 = z[zi];
      for (let j = 0, q = 0; j < n; j++) {
        const k = K[j], b = Bw[j], rb = R[j], ks = k * S[j];
        for (let r = 0; r < per; r++, q++) {
          const v = k * U[q] + b, d = v - x1, Fv = F(v);
          const m = (d > 1e-5 || d < -1e-5) ? (Fv - F1) / d : f(0.5 * (v + x1));
          x1 = v; F1 = Fv;
          const flat = 1.0000022593760896 * (0.7368669226425726 * (d3 + d4) - 0.30801216332569653 * (d2 + d5)
            + 0.08130957840902053 * (d1 + d6) - 0.010165467411389073 * (m + d7));
          d8 = d7; d7 = d6; d6 = d5; d5 = d4; d4 = d3; d3 = d2; d2 = d1; d1 = m;
          U[q] = (flat - rb) / ks;
        }
      }
      this.settleAdaa(n * per, x1, F1, d1, d2, d3, d4, d5, d6, d7, d8);
    }

    // The averaging's memory back into the voice's Adaa after `steps` more steps.
    settleAdaa(steps, x1, F1, d1, d2, d3, d4, d5, d6, d7, d8) {
      const a = this.adaa, z = a.z, zi = (a.zi + steps) & 7;
      a.x1 = x1; a.F1 = F1; a.zi = zi;
      z[(zi - 1) & 7] = d1; z[(zi - 2) & 7] = d2; z[(zi - 3) & 7] = d3; z[(zi - 4) & 7] = d4;
      z[(zi - 5) & 7] = d5; z[(zi - 6) & 7] = d6; z[(zi - 7) & 7] = d7; z[zi] = d8;
    }

    // One base-rate sample through the oversampled curve, in place in this.u4[0].
    step() {
      const os = this.os, u4 = this.u4;
      os.upIn(u4);
      for (let ph = 0; ph < 4; ph++) this.four(u4, ph);
      os.downIn(u4);
    }

    // The 4x sample u4[ph], in place: the pad's delay, then the curve at the voice's own rate.
    four(u4, ph) {
      const ring = this.ring, proc = this.proc;
      ring[this.ri] = u4[ph];
      const u = ring[(this.ri - this.pad) & 31];
      this.ri = (this.ri + 1) & 31;
      if (this.depth === 0) { u4[ph] = u; proc.inner(this, u4, ph); return; }
      const m0 = this.more[0], u1 = this.u1, u2 = this.u2;
      u1[0] = u;
      m0.up(u1, 1, u2);
      if (this.depth === 1) {
        proc.inner(this, u2, 0);
        proc.inner(this, u2, 1);
      } else {
        const m1 = this.more[1], u2x = this.u2x;
        m1.up(u2, 2, u2x);
        for (let k = 0; k < 4; k++) proc.inner(this, u2x, k);
        m1.down(u2x, 2, u2);
      }
      m0.down(u2, 1, u1);
      u4[ph] = u1[0];
    }

    // Nothing left in the voice's memories beyond `below`.
    faded(below) {
      const a = this.adaa, os = this.os;
      return small([this.pre, this.sat, this.de, this.core, a ? a.x1 : 0, a ? a.F1 : 0], below)
        && (!a || small(a.z, below)) && small(this.ring, below)
        && small(os.x, below) && small(os.w, below) && small(os.bx, below) && small(os.bw, below)
        && this.more.every((m) => small(m.x, below) && small(m.w, below));
    }

    clear(b) {
      this.os.reset(); this.more[0].reset(); this.more[1].reset();
      this.ring.fill(0); this.ri = 0;
      this.pre = this.sat = this.de = this.core = 0;
      if (this.adaa) { this.adaa.reset(); this.adaa.x1 = b; this.adaa.changed(); }
    }
  }

  // Tape on two voices tuned alike (one per channel) over their stretches UA and UB:
  // pre-emphasis, the averaged tanh and its correction, de-emphasis, as inner() has them, every
  // memory in locals (the correction's eight last averages as d1, the newest, to d8; the second
  // voice's as c1 to c8), the two side by side so that their sums need not wait on each other.
  function tapeCurves(A, UA, V, UB, n, per, K, Bw, R, S) {
    const e0 = A.e0, e1 = A.e1, ea = A.ea, a = A.adaa, za = a.z, ia = a.zi;
    const f0 = V.e0, f1 = V.e1, fa = V.ea, c = V.adaa, zb = c.z, ib = c.zi;
    let pm = A.pre, sat = A.sat, de = A.de, x1 = a.x1, F1 = a.F1;
    let qm = V.pre, tat = V.sat, ee = V.de, w1 = c.x1, G1 = c.F1;
    let d1 = za[(ia - 1) & 7], d2 = za[(ia - 2) & 7], d3 = za[(ia - 3) & 7], d4 = za[(ia - 4) & 7];
    let d5 = za[(ia - 5) & 7], d6 = za[(ia - 6) & 7], d7 = za[(ia - 7) & 7], d8 = za[ia];
    let c1 = zb[(ib - 1) & 7], c2 = zb[(ib - 2) & 7], c3 = zb[(ib - 3) & 7], c4 = zb[(ib - 4) & 7];
    let c5 = zb[(ib - 5) & 7], c6 = zb[(ib - 6) & 7], c7 = zb[(ib - 7) & 7], c8 = zb[ib];
    for (let j = 0, q = 0; j < n; j++) {
      const k = K[j], b = Bw[j], rb = R[j], ks = k * S[j];
      for (let r = 0; r < per; r++, q++) {
        const x = UA[q], y = UB[q];
        const pre = e0 * x + pm, qre = f0 * y + qm;
        pm = e1 * x - ea * pre;
        qm = f1 * y - fa * qre;
        const v = k * pre + b, d = v - x1, Fv = tapeF(v);
        const u = k * qre + b, e = u - w1, Gu = tapeF(u);
        const m = (d > 1e-5 || d < -1e-5) ? (Fv - F1) / d : Math.tanh(0.5 * (v + x1));
        const l = (e > 1e-5 || e < -1e-5) ? (Gu - G1) / e : Math.tanh(0.5 * (u + w1));
        x1 = v; F1 = Fv; w1 = u; G1 = Gu;
        const flat = 1.0000022593760896 * (0.7368669226425726 * (d3 + d4) - 0.30801216332569653 * (d2 + d5)
          + 0.08130957840902053 * (d1 + d6) - 0.010165467411389073 * (m + d7));
        const flat2 = 1.0000022593760896 * (0.7368669226425726 * (c3 + c4) - 0.30801216332569653 * (c2 + c5)
          + 0.08130957840902053 * (c1 + c6) - 0.010165467411389073 * (l + c7));
        d8 = d7; d7 = d6; d6 = d5; d5 = d4; d4 = d3; d3 = d2; d2 = d1; d1 = m;
        c8 = c7; c7 = c6; c6 = c5; c5 = c4; c4 = c3; c3 = c2; c2 = c1; c1 = l;
        const s = (flat - rb) / ks, t = (flat2 - rb) / ks;
        const ya = (s + ea * sat - e1 * de) / e0, yb = (t + fa * tat - f1 * ee) / f0;
        sat = s; de = ya; tat = t; ee = yb;
        UA[q] = ya; UB[q] = yb;
      }
    }
    A.pre = pm; A.sat = sat; A.de = de; V.pre = qm; V.sat = tat; V.de = ee;
    A.settleAdaa(n * per, x1, F1, d1, d2, d3, d4, d5, d6, d7, d8);
    V.settleAdaa(n * per, w1, G1, c1, c2, c3, c4, c5, c6, c7, c8);
  }

  // Two voices tuned alike (one per channel) over a stretch of n base samples xa, xb into ya, yb,
  // in passes: each up, the two curves, each down. The same sums in the same order as bySample.
  function pairBlock(A, V, xa, xb, n, ya, yb, K, Bw, R, S, sa, sb) {
    const UA = A.up(xa, n, sa), UB = V.up(xb, n, sb), per = 4 << A.depth;
    if (A.model === TAPE) tapeCurves(A, UA, V, UB, n, per, K, Bw, R, S);
    else { A.curve(UA, n, per, K, Bw, R, S); V.curve(UB, n, per, K, Bw, R, S); }
    A.down(n, ya, sa);
    V.down(n, yb, sb);
  }

  class VerdaneSat extends B.VerdaneProcessor {
    constructor() {
      super({
        model: { options: WORDS, def: 'tape' },
        drive: { min: 0, max: 36, def: 12 },
        bias: { min: -100, max: 100, def: 0 },
        tone: { min: -100, max: 100, def: 0 },
        lowcut: { min: 20, max: 500, def: 20 },
        highcut: { min: 2000, max: 20000, def: 20000 },
        auto: { bool: true, def: true },
      });
    }

    start() {
      const fs = this.fs;
      this.less = fs < 70000 ? 0 : fs < 140000 ? 1 : 2;
      this.extra = Math.ceil(OWN[2 - this.less]);
      this.LAT = B.OS_LATENCY + this.extra;
      if (!this.voices) {
        this.voices = [[new Voice(this), new Voice(this)], [new Voice(this), new Voice(this)]];
        this.lcz = [new Float64Array(2), new Float64Array(2)];
        this.hcz = [new Float64Array(2), new Float64Array(2)];
        this.tilt = new Float64Array(2); this.dcx = new Float64Array(2); this.dcy = new Float64Array(2);
        this.scopeIn = new Float32Array(SCOPE); this.scopeOut = new Float32Array(SCOPE);
        // A stretch's samples between the passes, and the voices' values ramped across it.
        // (each channel's: the two are worked side by side)
        const scratch = () => ({ held: new Float64Array(32), u4: new Float64Array(4 * BLOCK), u8: new Float64Array(8 * BLOCK), u16: new Float64Array(16 * BLOCK) });
        const pair = () => [new Float64Array(BLOCK), new Float64Array(BLOCK)];
        this.scratch = [scratch(), scratch()];
        this.xs = pair(); this.ya = pair(); this.yb = pair();
        this.ts = new Float64Array(BLOCK); this.kr = new Float64Array(BLOCK); this.br = new Float64Array(BLOCK);
        this.ra = new Float64Array(BLOCK); this.sa = new Float64Array(BLOCK);
        this.rbv = new Float64Array(BLOCK); this.sbv = new Float64Array(BLOCK);
        this.lc = new Float64Array(5); this.hc = new Float64Array(5);
        // The voices one base sample at a time (the plain form the passes are held to).
        this.bySample = false;
      }
      this.k = 1; this.b = 0; this.toneNow = 0; this.lcf = 20; this.hcf = 20000; this.lcb = 0; this.hcb = 0;
      this.cur = 0; this.fading = false; this.hold = 0; this.fadePos = 0; this.primed = false;
      this.autoGain = 1; this.msIn = 0; this.msWet = 0; this.heat = 0;
      this.scopePos = 0; this.scopeIn.fill(0); this.scopeOut.fill(0);
      this.dcR = Math.exp(-2 * Math.PI * 5 / fs);
      this.coreA = 1 - Math.exp(-2 * Math.PI * 140 / (4 * fs));
      this.tiltA = 1 - Math.exp(-2 * Math.PI * 1000 / fs);
      for (const pair of this.voices) for (const v of pair) this.tune(v, TAPE, 0, 0);
    }

    reset() {
      for (const pair of this.voices) for (const v of pair) v.clear(this.b);
      for (let c = 0; c < 2; c++) {
        this.lcz[c].fill(0); this.hcz[c].fill(0);
        this.tilt[c] = this.dcx[c] = this.dcy[c] = 0;
      }
      this.msIn = this.msWet = 0; this.autoGain = 1;
      this.fading = false; this.primed = false;
    }

    latencyFor() { return this.LAT; }

    // At rest on silence: every glide at its target, no voice change under way, the level match
    // measuring nothing and back at unity, nothing left in any filter or voice, and the working
    // point at the centre, where the curve's averaging rests at zero too.
    settled() {
      const below = 1e-12, p = this.p, kT = Math.pow(10, p.drive / 20);
      if (!this.primed || this.fading || this.b !== 0 || p.bias !== 0 || this.toneNow !== p.tone
        || !(Math.abs(this.k - kT) <= 1e-12 * kT) || !(this.msIn < below && this.msWet < below)
        || !(Math.abs(this.autoGain - 1) < below)) return false;
      const lowWant = p.lowcut > 20.5, highWant = p.highcut < 19900;
      if (this.lcb !== (lowWant ? 1 : 0) || this.hcb !== (highWant ? 1 : 0) || this.lcf !== p.lowcut || this.hcf !== p.highcut) return false;
      for (let ch = 0; ch < 2; ch++) {
        if (!small(this.lcz[ch], below) || !small(this.hcz[ch], below)
          || !small([this.tilt[ch], this.dcx[ch], this.dcy[ch]], below)) return false;
        if (!this.voices[ch][this.cur].faded(below)) return false;
      }
      return true;
    }

    tune(v, m, d, b) {
      v.model = m; v.depth = d;
      v.pad = Math.round((this.extra - (m === IRON ? 0 : OWN[d])) * 4);
      const K = Math.tan(Math.PI * 3000 / (this.fs * 4 * Math.pow(2, d)));
      v.e0 = (2 + K) / (1 + K); v.e1 = (K - 2) / (1 + K); v.ea = (K - 1) / (1 + K);
      v.adaa = v.adaas[m];
      v.clear(b);
    }

    // The curve at the voice's own rate, with its drive, working point and corrections, on u[i]
    // in place (the sample stays in the array: a call that took and gave back a number would box
    // it, several times per sample).
    inner(v, u, i) {
      const k = v.k, b = v.b, rb = v.rb, sb = v.sb, x = u[i];
      switch (v.model) {
        case TAPE: {
          const pre = v.e0 * x + v.pre;
          v.pre = v.e1 * x - v.ea * pre;
          const s = (v.adaa.flat(k * pre + b) - rb) / (k * sb);
          const y = (s + v.ea * v.sat - v.e1 * v.de) / v.e0;
          v.sat = s; v.de = y;
          u[i] = y;
          break;
        }
        case IRON:
          v.core += this.coreA * (x - v.core);
          u[i] = (x - v.core) + (M.raw('iron', 1.6 * k * v.core + b) - rb) / (1.6 * k * sb);
          break;
        default:
          u[i] = (v.adaa.flat(k * x + b) - rb) / (k * sb);
      }
    }

    run(L, R, n) {
      const p = this.p, fs = this.fs;
      const m = Math.max(0, WORDS.indexOf(p.model)), word = WORDS[m];
      const a20 = 1 - Math.exp(-n / (GLIDE * fs)), ramp = n / (GLIDE * fs);
      const lowWant = p.lowcut > 20.5, highWant = p.highcut < 19900;
      const steps = STEPS[word];
      const need = Math.max(0, (steps ? (p.drive > steps[1] ? 2 : p.drive > steps[0] ? 1 : 0) : 0) - this.less);
      const bWant = M.biasOf(p.bias);

      if (!this.primed) {
        this.primed = true; this.fading = false;
        this.k = Math.pow(10, p.drive / 20); this.b = bWant; this.toneNow = p.tone;
        this.lcf = p.lowcut; this.hcf = p.highcut;
        this.lcb = lowWant ? 1 : 0; this.hcb = highWant ? 1 : 0;
        for (const pair of this.voices) this.tune(pair[this.cur], m, need, this.b);
      }
      const V0 = this.voices[0];
      if (!this.fading && (V0[this.cur].model !== m || V0[this.cur].depth !== need)) {
        this.fading = true; this.hold = this.LAT + 16; this.fadePos = 0;
        for (const pair of this.voices) this.tune(pair[1 - this.cur], m, need, this.b);
      }
      let w0 = 0, w1 = 0;
      if (this.fading) {
        if (this.hold >= 1) this.hold -= n;
        else { w0 = this.fadePos; w1 = this.fadePos = Math.min(1, w0 + n / (FADE * fs)); }
      }

      // Glides across the block.
      const k0 = this.k, k1 = k0 + (Math.pow(10, p.drive / 20) - k0) * a20;
      const b0 = this.b;
      let b1 = b0 + (bWant - b0) * a20;
      if (Math.abs(bWant - b1) < 1e-7) b1 = bWant;
      const t0 = this.toneNow;
      let t1 = t0 + (p.tone - t0) * a20;
      if (Math.abs(p.tone - t1) < 1e-4) t1 = p.tone;
      const gl0 = Math.pow(10, -t0 * 0.06 / 20), gh0 = Math.pow(10, t0 * 0.06 / 20);
      const gl1 = Math.pow(10, -t1 * 0.06 / 20), gh1 = Math.pow(10, t1 * 0.06 / 20);
      const lc0 = this.lcf, lc1 = octave(lc0, p.lowcut, a20), hc0 = this.hcf, hc1 = octave(hc0, p.highcut, a20);
      const lb0 = this.lcb, lb1 = Math.min(1, Math.max(0, lb0 + (lowWant ? ramp : -ramp)));
      const hb0 = this.hcb, hb1 = Math.min(1, Math.max(0, hb0 + (highWant ? ramp : -ramp)));
      const lowOn = lb0 > 0 || lb1 > 0, highOn = hb0 > 0 || hb1 > 0;
      const lowFull = lb0 === 1 && lb1 === 1, highFull = hb0 === 1 && hb1 === 1;
      const lcN = lowOn ? B.biquad('highpass', lc1, CUT_Q, fs, 0) : null;
      const lcO = lowOn && lc1 !== lc0 ? B.biquad('highpass', lc0, CUT_Q, fs, 0) : lcN;
      const hcN = highOn ? B.biquad('lowpass', hc1, CUT_Q, fs, 0) : null;
      const hcO = highOn && hc1 !== hc0 ? B.biquad('lowpass', hc0, CUT_Q, fs, 0) : hcN;
      this.k = k1; this.b = b1; this.toneNow = t1;
      this.lcf = lc1; this.hcf = hc1; this.lcb = lb1; this.hcb = hb1;

      const curWord = WORDS[V0[this.cur].model], newWord = WORDS[V0[1 - this.cur].model];
      const rbA0 = M.raw(curWord, b0), sbA0 = M.slope(curWord, b0);
      const rbA1 = b1 === b0 ? rbA0 : M.raw(curWord, b1), sbA1 = b1 === b0 ? sbA0 : M.slope(curWord, b1);
      let rbB0 = 0, sbB0 = 1, rbB1 = 0, sbB1 = 1;
      if (this.fading) {
        rbB0 = M.raw(newWord, b0); sbB0 = M.slope(newWord, b0);
        rbB1 = b1 === b0 ? rbB0 : M.raw(newWord, b1); sbB1 = b1 === b0 ? sbB0 : M.slope(newWord, b1);
      }

      // In stretches of at most BLOCK samples: each channel's low cut into its X, the voices of
      // both channels over the stretch in passes, then for each channel the fade between its
      // voices, DC blocker, tilt and high cut (the wet sum takes the left, then the right).
      const lc = this.lc, hc = this.hc, T = this.ts, X = this.xs, YA = this.ya, YB = this.yb;
      const Kr = this.kr, Br = this.br, RA = this.ra, SA = this.sa, RB = this.rbv, SB = this.sbv;
      const dcR = this.dcR, tiltA = this.tiltA, fading = this.fading, plain = this.bySample;
      const cur = this.cur, V1 = this.voices[1];
      const A0 = V0[cur], B0 = V0[1 - cur], A1 = V1[cur], B1 = V1[1 - cur];
      let wet = 0;
      for (let s0 = 0; s0 < n; s0 += BLOCK) {
        const m = Math.min(BLOCK, n - s0);
        for (let j = 0; j < m; j++) {
          const t = T[j] = (s0 + j + 1) / n;
          Kr[j] = k0 + (k1 - k0) * t; Br[j] = b0 + (b1 - b0) * t;
          RA[j] = rbA0 + (rbA1 - rbA0) * t; SA[j] = sbA0 + (sbA1 - sbA0) * t;
          if (fading) { RB[j] = rbB0 + (rbB1 - rbB0) * t; SB[j] = sbB0 + (sbB1 - sbB0) * t; }
        }
        for (let ch = 0; ch < 2; ch++) {
          const buf = ch === 0 ? L : R, x0 = X[ch], lz = this.lcz[ch];
          for (let j = 0; j < m; j++) {
            let x = buf[s0 + j];
            if (lowOn) {
              const t = T[j];
              for (let c = 0; c < 5; c++) lc[c] = lcO[c] + (lcN[c] - lcO[c]) * t;
              const f = B.filt(lc, lz, x);
              x = lowFull ? f : x + (lb0 + (lb1 - lb0) * t) * (f - x);
            }
            x0[j] = x;
          }
        }
        const s1 = this.scratch[0], s2 = this.scratch[1];
        if (plain) {
          A0.bySample(X[0], m, YA[0], Kr, Br, RA, SA); A1.bySample(X[1], m, YA[1], Kr, Br, RA, SA);
          if (fading) { B0.bySample(X[0], m, YB[0], Kr, Br, RB, SB); B1.bySample(X[1], m, YB[1], Kr, Br, RB, SB); }
        } else {
          pairBlock(A0, A1, X[0], X[1], m, YA[0], YA[1], Kr, Br, RA, SA, s1, s2);
          if (fading) pairBlock(B0, B1, X[0], X[1], m, YB[0], YB[1], Kr, Br, RB, SB, s1, s2);
        }
        for (let ch = 0; ch < 2; ch++) {
          const buf = ch === 0 ? L : R, ya = YA[ch], yb = YB[ch], hz = this.hcz[ch];
          let tilt = this.tilt[ch], dx = this.dcx[ch], dy = this.dcy[ch];
          for (let j = 0; j < m; j++) {
            const t = T[j];
            let y = ya[j];
            if (fading) y += (w0 + (w1 - w0) * t) * (yb[j] - y);
            const d = y - dx + dcR * dy;
            dx = y; dy = d; y = d;
            tilt += tiltA * (y - tilt);
            y = tilt * (gl0 + (gl1 - gl0) * t) + (y - tilt) * (gh0 + (gh1 - gh0) * t);
            if (highOn) {
              for (let c = 0; c < 5; c++) hc[c] = hcO[c] + (hcN[c] - hcO[c]) * t;
              const f = B.filt(hc, hz, y);
              y = highFull ? f : y + (hb0 + (hb1 - hb0) * t) * (f - y);
            }
            buf[s0 + j] = y;
            wet += y * y;
          }
          this.tilt[ch] = tilt; this.dcx[ch] = dx; this.dcy[ch] = dy;
        }
      }
      for (let ch = 0; ch < 2; ch++) {
        const lz = this.lcz[ch], hz = this.hcz[ch];
        if (lowOn) B.flush(lz); else lz.fill(0);
        if (highOn) B.flush(hz); else hz.fill(0);
        this.tilt[ch] = settle(this.tilt[ch]); this.dcx[ch] = settle(this.dcx[ch]); this.dcy[ch] = settle(this.dcy[ch]);
        for (const v of this.voices[ch]) {
          v.pre = settle(v.pre); v.sat = settle(v.sat); v.de = settle(v.de); v.core = settle(v.core);
        }
      }
      if (this.fading && w1 >= 1) { this.cur = 1 - this.cur; this.fading = false; }

      // Level matching against the dry signal, lined up with the wet one.
      const dryL = this.dryL, dryR = this.dryR;
      let drySum = 0;
      for (let i = 0; i < n; i++) drySum += dryL[i] * dryL[i] + dryR[i] * dryR[i];
      const a = 1 - Math.exp(-n / (0.4 * fs));
      this.msIn += a * (drySum / (2 * n) - this.msIn);
      this.msWet += a * (wet / (2 * n) - this.msWet);
      if (Math.abs(this.msIn) < 1e-20) this.msIn = 0;
      if (Math.abs(this.msWet) < 1e-20) this.msWet = 0;
      const known = this.msIn > 1e-9 && this.msWet > 1e-9;
      const want = p.auto && known ? Math.min(40, Math.max(0.05, Math.sqrt(this.msIn / this.msWet))) : 1;
      const g0 = this.autoGain, g1 = g0 + (want - g0) * (1 - Math.exp(-n / (0.1 * fs)));
      this.autoGain = g1;
      this.heat = known ? Math.max(0, 10 * Math.log10(this.msIn / this.msWet)) : 0;
      // The gain, and the scope of the dry and the final left wave.
      const sIn = this.scopeIn, sOut = this.scopeOut;
      let pos = this.scopePos;
      for (let i = 0; i < n; i++) {
        const g = g0 + (g1 - g0) * (i + 1) / n;
        L[i] *= g; R[i] *= g;
        sIn[pos] = dryL[i];
        sOut[pos] = L[i];
        pos = (pos + 1) % SCOPE;
      }
      this.scopePos = pos;
    }

    report() {
      return { heat: this.heat, autoGain: this.autoGain, scopeIn: listOf(this.scopeIn),
        scopeOut: listOf(this.scopeOut), scopePos: this.scopePos };
    }
  }

  registerProcessor('verdane-sat', VerdaneSat);
}
