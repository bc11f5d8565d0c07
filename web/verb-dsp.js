// The reverb of the browser preview: the plug-in's reverb written for the page's audio worklet.
// verdaneVerbMath holds the flavours and the decay maths a face draws with; verdaneVerbWorklet(B, M)
// defines the processor on the page's effect frame B and registers it as "verdane-verb".
function verdaneVerbMath() {
  'use strict';

  const LN1000 = Math.log(1000);
  const KH = 3, KL = 2, BOT_HZ = 20, FLOOR_LN = -14;
  const ORDER = ['room', 'hall', 'chamber', 'ambience', 'plate'];
  // Offsets that push the sixteen line lengths off the even grid of ratios.
  const JIT = [0, 0.21, -0.13, 0.08, -0.24, 0.17, -0.06, 0.25, -0.19, 0.11, -0.09, 0.22, -0.16, 0.05, -0.21, 0];

  function flavour(name, note, lo, hi, late, erLevel, lateLevel, apN, apScale, fHi, fLo, loopMod, wobble, direct, er) {
    const lines = JIT.map((j, i) => lo * Math.pow(hi / lo, (i + j) / 15));
    const g2 = er.reduce((s, r) => s + r[1] * r[1], 0);
    return {
      name, note, lo, hi, lines, late, erLevel, lateLevel, apN, apScale, fHi, fLo, loopMod, wobble, direct, er,
      erGain: g2 > 0 ? Math.sqrt(2 * erLevel / g2) : 0,
      meanLine: lines.reduce((s, v) => s + v, 0) / 16,
    };
  }
  const FLAVOURS = {
    room: flavour('Room', 'A small live room: close, quick reflections off the walls, then a short dense tail.',
      17, 61, 3, 0.32, 0.5, 4, 0.8, 5500, 380, 1, 0, 0,
      [[3.1, 0.85, -0.6, false], [5.3, -0.72, 0.5, false], [8.9, 0.64, -0.2, true], [11.7, 0.56, 0.7, false],
        [14.9, -0.5, -0.8, false], [18.7, 0.42, 0.3, true], [23.3, -0.36, -0.4, false], [27.1, 0.3, 0.8, false],
        [32.9, 0.24, -0.1, true], [39.7, -0.19, 0.4, false]]),
    hall: flavour('Hall', 'A concert hall: sparse, wide reflections, a tail that arrives late and builds slowly.',
      29, 97, 18, 0.16, 0.62, 4, 1.2, 4200, 400, 1.2, 0, 0,
      [[11.3, 0.7, -0.7, false], [19.1, 0.62, 0.6, false], [26.9, -0.55, -0.3, true], [34.3, 0.5, 0.8, false],
        [43.7, 0.46, -0.9, false], [53.9, -0.4, 0.2, true], [61.1, 0.36, -0.5, false], [71.3, 0.32, 0.9, false],
        [83.9, -0.27, -0.2, true], [97.3, 0.22, 0.5, false]]),
    chamber: flavour('Chamber', 'An echo chamber: hard walls, even reflections that run together almost at once.',
      21, 71, 6, 0.28, 0.55, 4, 1, 6500, 380, 0.8, 0, 0,
      [[4.3, 0.7, -0.5, false], [7.1, 0.68, 0.6, false], [10.7, 0.64, -0.8, true], [13.1, 0.6, 0.3, false],
        [17.9, 0.56, -0.2, false], [21.7, 0.52, 0.9, true], [25.3, 0.47, -0.6, false], [30.1, 0.42, 0.5, false],
        [35.9, 0.36, -0.9, true], [41.3, 0.3, 0.1, false]]),
    ambience: flavour('Ambience', 'Mostly early reflections: puts a sound in a space without a tail to speak of.',
      11, 43, 2, 0.7, 0.2, 4, 0.6, 7500, 360, 0.6, 0, 0,
      [[2.3, 0.8, -0.4, false], [4.1, 0.78, 0.5, false], [6.7, -0.74, -0.9, true], [9.1, 0.7, 0.8, false],
        [12.7, 0.66, -0.1, false], [16.3, -0.6, 0.3, true], [21.1, 0.55, -0.7, false], [26.9, 0.48, 0.9, false],
        [33.7, -0.4, -0.3, true], [44.9, 0.32, 0.6, false]]),
    plate: flavour('Plate', 'A steel plate: dense from the first instant, bright, no reflections. The steel is still: MODULATION wobbles the return.',
      23, 89, 0, 0, 0.7, 6, 1, 9000, 340, 0, 1, 0.5, []),
  };

  const topHz = (fs) => Math.min(20000, 0.45 * fs);
  const panL = (pan) => Math.cos((pan + 1) * Math.PI / 4);
  const panR = (pan) => Math.sin((pan + 1) * Math.PI / 4);
  const erTimeR = (ms) => ms * 1.063 + 0.37;
  const scale = (size) => 0.35 * Math.pow(2 / 0.35, size / 100);
  const hfRatio = (damping) => Math.pow(0.06, damping / 100);
  const dampingFor = (ratio) => 100 * Math.log(Math.min(1, Math.max(0.06, ratio))) / Math.log(0.06);
  const lateEnergy = (F, rt) => F.lateLevel * Math.sqrt(rt / 2);

  const tan2 = (f, fs) => { const t = Math.tan(Math.PI * Math.min(f, 0.49 * fs) / fs); return t * t; };
  // What a flavour's shelves need at one rate.
  function plan(F, fs) {
    const p = { tH2: tan2(F.fHi, fs), tL2: tan2(F.fLo, fs) };
    p.tH = Math.sqrt(p.tH2); p.tL = Math.sqrt(p.tL2);
    p.x1 = tan2(1000, fs); p.xT = tan2(topHz(fs), fs); p.xB = tan2(BOT_HZ, fs);
    p.xa = tan2(150, fs); p.xb = tan2(400, fs); p.xc = tan2(2000, fs);
    p.sT = p.xT * p.xT / (p.xT * p.xT + p.tH2 * p.tH2);
    p.sB = p.tL2 * p.tL2 / (p.xB * p.xB + p.tL2 * p.tL2);
    return p;
  }
  // The natural logs of the high and low shelf sections' gains at x2 = tan(pi f / fs)^2.
  const hsLn = (m1, P, x2) => { const x4 = x2 * x2, t4 = P.tH2 * P.tH2, G = Math.exp(m1); return 0.5 * Math.log((G * G * x4 + G * t4) / (x4 + G * t4)); };
  const lsLn = (m2, P, x2) => { const x4 = x2 * x2, t4 = P.tL2 * P.tL2, H = Math.exp(m2); return 0.5 * Math.log((x4 + H * t4) / (x4 + t4 / H)); };
  const lnAt = (m, P, x2) => m[0] + KH * hsLn(m[1], P, x2) + KL * lsLn(m[2], P, x2);
  // The same at Nyquist: the high shelves give their whole depth there, the low shelves nothing.
  const nyquistLn = (m) => m[0] + KH * m[1];

  // The amounts (gain, high-shelf and low-shelf depths) that make a line of L samples fall 60 dB in
  // rt at 1 kHz, rt * hr at the top and rt * bass at the bottom.
  function coefs(out, L, fs, rt, hr, bass, P, hold) {
    if (hold) { out[0] = out[1] = out[2] = 0; return out; }
    const e = -LN1000 * L / fs;
    const w1 = Math.max(FLOOR_LN, e / rt), wT = Math.max(FLOOR_LN, e / (rt * hr)), wB = Math.max(FLOOR_LN, e / (rt * bass));
    out[0] = w1; out[1] = (wT - w1) / 3; out[2] = (wB - w1) / 2;
    for (let r = 0; r < 8; r++) {
      out[1] = Math.min(2, Math.max(-6, out[1] + (wT - lnAt(out, P, P.xT)) / (3 * P.sT)));
      out[2] = Math.min(4, Math.max(-8, out[2] + (wB - lnAt(out, P, P.xB)) / (2 * P.sB)));
      out[0] += w1 - lnAt(out, P, P.x1);
    }
    // A high shelf whose corner lies above the top of the band hardly reaches the top, and the rounds
    // can drive its depth up to a boost; at Nyquist, where the shelf gives its whole depth, the loop
    // would then gain on every trip. Such a line keeps the first estimate of the depth and takes its
    // gain again at 1 kHz.
    if (nyquistLn(out) > e / 60) { out[1] = (wT - w1) / KH; out[0] += w1 - lnAt(out, P, P.x1); }
    const worst = Math.max(lnAt(out, P, P.xB), lnAt(out, P, P.xa), lnAt(out, P, P.xb), lnAt(out, P, P.x1), lnAt(out, P, P.xc), lnAt(out, P, P.xT), nyquistLn(out));
    if (worst > e / 60) out[0] -= worst - e / 60;
    return out;
  }

  // The decay time in seconds at f of a line of L samples with amounts co.
  function rtAt(f, L, fs, co, P) {
    const h = lnAt(co, P, tan2(f, fs));
    return h >= 0 ? Infinity : -LN1000 * L / (fs * h);
  }

  const plans = new Map();
  function decayAt(f, key, decay, damping, bass, size, fs) {
    const F = FLAVOURS[key], id = key + ':' + fs;
    let P = plans.get(id);
    if (!P) { P = plan(F, fs); plans.set(id, P); }
    const L = F.meanLine * scale(size) * fs / 1000;
    return rtAt(f, L, fs, coefs([0, 0, 0], L, fs, decay, hfRatio(damping), bass, P, false), P);
  }

  return {
    FLAVOURS, ORDER, LN1000, KH, KL, BOT_HZ, topHz, panL, panR, erTimeR, scale, hfRatio, dampingFor, lateEnergy,
    plan, hsLn, lsLn, coefs, rtAt, decayAt,
  };
}

function verdaneVerbWorklet(B, M) {
  'use strict';

  const NL = 16, CH = 256, MAXT = 10, MAXAP = 6, NC = 11;
  const AP_MS = [4.77, 3.59, 12.73, 9.31, 6.67, 15.91, 5.03, 3.83, 11.89, 9.97, 7.13, 14.83];
  const TWO_PI = 2 * Math.PI;

  // The sixteen lines' mix, in place: the butterflies of spans 1, 2, 4 and 8 (pairs b, b + span)
  // in the order of a plain loop over the spans, written out on locals so that no value goes
  // back to memory between the stages.
  function hadamard16(s) {
    let v0 = s[0], v1 = s[1], v2 = s[2], v3 = s[3], v4 = s[4], v5 = s[5], v6 = s[6], v7 = s[7];
    let v8 = s[8], v9 = s[9], v10 = s[10], v11 = s[11], v12 = s[12], v13 = s[13], v14 = s[14], v15 = s[15], t = 0;
    t = v0; v0 = t + v1; v1 = t - v1; t = v2; v2 = t + v3; v3 = t - v3; t = v4; v4 = t + v5; v5 = t - v5; t = v6; v6 = t + v7; v7 = t - v7;
    t = v8; v8 = t + v9; v9 = t - v9; t = v10; v10 = t + v11; v11 = t - v11; t = v12; v12 = t + v13; v13 = t - v13; t = v14; v14 = t + v15; v15 = t - v15;
    t = v0; v0 = t + v2; v2 = t - v2; t = v1; v1 = t + v3; v3 = t - v3; t = v4; v4 = t + v6; v6 = t - v6; t = v5; v5 = t + v7; v7 = t - v7;
    t = v8; v8 = t + v10; v10 = t - v10; t = v9; v9 = t + v11; v11 = t - v11; t = v12; v12 = t + v14; v14 = t - v14; t = v13; v13 = t + v15; v15 = t - v15;
    t = v0; v0 = t + v4; v4 = t - v4; t = v1; v1 = t + v5; v5 = t - v5; t = v2; v2 = t + v6; v6 = t - v6; t = v3; v3 = t + v7; v7 = t - v7;
    t = v8; v8 = t + v12; v12 = t - v12; t = v9; v9 = t + v13; v13 = t - v13; t = v10; v10 = t + v14; v14 = t - v14; t = v11; v11 = t + v15; v15 = t - v15;
    t = v0; v0 = t + v8; v8 = t - v8; t = v1; v1 = t + v9; v9 = t - v9; t = v2; v2 = t + v10; v10 = t - v10; t = v3; v3 = t + v11; v11 = t - v11;
    t = v4; v4 = t + v12; v12 = t - v12; t = v5; v5 = t + v13; v13 = t - v13; t = v6; v6 = t + v14; v14 = t - v14; t = v7; v7 = t + v15; v15 = t - v15;
    s[0] = v0; s[1] = v1; s[2] = v2; s[3] = v3; s[4] = v4; s[5] = v5; s[6] = v6; s[7] = v7;
    s[8] = v8; s[9] = v9; s[10] = v10; s[11] = v11; s[12] = v12; s[13] = v13; s[14] = v14; s[15] = v15;
  }

  const glide = (cur, target, k) => { const v = cur + (target - cur) * k; return Math.abs(target - v) < 1e-6 ? target : v; };
  // A delay moves like a tape machine changing speed and always arrives.
  const slew = (cur, target, k, least, most) => {
    const d = target - cur, a = Math.abs(d);
    if (a <= least) return target;
    const step = Math.min(most, Math.max(least, a * k));
    return d > 0 ? cur + step : cur - step;
  };
  // A ring read pos samples back from the write position rw, between its samples.
  const at2 = (ring, pos, rw, rm) => {
    const ip = Math.floor(pos), fr = pos - ip, r = (rw - ip) & rm;
    return ring[r] + fr * (ring[(r - 1) & rm] - ring[r]);
  };
  const round = (x) => x < 0 ? -Math.round(-x) : Math.round(x);
  const pow2 = (least) => { let s = 256; while (s < least) s *= 2; return s; };
  const isPrime = (v) => {
    if (v === 2) return true;
    if (v < 2 || v % 2 === 0) return false;
    for (let d = 3; d * d <= v; d += 2) if (v % d === 0) return false;
    return true;
  };
  const bits = (v) => { let c = 0; for (; v; v &= v - 1) c++; return c; };
  // The output cuts: second-order Butterworth sections.
  function cut(c, high, f, fs) {
    const w = TWO_PI * Math.min(Math.max(f, 5), 0.45 * fs) / fs, cs = Math.cos(w), al = Math.sin(w) / Math.SQRT2, a0 = 1 + al;
    c[0] = c[2] = (high ? 1 + cs : 1 - cs) / 2 / a0;
    c[1] = (high ? -(1 + cs) : 1 - cs) / a0;
    c[3] = -2 * cs / a0;
    c[4] = (1 - al) / a0;
    return c;
  }
  const flushArr = (a) => { for (let i = 0; i < a.length; i++) if (!Number.isFinite(a[i]) || B.tiny(a[i])) a[i] = 0; };

  class VerdaneVerb extends B.VerdaneProcessor {
    constructor() {
      super({
        flavour: { options: M.ORDER, def: 'hall' },
        predelay: { min: 0, max: 250, def: 20 },
        size: { min: 0, max: 100, def: 50 },
        decay: { min: Math.log2(0.2), max: Math.log2(20), def: Math.log2(2.2) },
        damping: { min: 0, max: 100, def: 40 },
        bass: { min: 0.25, max: 2.5, def: 1.2 },
        diffusion: { min: 0, max: 100, def: 80 },
        mod: { min: 0, max: 100, def: 30 },
        width: { min: 0, max: 100, def: 100 },
        lowcut: { min: 20, max: 1000, def: 20 },
        highcut: { min: 1000, max: 20000, def: 20000 },
        hold: { bool: true, def: false },
      });
    }

    start() {
      const fs = this.fs;
      this.RL = pow2(0.5 * fs + 64); this.rm = this.RL - 1; this.rw = 0;
      this.ringL = new Float32Array(this.RL); this.ringR = new Float32Array(this.RL);
      this.AL = pow2(0.024 * fs + 8); this.am = this.AL - 1; this.aw = 0;
      this.apb = new Float32Array(12 * this.AL);
      this.LL = pow2(0.2 * fs + 64); this.lm = this.LL - 1; this.lw = 0;
      this.buf = new Float32Array(NL * this.LL);
      this.WL = pow2(0.004 * fs + 16); this.wm = this.WL - 1; this.ww = 0;
      this.wbL = new Float32Array(this.WL); this.wbR = new Float32Array(this.WL);
      const D = () => new Float64Array(NL);
      this.Lt = D(); this.Lc = D(); this.Dc = D(); this.De = D(); this.dD = D(); this.ph = D(); this.rate = D();
      this.apz = D(); this.s = D(); this.sy = new Float64Array(NL * CH); this.cL = D(); this.cR = D(); this.bL = D(); this.bR = D();
      this.mLen = D(); this.m0 = D(); this.m1 = D(); this.m2 = D();
      this.cf = new Float64Array(NL * NC); this.cfS = new Float64Array(NL * NC); this.cfE = new Float64Array(NL * NC);
      this.zH = new Float64Array(NL * 6); this.zL = new Float64Array(NL * 4);
      this.mRt = this.mHr = this.mBs = -1; this.mHold = false;
      for (let j = 0; j < NL; j++) {
        this.cL[j] = bits(j & 5) % 2 ? -0.25 : 0.25;
        this.cR[j] = bits(j & 10) % 2 ? -0.25 : 0.25;
        const sign = j & 2 ? -1 : 1;
        this.bL[j] = j % 2 === 0 ? 0.25 * sign : 0;
        this.bR[j] = j % 2 === 1 ? 0.25 * sign : 0;
        this.rate[j] = 0.31 + 0.083 * ((7 * j) % 16);
        this.ph[j] = 2.399963 * j;
        this.cf[NC * j] = 1; this.cf[NC * j + 5] = 1;
      }
      const T = () => new Float64Array(2 * MAXT);
      this.nT = 0; this.apLen = new Int32Array(12); this.eI = new Int32Array(2 * MAXT); this.eS = new Int32Array(2 * MAXT);
      this.eT = T(); this.eC = T(); this.eP = T(); this.eE = T(); this.eD = T(); this.eG = T();
      this.cLo = new Float64Array(5); this.cHi = new Float64Array(5); this.dLo = new Float64Array(5); this.dHi = new Float64Array(5);
      this.cT = new Float64Array(5);
      this.zLo = new Float64Array(4); this.zHi = new Float64Array(4); this.wz = new Float64Array(2);
      this.lc = 20; this.hc = 20000;
      this.fL = new Float64Array(CH); this.fR = new Float64Array(CH); this.eL = new Float64Array(CH);
      this.eR = new Float64Array(CH); this.tL = new Float64Array(CH); this.tR = new Float64Array(CH);
      this.mo = [0, 0, 0]; this.nc = new Float64Array(NC);
      this.pdC = this.lateC = this.lateT = this.fP = 0;
      this.depth = this.wdep = this.wph = this.wdL = this.wdR = 0;
      this.tg = 0; this.inG = -1; this.dg = 0; this.wid = 1; this.fade = 1;
      this.sumWet = this.sumIn = 0; this.cnt = 0; this.quiet = 0; this.act = 0;
      this.rtNow = 2.2;
      this.sizeFor = NaN;
      this.flav = -1; this.F = null;
      this.asleep = false; this.snap = true;
      this.configure(M.ORDER.indexOf(this.p.flavour), false);
    }

    configure(index, soft) {
      const fs = this.fs, F = this.F = M.FLAVOURS[M.ORDER[index]];
      this.flav = index;
      for (let i = 0; i < 12; i++) this.apLen[i] = Math.max(1, round(AP_MS[i] * F.apScale * fs / 1000));
      this.nT = Math.min(MAXT, F.er.length);
      for (let j = 0; j < this.nT; j++) {
        const [, gain, pan, cross] = F.er[j], g = gain * F.erGain;
        this.eG[j] = g * M.panL(pan);
        this.eG[MAXT + j] = g * M.panR(pan);
        this.eS[j] = cross ? 1 : 0;
        this.eS[MAXT + j] = cross ? 0 : 1;
      }
      this.P = M.plan(F, fs);
      this.mRt = -1;
      this.sizeFor = NaN;
      this.clear(soft);
      if (soft) { this.fade = 0; this.inG = 0; }
    }

    clear(keepInput) {
      if (!keepInput) { this.ringL.fill(0); this.ringR.fill(0); }
      this.apb.fill(0); this.buf.fill(0); this.wbL.fill(0); this.wbR.fill(0); this.apz.fill(0);
      this.zH.fill(0); this.zL.fill(0); this.zLo.fill(0); this.zHi.fill(0); this.wz.fill(0);
      this.sumWet = this.sumIn = this.act = 0;
      this.cnt = this.quiet = 0;
      this.asleep = false;
      this.snap = true;
    }

    reset() {
      if (!this.F) return;
      this.clear(false);
      this.fade = 1;
      this.inG = -1;
    }

    latencyFor() { return 0; }

    lengths(size) {
      const F = this.F, sc = M.scale(size) * this.fs / 1000;
      let prev = 1;
      for (let j = 0; j < NL; j++) {
        let L = Math.max(round(F.lines[j] * sc), prev + 2, 3);
        while (!isPrime(L)) L++;
        this.Lt[j] = L;
        prev = L;
      }
      for (let j = 0; j < this.nT; j++) {
        const ms = F.er[j][0];
        this.eT[j] = round(ms * sc);
        this.eT[MAXT + j] = round(M.erTimeR(ms) * sc);
      }
      this.lateT = round(F.late * sc);
      this.sizeFor = size;
    }

    run(L, R, n) {
      for (let off = 0; off < n; off += CH) this.chunk(L, R, off, Math.min(CH, n - off));
    }

    chunk(X, Y, at, n) {
      const fs = this.fs, p = this.p;
      if (this.asleep) {
        let silent = true;
        for (let i = 0; i < n; i++) if (X[at + i] !== 0 || Y[at + i] !== 0) { silent = false; break; }
        if (silent) { this.cnt += n; return; }
        this.asleep = false;
      }
      const f = M.ORDER.indexOf(p.flavour);
      if (f !== this.flav && (this.fade === 0 || this.snap)) this.configure(f, !this.snap);
      const hold = p.hold;
      if (this.inG < 0) this.inG = hold ? 0 : 1;
      const snap = this.snap;
      let k20 = 1 - Math.exp(-n / (fs * 0.02)), kS = 1 - Math.exp(-n / (fs * 0.12)), least = 0.002 * n, most = 0.5 * n;
      if (snap) { k20 = kS = 1; least = most = 1e9; }
      const fade0 = this.fade;
      const fade1 = f !== this.flav ? Math.max(0, fade0 - n / (fs * 0.006)) : Math.min(1, fade0 + n / (fs * 0.006));
      this.fade = fade1;
      if (p.size !== this.sizeFor) this.lengths(p.size);
      const rt = Math.min(20, Math.max(0.2, Math.pow(2, p.decay)));
      this.rtNow = rt;
      const in0 = this.inG, in1 = glide(in0, hold ? 0 : 1, 1 - Math.exp(-n / (fs * 0.02)));
      this.inG = in1;
      const inS = (in1 - in0) / n;

      const loud = this.feed(X, Y, at, n, snap, kS, least, most, in0, inS);
      this.diffuse(n, snap, k20);
      const norm = this.loop(n, snap, k20, kS, least, most, rt, hold);
      this.snap = false;
      this.finish(X, Y, at, n, snap, k20, rt, norm, in0, inS, fade0, fade1);

      if (loud === 0 && this.act < 1e-24 * n) {
        this.quiet += n;
        if (this.quiet > this.RL) { this.clear(false); this.asleep = true; }
      } else this.quiet = 0;
    }

    feed(X, Y, at, n, snap, kS, least, most, in0, inS) {
      const p = this.p, rm = this.rm, ringL = this.ringL, ringR = this.ringR, nT = this.nT;
      const pd = this.pdC = slew(this.pdC, round(p.predelay * this.fs / 1000), kS, least, most);
      const late = this.lateC = slew(this.lateC, this.lateT, kS, least, most);
      const fEnd = pd + late, fStart = snap ? fEnd : this.fP, fD = (fEnd - fStart) / n;
      let moving = fD !== 0;
      for (let side = 0; side < 2; side++) {
        for (let j = side * MAXT; j < side * MAXT + nT; j++) {
          this.eC[j] = slew(this.eC[j], this.eT[j], kS, least, most);
          const end = pd + this.eC[j];
          if (snap) this.eP[j] = end;
          if (end !== this.eP[j]) moving = true;
          this.eE[j] = end;
          this.eD[j] = (end - this.eP[j]) / n;
          this.eI[j] = Math.floor(end);
        }
      }
      const eS = this.eS;
      let loud = 0, ig = in0;
      const fi = Math.floor(fEnd);
      if (!moving) {
        // Still: the input into the rings and the late feed read whole, then each tap over the
        // chunk (every tap reads a sample written by then), added in the taps' order.
        const rw0 = this.rw, fL = this.fL, fR = this.fR, eL = this.eL, eR = this.eR, eG = this.eG, eI = this.eI;
        for (let i = 0; i < n; i++) {
          const xl = X[at + i], xr = Y[at + i], rw = (rw0 + i) & rm;
          ringL[rw] = xl; ringR[rw] = xr;
          loud += xl * xl + xr * xr;
          ig += inS;
          fL[i] = ringL[(rw - fi) & rm] * ig;
          fR[i] = ringR[(rw - fi) & rm] * ig;
        }
        eL.fill(0, 0, n); eR.fill(0, 0, n);
        for (let j = 0; j < nT; j++) {
          const gl = eG[j], rl = eS[j] ? ringR : ringL, il = rw0 - eI[j];
          const gr = eG[MAXT + j], rr = eS[MAXT + j] ? ringR : ringL, ir = rw0 - eI[MAXT + j];
          for (let i = 0; i < n; i++) {
            eL[i] += gl * rl[(il + i) & rm];
            eR[i] += gr * rr[(ir + i) & rm];
          }
        }
        this.rw = (rw0 + n) & rm;
        this.fP = fEnd;
        this.sumIn += loud;
        return loud;
      }
      for (let i = 0; i < n; i++) {
        const xl = X[at + i], xr = Y[at + i], rw = this.rw;
        ringL[rw] = xl; ringR[rw] = xr;
        loud += xl * xl + xr * xr;
        ig += inS;
        let el = 0, er = 0;
        if (!moving) {
          this.fL[i] = ringL[(rw - fi) & rm] * ig;
          this.fR[i] = ringR[(rw - fi) & rm] * ig;
          for (let j = 0; j < nT; j++) {
            el += this.eG[j] * (eS[j] ? ringR : ringL)[(rw - this.eI[j]) & rm];
            er += this.eG[MAXT + j] * (eS[MAXT + j] ? ringR : ringL)[(rw - this.eI[MAXT + j]) & rm];
          }
        } else {
          const pos = fStart + fD * (i + 1);
          this.fL[i] = at2(ringL, pos, rw, rm) * ig;
          this.fR[i] = at2(ringR, pos, rw, rm) * ig;
          for (let j = 0; j < nT; j++) {
            const k = MAXT + j;
            el += this.eG[j] * at2(eS[j] ? ringR : ringL, this.eP[j] + this.eD[j] * (i + 1), rw, rm);
            er += this.eG[k] * at2(eS[k] ? ringR : ringL, this.eP[k] + this.eD[k] * (i + 1), rw, rm);
          }
        }
        this.eL[i] = el; this.eR[i] = er;
        this.rw = (rw + 1) & rm;
      }
      if (moving) for (let j = 0; j < 2 * MAXT; j++) this.eP[j] = this.eE[j];
      this.fP = fEnd;
      this.sumIn += loud;
      return loud;
    }

    diffuse(n, snap, k20) {
      const target = this.p.diffusion * 0.0072, dg0 = snap ? target : this.dg, dg1 = glide(dg0, target, k20);
      this.dg = dg1;
      const step = (dg1 - dg0) / n, am = this.am, AL = this.AL, apb = this.apb;
      for (let side = 0; side < 2; side++) {
        const f = side ? this.fR : this.fL;
        for (let a = 0; a < this.F.apN; a++) {
          const sec = side * MAXAP + a, base = sec * AL, len = this.apLen[sec];
          let g = dg0, w = this.aw;
          for (let i = 0; i < n; i++) {
            g += step;
            const x = f[i], y = apb[base + ((w - len) & am)] - g * x, v = x + g * y;
            apb[base + w] = Math.abs(v) > 1e-20 ? v : 0;
            f[i] = y;
            w = (w + 1) & am;
          }
        }
      }
      this.aw = (this.aw + n) & am;
    }

    loop(n, snap, k20, kS, least, most, rt, hold) {
      const fs = this.fs, p = this.p, P = this.P, F = this.F;
      const hr = M.hfRatio(p.damping);
      const same = rt === this.mRt && hr === this.mHr && p.bass === this.mBs && hold === this.mHold;
      this.mRt = rt; this.mHr = hr; this.mBs = p.bass; this.mHold = hold;
      const dT = hold ? 0 : F.loopMod * 3e-4 * fs * Math.pow(p.mod / 100, 1.5);
      this.depth = snap ? dT : glide(this.depth, dT, k20);
      let norm = 0, total = 0, gliding = false;
      const t = P.tH, u = P.tL, t2 = t * t, u2 = u * u, nc = this.nc, mo = this.mo;
      for (let j = 0; j < NL; j++) {
        const len = this.Lc[j] = slew(this.Lc[j], this.Lt[j], kS, least, most);
        const q = Math.exp(-2 * M.LN1000 * len / (fs * rt));
        norm += len * q / (1 - q) / 16;
        total += len;
        this.ph[j] += TWO_PI * this.rate[j] * n / fs;
        if (this.ph[j] > TWO_PI) this.ph[j] -= TWO_PI;
        const end = this.depth > 0 ? len + this.depth * Math.sin(this.ph[j]) : len;
        if (snap) this.Dc[j] = end;
        this.De[j] = end;
        this.dD[j] = (end - this.Dc[j]) / n;
        if (!same || len !== this.mLen[j]) {
          M.coefs(mo, len, fs, rt, hr, p.bass, P, hold);
          this.m0[j] = mo[0]; this.m1[j] = mo[1]; this.m2[j] = mo[2];
          this.mLen[j] = len;
        }
        const A = Math.exp(this.m1[j] / 2), sq = Math.sqrt(2 * A) * t, dH = 1 / (1 + sq + A * t2);
        nc[0] = A * (A + sq + t2) * dH; nc[1] = 2 * A * (t2 - A) * dH; nc[2] = A * (A - sq + t2) * dH;
        nc[3] = 2 * (A * t2 - 1) * dH; nc[4] = (1 - sq + A * t2) * dH;
        const Bv = Math.exp(this.m2[j] / 2), sl = Math.sqrt(2 * Bv) * u, dL = 1 / (Bv + sl + u2);
        nc[5] = Bv * (1 + sl + Bv * u2) * dL; nc[6] = 2 * Bv * (Bv * u2 - 1) * dL; nc[7] = Bv * (1 - sl + Bv * u2) * dL;
        nc[8] = 2 * (u2 - Bv) * dL; nc[9] = (Bv - sl + u2) * dL;
        nc[10] = Math.exp(this.m0[j]);
        for (let c = 0; c < NC; c++) {
          const i = NC * j + c;
          if (snap) this.cf[i] = nc[c];
          this.cfE[i] = glide(this.cf[i], nc[c], k20);
          this.cfS[i] = (this.cfE[i] - this.cf[i]) / n;
          if (this.cfS[i] !== 0) gliding = true;
        }
      }

      this.act = this.linesAhead(n) ? this.linesByLine(n, gliding) : this.lines(n, gliding);
      this.Dc.set(this.De);
      this.cf.set(this.cfE);
      flushArr(this.apz); flushArr(this.zH); flushArr(this.zL);
      return norm / total;
    }

    // Whether every line's read over the next n samples lies before the first of them: then the
    // lines may run one after another over the chunk (the mix feeds them only from its end).
    linesAhead(n) {
      const Dc = this.Dc, De = this.De;
      let least = Infinity;
      for (let j = 0; j < NL; j++) least = Math.min(least, Dc[j], De[j]);
      return Math.floor(least - 0.5) - 1 >= n;
    }

    // The lines, sample by sample: each line's delay (a moving all-pass read), its shelves and
    // gain, then the mix of all sixteen back into them. Returns the energy sent out.
    lines(n, gliding) {
      const buf = this.buf, LL = this.LL, lm = this.lm, s = this.s, cf = this.cf, cfS = this.cfS, zH = this.zH, zL = this.zL;
      const Dc = this.Dc, dD = this.dD, apz = this.apz, cL = this.cL, cR = this.cR, tL = this.tL, tR = this.tR;
      const fL = this.fL, fR = this.fR, bL = this.bL, bR = this.bR;
      let energy = 0, lw = this.lw;
      for (let i = 0; i < n; i++) {
        let outL = 0, outR = 0;
        for (let j = 0; j < NL; j++) {
          const D = Dc[j] + dD[j];
          Dc[j] = D;
          const N = Math.floor(D - 0.5), d = D - N, c = (1 - d) / (1 + d), r = (lw - N) & lm, base = j * LL;
          let y = c * (buf[base + r] - apz[j]) + buf[base + ((r - 1) & lm)];
          apz[j] = y;
          const o = NC * j;
          // Settled coefficients (no step) are left as they are.
          if (gliding) for (let k = 0; k < 5; k++) cf[o + k] += cfS[o + k];
          // The sections' coefficients read once (the memories' stores might otherwise be them).
          const h0 = cf[o], h1 = cf[o + 1], h2 = cf[o + 2], h3 = cf[o + 3], h4 = cf[o + 4];
          for (let k = 0; k < 3; k++) {
            const z = 6 * j + 2 * k, v = h0 * y + zH[z];
            zH[z] = h1 * y - h3 * v + zH[z + 1];
            zH[z + 1] = h2 * y - h4 * v;
            y = v;
          }
          if (gliding) for (let k = 5; k < 10; k++) cf[o + k] += cfS[o + k];
          const l0 = cf[o + 5], l1 = cf[o + 6], l2 = cf[o + 7], l3 = cf[o + 8], l4 = cf[o + 9];
          for (let k = 0; k < 2; k++) {
            const z = 4 * j + 2 * k, v = l0 * y + zL[z];
            zL[z] = l1 * y - l3 * v + zL[z + 1];
            zL[z + 1] = l2 * y - l4 * v;
            y = v;
          }
          if (gliding) cf[o + 10] += cfS[o + 10];
          y *= cf[o + 10];
          s[j] = y;
          outL += cL[j] * y;
          outR += cR[j] * y;
        }
        tL[i] = outL; tR[i] = outR;
        energy += outL * outL + outR * outR;
        // Every line into every line, half of them turned over.
        hadamard16(s);
        const fl = fL[i], fr = fR[i];
        for (let j = 0; j < NL; j++) buf[j * LL + lw] = 0.25 * s[j] + fl * bL[j] + fr * bR[j];
        lw = (lw + 1) & lm;
      }
      this.lw = lw;
      return energy;
    }

    // lines() when every read of the chunk lies before it (linesAhead): each line over the whole
    // chunk with its delay, all-pass and shelf memories and its coefficients in locals, its
    // output into a row of sy; then sample by sample the two outputs (added in the lines' order)
    // and the mix. The same sums as lines(), in the same order.
    linesByLine(n, gliding) {
      const buf = this.buf, LL = this.LL, lm = this.lm, s = this.s, cf = this.cf, cfS = this.cfS, zH = this.zH, zL = this.zL;
      const Dc = this.Dc, dD = this.dD, apz = this.apz, cL = this.cL, cR = this.cR, tL = this.tL, tR = this.tR;
      const fL = this.fL, fR = this.fR, bL = this.bL, bR = this.bR, sy = this.sy, lw0 = this.lw;
      for (let j = 0; j < NL; j++) {
        const base = j * LL, o = NC * j, row = j * CH, dd = dD[j], zh = 6 * j, zl = 4 * j;
        let D = Dc[j], az = apz[j];
        let p0 = zH[zh], p1 = zH[zh + 1], p2 = zH[zh + 2], p3 = zH[zh + 3], p4 = zH[zh + 4], p5 = zH[zh + 5];
        let q0 = zL[zl], q1 = zL[zl + 1], q2 = zL[zl + 2], q3 = zL[zl + 3];
        let h0 = cf[o], h1 = cf[o + 1], h2 = cf[o + 2], h3 = cf[o + 3], h4 = cf[o + 4];
        let l0 = cf[o + 5], l1 = cf[o + 6], l2 = cf[o + 7], l3 = cf[o + 8], l4 = cf[o + 9], g = cf[o + 10];
        for (let i = 0; i < n; i++) {
          D += dd;
          const N = Math.floor(D - 0.5), d = D - N, c = (1 - d) / (1 + d), r = (lw0 + i - N) & lm;
          let y = c * (buf[base + r] - az) + buf[base + ((r - 1) & lm)];
          az = y;
          if (gliding) {
            for (let k = 0; k < 5; k++) cf[o + k] += cfS[o + k];
            h0 = cf[o]; h1 = cf[o + 1]; h2 = cf[o + 2]; h3 = cf[o + 3]; h4 = cf[o + 4];
          }
          let v = h0 * y + p0;
          p0 = h1 * y - h3 * v + p1;
          p1 = h2 * y - h4 * v;
          y = v;
          v = h0 * y + p2;
          p2 = h1 * y - h3 * v + p3;
          p3 = h2 * y - h4 * v;
          y = v;
          v = h0 * y + p4;
          p4 = h1 * y - h3 * v + p5;
          p5 = h2 * y - h4 * v;
          y = v;
          if (gliding) {
            for (let k = 5; k < 10; k++) cf[o + k] += cfS[o + k];
            l0 = cf[o + 5]; l1 = cf[o + 6]; l2 = cf[o + 7]; l3 = cf[o + 8]; l4 = cf[o + 9];
          }
          v = l0 * y + q0;
          q0 = l1 * y - l3 * v + q1;
          q1 = l2 * y - l4 * v;
          y = v;
          v = l0 * y + q2;
          q2 = l1 * y - l3 * v + q3;
          q3 = l2 * y - l4 * v;
          y = v;
          if (gliding) { cf[o + 10] += cfS[o + 10]; g = cf[o + 10]; }
          y *= g;
          sy[row + i] = y;
        }
        Dc[j] = D; apz[j] = az;
        zH[zh] = p0; zH[zh + 1] = p1; zH[zh + 2] = p2; zH[zh + 3] = p3; zH[zh + 4] = p4; zH[zh + 5] = p5;
        zL[zl] = q0; zL[zl + 1] = q1; zL[zl + 2] = q2; zL[zl + 3] = q3;
      }
      let energy = 0, lw = lw0;
      for (let i = 0; i < n; i++) {
        let outL = 0, outR = 0;
        for (let j = 0; j < NL; j++) {
          const y = sy[j * CH + i];
          s[j] = y;
          outL += cL[j] * y;
          outR += cR[j] * y;
        }
        tL[i] = outL; tR[i] = outR;
        energy += outL * outL + outR * outR;
        hadamard16(s);
        const fl = fL[i], fr = fR[i];
        for (let j = 0; j < NL; j++) buf[j * LL + lw] = 0.25 * s[j] + fl * bL[j] + fr * bR[j];
        lw = (lw + 1) & lm;
      }
      this.lw = lw;
      return energy;
    }

    finish(X, Y, at, n, snap, k20, rt, norm, in0, inS, fade0, fade1) {
      const fs = this.fs, p = this.p, F = this.F;
      const tgT = Math.sqrt(M.lateEnergy(F, rt) / norm), tg0 = snap ? tgT : this.tg, tg1 = glide(tg0, tgT, k20);
      this.tg = tg1;
      const tgS = (tg1 - tg0) / n;
      const wd0 = snap ? p.width / 100 : this.wid, wd1 = glide(wd0, p.width / 100, k20);
      this.wid = wd1;
      const wdS = (wd1 - wd0) / n, fdS = (fade1 - fade0) / n, dir = F.direct * Math.sqrt(F.lateLevel);

      const kF = snap ? 1 : 1 - Math.exp(-n / (fs * 0.05));
      const lc = snap ? p.lowcut : this.lc * Math.pow(p.lowcut / this.lc, kF);
      const hc = snap ? p.highcut : this.hc * Math.pow(p.highcut / this.hc, kF);
      const lcN = Math.abs(lc - p.lowcut) < 0.01 ? p.lowcut : lc;
      const hcN = Math.abs(hc - p.highcut) < 0.5 ? p.highcut : hc;
      const hiOn = !(p.highcut >= 19900 && hcN > 19500);
      if (snap) { cut(this.cLo, true, lcN, fs); cut(this.cHi, false, hcN, fs); }
      if (lcN !== this.lc && !snap) { cut(this.cT, true, lcN, fs); for (let k = 0; k < 5; k++) this.dLo[k] = (this.cT[k] - this.cLo[k]) / n; } else this.dLo.fill(0);
      if (hcN !== this.hc && !snap) { cut(this.cT, false, hcN, fs); for (let k = 0; k < 5; k++) this.dHi[k] = (this.cT[k] - this.cHi[k]) / n; } else this.dHi.fill(0);
      this.lc = lcN; this.hc = hcN;

      const wob = F.wobble > 0;
      let wl0 = 0, wr0 = 0, wlS = 0, wrS = 0;
      if (wob) {
        const wT = F.wobble * 3.5e-4 * fs * Math.pow(p.mod / 100, 1.5);
        this.wdep = snap ? wT : glide(this.wdep, wT, k20);
        this.wph += TWO_PI * 0.9 * n / fs;
        if (this.wph > TWO_PI) this.wph -= TWO_PI;
        const l1 = 1 + this.wdep * (1 + Math.sin(this.wph)), r1 = 1 + this.wdep * (1 + Math.sin(this.wph + 2.1));
        wl0 = snap ? l1 : this.wdL; wr0 = snap ? r1 : this.wdR;
        wlS = (l1 - wl0) / n; wrS = (r1 - wr0) / n;
        this.wdL = l1; this.wdR = r1;
      }

      const cLo = this.cLo, cHi = this.cHi, dLo = this.dLo, dHi = this.dHi, zLo = this.zLo, zHi = this.zHi, wm = this.wm;
      let ig = in0, tg = tg0, wd = wd0, fd = fade0, wet = 0;
      for (let i = 0; i < n; i++) {
        ig += inS; tg += tgS; wd += wdS; fd += fdS;
        let l = this.eL[i] * ig + this.fL[i] * dir + this.tL[i] * tg;
        let r = this.eR[i] * ig + this.fR[i] * dir + this.tR[i] * tg;
        if (wob) {
          const ww = this.ww;
          this.wbL[ww] = l; this.wbR[ww] = r;
          const DL = wl0 + wlS * (i + 1), DR = wr0 + wrS * (i + 1);
          let N = Math.floor(DL - 0.5), d = DL - N, k = (ww - N) & wm;
          l = this.wz[0] = (1 - d) / (1 + d) * (this.wbL[k] - this.wz[0]) + this.wbL[(k - 1) & wm];
          N = Math.floor(DR - 0.5); d = DR - N; k = (ww - N) & wm;
          r = this.wz[1] = (1 - d) / (1 + d) * (this.wbR[k] - this.wz[1]) + this.wbR[(k - 1) & wm];
          this.ww = (ww + 1) & wm;
        }
        const mid = (l + r) / 2, side = (l - r) / 2 * wd;
        l = mid + side; r = mid - side;
        for (let k = 0; k < 5; k++) cLo[k] += dLo[k];
        let v = cLo[0] * l + zLo[0]; zLo[0] = cLo[1] * l - cLo[3] * v + zLo[1]; zLo[1] = cLo[2] * l - cLo[4] * v; l = v;
        v = cLo[0] * r + zLo[2]; zLo[2] = cLo[1] * r - cLo[3] * v + zLo[3]; zLo[3] = cLo[2] * r - cLo[4] * v; r = v;
        for (let k = 0; k < 5; k++) cHi[k] += dHi[k];
        v = cHi[0] * l + zHi[0]; zHi[0] = cHi[1] * l - cHi[3] * v + zHi[1]; zHi[1] = cHi[2] * l - cHi[4] * v;
        if (hiOn) l = v;
        v = cHi[0] * r + zHi[2]; zHi[2] = cHi[1] * r - cHi[3] * v + zHi[3]; zHi[3] = cHi[2] * r - cHi[4] * v;
        if (hiOn) r = v;
        l *= fd; r *= fd;
        X[at + i] = l; Y[at + i] = r;
        wet += l * l + r * r;
      }
      cut(cLo, true, lcN, fs); cut(cHi, false, hcN, fs);
      this.sumWet += wet; this.cnt += n; this.act += wet;
      flushArr(zLo); flushArr(zHi); flushArr(this.wz);
      if (!(this.sumWet < 1e30)) {
        this.clear(false);
        for (let i = 0; i < n; i++) X[at + i] = Y[at + i] = 0;
      }
    }

    report() {
      const c = this.cnt > 0 ? 2 * this.cnt : 1;
      const out = { wet: Math.sqrt(this.sumWet / c), inp: Math.sqrt(this.sumIn / c), rt: this.rtNow, holding: this.p.hold };
      this.sumWet = this.sumIn = 0; this.cnt = 0;
      return out;
    }
  }

  registerProcessor('verdane-verb', VerdaneVerb);
  return VerdaneVerb;
}
