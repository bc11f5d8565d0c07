// The denoiser for the browser preview. verdaneDenoiseMath holds the constants and pure functions a
// face can use too (modes, window sizes, display bands, the reduction's tilt, profile checks);
// verdaneDenoiseWorklet(B, M) defines the worklet processor "verdane-denoise" on the page's effect
// frame B: the plug-in denoiser's short-time spectral gain, noise tracking and learning. Both
// functions are turned into text for the worklet, so each uses nothing from outside but its
// arguments and the built-ins.

function verdaneDenoiseMath() {
  'use strict';

  const MODES = {
    learn: { name: 'Learned', note: 'Uses the noise you taught it with LEARN: the most exact, for noise that stays the same.' },
    adaptive: { name: 'Adaptive', note: 'Finds the noise floor by itself and follows it as it changes. Steady tones, hum included, are left alone.' },
  };
  const QUALITY = {
    fast: { name: 'Fast', size: 1024, note: 'short windows: least delay, crisp transients' },
    balanced: { name: 'Balanced', size: 2048, note: 'the all-round setting' },
    fine: { name: 'Fine', size: 4096, note: 'long windows: tones are told from noise best' },
  };
  const PROFN = 2049;
  const BANDS = 96;

  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const rateMul = (fs) => fs > 140000 ? 4 : fs > 70000 ? 2 : 1;
  const sizeFor = (quality, fs) =>
    (Object.prototype.hasOwnProperty.call(QUALITY, quality) ? QUALITY[quality] : QUALITY.balanced).size * rateMul(fs);
  const bandHz = (b) => 20 * Math.pow(1000, b / 95);
  const refDb = (size) => 10 * Math.log10(2 * size / (Math.PI * Math.PI));

  // The share of REDUCTION applied at f: TILT takes it away from the top (up) or the bottom (down).
  function keepAt(tilt, f) {
    const x = clamp(Math.log(f / 20) / Math.log(1000), 0, 1), t = clamp(tilt, -100, 100) / 100;
    return t >= 0 ? 1 - t * x : 1 + t * (1 - x);
  }
  const depthAt = (reduction, tilt, f) => reduction * keepAt(tilt, f);
  const smoothTau = (percent) => { const s = clamp(percent, 0, 100) / 100; return 0.4 * s * s; };

  // A clean copy of anything that looks like a profile, or null.
  function checkProfile(d) {
    try {
      const fs = d.fs, db = d.db;
      if (typeof fs !== 'number' || !(fs >= 8000 && fs <= 768000)) return null;
      if (!db || db.length !== PROFN) return null;
      const out = new Float32Array(PROFN);
      for (let i = 0; i < PROFN; i++) {
        const v = db[i];
        if (typeof v !== 'number' || !(v > -1e6 && v < 1e6)) return null;
        out[i] = Math.round(clamp(v, -200, 60) * 100) / 100;
      }
      return { fs, db: out };
    } catch (err) {
      return null;
    }
  }

  // The same profile with plain numbers, for saving as text.
  function packProfile(p) {
    const c = checkProfile(p);
    return c ? { fs: c.fs, db: Array.from(c.db, (v) => Math.round(v * 100) / 100) } : null;
  }

  // The profile's level at f in dB.
  function profileAt(p, f) {
    const x = clamp(f / (p.fs / 2) * 2048, 0, 2048), i = Math.min(2047, Math.floor(x)), t = x - i;
    return 10 * Math.log10(Math.pow(10, p.db[i] / 10) * (1 - t) + Math.pow(10, p.db[i + 1] / 10) * t + 1e-20);
  }

  return { MODES, QUALITY, PROFN, BANDS, rateMul, sizeFor, bandHz, refDb, keepAt, depthAt, smoothTau, checkProfile,
    packProfile, profileAt };
}

function verdaneDenoiseWorklet(B, M) {
  'use strict';

  const SUBS = 6, TRACK_S = 1.5, TRACK_SMOOTH_S = 0.12, PEAK_MARGIN = Math.LN2, PEAK_PASSES = 4;
  const XI_MIN = 1e-3, FAST = 0.15, FAST_FROM = 4, ATTACK_S = 0.003;
  const BIAS = { 1024: 1.5, 2048: 1.78, 4096: 2.25 };
  const LEARN_MIN_S = 0.5, SEG_MAX = 32, SEG0 = 4, LEARN_OUT = 4;
  const PROFN = M.PROFN, BANDS = M.BANDS, BASES = [1024, 2048, 4096];
  // A plain array copy of a typed array (Array.from walks an iterator, ten times slower).
  // A bin's noise as the bands show it (the learnt mean while learning) and its power leaving (or,
  // listening, the power taken away).
  const noiseAt = (acc, nz, k, learning, inv) => learning ? acc[k] * inv : nz[k];
  const outAt = (psd, gains, k, cut) => { const g = gains[k]; return cut ? psd[k] * (1 - g) * (1 - g) : psd[k] * g * g; };
  const listOf = (a) => { const out = new Array(a.length); for (let i = 0; i < a.length; i++) out[i] = a[i]; return out; };

  // The spectrum resampler, both ways between the profile's points and a window's bins: it
  // interpolates when stepping by at most one point and averages over the step when stepping further.
  function resample(src, nSrc, dst, nDst, step) {
    const m = step > 1 ? Math.ceil(step) : 1, top = nSrc - 1;
    for (let i = 0; i < nDst; i++) {
      let sum = 0;
      for (let j = 0; j < m; j++) {
        let x = i * step;
        if (m > 1) x += ((j + 0.5) / m - 0.5) * step;
        x = Math.min(top, Math.max(0, x));
        const k = x >= top ? nSrc - 2 : Math.floor(x), t = x - k;
        sum += src[k] * (1 - t) + src[k + 1] * t;
      }
      dst[i] = sum / m;
    }
  }

  // Everything one window size needs. Late (above 140 kHz) a window's output is added a hop after
  // it is taken, as the engine does while it spreads the window's work over that hop.
  class WindowState {
    constructor(n, base, fs, late) {
      const nb = n / 2 + 1, f64 = (len) => new Float64Array(len);
      this.size = n; this.mask = n - 1; this.hop = n >> 2; this.half = n >> 1;
      this.lag = late ? n >> 2 : 0; this.outMask = late ? 2 * n - 1 : n - 1; this.latency = n + this.lag;
      this.hopT = this.hop / fs; this.binHz = fs / n;
      this.win = f64(n);
      for (let i = 0; i < n; i++) this.win[i] = Math.sin(Math.PI * (i + 0.5) / n);
      this.inL = f64(n); this.inR = f64(n); this.outL = f64(this.outMask + 1); this.outR = f64(this.outMask + 1); this.re = f64(n); this.im = f64(n);
      this.psd = f64(nb); this.cs = f64(nb + 1);
      this.noise = f64(nb); this.floor = f64(nb); this.prior = f64(nb); this.gain = f64(nb); this.tmp = f64(nb);
      this.acc = f64(nb); this.sm = f64(nb); this.actMin = f64(nb); this.minSt = f64(nb); this.nAd = f64(nb);
      this.lg = f64(nb); this.cut = new Uint8Array(nb); this.store = f64(SUBS * nb); this.logF = f64(nb);
      this.seg = f64(SEG_MAX * nb); this.sacc = f64(nb); this.sn = 0; this.sLen = SEG0; this.ns = 0;
      this.srt = f64(SEG_MAX);
      this.wSm = new Int32Array(nb); this.wPk = new Int32Array(nb);
      for (let k = 0; k < nb; k++) {
        this.wPk[k] = Math.min(48, Math.max(8, Math.floor(0.1 * k + 0.5)));
        const x = Math.log(Math.max(1, k * this.binHz) / 20) / Math.log(1000);
        this.logF[k] = Math.min(1, Math.max(0, x));
      }
      // The tracker watches TRACK_S in SUBS sub-windows and steadies the power over TRACK_SMOOTH_S.
      this.sub = Math.max(2, Math.floor(TRACK_S / SUBS / this.hopT + 0.5));
      this.warm = Math.max(2, Math.floor(TRACK_SMOOTH_S / this.hopT + 0.5));
      this.aS = Math.exp(-this.hopT / TRACK_SMOOTH_S);
      this.bias = BIAS[base] || 1.6;
      this.refDb = M.refDb(n);
      this.bLo = new Int32Array(BANDS); this.bHi = new Int32Array(BANDS); this.bFr = f64(BANDS);
      const r = Math.pow(1000, 1 / 190);
      for (let b = 0; b < BANDS; b++) {
        const xc = M.bandHz(b) / this.binHz, x0 = xc / r, x1 = xc * r;
        if (xc >= this.half) this.bLo[b] = this.bHi[b] = -1;
        else if (x1 - x0 < 1.5) { this.bLo[b] = Math.floor(xc); this.bHi[b] = -2; this.bFr[b] = xc - Math.floor(xc); }
        else { this.bLo[b] = Math.ceil(x0); this.bHi[b] = Math.min(this.half, Math.floor(x1)); }
      }
      this.keys();
      this.clear();
    }

    // The smoothing widths and the floor are made again at the next window.
    keys() { this.wKey = -1; this.floorKey = [-1e9, -1e9]; }

    clear() {
      // What is due within the lag belongs to windows taken before now: it moves to the front.
      for (let i = 0; i < this.lag; i++) {
        this.re[i] = this.outL[(this.opos + i) & this.outMask]; this.im[i] = this.outR[(this.opos + i) & this.outMask];
      }
      this.inL.fill(0); this.inR.fill(0); this.outL.fill(0); this.outR.fill(0); this.prior.fill(0);
      this.acc.fill(0); this.sm.fill(0); this.actMin.fill(0); this.nAd.fill(0); this.store.fill(0);
      this.outL.set(this.re.subarray(0, this.lag)); this.outR.set(this.im.subarray(0, this.lag));
      this.gain.fill(1);
      this.minSt.fill(Infinity);
      this.pos = this.opos = this.fill = this.frames = this.cnt = 0;
      this.tn = this.tv = this.su = this.sf = this.tt = 0;
    }
  }

  let warmed = false;

  class VerdaneDenoise extends B.VerdaneProcessor {
    constructor() {
      super({
        mode: { options: ['learn', 'adaptive'], def: 'learn' },
        quality: { options: ['fast', 'balanced', 'fine'], def: 'balanced' },
        reduction: { min: 0, max: 40, def: 12 },
        threshold: { min: -12, max: 18, def: 4 },
        smoothing: { min: 0, max: 100, def: 50 },
        release: { min: 0, max: 500, def: 120 },
        tilt: { min: -100, max: 100, def: 0 },
        learn: { bool: true, def: false },
        listen: { bool: true, def: false },
      });
    }

    start() {
      const mul = M.rateMul(this.fs);
      this.eng = {};
      for (const base of BASES) {
        const w = new WindowState(base * mul, base, this.fs, mul === 4);
        this.eng[w.latency] = w;
      }
      this.e = this.eng[this.latencyFor({ quality: 'balanced' })];
      if (this.prof === undefined) { this.prof = null; this.profFs = 0; }
      this.profPow = new Float64Array(PROFN);
      this.profOut = new Float32Array(PROFN);
      if (this.prof) for (let i = 0; i < PROFN; i++) this.profPow[i] = Math.pow(10, this.prof[i] / 10);
      this.learning = false; this.lis = 0; this.red = 0;
      this.thr = 2.5; this.beta = 0.9; this.soft = true; this.aAtt = 1; this.aRel = 0.2;
      this.hello = this.hello || false;
      this.bIn = new Float32Array(BANDS); this.bOut = new Float32Array(BANDS);
      this.bNoise = new Float32Array(BANDS); this.bGain = new Float32Array(BANDS);
      if (!warmed) this.warmUp();
    }

    // Every window size runs on noise before any sound arrives, so the transform's tables are built
    // and the code is compiled when the first real windows come. It leaves every state as it found
    // it, and it runs once per worklet scope: when the processor is registered (see below), long
    // before a node is made while the sound plays.
    warmUp() {
      warmed = true;
      let s = 1;
      this.auto = true;
      for (const size of Object.keys(this.eng)) {
        const w = this.eng[size];
        w.floor.fill(0.25);
        for (let k = 0; k < w.wSm.length; k++) w.wSm[k] = k & 3;
        for (let f = 0; f < 60; f++) {
          for (let i = 0; i < w.hop; i++) {
            s = (s * 16807) % 2147483647;
            const l = s / 2147483647 - 0.5;
            w.inL[w.pos] = l; w.inR[w.pos] = -0.5 * l;
            w.pos = (w.pos + 1) & w.mask;
          }
          this.frame(w);
        }
        w.clear();
        w.keys();
      }
      this.bIn.fill(-200); this.bOut.fill(-200); this.bNoise.fill(-200); this.bGain.fill(0);
      this.red = 0; this.fresh = false; this.auto = false;
    }

    changed() {
      if (!this.hello) {
        this.hello = true;
        this.port.postMessage({ type: 'hello' });
      }
    }

    latencyFor(p) {
      const n = M.sizeFor(p.quality, this.fs);
      return M.rateMul(this.fs) === 4 ? n + n / 4 : n;
    }

    select(w) {
      // A learn that moves to another window size starts its stretch table afresh there.
      if (this.learning && this.e !== w) { w.sacc.fill(0); w.sn = 0; w.sLen = SEG0; w.ns = 0; }
      this.e = w;
      w.clear();
      this.useProfile(w);
    }

    reset() {
      const w = this.eng[this.lat];
      if (w) this.select(w);
      else {
        this.e = this.eng[this.latencyFor(this.p)];
        if (this.e) { this.e.clear(); this.useProfile(this.e); }
      }
      this.red = 0;
    }

    message(d) {
      try {
        if (d.type !== 'profile') return;
        if (d.clear === true) { this.setProfile(null); return; }
        const c = M.checkProfile(d);
        if (c) this.setProfile(c);
      } catch (err) { /* a bad message changes nothing */ }
    }

    setProfile(c) {
      if (!c) { this.prof = null; return; }
      this.prof = c.db; this.profFs = c.fs;
      for (let i = 0; i < PROFN; i++) this.profPow[i] = Math.pow(10, this.prof[i] / 10);
      if (this.e) this.useProfile(this.e);
    }

    // The profile mapped onto a window size by frequency: above its top it holds its last level.
    useProfile(w) {
      if (this.prof) resample(this.profPow, PROFN, w.noise, w.half + 1, w.binHz / (this.profFs / 2 / 2048));
    }

    perChunk(w) {
      const p = this.p;
      this.thr = Math.pow(10, p.threshold / 10);
      const tau = M.smoothTau(p.smoothing);
      this.beta = tau > 0 ? Math.exp(-w.hopT / tau) : 0;
      this.soft = p.smoothing > 0;
      this.aAtt = 1 - Math.exp(-w.hopT / ATTACK_S);
      this.aRel = p.release > 0 ? 1 - Math.exp(-w.hopT / (p.release / 1000)) : 1;
      const smoothing = Math.fround(p.smoothing);
      if (smoothing !== w.wKey) {
        // About 20 Hz of half-width at full smoothing, widening by 3 % of the bin index.
        w.wKey = smoothing;
        const v = smoothing / 100;
        for (let k = 0; k <= w.half; k++) w.wSm[k] = Math.min(64, Math.trunc(20 * v / w.binHz + 0.5 + 0.03 * v * k));
      }
      const reduction = Math.fround(p.reduction), tilt = Math.fround(p.tilt);
      if (reduction !== w.floorKey[0] || tilt !== w.floorKey[1]) {
        w.floorKey[0] = reduction; w.floorKey[1] = tilt;
        const t = tilt / 100, c = -reduction * Math.LN10 / 20;
        for (let k = 0; k <= w.half; k++) {
          const x = w.logF[k];
          w.floor[k] = t >= 0 ? Math.exp(c * (1 - t * x)) : Math.exp(c * (1 + t * (1 - x)));
        }
      }
      this.auto = p.mode === 'adaptive' || !this.prof;
    }

    run(L, R, n) {
      const dryL = this.dryL, dryR = this.dryR;
      if (!this.e || this.e.latency !== this.lat) {
        const w = this.eng[this.lat];
        if (!w) { L.set(dryL); R.set(dryR); return; }
        this.select(w);
      }
      const w = this.e;
      if (this.p.learn && !this.learning) this.beginLearn();
      else if (!this.p.learn && this.learning) this.endLearn();
      this.perChunk(w);
      const inL = w.inL, inR = w.inR, outL = w.outL, outR = w.outR, mask = w.mask, outMask = w.outMask, hop = w.hop;
      let pos = w.pos, opos = w.opos, fill = w.fill;
      for (let i = 0; i < n; i++) {
        inL[pos] = L[i]; inR[pos] = R[i];
        pos = (pos + 1) & mask;
        L[i] = outL[opos]; R[i] = outR[opos];
        outL[opos] = outR[opos] = 0;
        opos = (opos + 1) & outMask;
        if (++fill === hop) {
          // A window may start the state again (w.clear): its places are read back after it.
          w.pos = pos; w.opos = opos; w.fill = 0;
          this.frame(w);
          pos = w.pos; opos = w.opos; fill = w.fill;
        }
      }
      w.pos = pos; w.opos = opos; w.fill = fill;
      // Listen: the lined-up input minus the cleaned signal, what is being taken away.
      const l0 = this.lis, target = this.p.listen ? 1 : 0;
      let l1 = l0 + (target - l0) * (1 - Math.exp(-n / (this.fs * 0.02)));
      if (Math.abs(target - l1) < 1e-5) l1 = target;
      this.lis = l1;
      if (l0 > 0 || l1 > 0) {
        for (let i = 0; i < n; i++) {
          const m = l0 + (l1 - l0) * (i + 1) / n;
          L[i] += m * (dryL[i] - 2 * L[i]);
          R[i] += m * (dryR[i] - 2 * R[i]);
        }
      }
      if (!(this.lis >= 0 && this.lis <= 1)) this.lis = 0;
    }

    frame(w) {
      const N = w.size, half = w.half, re = w.re, im = w.im, psd = w.psd, win = w.win;
      const pos = w.pos, mask = w.mask, inL = w.inL, inR = w.inR;
      let energy = 0;
      for (let i = 0; i < N; i++) {
        const j = (pos + i) & mask, l = inL[j], r = inR[j];
        energy += l * l + r * r;
        re[i] = l * win[i]; im[i] = r * win[i];
      }
      if (energy === 0) { w.frames = LEARN_OUT; return; }
      B.fft(re, im, false);
      // Both channels in one transform: |L_k|^2 + |R_k|^2 from bins k and N - k.
      let total = 0;
      const scale = 1 / (2 * N);
      for (let k = 0; k <= half; k++) {
        const j = (N - k) & w.mask;
        psd[k] = (re[k] * re[k] + im[k] * im[k] + re[j] * re[j] + im[j] * im[j]) * scale;
        total += psd[k];
      }
      w.frames++;
      const heard = w.frames > LEARN_OUT && total > (half + 1) * 1e-13;
      if (heard) this.track(w);
      const nz = this.auto ? w.nAd : w.noise, tmp = w.tmp;
      if (this.learning) {
        if (heard) {
          for (let k = 0; k <= half; k++) { w.acc[k] += psd[k]; w.sacc[k] += psd[k]; }
          w.cnt++;
          if (++w.sn >= w.sLen) this.closeSeg(w);
        }
        tmp.fill(1);
      } else this.gainRule(w, nz);
      // Across frequency (a 1-2-1 kernel), then in time: rising within ATTACK_S, falling in RELEASE.
      const across = this.soft && !this.learning, gains = w.gain;
      let sum = 0;
      for (let k = 0; k <= half; k++) {
        const cur = tmp[k], next = k < half ? tmp[k + 1] : cur, prev = k > 0 ? tmp[k - 1] : tmp[0];
        const want = across ? 0.25 * prev + 0.5 * cur + 0.25 * next : cur;
        const was = gains[k];
        gains[k] = was + (want > was ? this.aAtt : this.aRel) * (want - was);
        sum += gains[k];
      }
      if (!(sum >= 0 && sum < 1e9)) { w.clear(); this.useProfile(w); return; }
      re[0] *= gains[0]; im[0] *= gains[0];
      re[half] *= gains[half]; im[half] *= gains[half];
      for (let k = 1; k < half; k++) {
        const g = gains[k];
        re[k] *= g; im[k] *= g; re[N - k] *= g; im[N - k] *= g;
      }
      B.fft(re, im, true);
      // Four windows overlap and the squared sine windows sum to 2.
      const at = w.opos + w.lag, outMask = w.outMask, outL = w.outL, outR = w.outR;
      for (let i = 0; i < N; i++) {
        const j = (at + i) & outMask, s = win[i] * 0.5;
        outL[j] += re[i] * s; outR[j] += im[i] * s;
      }
      this.showBands(w, nz);
    }

    // Decision-directed signal-to-noise estimate with a Wiener gain.
    gainRule(w, nz) {
      const half = w.half, psd = w.psd, cs = w.cs, thr = this.thr, beta = this.beta;
      cs[0] = 0;
      for (let k = 0; k <= half; k++) cs[k + 1] = cs[k] + psd[k];
      for (let k = 0; k <= half; k++) {
        const width = w.wSm[k];
        let ps = psd[k];
        if (width !== 0) {
          const lo = Math.max(0, k - width), hi = Math.min(half, k + width);
          ps = (cs[hi + 1] - cs[lo]) / (hi - lo + 1);
        }
        const gamma = Math.min(1e9, ps / (thr * nz[k] + 1e-30));
        const post = gamma > 1 ? gamma - 1 : 0;
        let xi = beta * w.prior[k] + (1 - beta) * post;
        xi = Math.max(xi, FAST * (post - FAST_FROM));
        xi = Math.max(xi, XI_MIN);
        const gw = xi / (1 + xi);
        w.prior[k] = Math.min(1e6, gw * gw * gamma);
        w.tmp[k] = Math.max(gw, w.floor[k]);
      }
    }

    // Minimum statistics: the steadied power's lowest value over TRACK_S, corrected for how far a
    // minimum sits below the mean; a tracked floor stands at most PEAK_MARGIN above the log-average
    // of its neighbourhood, so a steady tone is not taken for noise.
    track(w) {
      const half = w.half, nb = half + 1, psd = w.psd, sm = w.sm, actMin = w.actMin, minSt = w.minSt;
      if (w.tn < w.warm) {
        for (let k = 0; k < nb; k++) sm[k] += (psd[k] - sm[k]) / (w.tn + 1);
        if (++w.tn < w.warm) return;
        actMin.set(sm);
        w.tv = 0; w.tt = 0;
      } else {
        const a = w.aS;
        for (let k = 0; k < nb; k++) {
          sm[k] = a * sm[k] + (1 - a) * psd[k];
          actMin[k] = Math.min(actMin[k], sm[k]);
        }
        if (++w.tv === w.sub) {
          w.store.set(actMin, w.su * nb);
          w.su = (w.su + 1) % SUBS;
          w.sf = Math.min(w.sf + 1, SUBS);
          minSt.set(w.store.subarray(0, nb));
          for (let r = 1; r < w.sf; r++) {
            const o = r * nb;
            for (let k = 0; k < nb; k++) minSt[k] = Math.min(minSt[k], w.store[o + k]);
          }
          actMin.set(sm);
          w.tv = 0;
        }
        if (w.tt < SUBS * w.sub) w.tt++;
      }
      const b = 1 + (w.bias - 1) * w.tt / (SUBS * w.sub), lg = w.lg, cs = w.cs, nAd = w.nAd, cut = w.cut;
      // The floor goes straight to nAd; where a pass cuts it, it is made again from its log.
      for (let k = 0; k < nb; k++) {
        const v = b * Math.min(actMin[k], minSt[k]) + 1e-30;
        nAd[k] = v;
        lg[k] = Math.log(v);
      }
      cut.fill(0);
      const wPk = w.wPk;
      for (let pass = 0; pass < PEAK_PASSES; pass++) {
        cs[0] = 0;
        for (let k = 0; k <= half; k++) cs[k + 1] = cs[k] + lg[k];
        let cuts = 0;
        for (let k = 1; k <= half; k++) {
          const width = wPk[k], lo = Math.max(1, k - width), hi = Math.min(half, k + width);
          const top = (cs[hi + 1] - cs[lo]) / (hi - lo + 1) + PEAK_MARGIN;
          if (lg[k] > top) { lg[k] = top; cut[k] = 1; cuts++; }
        }
        // A pass that cut nothing leaves the next with the same sums: it would cut nothing either.
        if (cuts === 0) break;
      }
      for (let k = 1; k <= half; k++) if (cut[k] !== 0) nAd[k] = Math.exp(lg[k]);
      nAd[0] = nAd[1];
    }

    showBands(w, nz) {
      const cut = this.lis > 0.5, psd = w.psd, gains = w.gain, acc = w.acc, learning = this.learning;
      const inv = w.cnt > 0 ? 1 / w.cnt : 0;
      let sum = 0, counted = 0;
      for (let b = 0; b < BANDS; b++) {
        const lo = w.bLo[b];
        if (lo < 0) { this.bIn[b] = this.bOut[b] = this.bNoise[b] = -200; this.bGain[b] = 0; continue; }
        let a = 0, o = 0, gg = 0, z = 0;
        if (w.bHi[b] === -2) {
          const t = w.bFr[b], k1 = lo + 1;
          a = psd[lo] * (1 - t) + psd[k1] * t;
          gg = gains[lo] * gains[lo] * (1 - t) + gains[k1] * gains[k1] * t;
          o = outAt(psd, gains, lo, cut) * (1 - t) + outAt(psd, gains, k1, cut) * t;
          z = noiseAt(acc, nz, lo, learning, inv) * (1 - t) + noiseAt(acc, nz, k1, learning, inv) * t;
        } else {
          const hi = w.bHi[b];
          for (let k = lo; k <= hi; k++) {
            a += psd[k]; o += outAt(psd, gains, k, cut); gg += gains[k] * gains[k]; z += noiseAt(acc, nz, k, learning, inv);
          }
          const m = 1 / (hi - lo + 1);
          a *= m; o *= m; gg *= m; z *= m;
        }
        this.bIn[b] = 10 * Math.log10(a + 1e-20) - w.refDb;
        this.bOut[b] = 10 * Math.log10(o + 1e-20) - w.refDb;
        this.bNoise[b] = 10 * Math.log10(z + 1e-20) - w.refDb;
        const sg = 10 * Math.log10(gg + 1e-10);
        this.bGain[b] = sg;
        sum -= sg;
        counted++;
      }
      this.red = counted > 0 ? Math.max(0, sum / counted) : 0;
      this.fresh = true;
    }

    report() {
      const w = this.e, r = { reduction: this.red, learning: this.learning, learnT: w ? w.cnt * w.hopT : 0,
        prof: !!this.prof, auto: this.auto, size: w ? w.size : 0 };
      if (this.fresh) {
        r.sIn = listOf(this.bIn); r.sOut = listOf(this.bOut);
        r.sNoise = listOf(this.bNoise); r.sGain = listOf(this.bGain);
        this.fresh = false;
      }
      return r;
    }

    beginLearn() {
      const w = this.e;
      this.learning = true;
      w.acc.fill(0); w.sacc.fill(0);
      w.cnt = 0; w.sn = 0; w.sLen = SEG0; w.ns = 0;
    }

    closeSeg(w) {
      const nb = w.half + 1, row = w.ns * nb;
      for (let k = 0; k < nb; k++) { w.seg[row + k] = w.sacc[k] / w.sn; w.sacc[k] = 0; }
      w.ns++;
      w.sn = 0;
      if (w.ns === SEG_MAX) {
        // Pairs merged: a passage of any length is held as at most SEG_MAX stretches of equal length.
        for (let u = 0; u < SEG_MAX / 2; u++) {
          const d = u * nb, a = 2 * u * nb, b = a + nb;
          for (let k = 0; k < nb; k++) w.seg[d + k] = 0.5 * (w.seg[a + k] + w.seg[b + k]);
        }
        w.ns = SEG_MAX / 2;
        w.sLen *= 2;
      }
    }

    endLearn() {
      this.learning = false;
      const w = this.e, seconds = w.cnt * w.hopT;
      if (w.cnt <= 3) { this.port.postMessage({ type: 'profile', empty: true }); return; }
      if (seconds < LEARN_MIN_S - w.hopT) {
        this.port.postMessage({ type: 'profile', empty: true, short: true, seconds, need: LEARN_MIN_S });
        return;
      }
      if (w.sn >= 2 && 2 * w.sn >= w.sLen) this.closeSeg(w);
      const nb = w.half + 1, ns = w.ns, srt = w.srt;
      for (let k = 0; k < nb; k++) {
        let mean;
        if (ns === 0) mean = w.acc[k] / w.cnt;
        else {
          // Stretches more than 6 dB above the median (a note, a word, a click) are left out.
          for (let u = 0; u < ns; u++) srt[u] = w.seg[u * nb + k];
          const s = srt.subarray(0, ns).sort();
          const median = ns % 2 === 1 ? s[ns >> 1] : 0.5 * (s[ns / 2 - 1] + s[ns / 2]);
          const limit = 4 * median;
          let sum = 0, used = 0;
          while (used < ns && s[used] <= limit) sum += s[used++];
          mean = used > 0 ? sum / used : 0;
        }
        w.tmp[k] = mean;
      }
      resample(w.tmp, nb, this.profPow, PROFN, w.half / 2048);
      for (let i = 0; i < PROFN; i++) {
        const db = Math.round(10 * Math.log10(this.profPow[i] + 1e-20) * 100) / 100;
        this.profOut[i] = Math.min(60, Math.max(-200, db));
      }
      this.setProfile({ fs: this.fs, db: this.profOut.slice() });
      this.port.postMessage({ type: 'profile', fs: this.fs, db: Array.from(this.profOut), seconds });
    }
  }
  VerdaneDenoise.prototype.kit = B;

  // The warm-up takes a tenth of a second or more, far longer than a render block: it is done here,
  // on a processor that is never connected, so adding the denoiser to a playing chain costs its
  // first blocks nothing extra.
  try {
    const spare = Object.create(VerdaneDenoise.prototype);
    spare.fs = sampleRate;
    spare.start();
  } catch (err) { warmed = false; }

  registerProcessor('verdane-denoise', VerdaneDenoise);
}
