// The gate for the browser preview: the plug-in's gate engine played inside an AudioWorklet on the
// page's effect frame. verdaneGateMath holds the pure sums a face can draw with as well;
// verdaneGateWorklet is turned into text after the frame's code and run in the worklet scope.
// Unlike the plug-in, the gain computed for each sample is applied at once (no 2 ms smoother).

function verdaneGateMath() {
  'use strict';
  const MODES = {
    gate: { name: 'Gate', note: 'Shut below the threshold, open above it. Hysteresis and hold keep it from chattering.' },
    expander: { name: 'Expander', note: 'Turns quiet sound down gradually by its ratio: gentler than a gate, for breaths and room noise.' },
    duck: { name: 'Duck', note: 'The reverse: turns the sound DOWN while the key is loud. Light EXT KEY to duck under another track.' },
  };
  const WINDOW_MS = 5;   // the detector's window, also the shortest hold

  // The expander's reduction in dB for a detector level in dB (soft knee, held to the range).
  function expand(lvl, thr, ratio, knee, range) {
    const over = thr - lvl, k = Math.max(knee, 0.01);
    let r;
    if (over <= -k / 2) r = 0;
    else if (over < k / 2) r = (ratio - 1) * (over + k / 2) * (over + k / 2) / (2 * k);
    else r = (ratio - 1) * over;
    return Math.min(r, range);
  }

  // The reduction at rest for a key level in dB; `on` says whether the gate is open already.
  function reduction(s, lvl, on) {
    if (s.mode === 'expander') return expand(lvl, s.threshold, s.ratio, s.knee, s.range);
    const active = lvl >= s.threshold || (!!on && lvl >= s.threshold - s.hyst);
    return (s.mode === 'duck') === active ? s.range : 0;
  }

  const latency = (s, fs) => Math.round(s.look / 1000 * fs);

  return { MODES, WINDOW_MS, expand, reduction, latency };
}

function verdaneGateWorklet(B, M) {
  'use strict';
  const DL = 8192, DMASK = DL - 1;
  const QCAP = 4096, QMASK = QCAP - 1;
  const NL = 0.11512925464970229;   // ln(10) / 20
  const LN = 8.685889638065035;     // 20 / ln(10)
  const Q1 = 0.5411961, Q2 = 1.306563;   // two sections make a 24 dB/octave Butterworth

  // The largest of the last W + 1 values, in constant time per sample.
  class SlideMax {
    constructor() {
      this.v = new Float64Array(QCAP);
      this.at = new Float64Array(QCAP);
      this.clear();
    }

    clear() { this.head = 0; this.tail = 0; this.cnt = 0; this.t = 0; }

    // The largest value in the window (0 when empty): the others held are no larger.
    top() { return this.cnt > 0 ? this.v[this.head] : 0; }

    push(x, W) {
      const v = this.v, at = this.at;
      while (this.cnt > 0 && v[(this.tail - 1) & QMASK] <= x) { this.tail = (this.tail - 1) & QMASK; this.cnt--; }
      v[this.tail] = x;
      at[this.tail] = this.t;
      this.tail = (this.tail + 1) & QMASK;
      this.cnt++;
      if (at[this.head] < this.t - W) { this.head = (this.head + 1) & QMASK; this.cnt--; }
      this.t += 1;
      return v[this.head];
    }
  }

  // A key filter's cutoff one block further towards `to` (where it was in the key), or at `to`.
  const glideTo = (from, to, wasIn, lo, hi, k20) => {
    let f = wasIn ? from * Math.pow(to / from, k20) : to;
    if (!(f >= lo && f <= hi) || Math.abs(f - to) <= to * 0.001) f = to;
    return f;
  };
  const zero2 = (z) => z[0] === 0 && z[1] === 0;

  const newChannel = () => ({
    dl: new Float32Array(DL), env: new SlideMax(),
    h1: [0, 0], h2: [0, 0], l1: [0, 0], l2: [0, 0],
    g: 1, on: 0, hold: 0, red: 0,
  });

  class VerdaneGate extends B.VerdaneProcessor {
    constructor() {
      super({
        mode: { options: ['gate', 'expander', 'duck'], def: 'gate' },
        threshold: { min: -80, max: 0, def: -26 },
        range: { min: 0, max: 80, def: 40 },
        attack: { min: 0.01, max: 100, def: 0.1 },
        hold: { min: 0, max: 2000, def: 60 },
        release: { min: 5, max: 4000, def: 180 },
        hyst: { min: 0, max: 12, def: 4 },
        ratio: { min: 1.1, max: 10, def: 2 },
        knee: { min: 0, max: 24, def: 6 },
        look: { min: 0, max: 10, def: 2 },
        keyhp: { min: 20, max: 8000, def: 20 },
        keylp: { min: 200, max: 20000, def: 20000 },
        link: { min: 0, max: 100, def: 100 },
        ext: { bool: true, def: false },
        listen: { bool: true, def: false },
      });
    }

    start() {
      this.ch = [newChannel(), newChannel()];
      this.wp = 0; this.wake = 0; this.fresh = true;
      this.kn = 0; this.kbL = null; this.kbR = null;
      this.rng = 40; this.lis = 0;
      this.hpF = 20; this.lpF = 20000; this.hpC = null; this.lpC = null;
      this.hpAt = 0; this.lpAt = 0; this.hpMix = 0; this.lpMix = 0;
      this.thr = -26; this.ratio = 2; this.knee = 6; this.thOpen = 1; this.thClose = 1;
      this.stepA = 1; this.kDown = 1; this.kUp = 1; this.rngNow = 40; this.floorNow = 0.01;
      this.openBelow = 1; this.holdN = 0; this.mExp = false; this.mDuck = false;
      this.flips = 0; this.gMin = 1; this.gMax = 1; this.keyPk = 0; this.usingExt = false;
      this.det = new Float64Array(2);
      // The key filters' two sections each, kept and rewritten in place.
      this.hpK = [new Float64Array(5), new Float64Array(5)];
      this.lpK = [new Float64Array(5), new Float64Array(5)];
    }

    // A key filter's two sections at cutoff f, written into k (its 24 dB/octave Butterworth).
    design(k, type, f) {
      const fs = this.fs;
      B.biquad(type, f, Q1, fs, 0, k[0]);
      B.biquad(type, f, Q2, fs, 0, k[1]);
      return k;
    }

    reset() {
      for (const c of this.ch) {
        c.dl.fill(0);
        c.env.clear();
        c.h1.fill(0); c.h2.fill(0); c.l1.fill(0); c.l2.fill(0);
        c.red = 0; c.on = 0; c.hold = 0;
      }
      this.wp = 0; this.wake = 0; this.fresh = true;
    }

    latencyFor(p) { return M.latency(p, this.fs); }

    // One sample of one channel's decision and gain, for the detector level (linear) in
    // this.det[k], where the gain is left (numbers stay in arrays across the call, unboxed).
    step(c, k) {
      const d = this.det[k];
      let tg;
      if (this.mExp) {
        const r = M.expand(LN * Math.log(d + 1e-10), this.thr, this.ratio, this.knee, this.rngNow);
        // Less reduction is taken at once; more waits for the hold to run out.
        if (r <= c.red) { c.red = r; c.hold = this.holdN; }
        else if (c.hold > 0) c.hold--;
        else c.red = r;
        tg = Math.exp(-NL * c.red);
        const on = c.red < this.openBelow ? 1 : 0;
        if (on !== c.on) { c.on = on; this.flips++; }
      } else {
        if (d >= this.thOpen) {
          if (!c.on) { c.on = 1; this.flips++; }
          c.hold = this.holdN;
        } else if (c.on) {
          if (d >= this.thClose) c.hold = this.holdN;   // inside the hysteresis band
          else if (c.hold <= 0) { c.on = 0; this.flips++; }
          else c.hold--;
        }
        tg = (c.on === 1) === this.mDuck ? this.floorNow : 1;
      }
      let g = c.g;
      if (this.mDuck) {
        // Down in ATTACK, back in RELEASE.
        if (g > tg) g = Math.max(tg, g - this.stepA);
        else if (g < tg) g = Math.min(tg, g * this.kUp);
      } else if (g < tg) g = Math.min(tg, g + this.stepA);   // up as a straight line in amplitude
      else if (g > tg) g = Math.max(tg, g * this.kDown);     // down as a straight line in dB
      g = Math.min(1, Math.max(this.floorNow, g));
      c.g = g;
      this.det[k] = g;
    }

    run(L, R, n) {
      const p = this.p, fs = this.fs, ch = this.ch, lat = this.lat;
      const k20 = 1 - Math.exp(-n / (fs * 0.02));
      if (n !== this.kn) { this.kn = n; this.kbL = new Float32Array(n); this.kbR = new Float32Array(n); }

      if (this.fresh) {
        // A clean start at rest for silence: shut for a gate or expander, open for a ducker.
        this.fresh = false;
        this.rng = p.range;
        this.hpC = null; this.lpC = null;
        this.hpF = p.keyhp; this.lpF = p.keylp;
        this.lis = p.listen ? 1 : 0;
        this.hpMix = p.keyhp > 20.5 ? 1 : 0;
        this.lpMix = p.keylp < 19900 && p.keylp < 0.45 * fs ? 1 : 0;
        const g0 = p.mode === 'duck' ? 1 : Math.exp(-NL * p.range);
        for (let s = 0; s < 2; s++) { ch[s].g = g0; ch[s].red = p.mode === 'expander' ? p.range : 0; }
        this.gMin = this.gMax = g0;
      }

      // RANGE glides so the floor never jumps.
      const r0 = this.rng;
      let r1 = r0 + (p.range - r0) * k20;
      if (Math.abs(p.range - r1) < 0.002) r1 = p.range;
      this.rng = r1;
      const gliding = r1 !== r0, dr = (r1 - r0) / n;
      this.rngNow = r1;
      this.floorNow = Math.exp(-NL * r1);

      // Key filters are switched off by fading them out of the key.
      const hpWant = p.keyhp > 20.5, lpWant = p.keylp < 19900 && p.keylp < 0.45 * fs;
      const stepMix = n / (fs * 0.02);
      const hm0 = this.hpMix, lm0 = this.lpMix;
      const hm1 = hpWant ? Math.min(1, hm0 + stepMix) : Math.max(0, hm0 - stepMix);
      const lm1 = lpWant ? Math.min(1, lm0 + stepMix) : Math.max(0, lm0 - stepMix);
      this.hpMix = hm1; this.lpMix = lm1;
      const hpOn = hm0 > 0 || hm1 > 0, lpOn = lm0 > 0 || lm1 > 0;
      if (hpWant) this.hpF = glideTo(this.hpF, p.keyhp, hm0 > 0, 20, 8000, k20);
      if (lpWant) this.lpF = glideTo(this.lpF, p.keylp, lm0 > 0, 200, 20000, k20);
      if (hpOn && (!this.hpC || this.hpAt !== this.hpF)) {
        this.hpC = this.design(this.hpK, 'highpass', this.hpF);
        this.hpAt = this.hpF;
      }
      if (lpOn && (!this.lpC || this.lpAt !== this.lpF)) {
        this.lpC = this.design(this.lpK, 'lowpass', this.lpF);
        this.lpAt = this.lpF;
      }
      for (let s = 0; s < 2; s++) {
        const c = ch[s];
        if (!hpOn) { c.h1.fill(0); c.h2.fill(0); }
        if (!lpOn) { c.l1.fill(0); c.l2.fill(0); }
      }

      // This block's decision values.
      const W = Math.min(4094, Math.max(1, Math.round(fs * M.WINDOW_MS / 1000)));
      this.mExp = p.mode === 'expander';
      this.mDuck = p.mode === 'duck';
      this.thr = p.threshold; this.ratio = p.ratio; this.knee = p.knee;
      this.thOpen = Math.exp(NL * p.threshold);
      this.thClose = Math.exp(NL * (p.threshold - p.hyst));
      this.openBelow = Math.min(1, r1 / 2);
      // HOLD counts from the moment the level falls; the look-ahead keeps the delayed sound whole.
      this.holdN = Math.max(0, Math.round(p.hold / 1000 * fs) - W) + lat;
      this.stepA = (1 - this.floorNow) / Math.max(1, p.attack / 1000 * fs);
      this.kDown = Math.exp(-NL * r1 / Math.max(1, p.release / 1000 * fs));
      this.kUp = 1 / this.kDown;

      const ext = p.ext && this.hasSide;
      this.usingExt = ext;
      const srcL = ext ? this.sideL : L, srcR = ext ? this.sideR : R;
      const link = p.link / 100, kbL = this.kbL, kbR = this.kbR;
      const cl = ch[0], cr = ch[1], det = this.det;
      let gMin = this.gMin, gMax = this.gMax;
      for (let i = 0; i < n; i++) {
        let kl = srcL[i], kr = srcR[i];
        if (hpOn) {
          const m = hm0 + (hm1 - hm0) * (i + 1) / n, a = this.hpC[0], b = this.hpC[1];
          kl += (B.filt(b, cl.h2, B.filt(a, cl.h1, kl)) - kl) * m;
          kr += (B.filt(b, cr.h2, B.filt(a, cr.h1, kr)) - kr) * m;
        }
        if (lpOn) {
          const m = lm0 + (lm1 - lm0) * (i + 1) / n, a = this.lpC[0], b = this.lpC[1];
          kl += (B.filt(b, cl.l2, B.filt(a, cl.l1, kl)) - kl) * m;
          kr += (B.filt(b, cr.l2, B.filt(a, cr.l1, kr)) - kr) * m;
        }
        kbL[i] = kl; kbR[i] = kr;
        const eL = cl.env.push(Math.abs(kl), W), eR = cr.env.push(Math.abs(kr), W), m = Math.max(eL, eR);
        if (m > this.keyPk) this.keyPk = m;
        if (gliding) {
          this.rngNow = r0 + dr * (i + 1);
          this.floorNow = Math.exp(-NL * this.rngNow);
        }
        det[0] = eL + link * (m - eL);
        det[1] = eR + link * (m - eR);
        this.step(cl, 0);
        this.step(cr, 1);
        const gL = det[0], gR = det[1];
        gMin = Math.min(gMin, gL, gR);
        gMax = Math.max(gMax, gL, gR);
        const w = (this.wp + i) & DMASK, r = (this.wp + i - lat) & DMASK;
        cl.dl[w] = L[i]; cr.dl[w] = R[i];
        L[i] = cl.dl[r] * gL;
        R[i] = cr.dl[r] * gR;
      }
      this.gMin = gMin; this.gMax = gMax;
      this.wp = (this.wp + n) & DMASK;
      this.rngNow = r1;
      this.floorNow = Math.exp(-NL * r1);

      // Key listen: what the detector hears replaces the sound and the dry path alike, so MIX
      // cannot blend it away; Bypass still brings the true input back.
      const l0 = this.lis;
      let l1 = l0 + ((p.listen ? 1 : 0) - l0) * k20;
      if (l1 < 1e-4) l1 = 0;
      else if (l1 > 0.9999) l1 = 1;
      this.lis = l1;
      if (l0 > 0 || l1 > 0) {
        const keep = 1 - Math.max(0, this.byp), dryL = this.dryL, dryR = this.dryR;
        for (let i = 0; i < n; i++) {
          const t = l0 + (l1 - l0) * (i + 1) / n;
          L[i] += (kbL[i] - L[i]) * t; dryL[i] += (kbL[i] - dryL[i]) * t * keep;
          R[i] += (kbR[i] - R[i]) * t; dryR[i] += (kbR[i] - dryR[i]) * t * keep;
        }
      }

      // After a clean start the emptied delay lines give the sound back `lat` samples late, when
      // the frame's own fade is over: fade it in here.
      const fadeN = Math.round(fs * 0.004);
      if (this.wake < lat + fadeN) {
        const dryL = this.dryL, dryR = this.dryR;
        for (let i = 0; i < n; i++) {
          const k = (this.wake + i - lat + 1) / fadeN;
          if (k >= 1) break;
          const f = Math.max(0, k);
          L[i] *= f; R[i] *= f; dryL[i] *= f; dryR[i] *= f;
        }
      }
      this.wake += n;

      // Nothing that is not a number, nothing shrinking for ever.
      for (let s = 0; s < 2; s++) {
        const c = ch[s];
        B.flush(c.h1); B.flush(c.h2); B.flush(c.l1); B.flush(c.l2);
        if (!(c.g > 0 && c.g <= 1)) c.g = 1;
        if (!(c.red >= 0)) c.red = 0;
        if (c.hold < 0) c.hold = 0;
      }
      if (!Number.isFinite(this.gMin) || !Number.isFinite(this.gMax)) this.gMin = this.gMax = 1;
      if (!Number.isFinite(this.keyPk)) this.keyPk = 0;
      if (!Number.isFinite(this.rng)) this.rng = p.range;
      if (!Number.isFinite(this.lis)) this.lis = 0;
      if (!Number.isFinite(this.hpMix)) this.hpMix = 0;
      if (!Number.isFinite(this.lpMix)) this.lpMix = 0;
      if (!Number.isFinite(this.hpF)) this.hpF = 20;
      if (!Number.isFinite(this.lpF)) this.lpF = 20000;
    }

    // At rest on silence: the glides of RANGE, the key filters and listening arrived, the key
    // filters and the window of levels empty, and each channel's decision and gain where
    // silence leaves them (shut for a gate, the full reduction for an expander, open for a
    // ducker). Another block of silence would then change nothing but the wake clock.
    settled() {
      const p = this.p, fs = this.fs;
      if (this.fresh || this.usingExt || this.rng !== p.range || this.lis !== (p.listen ? 1 : 0)) return false;
      const hpWant = p.keyhp > 20.5, lpWant = p.keylp < 19900 && p.keylp < 0.45 * fs;
      if (this.hpMix !== (hpWant ? 1 : 0) || this.lpMix !== (lpWant ? 1 : 0)) return false;
      if ((hpWant && this.hpF !== p.keyhp) || (lpWant && this.lpF !== p.keylp)) return false;
      const rest = this.mExp ? M.expand(LN * Math.log(1e-10), p.threshold, p.ratio, p.knee, p.range) : 0;
      const tg = this.mExp ? Math.exp(-NL * rest) : this.mDuck ? 1 : this.floorNow;
      for (let s = 0; s < 2; s++) {
        const c = this.ch[s];
        if (c.env.top() !== 0) return false;
        if (!(zero2(c.h1) && zero2(c.h2) && zero2(c.l1) && zero2(c.l2))) return false;
        if (this.mExp ? c.red !== rest || c.hold !== this.holdN || c.on !== (rest < this.openBelow ? 1 : 0)
          : c.on !== 0) return false;
        if (c.g !== Math.min(1, Math.max(this.floorNow, tg))) return false;
      }
      return true;
    }

    slept(n) { this.wake += n; }

    report() {
      const ch = this.ch;
      const out = {
        red: -LN * Math.log(this.gMin), redMin: -LN * Math.log(this.gMax), key: this.keyPk,
        open: ch[0].on || ch[1].on ? 1 : 0, flips: this.flips, ext: this.usingExt ? 1 : 0,
      };
      this.gMin = this.gMax = Math.min(ch[0].g, ch[1].g);
      this.keyPk = 0;
      return out;
    }
  }

  registerProcessor('verdane-gate', VerdaneGate);
}
