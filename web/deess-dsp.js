// The de-esser for the browser preview: the plug-in's de-esser played inside an AudioWorklet on
// the page's effect frame. verdaneDeessMath holds the filter designs and curves, pure, so a face
// draws exactly what the processor does; verdaneDeessWorklet is turned into text after the
// frame's code and run in the worklet scope. A new design takes effect from the first sample of
// the block that made it, and the spectrum is worked out here, at the meter message.

function verdaneDeessMath() {
  'use strict';
  const MODES = {
    wide: { name: 'Wideband', note: 'The whole signal dips on each sibilant, as the classic units do. Natural on a single voice.' },
    split: { name: 'Split band', note: 'Only what lies above the crossover is turned down; the body of the sound is left alone.' },
    bell: { name: 'Dynamic bell', note: 'Only a bell around the frequency dips: the narrowest cut, for one harsh spot.' },
  };
  const BANDS = 64, KNEE = 4;
  const BUTTER = 0.7071067811865476;

  // [b0, b1, b2, a1, a2]: a low-pass, a high-pass, or for any other word a band-pass; written into
  // `out` when one is given.
  function coef(type, f, q, fs, out) {
    f = Math.min(Math.max(f, 5), 0.45 * fs);
    const w = 2 * Math.PI * f / fs, c = Math.cos(w), alpha = Math.sin(w) / (2 * Math.max(q, 0.05));
    const a0 = 1 + alpha;
    let b0, b1, b2;
    if (type === 'lowpass') { b0 = b2 = (1 - c) / 2; b1 = 1 - c; }
    else if (type === 'highpass') { b0 = b2 = (1 + c) / 2; b1 = -(1 + c); }
    else { b0 = alpha; b1 = 0; b2 = -alpha; }
    if (!out) return [b0 / a0, b1 / a0, b2 / a0, -2 * c / a0, (1 - alpha) / a0];
    out[0] = b0 / a0; out[1] = b1 / a0; out[2] = b2 / a0; out[3] = -2 * c / a0; out[4] = (1 - alpha) / a0;
    return out;
  }

  // The filter's complex response at f, into out ([real, imaginary]).
  function respInto(c, f, fs, out) {
    const w = 2 * Math.PI * f / fs, c1 = Math.cos(w), s1 = Math.sin(w), c2 = Math.cos(2 * w), s2 = Math.sin(2 * w);
    const nr = c[0] + c[1] * c1 + c[2] * c2, ni = -(c[1] * s1 + c[2] * s2);
    const dr = 1 + c[3] * c1 + c[4] * c2, di = -(c[3] * s1 + c[4] * s2);
    const dd = dr * dr + di * di;
    out[0] = (nr * dr + ni * di) / dd; out[1] = (ni * dr - nr * di) / dd;
    return out;
  }
  const resp = (c, f, fs) => respInto(c, f, fs, [0, 0]);

  // The magnitude, by way of one kept pair (nothing new made: a design may run on the audio thread).
  const pair = new Float64Array(2);
  const mag = (c, f, fs) => { respInto(c, f, fs, pair); return Math.hypot(pair[0], pair[1]); };
  const edges = (f, w) => [f * Math.pow(2, -w / 2), Math.min(20000, f * Math.pow(2, w / 2))];
  const crossover = (f, w) => f * Math.pow(2, -w / 2);   // the lower edge
  const bellQ = (w) => Math.sqrt(Math.pow(2, w)) / (Math.pow(2, w) - 1);

  // The side-chain band: 24 dB/octave below it, 12 above, its middle reading exactly 0 dB. Written
  // into `into` (a record of the same shape) when one is given.
  function detector(f, w, fs, into) {
    const e0 = f * Math.pow(2, -w / 2), e1 = Math.min(20000, f * Math.pow(2, w / 2));   // the edges
    const h1 = coef('highpass', e0, 0.5411961, fs, into && into.h1), h2 = coef('highpass', e0, 1.306563, fs, into && into.h2);
    const lp = coef('lowpass', e1, BUTTER, fs, into && into.lp);
    const fm = Math.min(f, 0.45 * fs);
    const norm = 1 / Math.max(1e-6, mag(h1, fm, fs) * mag(h2, fm, fs) * mag(lp, fm, fs));
    if (!into) return { h1, h2, lp, norm };
    into.norm = norm;
    return into;
  }

  // The sound's filters: a Linkwitz-Riley crossover at the lower band edge (each run twice) and the
  // bell; written into `into` when one is given.
  function shaping(f, w, fs, into) {
    const e0 = crossover(f, w);
    const lo = coef('lowpass', e0, BUTTER, fs, into && into.lo), hi = coef('highpass', e0, BUTTER, fs, into && into.hi);
    const bp = coef('bandpass', f, bellQ(w), fs, into && into.bp);
    return into || { lo, hi, bp };
  }

  const detDb = (d, f, fs) => 20 * Math.log10(mag(d.h1, f, fs) * mag(d.h2, f, fs) * mag(d.lp, f, fs) * d.norm + 1e-9);

  // The reduction in dB for a level `over` dB above the threshold: a 4 dB knee, held to the range.
  function reduce(over, range) {
    const r = over <= 0 ? 0 : over < KNEE ? over * over / (2 * KNEE) : over - KNEE / 2;
    return Math.min(r, range);
  }

  // The whole processor's gain in dB at f while red dB are taken off.
  function response(mode, sh, red, f, fs) {
    const g = Math.pow(10, -red / 20);
    if (mode === 'split') {
      const lo = mag(sh.lo, f, fs), hi = mag(sh.hi, f, fs);
      return 20 * Math.log10(lo * lo + g * hi * hi + 1e-9);
    }
    if (mode === 'bell') {
      const [re, im] = resp(sh.bp, f, fs);
      return 20 * Math.log10(Math.hypot(1 - (1 - g) * re, (1 - g) * im) + 1e-9);
    }
    return -red;
  }

  const bandFreq = (j) => 20 * Math.pow(1000, (j + 0.5) / BANDS);

  return { MODES, BANDS, KNEE, coef, resp, mag, edges, crossover, bellQ, detector, shaping, detDb, reduce, response, bandFreq };
}

function verdaneDeessWorklet(B, M) {
  'use strict';
  const DB_NL = 0.1151292546;   // gain factor per dB of reduction
  const filt = B.filt;
  const mem = () => new Float64Array(2);
  const newChannel = (size) => ({
    h1: mem(), h2: mem(), lp: mem(), l1: mem(), l2: mem(), g1: mem(), g2: mem(), bp: mem(),
    band: 0, fullS: 0, full: 0, red: 0,
    hv: new Float64Array(size), hx: new Float64Array(size), hh: 0, ht: 0,
  });
  // One block's step of a glide towards target, arriving once within eps.
  const glide = (cur, target, eps, k) => {
    const v = cur + (target - cur) * k;
    return Math.abs(target - v) < eps ? target : v;
  };
  // The largest reduction asked for over the look-ahead (the detector is not delayed).
  function hold(c, target, now, W, hmask) {
    while (c.ht !== c.hh && c.hv[(c.ht - 1) & hmask] <= target) c.ht = (c.ht - 1) & hmask;
    c.hv[c.ht] = target; c.hx[c.ht] = now;
    c.ht = (c.ht + 1) & hmask;
    while (c.hx[c.hh] < now - W) c.hh = (c.hh + 1) & hmask;
    return c.hv[c.hh];
  }
  const zero2 = (z) => z[0] === 0 && z[1] === 0;
  const sane = (v) => (typeof v === 'number' && v > -1e9 && v < 1e9 && !B.tiny(v)) ? v : 0;

  class VerdaneDeess extends B.VerdaneProcessor {
    constructor() {
      super({
        mode: { options: ['wide', 'split', 'bell'], def: 'split' },
        detect: { options: ['relative', 'absolute'], def: 'relative' },
        listen: { options: ['off', 'cut', 'band'], def: 'off' },
        freq: { min: 2000, max: 12000, def: 6500 },
        width: { min: 0.3, max: 3, def: 1.2 },
        thr: { min: -60, max: 0, def: -14 },
        range: { min: 0, max: 24, def: 8 },
        rel: { min: 10, max: 500, def: 60 },
        look: { min: 0, max: 10, def: 2 },
        link: { min: 0, max: 100, def: 100 },
      });
    }

    start() {
      const fs = this.fs;
      let size = 16;
      while (size < Math.ceil(0.01 * fs) + 4) size *= 2;
      this.hmask = size - 1;
      this.ch = [newChannel(size), newChannel(size)];
      this.init = false;
      this.lf = 0; this.w = 0; this.lfUsed = -1; this.wUsed = -1;
      this.det = null; this.sh = null;
      this.thr = 0; this.range = 0; this.sp = 0; this.bl = 0; this.lc = 0; this.lb = 0;
      // The spectrum of the input.
      const N = fs > 60000 ? 4096 : 2048;
      this.N = N;
      this.ring = new Float32Array(N); this.rpos = 0; this.since = 0;
      this.re = new Float64Array(N); this.im = new Float64Array(N);
      this.win = new Float64Array(N);
      for (let i = 0; i < N; i++) this.win[i] = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / N);
      this.cum = new Float64Array(N / 2 + 2);
      this.edge = new Float64Array(M.BANDS + 1);
      for (let j = 0; j <= M.BANDS; j++) this.edge[j] = Math.min(N / 2, Math.max(0.5, 20 * Math.pow(1000, j / M.BANDS) * N / fs + 0.5));
      this.spec = new Array(M.BANDS).fill(0);
      this.ramps = new Float64Array(10);
      this.blocks(128);
      this.reset();
    }

    reset() {
      for (let k = 0; k < 2; k++) {
        const c = this.ch[k];
        c.h1.fill(0); c.h2.fill(0); c.lp.fill(0); c.l1.fill(0); c.l2.fill(0); c.g1.fill(0); c.g2.fill(0); c.bp.fill(0);
        c.band = 0; c.fullS = 0; c.full = 0; c.red = 0; c.hh = 0; c.ht = 0;
      }
      this.now = 0;
      this.redPk = 0; this.detPk = -120; this.redL = 0; this.redR = 0;
    }

    latencyFor(p) { return Math.round(p.look * this.fs / 1000); }

    design() {
      const f = Math.exp(this.lf);
      // The first design makes the records; later ones, while FREQUENCY or WIDTH glide, rewrite them.
      this.det = M.detector(f, this.w, this.fs, this.det);
      this.sh = M.shaping(f, this.w, this.fs, this.sh);
      this.lfUsed = this.lf; this.wUsed = this.w;
    }

    run(L, R, n) {
      const p = this.p, fs = this.fs;
      const kb = 1 - Math.exp(-n / (fs * 0.02));
      const split = p.mode === 'split' ? 1 : 0, bell = p.mode === 'bell' ? 1 : 0;
      const cut = p.listen === 'cut' ? 1 : 0, bandOn = p.listen === 'band' ? 1 : 0;
      if (!this.init) {
        this.init = true;
        this.lf = Math.log(p.freq); this.w = p.width;
        this.thr = p.thr; this.range = p.range;
        this.sp = split; this.bl = bell; this.lc = cut; this.lb = bandOn;
      }
      this.lf = glide(this.lf, Math.log(p.freq), 1e-4, kb);
      this.w = glide(this.w, p.width, 1e-4, kb);
      if (this.lf !== this.lfUsed || this.w !== this.wUsed || !this.det) this.design();

      const thr0 = this.thr, thr1 = this.thr = glide(thr0, p.thr, 0.001, kb);
      const rng0 = this.range, rng1 = this.range = glide(rng0, p.range, 0.001, kb);
      const sp0 = this.sp, sp1 = this.sp = glide(sp0, split, 1e-4, kb);
      const bl0 = this.bl, bl1 = this.bl = glide(bl0, bell, 1e-4, kb);
      const lc0 = this.lc, lc1 = this.lc = glide(lc0, cut, 1e-4, kb);
      const lb0 = this.lb, lb1 = this.lb = glide(lb0, bandOn, 1e-4, kb);
      // The frame's own bypass glide, followed here.
      const by0 = this.byp, by1 = glide(by0, p.bypass ? 1 : 0, 1e-5, kb);

      const relative = p.detect === 'relative', link = p.link / 100;
      const aDet = 1 - Math.exp(-1 / (fs * 0.001));
      const aFull = 1 - Math.exp(-1 / (fs * 0.05));
      const aAtt = 1 - Math.exp(-1 / (fs * 0.0005));
      const aRel = 1 - Math.exp(-1 / (p.rel * fs / 1000));
      const W = Math.min(this.lat, this.hmask - 1), hmask = this.hmask;
      const ring = this.ring, rmask = this.N - 1;
      if (n > this.tgL.length) this.blocks(n);
      const cl = this.ch[0], cr = this.ch[1];

      // The spectrum's ring takes the input as it comes in.
      let rpos = this.rpos;
      for (let i = 0; i < n; i++) { ring[rpos] = (L[i] + R[i]) * 0.5; rpos = (rpos + 1) & rmask; }
      this.rpos = rpos;

      // Each channel's detector over the block (the channels meet only at the link): its side
      // chain band and the reduction its level asks for.
      let dMax = -120;
      dMax = this.detect(cl, L, this.sdL, this.tgL, n, relative, aDet, aFull, thr0, thr1, rng0, rng1, dMax);
      dMax = this.detect(cr, R, this.sdR, this.tgR, n, relative, aDet, aFull, thr0, thr1, rng0, rng1, dMax);

      // Linked, held over the look-ahead and smoothed: each sample's gain.
      const tgL = this.tgL, tgR = this.tgR, gL = this.gL, gR = this.gR;
      let rMax = 0, now = this.now, redL = cl.red, redR = cr.red;
      for (let i = 0; i < n; i++) {
        let tl = tgL[i], tr = tgR[i];
        const m = Math.max(tl, tr);
        tl += link * (m - tl);
        tr += link * (m - tr);
        if (W > 0) {
          now += 1;
          tl = hold(cl, tl, now, W, hmask);
          tr = hold(cr, tr, now, W, hmask);
        }
        redL += (tl > redL ? aAtt : aRel) * (tl - redL);
        gL[i] = redL > 1e-4 ? Math.exp(-redL * DB_NL) : 1;
        if (redL > rMax) rMax = redL;
        redR += (tr > redR ? aAtt : aRel) * (tr - redR);
        gR[i] = redR > 1e-4 ? Math.exp(-redR * DB_NL) : 1;
        if (redR > rMax) rMax = redR;
      }
      cl.red = redL; cr.red = redR; this.now = now;

      // The sound path of each channel, dry and wet.
      const ramps = this.ramps;
      ramps[0] = sp0; ramps[1] = sp1; ramps[2] = bl0; ramps[3] = bl1; ramps[4] = lc0; ramps[5] = lc1;
      ramps[6] = lb0; ramps[7] = lb1; ramps[8] = by0; ramps[9] = by1;
      this.shape(cl, this.dryL, L, this.sdL, gL, n, ramps);
      this.shape(cr, this.dryR, R, this.sdR, gR, n, ramps);

      const ch = this.ch;
      if (W === 0) {
        for (let k = 0; k < 2; k++) { ch[k].hh = 0; ch[k].ht = 0; }
        this.now = 0;
      }
      for (let k = 0; k < 2; k++) {
        const c = ch[k];
        c.band = sane(c.band); c.fullS = sane(c.fullS); c.full = sane(c.full); c.red = sane(c.red);
        B.flush(c.h1); B.flush(c.h2); B.flush(c.lp); B.flush(c.l1);
        B.flush(c.l2); B.flush(c.g1); B.flush(c.g2); B.flush(c.bp);
      }
      if (rMax === rMax) this.redPk = Math.max(this.redPk, rMax);
      if (dMax === dMax) this.detPk = Math.max(this.detPk, dMax);
      this.redL = ch[0].red; this.redR = ch[1].red;
      this.since += n;
    }

    // The blocks' working rows, for blocks of up to n samples.
    blocks(n) {
      this.tgL = new Float64Array(n); this.tgR = new Float64Array(n);
      this.sdL = new Float64Array(n); this.sdR = new Float64Array(n);
      this.gL = new Float64Array(n); this.gR = new Float64Array(n);
    }

    // One channel's detector over the block, its filter memories in locals: the side chain band
    // into side, the reduction asked for into tgt; returns the largest level read (from dMax).
    detect(c, X, side, tgt, n, relative, aDet, aFull, thr0, thr1, rng0, rng1, dMax) {
      const d = this.det, norm = d.norm, h1 = d.h1, h2 = d.h2, lp = d.lp;
      const a0 = h1[0], a1 = h1[1], a2 = h1[2], a3 = h1[3], a4 = h1[4];
      const b0 = h2[0], b1 = h2[1], b2 = h2[2], b3 = h2[3], b4 = h2[4];
      const e0 = lp[0], e1 = lp[1], e2 = lp[2], e3 = lp[3], e4 = lp[4];
      let p0 = c.h1[0], p1 = c.h1[1], q0 = c.h2[0], q1 = c.h2[1], r0 = c.lp[0], r1 = c.lp[1];
      let band = c.band, fullS = c.fullS, full = c.full;
      for (let i = 0; i < n; i++) {
        const t = (i + 1) / n, x = X[i];
        const u = a0 * x + p0;
        p0 = a1 * x - a3 * u + p1;
        p1 = a2 * x - a4 * u;
        const v = b0 * u + q0;
        q0 = b1 * u - b3 * v + q1;
        q1 = b2 * u - b4 * v;
        const y = e0 * v + r0;
        r0 = e1 * v - e3 * y + r1;
        r1 = e2 * v - e4 * y;
        const s = y * norm;
        side[i] = s;
        band += aDet * (s * s - band);
        fullS += aDet * (x * x - fullS);
        full = fullS > full ? fullS : full + aFull * (fullS - full);
        const pb = 2 * band + 1e-12;
        let l;
        if (relative) {
          // A band under the readings' floor (silence) holds nothing to call sibilance. The level
          // against the whole is one logarithm of the ratio; the band's own level is needed only
          // near and under -70 dB (pb about 1e-7), where it fades the reading out.
          let r = -120;
          if (2 * band >= 1e-12) {
            r = Math.min(0, 4.3429448190325175 * Math.log(pb / (2 * full + 1e-12)));
            if (pb < 2e-7) {
              const lb = 4.3429448190325175 * Math.log(pb);
              if (lb < -70) r += lb + 70;
            }
          }
          l = r;
        } else l = 4.3429448190325175 * Math.log(pb);
        if (l > dMax) dMax = l;
        tgt[i] = M.reduce(l - (thr0 + (thr1 - thr0) * t), rng0 + (rng1 - rng0) * t);
      }
      c.h1[0] = p0; c.h1[1] = p1; c.h2[0] = q0; c.h2[1] = q1; c.lp[0] = r0; c.lp[1] = r1;
      c.band = band; c.fullS = fullS; c.full = full;
      return dMax;
    }

    // One channel's sound path over the block, its filter memories in locals: the split bands,
    // the bell and the listening blends, written back into the dry row and the wet row.
    shape(c, dry, wet, side, gain, n, ramps) {
      const sh = this.sh, lo = sh.lo, hi = sh.hi, bp = sh.bp;
      const a0 = lo[0], a1 = lo[1], a2 = lo[2], a3 = lo[3], a4 = lo[4];
      const b0 = hi[0], b1 = hi[1], b2 = hi[2], b3 = hi[3], b4 = hi[4];
      const e0 = bp[0], e1 = bp[1], e2 = bp[2], e3 = bp[3], e4 = bp[4];
      const sp0 = ramps[0], sp1 = ramps[1], bl0 = ramps[2], bl1 = ramps[3], lc0 = ramps[4], lc1 = ramps[5];
      const lb0 = ramps[6], lb1 = ramps[7], by0 = ramps[8], by1 = ramps[9];
      let l10 = c.l1[0], l11 = c.l1[1], l20 = c.l2[0], l21 = c.l2[1];
      let g10 = c.g1[0], g11 = c.g1[1], g20 = c.g2[0], g21 = c.g2[1], p0 = c.bp[0], p1 = c.bp[1];
      for (let i = 0; i < n; i++) {
        const t = (i + 1) / n;
        const spT = sp0 + (sp1 - sp0) * t, blT = bl0 + (bl1 - bl0) * t;
        const lcT = lc0 + (lc1 - lc0) * t, lbT = lb0 + (lb1 - lb0) * t, byT = by0 + (by1 - by0) * t;
        const wd = 1 - spT - blT, g = gain[i], x = dry[i];
        let u = a0 * x + l10;
        l10 = a1 * x - a3 * u + l11;
        l11 = a2 * x - a4 * u;
        const lw = a0 * u + l20;
        l20 = a1 * u - a3 * lw + l21;
        l21 = a2 * u - a4 * lw;
        u = b0 * x + g10;
        g10 = b1 * x - b3 * u + g11;
        g11 = b2 * x - b4 * u;
        const hg = b0 * u + g20;
        g20 = b1 * u - b3 * hg + g21;
        g21 = b2 * u - b4 * hg;
        const b = e0 * x + p0;
        p0 = e1 * x - e3 * b + p1;
        p1 = e2 * x - e4 * b;
        const ref = x + spT * (lw + hg - x);
        const out = wd * x * g + spT * (lw + g * hg) + blT * (x - (1 - g) * b);
        const fin = out + lcT * (ref - out - out) + lbT * (side[i] - out);
        const dref = ref + (lcT + lbT) * (fin - ref);
        dry[i] = dref + byT * (x - dref);
        wet[i] = fin;
      }
      c.l1[0] = l10; c.l1[1] = l11; c.l2[0] = l20; c.l2[1] = l21;
      c.g1[0] = g10; c.g1[1] = g11; c.g2[0] = g20; c.g2[1] = g21; c.bp[0] = p0; c.bp[1] = p1;
    }

    // At rest on silence: every glide but listening's arrived (the design with it), the levels
    // died away, the filters still, the hold keeping nothing and the spectrum's ring silent.
    // Silence then moves only the listen glides and reads the same on the detector every block.
    settled() {
      const p = this.p;
      if (!this.init || !this.det || this.lf !== Math.log(p.freq) || this.lfUsed !== this.lf || this.w !== p.width
        || this.wUsed !== this.w || this.thr !== p.thr || this.range !== p.range
        || this.sp !== (p.mode === 'split' ? 1 : 0) || this.bl !== (p.mode === 'bell' ? 1 : 0)) return false;
      for (let k = 0; k < 2; k++) {
        const c = this.ch[k];
        if (c.band !== 0 || c.fullS !== 0 || c.full !== 0 || c.red !== 0) return false;
        if (!(zero2(c.h1) && zero2(c.h2) && zero2(c.lp) && zero2(c.l1) && zero2(c.l2) && zero2(c.g1)
          && zero2(c.g2) && zero2(c.bp))) return false;
        for (let k = c.hh; k !== c.ht; k = (k + 1) & this.hmask) if (c.hv[k] !== 0) return false;
      }
      for (let i = 0; i < this.N; i++) if (this.ring[i] !== 0) return false;
      return true;
    }

    // What run does on n samples of silence at rest: the listen glides, the clock of the hold
    // and the spectrum's ring, and the detector's reading of silence.
    slept(n) {
      const p = this.p, kb = 1 - Math.exp(-n / (this.fs * 0.02));
      this.lc = glide(this.lc, p.listen === 'cut' ? 1 : 0, 1e-4, kb);
      this.lb = glide(this.lb, p.listen === 'band' ? 1 : 0, 1e-4, kb);
      if (Math.min(this.lat, this.hmask - 1) > 0) this.now += n;
      this.rpos = (this.rpos + n) & (this.N - 1);
      const quiet = p.detect === 'relative' ? -120 : 4.3429448190325175 * Math.log(1e-12);
      this.detPk = Math.max(this.detPk, quiet);
      this.since += n;
    }

    // The input's power in 64 bands from 20 Hz to 20 kHz, a sine reading its peak level squared.
    analyse() {
      const N = this.N, re = this.re, im = this.im, ring = this.ring, win = this.win, cum = this.cum;
      for (let i = 0; i < N; i++) { re[i] = ring[(this.rpos + i) & (N - 1)] * win[i]; im[i] = 0; }
      B.fft(re, im, false);
      const k = 16 / (N * N * 1.5);
      cum[0] = cum[1] = 0;
      for (let b = 1; b < N / 2; b++) cum[b + 1] = cum[b] + (re[b] * re[b] + im[b] * im[b]) * k;
      cum[N / 2 + 1] = cum[N / 2];
      let prev = 0;
      for (let j = 0; j <= M.BANDS; j++) {
        const x = this.edge[j], i0 = Math.floor(x), v = cum[i0] + (x - i0) * (cum[i0 + 1] - cum[i0]);
        if (j >= 1) { const band = v - prev; this.spec[j - 1] = band > 0 ? band : 0; }
        prev = v;
      }
    }

    report() {
      if (this.since >= this.fs / 60) {
        // At rest the ring holds nothing but silence, whose bands are all 0.
        if (this.resting) this.spec.fill(0);
        else this.analyse();
        this.since = 0;
      }
      const out = { reduction: this.redPk, redL: this.redL, redR: this.redR, det: this.detPk, spec: this.spec.slice() };
      this.redPk = 0; this.detPk = -120;
      return out;
    }
  }

  registerProcessor('verdane-deess', VerdaneDeess);
}
