// The delay of the browser preview: the plug-in's delay written for the page's audio worklet.
// verdaneDelayMath holds the pure maths a face draws with; verdaneDelayWorklet(B, M) defines the
// processor on the page's effect frame B and registers it as "verdane-delay".
function verdaneDelayMath() {
  'use strict';

  const FLAVOURS = {
    digital: { name: 'Digital', note: 'Clean and exact: every repeat is a copy of the one before, only quieter.' },
    tape: { name: 'Tape', note: 'A tape loop: the speed wanders, the tape saturates and the highs wear off each time round.' },
    analog: { name: 'Analog', note: 'Bucket-brigade chips: dark, narrow and soft-edged, and darker still as the time gets longer.' },
    diffuse: { name: 'Diffuse', note: 'Each trip round the loop smears the repeat a little more, until the echoes become a wash.' },
  };
  const MODES = {
    stereo: { name: 'Stereo', note: 'left and right repeat side by side' },
    pingpong: { name: 'Ping-pong', note: 'the repeats bounce from left to right' },
    dual: { name: 'Dual', note: 'the right side runs at its own time (SPREAD)' },
  };
  const NOTES = {
    n2: { name: '1/2', quarters: 2 },
    n4: { name: '1/4', quarters: 1 },
    n8: { name: '1/8', quarters: 0.5 },
    n8d: { name: '1/8 D', quarters: 0.75 },
    n8t: { name: '1/8 T', quarters: 1 / 3 },
    n16: { name: '1/16', quarters: 0.25 },
  };

  const MAX_MS = 6000;
  const TAPE_HF = 6500;
  const TAPE_LF = 40;
  const DUCK_MAX = 30;
  const MOD_MS = 5;

  const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));
  const timeOf = (s) => s.sync ? 60000 / s.tempo * (NOTES[s.div] || NOTES.n8).quarters : s.time;
  const ratioOf = (s) => s.mode === 'dual' ? Math.pow(2, s.spread / 100) : 1;
  const rightOf = (s) => timeOf(s) * ratioOf(s);
  // A bucket-brigade line is clocked slower for a longer delay, so its band narrows.
  const bbdCut = (ms) => clamp(4500 * Math.sqrt(300 / Math.max(ms, 1)), 2200, 6500);
  const modMs = (depth, rate) => depth / 100 * MOD_MS / Math.max(1, rate);
  // The loop's soft ceiling: untouched up to full scale, never past 1.5.
  const limit = (x) => {
    const a = Math.abs(x);
    if (!(a > 1)) return x;
    const t = 1 + 0.5 * Math.tanh((a - 1) * 2);
    return x < 0 ? -t : t;
  };
  const duckDb = (envDb, amount) => amount / 100 * DUCK_MAX * clamp((envDb + 50) / 30, 0, 1);

  // One trip round the loop at f, in dB, the feedback level aside.
  function passDb(s, f) {
    const lp2 = (fc) => -10 * Math.log10(1 + Math.pow(f / fc, 4));
    const hp2 = (fc) => -10 * Math.log10(1 + Math.pow(fc / f, 4));
    const lp1 = (fc) => -10 * Math.log10(1 + Math.pow(f / fc, 2));
    const hp1 = (fc) => -10 * Math.log10(1 + Math.pow(fc / f, 2));
    let db = 0;
    if (s.lowcut > 20.5) db += hp2(s.lowcut);
    if (s.highcut < 19900) db += lp2(s.highcut);
    if (s.flavour === 'tape') db += lp1(TAPE_HF) + hp1(TAPE_LF);
    if (s.flavour === 'analog') db += 2 * lp2(bbdCut(timeOf(s)));
    return db;
  }

  return {
    FLAVOURS, MODES, NOTES, MAX_MS, TAPE_HF, TAPE_LF, DUCK_MAX, MOD_MS,
    timeOf, ratioOf, rightOf, bbdCut, modMs, limit, duckDb, passDb,
  };
}

function verdaneDelayWorklet(B, M) {
  'use strict';

  const TWO_PI = 2 * Math.PI;
  const FL = ['digital', 'tape', 'analog', 'diffuse'];
  const RESIDUE = 1e-12;   // -240 dB: what the lines and memories hold below it is residue
  const DIGITAL = 0, TAPE = 1, ANALOG = 2, DIFFUSE = 3;
  const AP_MS = [[5.3, 8.9, 13.7, 21.1], [6.1, 9.7, 14.9, 22.3]];

  const zeroTiny = (v) => B.tiny(v) ? 0 : v;
  const glideTo = (v, target, k, snap) => {
    const next = v + (target - v) * k;
    return Math.abs(target - next) < snap ? target : next;
  };
  const section = (c, z, x) => {
    const y = c[0] * x + z[0];
    z[0] = c[1] * x - c[3] * y + z[1];
    z[1] = c[2] * x - c[4] * y;
    return y;
  };
  // Butterworth sections (Q 1/sqrt 2), [b0, b1, b2, a1, a2], written into c (so a glide makes
  // no new arrays on the audio thread).
  function butterworth(high, f, fs, c5) {
    const w = TWO_PI * Math.min(Math.max(f, 5), 0.45 * fs) / fs;
    const c = Math.cos(w), alpha = Math.sin(w) * 0.7071067811865476, a0 = 1 + alpha;
    const b0 = (high ? (1 + c) : (1 - c)) / 2 / a0;
    c5[0] = b0; c5[1] = (high ? -(1 + c) : (1 - c)) / a0; c5[2] = b0; c5[3] = -2 * c / a0; c5[4] = (1 - alpha) / a0;
    return c5;
  }
  // Every memory of a section at most `limit` in size.
  const within = (z, limit) => Math.abs(z[0]) <= limit && Math.abs(z[1]) <= limit;
  // Halves away from zero, as the plug-in rounds.
  const round = (x) => x < 0 ? -Math.round(-x) : Math.round(x);

  function newChannel(apSize) {
    return {
      dA: 0, dB: 0, xf: 0, off: 0,
      hp: [0, 0], lp: [0, 0], a1: [0, 0], a2: [0, 0],
      t1: 0, t2: 0, env: 0, dc: 0, hold: 1,
      apLen: [1, 1, 1, 1],
      ap: [0, 1, 2, 3].map(() => new Float32Array(apSize)),
    };
  }

  class VerdaneDelay extends B.VerdaneProcessor {
    constructor() {
      super({
        time: { min: 1, max: 2000, def: 350 },
        sync: { bool: true, def: false },
        tempo: { min: 40, max: 240, def: 120 },
        div: { options: Object.keys(M.NOTES), def: 'n8' },
        feedback: { min: 0, max: 110, def: 40 },
        lowcut: { min: 20, max: 2000, def: 20 },
        highcut: { min: 500, max: 20000, def: 20000 },
        mode: { options: Object.keys(M.MODES), def: 'stereo' },
        spread: { min: -100, max: 100, def: 50 },
        flavour: { options: FL, def: 'digital' },
        moddepth: { min: 0, max: 100, def: 0 },
        modrate: { min: 0.05, max: 10, def: 0.6 },
        duck: { min: 0, max: 100, def: 0 },
        hold: { bool: true, def: false },
        width: { min: 0, max: 200, def: 100 },
      });
    }

    start() {
      const fs = this.fs;
      let size = 4096;
      while (fs * M.MAX_MS / 1000 + 8192 > size) size *= 2;
      this.size = size; this.mask = size - 1; this.hi = size - 8; this.w = 0;
      this.bufL = new Float32Array(size); this.bufR = new Float32Array(size);
      let apSize = 256;
      while (fs * 0.024 > apSize) apSize *= 2;
      this.apMask = apSize - 1; this.apW = 0;
      this.ch = [newChannel(apSize), newChannel(apSize)];
      for (let s = 0; s < 2; s++) {
        for (let k = 0; k < 4; k++) this.ch[s].apLen[k] = Math.max(1, round(AP_MS[s][k] * fs / 1000));
      }
      this.fLow = 20; this.fHigh = 20000; this.fBbd = 4500;
      this.lpOn = this.hpOn = false;
      this.hpC = butterworth(true, 20, fs, new Float64Array(5));
      this.lpC = butterworth(false, 20000, fs, new Float64Array(5));
      this.bbd = butterworth(false, 4500, fs, new Float64Array(5));
      // A sub-chunk's ramps (settle fills them, samples follows them).
      this.ramp = {
        g: 0, dg: 0, fb: 0, dfb: 0, pp: 0, dpp: 0, hd: 0, dhd: 0, wd: 0, dwd: 0, dk: 0, ddk: 0, oL: 0, doL: 0, oR: 0, doR: 0,
      };
      this.gk = 1 - Math.exp(-1 / (fs * 0.12));
      this.xinc = 1 / (fs * 0.03);
      this.dAtt = 1 - Math.exp(-1 / (fs * 0.002));
      this.dRel = 1 - Math.exp(-1 / (fs * 0.12));
      this.anAtt = 1 - Math.exp(-1 / (fs * 0.0004));
      this.anRel = 1 - Math.exp(-1 / (fs * 0.03));
      this.dcA = 1 - Math.exp(-TWO_PI * 5 / fs);
      this.tapeA = 1 - Math.exp(-TWO_PI * M.TAPE_HF / fs);
      this.tapeB = 1 - Math.exp(-TWO_PI * M.TAPE_LF / fs);
      this.fl = DIGITAL;
      this.glide = this.primed = this.holding = false;
      this.fade = 1; this.fb = this.pp = this.hd = 0; this.wd = 1; this.dk = 1; this.modA = 0;
      this.env = 0;
      this.ph = this.wowPh = this.flPh = 0;
      this.drift0 = this.drift = 0;
      this.seed = 22222;
      this.duckDb = 0;
      this.tl = this.tr = 2; this.msL = 0;
      this.inL = this.inR = this.wetL = this.wetR = this.lim = 0;
      this.wetOfL = new Float64Array(64); this.wetOfR = new Float64Array(64);
      // The runs of the lines' last writes that were exactly zero and that were residue, the
      // energy written in the block, and whether anything but zero went in since they were emptied.
      this.zeroRun = size; this.quietRun = size; this.written = 0; this.stirred = false;
    }

    clearColour() {
      for (let s = 0; s < 2; s++) {
        const c = this.ch[s];
        c.hp.fill(0); c.lp.fill(0); c.a1.fill(0); c.a2.fill(0);
        c.t1 = c.t2 = c.env = c.dc = 0;
        for (let k = 0; k < 4; k++) c.ap[k].fill(0);
      }
    }

    reset() {
      this.bufL.fill(0); this.bufR.fill(0);
      this.zeroRun = this.quietRun = this.size; this.stirred = false;
      this.clearColour();
      for (let s = 0; s < 2; s++) this.ch[s].xf = this.ch[s].off = 0;
      this.fade = 1; this.dk = 1;
      this.primed = this.holding = false;
      this.env = 0;
      this.drift0 = this.drift = 0;
      this.inL = this.inR = this.wetL = this.wetR = this.lim = 0;
    }

    latencyFor() { return 0; }

    run(L, R, n) {
      let heard = 0;
      for (let i = 0; i < n; i++) heard = Math.max(heard, Math.abs(L[i]), Math.abs(R[i]));
      this.written = 0;
      for (let off = 0; off < n; off += 64) this.subChunk(L, R, off, Math.min(64, n - off));
      this.noteWrites(n, heard);
      this.repair();
    }

    // The runs of silent and quiet writes. Once everything the lines hold is residue (below
    // RESIDUE, -240 dB), no repeat can grow (the feedback under unity, nothing holding the loop)
    // and silence comes in, what is left is let go at once rather than over the minutes it would
    // take to fade out of the floats, so the repeats end in true silence. What a sound after it
    // would have met of it lies far under 1e-6.
    noteWrites(n, heard) {
      // The block's written energy: zero only when every slot written holds zero (a write too
      // small to square is zero as the line stores it), under RESIDUE^2 only when each is residue.
      const e = this.written, size = this.size;
      this.zeroRun = e === 0 ? Math.min(size, this.zeroRun + n) : 0;
      this.quietRun = e < RESIDUE * RESIDUE ? Math.min(size, this.quietRun + n) : 0;
      this.stirred = this.stirred || e !== 0;
      if (!this.stirred || this.quietRun < size || heard !== 0 || this.holding || this.hd !== 0 || !(this.fb < 1)
        || !(this.p.feedback < 100) || !this.colourBelow(RESIDUE)) return;
      this.bufL.fill(0); this.bufR.fill(0);
      this.clearColour();
      this.zeroRun = size; this.quietRun = 0; this.stirred = false;
    }

    // Every memory a repeat passes through at most `limit` in size.
    colourBelow(limit) {
      for (let s = 0; s < 2; s++) {
        const c = this.ch[s];
        if (!(within(c.hp, limit) && within(c.lp, limit) && within(c.a1, limit) && within(c.a2, limit)
          && Math.abs(c.t1) <= limit && Math.abs(c.t2) <= limit && Math.abs(c.env) <= limit
          && Math.abs(c.dc) <= limit)) return false;
        for (let k = 0; k < 4; k++) {
          const line = c.ap[k];
          for (let i = 0; i < line.length; i++) if (!(Math.abs(line[i]) <= limit)) return false;
        }
      }
      return true;
    }

    // At rest on silence: every slot a head may read and every memory a repeat passes through
    // holds exactly zero, and nothing holds the loop.
    settled() {
      return this.primed && !this.holding && this.hd === 0 && this.zeroRun >= this.size && this.colourBelow(0);
    }

    // What run does on n samples of silence where every line and memory holds zero: the
    // settings, glides and clocks of each sub-chunk, the heads, the input envelope and the
    // all-pass position. Lines written with zeros would stay as they are: silent.
    slept(n) {
      for (let off = 0; off < n; off += 64) {
        const m = Math.min(64, n - off);
        this.settle(m);
        for (let s = 0; s < 2; s++) this.headOnSilence(this.ch[s], s === 0 ? this.tl : this.tr, m);
        let e = this.env;
        for (let i = 0; i < m && e !== 0; i++) e += this.dRel * (0 - e);
        this.env = e;
        this.apW = (this.apW + m) & this.apMask;
      }
      this.repair();
    }

    // head() over m samples without its reads.
    headOnSilence(c, want, m) {
      for (let i = 0; i < m; i++) {
        if (this.glide) {
          if (c.dA === want) return;
          c.dA += Math.min(0.75, Math.max(-1, (want - c.dA) * this.gk));
          continue;
        }
        if (c.xf === 0) {
          if (c.dA === want) return;
          c.dB = want;
        }
        c.xf += this.xinc;
        if (c.xf >= 1) { c.dA = c.dB; c.xf = 0; }
      }
    }

    read(line, d) {
      d = d >= 2 ? Math.min(d, this.hi) : 2;
      const i = Math.floor(d), f = d - i, w = this.w, mask = this.mask;
      const y0 = line[(w - i) & mask];
      if (f === 0) return y0;
      const ym = line[(w - i + 1) & mask], y1 = line[(w - i - 1) & mask], y2 = line[(w - i - 2) & mask];
      const c1 = 0.5 * (y1 - ym);
      const c2 = ym - 2.5 * y0 + 2 * y1 - 0.5 * y2;
      const c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
      return ((c3 * f + c2) * f + c1) * f + y0;
    }

    head(c, line, want, o) {
      if (this.glide) {
        // At most 0.75 samples a sample outwards and 1 inwards: a time change bends the pitch.
        c.dA += Math.min(0.75, Math.max(-1, (want - c.dA) * this.gk));
        return this.read(line, c.dA + o);
      }
      if (c.xf === 0) {
        if (c.dA === want) return this.read(line, c.dA + o);
        c.dB = want;
      }
      c.xf += this.xinc;
      if (c.xf >= 1) {
        c.dA = c.dB; c.xf = 0;
        return this.read(line, c.dA + o);
      }
      const t = c.xf * c.xf * (3 - 2 * c.xf);
      return this.read(line, c.dA + o) * (1 - t) + this.read(line, c.dB + o) * t;
    }

    colour(c, y) {
      const fl = this.fl;
      if (fl === TAPE) {
        y = Math.tanh(1.2 * y) * 0.8333333333333334;
        c.t1 += this.tapeA * (y - c.t1);
        y = c.t1;
        c.t2 += this.tapeB * (y - c.t2);
        y -= c.t2;
      } else if (fl === ANALOG) {
        let v = section(this.bbd, c.a1, y);
        const a = Math.abs(v);
        c.env += (a > c.env ? this.anAtt : this.anRel) * (a - c.env);
        const k = Math.sqrt(0.25 / Math.max(c.env, 0.01));
        const u = v * k;
        v = u / (Math.sqrt(1 + u * u) * k);
        y = section(this.bbd, c.a2, v);
      } else if (fl === DIFFUSE) {
        const apW = this.apW, apMask = this.apMask;
        for (let k = 0; k < 4; k++) {
          const line = c.ap[k];
          const d = line[(apW - c.apLen[k]) & apMask];
          const v = y + 0.55 * d;
          line[apW] = v;
          y = d - 0.55 * v;
        }
        y = M.limit(y);
      }
      // Both cuts always run, so switching one in finds it settled.
      const h = section(this.hpC, c.hp, y);
      const o = this.hpOn ? h : y;
      const l = section(this.lpC, c.lp, o);
      return this.lpOn ? l : o;
    }

    subChunk(X, Y, at, m) {
      this.samples(X, Y, at, m, this.settle(m));
    }

    // A sub-chunk's settings, glides and clocks; returns the ramps its samples follow.
    settle(m) {
      const fs = this.fs, p = this.p, ch = this.ch;
      const k20 = 1 - Math.exp(-m / (fs * 0.02));
      const wanted = FL.indexOf(p.flavour);
      const holdOn = p.hold;
      // Until the first settings arrive every sub-chunk places the heads and sets the glides.
      if (!this.ready) this.primed = false;

      let jump = !this.primed;
      if (!this.primed) this.fl = wanted;
      if (wanted !== this.fl && this.fade === 0) {
        this.fl = wanted;
        this.clearColour();
        jump = true;
      }
      const stepF = m / (fs * 0.005);
      const g0 = this.fade;
      this.fade = wanted === this.fl ? Math.min(1, this.fade + stepF) : Math.max(0, this.fade - stepF);
      const dg = (this.fade - g0) / m;
      this.glide = this.fl === TAPE || this.fl === ANALOG;

      const msL = M.timeOf(p);
      this.msL = msL;
      let tl = msL * fs * 0.001;
      let tr = M.ratioOf(p) * tl;
      if (!this.glide) { tl = round(tl); tr = round(tr); }
      const top = this.hi - fs * 0.012;
      tl = Math.min(top, Math.max(2, tl));
      tr = Math.min(top, Math.max(2, tr));
      this.tl = tl; this.tr = tr;

      const fbT = p.feedback / 100, ppT = p.mode === 'pingpong' ? 1 : 0, hdT = holdOn ? 1 : 0, wdT = p.width / 100;
      const modT = p.moddepth > 0 ? M.modMs(p.moddepth, p.modrate) * fs * 0.001 : 0;

      if (jump) {
        ch[0].dA = ch[0].dB = tl;
        ch[1].dA = ch[1].dB = tr;
        ch[0].xf = ch[1].xf = 0;
      }
      if (!this.primed) {
        this.fb = fbT; this.pp = ppT; this.hd = hdT; this.wd = wdT; this.modA = modT;
        this.fLow = p.lowcut; this.fHigh = p.highcut; this.fBbd = M.bbdCut(msL);
        butterworth(true, this.fLow, fs, this.hpC);
        butterworth(false, this.fHigh, fs, this.lpC);
        butterworth(false, this.fBbd, fs, this.bbd);
        this.primed = true;
      }

      // The loop is locked at the length it has when hold comes on.
      if (holdOn && !this.holding) {
        for (let s = 0; s < 2; s++) {
          const c = ch[s];
          const a = round(c.xf > 0.5 ? c.dB : c.dA);
          c.hold = a < 1 ? 1 : Math.min(this.hi, a);
        }
      }
      this.holding = holdOn;

      const fb0 = this.fb, pp0 = this.pp, hd0 = this.hd, wd0 = this.wd;
      this.fb = glideTo(fb0, fbT, k20, 1e-5);
      this.pp = glideTo(pp0, ppT, k20, 1e-4);
      this.hd = glideTo(hd0, hdT, 1 - Math.exp(-m / (fs * 0.004)), 1e-4);
      this.wd = glideTo(wd0, wdT, k20, 1e-5);
      this.modA += (modT - this.modA) * k20;
      if (this.modA < 1e-9) this.modA = 0;

      let f = this.fLow + (p.lowcut - this.fLow) * k20;
      if (Math.abs(p.lowcut - f) < 0.01) f = p.lowcut;
      if (f !== this.fLow) { this.fLow = f; butterworth(true, f, fs, this.hpC); }
      f = this.fHigh + (p.highcut - this.fHigh) * k20;
      if (Math.abs(p.highcut - f) < 0.5) f = p.highcut;
      if (f !== this.fHigh) { this.fHigh = f; butterworth(false, f, fs, this.lpC); }
      this.hpOn = this.fLow > 20.5;
      this.lpOn = this.fHigh < 19900;

      if (this.fl === ANALOG) {
        f = M.bbdCut((ch[0].dA + ch[1].dA) * 500 / fs);
        if (Math.abs(f - this.fBbd) > 1) { this.fBbd = f; butterworth(false, f, fs, this.bbd); }
      }

      // The two heads' modulation a quarter turn apart.
      this.ph += TWO_PI * p.modrate * m / fs;
      if (this.ph > TWO_PI) this.ph -= TWO_PI;
      let offL = this.modA * Math.sin(this.ph), offR = this.modA * Math.cos(this.ph);

      if (this.fl === TAPE) {
        // Wow, flutter and a slow random wander of the tape's speed.
        this.wowPh += TWO_PI * 0.55 * m / fs;
        if (this.wowPh > TWO_PI) this.wowPh -= TWO_PI;
        this.flPh += TWO_PI * 6.3 * m / fs;
        if (this.flPh > TWO_PI) this.flPh -= TWO_PI;
        this.seed = (Math.imul(this.seed, 1664525) + 1013904223) >>> 0;
        const kd = m / (fs * 0.7);
        this.drift0 = this.drift0 * (1 - kd) + (this.seed / 2147483648 - 1) * Math.sqrt(kd) * 1.2;
        this.drift += (this.drift0 - this.drift) * m / (fs * 0.15);
        const wow = Math.min(1, msL / 200) * fs
          * (0.00072 * (Math.sin(this.wowPh) + 0.5 * this.drift) + 0.00002 * Math.sin(this.flPh));
        offL += wow; offR += wow;
      }

      const room = 0.45 * Math.min(tl, tr);
      offL = Math.min(room, Math.max(-room, offL));
      offR = Math.min(room, Math.max(-room, offR));
      const oL0 = ch[0].off, doL = (offL - oL0) / m, oR0 = ch[1].off, doR = (offR - oR0) / m;
      ch[0].off = offL; ch[1].off = offR;

      // Ducking: nothing below -50 dB, the full amount from -20 dB up, at most 30 dB.
      let dkT = 1;
      if (p.duck > 0) {
        const red = M.duckDb(this.env > 1e-6 ? 20 * Math.log10(this.env) : -120, p.duck);
        if (red > 0) dkT = Math.pow(10, -red / 20);
      }
      const dk0 = this.dk;
      this.dk = glideTo(dk0, dkT, 1 - Math.exp(-m / (fs * (dkT < dk0 ? 0.008 : 0.12))), 1e-5);
      this.duckDb = this.dk < 1 ? -20 * Math.log10(Math.max(this.dk, 1e-4)) : 0;

      const r = this.ramp;
      r.g = g0; r.dg = dg; r.fb = fb0; r.dfb = (this.fb - fb0) / m; r.pp = pp0; r.dpp = (this.pp - pp0) / m;
      r.hd = hd0; r.dhd = (this.hd - hd0) / m; r.wd = wd0; r.dwd = (this.wd - wd0) / m;
      r.dk = dk0; r.ddk = (this.dk - dk0) / m; r.oL = oL0; r.doL = doL; r.oR = oR0; r.doR = doR;
      return r;
    }

    samples(X, Y, at, m, r) {
      const L = this.ch[0], R = this.ch[1], lineL = this.bufL, lineR = this.bufR;
      const mask = this.mask, wantL = this.tl, wantR = this.tr, wetOfL = this.wetOfL, wetOfR = this.wetOfR;
      let e = this.env;
      for (let i = 0; i < m; i++) {
        const al = Math.abs(X[at + i]), ar = Math.abs(Y[at + i]);
        if (al > this.inL) this.inL = al;
        if (ar > this.inR) this.inR = ar;
        const a = Math.max(al, ar);
        e += (a > e ? this.dAtt : this.dRel) * (a - e);
      }
      this.env = e;

      let cut = this.lim, energy = this.written;
      for (let i = 0; i < m; i++) {
        const t = i + 1, xl = X[at + i], xr = Y[at + i];
        const g = r.g + r.dg * t, fb = r.fb + r.dfb * t, pp = r.pp + r.dpp * t, hd = r.hd + r.dhd * t;
        // The flavour fade going in and coming out, so a new flavour never starts on a step.
        const yl = this.colour(L, this.head(L, lineL, wantL, r.oL + r.doL * t) * g) * g;
        const yr = this.colour(R, this.head(R, lineR, wantR, r.oR + r.doR * t) * g) * g;
        wetOfL[i] = yl; wetOfR[i] = yr;
        this.apW = (this.apW + 1) & this.apMask;

        // Nothing below about 5 Hz goes back into the loop.
        L.dc += this.dcA * (yl - L.dc);
        R.dc += this.dcA * (yr - R.dc);
        const ul = yl - L.dc, ur = yr - R.dc;

        // Ping-pong: the input enters on the left as the mono average, and each side feeds the other.
        let wl = xl + pp * ((xl + xr) * 0.5 - xl) + fb * (ul + pp * (ur - ul));
        let wr = xr * (1 - pp) + fb * (ur + pp * (ul - ur));
        let v = M.limit(wl);
        if (v !== wl) { cut = Math.max(cut, Math.abs(wl) - Math.abs(v)); wl = v; }
        v = M.limit(wr);
        if (v !== wr) { cut = Math.max(cut, Math.abs(wr) - Math.abs(v)); wr = v; }

        // At full hold the lines are fed their own contents one loop back and take nothing new.
        if (hd > 0) {
          const sl = lineL[(this.w - L.hold) & mask], sr = lineR[(this.w - R.hold) & mask];
          wl += hd * (sl + pp * (sr - sl) - wl);
          wr += hd * (sr + pp * (sl - sr) - wr);
        }
        if (!(wl > -4 && wl < 4)) wl = 0;
        if (!(wr > -4 && wr < 4)) wr = 0;
        lineL[this.w] = wl; lineR[this.w] = wr;
        this.w = (this.w + 1) & mask;
        energy += wl * wl + wr * wr;
      }
      this.lim = cut; this.written = energy;

      // Ducking and width on the way out.
      for (let i = 0; i < m; i++) {
        const t = i + 1, dk = r.dk + r.ddk * t, wd = r.wd + r.dwd * t;
        const yl = wetOfL[i] * dk, yr = wetOfR[i] * dk;
        const mid = (yl + yr) * 0.5, side = (yl - yr) * 0.5 * wd;
        X[at + i] = mid + side;
        Y[at + i] = mid - side;
        if (Math.abs(X[at + i]) > this.wetL) this.wetL = Math.abs(X[at + i]);
        if (Math.abs(Y[at + i]) > this.wetR) this.wetR = Math.abs(Y[at + i]);
      }
    }

    repair() {
      for (let s = 0; s < 2; s++) {
        const c = this.ch[s];
        B.flush(c.hp); B.flush(c.lp); B.flush(c.a1); B.flush(c.a2);
        c.t1 = zeroTiny(c.t1); c.t2 = zeroTiny(c.t2); c.dc = zeroTiny(c.dc); c.env = zeroTiny(c.env);
      }
      this.env = zeroTiny(this.env);

      // Any state that is not a number or has run away shows in the sum.
      let s = this.dk + this.fb + this.hd + this.pp + this.wd + this.modA + this.fade + this.drift + this.drift0 + this.env;
      for (let k = 0; k < 2; k++) {
        const c = this.ch[k];
        s += c.dA + c.dB + c.off + c.hp[0] + c.hp[1] + c.lp[0] + c.lp[1] + c.a1[0] + c.a1[1] + c.a2[0] + c.a2[1];
        s += c.t1 + c.t2 + c.env + c.dc;
      }
      if (s > -1e12 && s < 1e12) return;
      this.reset();
      for (let k = 0; k < 2; k++) { const c = this.ch[k]; c.dA = c.dB = 0; c.t1 = c.t2 = c.dc = 0; }
      this.fb = this.pp = this.hd = 0;
      this.wd = 1; this.modA = 0;
      this.ph = this.wowPh = this.flPh = 0;
    }

    report() {
      const toMs = 1000 / this.fs, [L, R] = this.ch;
      const out = {
        fl: this.fl, duck: this.duckDb,
        tL: (L.xf > 0.5 ? L.dB : L.dA) * toMs, tR: (R.xf > 0.5 ? R.dB : R.dA) * toMs,
        wetL: this.wetL, wetR: this.wetR, inL: this.inL, inR: this.inR, lim: this.lim,
      };
      this.inL = this.inR = this.wetL = this.wetR = this.lim = 0;
      return out;
    }
  }

  registerProcessor('verdane-delay', VerdaneDelay);
  return VerdaneDelay;
}
