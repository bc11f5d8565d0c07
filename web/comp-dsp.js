// The compressor for the browser preview. verdaneCompMath holds the gain computer and the model
// table (the face reads them too); verdaneCompWorklet(B, M) defines the worklet processor
// "verdane-comp": the plug-in compressor in one configuration, carrying its own small frame
// (settings check, clean input, mix, output and bypass, faults, load and meters) as the plug-in
// engine does, and taking only the shared blocks (the Oversampler and the Adaa) from the effect
// frame's B. Both functions are turned into text for the worklet, so each uses nothing from
// outside but its arguments and the built-ins.

function verdaneCompMath() {
  'use strict';

  const MODELS = {
    clean: { name: 'Clean', detector: 'peak', feedback: false, minKnee: 0, attack: 1, minAttack: 0.01, release: 1, colour: null, amount: 0 },
    vca: { name: 'VCA', detector: 'rms', feedback: false, minKnee: 0, attack: 1, minAttack: 0.05, release: 1, colour: 'odd', amount: 0.03 },
    fet: { name: 'FET', detector: 'peak', feedback: true, minKnee: 4, attack: 0.1, minAttack: 0.02, release: 1, colour: 'odd', amount: 0.15 },
    opto: { name: 'Opto', detector: 'peak', feedback: false, minKnee: 10, attack: 1, minAttack: 2, release: 1, colour: null, amount: 0, twoStage: true },
    varimu: { name: 'Vari-Mu', detector: 'rms', feedback: false, minKnee: 12, attack: 1, minAttack: 0.2, release: 1.5, colour: 'even', amount: 0.05, progressive: true },
  };

  const model = (id) => (typeof id === 'string' && Object.prototype.hasOwnProperty.call(MODELS, id)) ? MODELS[id] : MODELS.clean;

  // How far a level is above the threshold, the corner rounded over `knee` dB.
  function over(level, threshold, knee) {
    const d = level - threshold;
    if (knee <= 0) return Math.max(d, 0);
    if (2 * d <= -knee) return 0;
    if (2 * d >= knee) return d;
    const e = d + knee / 2;
    return e * e / (2 * knee);
  }

  // The ratio in use: Vari-Mu's grows the further the level goes over.
  const ratioAt = (m, ratio, ov) => m.progressive ? 1 + (ratio - 1) * (1 - Math.exp(-ov / 10)) : ratio;

  // The gain (dB, 0 or less) for an input level.
  function reduction(id, level, threshold, ratio, knee, range) {
    const m = model(id), ov = over(level, threshold, Math.max(knee, m.minKnee));
    return Math.max(-range, -ov * (1 - 1 / ratioAt(m, ratio, ov)));
  }

  // The same gain read from the level after it, as the feedback model hears it.
  function reductionFromOutput(id, levelOut, threshold, ratio, knee, range) {
    const m = model(id), ov = over(levelOut, threshold, Math.max(knee, m.minKnee));
    return Math.max(-range, -ov * (ratioAt(m, ratio, ov) - 1));
  }

  // Half of what a full-scale signal loses.
  const autoMakeup = (id, threshold, ratio, knee, range) => -reduction(id, 0, threshold, ratio, knee, range) / 2;

  return { MODELS, model, over, reduction, reductionFromOutput, autoMakeup };
}

function verdaneCompWorklet(B, M) {
  'use strict';

  const LN = 8.685889638065035;       // 20 / ln 10
  const COLOUR_LATENCY = 81;          // the Oversampler and one sample of Adaa.flat
  const MASK = 8191;
  // What the soft curve takes off, and the square, each with its antiderivative.
  const oddCut = (u) => u / Math.sqrt(1 + u * u) - u, oddCutAD = (u) => Math.sqrt(1 + u * u) - u * u / 2;
  const square = (u) => u * u, squareAD = (u) => u * u * u / 3;

  const SETTINGS = {
    model: { words: ['clean', 'vca', 'fet', 'opto', 'varimu'], def: 'clean' },
    thr: { min: -60, max: 0, def: -18 },
    ratio: { min: 1, max: 20, def: 4 },
    att: { min: 0.01, max: 500, def: 10 },
    rel: { min: 1, max: 5000, def: 120 },
    knee: { min: 0, max: 36, def: 6 },
    makeup: { min: -24, max: 36, def: 0 },
    range: { min: 0, max: 60, def: 60 },
    look: { min: 0, max: 20, def: 0 },
    scf: { min: 20, max: 2000, def: 20 },
    link: { min: 0, max: 100, def: 100 },
    mix: { min: 0, max: 100, def: 100 },
    out: { min: -48, max: 48, def: 0 },
    autoRel: { bool: true, def: false },
    bypass: { bool: true, def: false },
    listen: { bool: true, def: false },
  };

  const clean = (v) => (typeof v !== 'number' || v !== v || (v > -1e-20 && v < 1e-20)) ? 0 : (v > 64 ? 64 : v < -64 ? -64 : v);
  const settle = (v) => (!Number.isFinite(v) || (v > -1e-20 && v < 1e-20)) ? 0 : v;
  const usable = (a, n) => a && a.length === n ? a : null;
  // Every sample exactly zero (a missing channel is silence).
  // A one-pole smoothing coefficient for ms at the rate fs; a block's step of a glide at k.
  const coefAt = (ms, fs) => 1 - Math.exp(-1 / (Math.max(ms, 0.001) * 0.001 * fs));
  const glideAt = (v, to, k) => { const x = v + (to - v) * k; return Math.abs(to - x) < 1e-5 ? to : x; };
  const silent = (src, n) => { if (src) for (let i = 0; i < n; i++) if (src[i] !== 0) return false; return true; };

  class VerdaneComp extends AudioWorkletProcessor {
    constructor() {
      super();
      this.fs = sampleRate;
      this.p = {};
      for (const k of Object.keys(SETTINGS)) this.p[k] = SETTINGS[k].def;
      this.ch = [this.channel(), this.channel()];
      this.t = 0; this.cp = 0; this.mem = 0;
      this.delay = [new Float32Array(8192), new Float32Array(8192)];
      this.dpos = 0; this.lookSamples = 0; this.colOn = false;
      this.mix = 1; this.gain = 1; this.byp = 0; this.lis = 0; this.ready = false; this.faults = 0;
      this.wantLook = 0; this.wantCol = false; this.gate = 1; this.wait = 0;
      this.sc = Float64Array.of(1, 0, 0, 0, 0); this.scKey = -1;
      // One sample's key, input and gain target per channel.
      this.s2 = new Float64Array(2); this.x2 = new Float64Array(2); this.gt2 = new Float64Array(2);
      this.inPk = 0; this.outPk = 0; this.gr = 0; this.count = 0;
      this.busyMs = 0; this.spanMs = 0; this.load = 0; this.overruns = 0;
      this.rt = 1;
      this.stopped = false;
      this.resting = false; this.silentN = 0;
      this.port.onmessage = (e) => {
        const d = e && e.data;
        if (d && d.type === 'stop') this.stopped = true;
        if (!d || typeof d !== 'object' || d.type !== 'state') return;
        try { this.apply(d.state); } catch (err) { this.fault(err); }
      };
    }

    channel() {
      const c = {
        g: 0, gSlow: 0, ms: 0, z1: 0, z2: 0, prevOut: 0, dc: 0, dcx: 0,
        qv: new Float64Array(8192), qi: new Float64Array(8192), qh: 0, qt: 0,
        os: new B.Oversampler(), odd: new B.Adaa(oddCut, oddCutAD), even: new B.Adaa(square, squareAD),
        cy: new Float64Array(128),
      };
      c.oddStage = (v) => c.odd.flat(this.rt * v);
      c.evenStage = (v) => c.even.flat(v);
      return c;
    }

    // Each key is checked: a number is clamped, anything else keeps the old value; a switch is
    // on only for true; a model must be one of the words.
    apply(state) {
      if (!state || typeof state !== 'object') return;
      const p = this.p;
      for (const k of Object.keys(SETTINGS)) {
        const d = SETTINGS[k], v = state[k];
        if (d.bool) p[k] = v === true;
        else if (d.words) { if (d.words.indexOf(v) >= 0) p[k] = v; }
        else if (typeof v === 'number' && v === v) p[k] = Math.min(d.max, Math.max(d.min, v));
      }
      // New values start glides that must be followed, silence or not.
      this.resting = false; this.silentN = 0;
      const m = M.model(p.model);
      this.wantLook = m.feedback ? 0 : Math.round(p.look * 0.001 * this.fs);
      this.wantCol = m.colour !== null;
      if (!this.ready) {
        this.mix = p.mix / 100;
        this.gain = Math.pow(10, (p.makeup + p.out) / 20);
        this.byp = p.bypass ? 1 : 0;
        this.lookSamples = this.wantLook;
        this.colOn = this.wantCol;
        this.ready = true;
      }
    }

    latency() { return this.lookSamples + (this.colOn ? COLOUR_LATENCY : 0); }

    // The colour stages and the sound waiting beside them start again.
    clearColour() {
      for (const c of this.ch) {
        c.os.reset(); c.odd.reset(); c.even.reset(); c.cy.fill(0); c.dc = 0; c.dcx = 0;
      }
    }

    // Told to stop when its node leaves the chain: nothing more is rendered.
    process(inputs, outputs) {
      if (this.stopped) return false;
      const out = outputs && outputs[0];
      if (!out || !out[0]) return true;
      const n = out[0].length, t0 = Date.now();
      try {
        this.render(inputs, out, n);
      } catch (err) {
        const inp = inputs && inputs[0];
        const a = usable(inp && inp[0], n), b = inp && inp.length > 1 ? usable(inp[1], n) : a;
        for (let c = 0; c < out.length && c < 2; c++) {
          const src = c === 0 ? a : b;
          for (let i = 0; i < n; i++) out[c][i] = src ? clean(src[i]) : 0;
        }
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

    render(inputs, out, n) {
      const p = this.p, fs = this.fs, md = M.model(p.model), ch = this.ch;
      const inp = inputs && inputs[0];
      let a = usable(inp && inp[0], n), b = inp && inp.length > 1 ? usable(inp[1], n) : a;
      if (!a || !b) a = b = null;
      if (this.resting) {
        if (silent(a, n) && silent(b, n)) {
          // Silence in, silence out, nothing run but the slow memory of the auto release.
          for (let c = 0; c < out.length && c < 2; c++) out[c].fill(0);
          this.remember(0, n);
          this.meter(n);
          return;
        }
        this.resting = false; this.silentN = 0;
      }

      // A change of delay: fade down, switch on a block that starts silent, wait for the delay
      // lines to refill, fade up.
      const step = n / (fs * 0.004);
      if (this.wait > 0) this.wait -= n;
      const f0 = this.gate, moved = this.wantLook !== this.lookSamples || this.wantCol !== this.colOn;
      if (!moved && this.wait <= 0) {
        this.gate = Math.min(1, f0 + step);
      } else {
        this.gate = Math.max(0, f0 - step);
        if (moved && f0 === 0) {
          this.lookSamples = this.wantLook;
          this.colOn = this.wantCol;
          this.wait = this.latency();
          this.delay[0].fill(0); this.delay[1].fill(0);
          ch[0].qh = ch[0].qt = ch[1].qh = ch[1].qt = 0;
          this.clearColour();
          this.cp = 0;
        }
      }
      const f1 = this.gate;

      // Side-chain high-pass.
      if (this.scKey !== p.scf) {
        this.scKey = p.scf;
        const w = 2 * Math.PI * Math.min(p.scf, 0.45 * fs) / fs, alpha = Math.sin(w) / Math.SQRT2, a0 = 1 + alpha;
        const cw = Math.cos(w);
        const c5 = this.sc;
        c5[0] = (1 + cw) / 2 / a0; c5[1] = -(1 + cw) / a0; c5[2] = (1 + cw) / 2 / a0; c5[3] = -2 * cw / a0; c5[4] = (1 - alpha) / a0;
      }
      const sc = this.sc, scOn = p.scf > 20.5;

      // Time constants for the whole block.
      const thr = p.thr, ratio = p.ratio, range = p.range, knee = Math.max(p.knee, md.minKnee), link = p.link / 100;
      const feedback = md.feedback, twoStage = !!md.twoStage, progressive = !!md.progressive, rms = md.detector === 'rms';
      let aA = coefAt(Math.max(md.minAttack, p.att * md.attack), fs);
      if (feedback) aA = Math.min(aA, 1.6 / ratio);
      const relMs = p.rel * md.release * (p.autoRel ? 0.3 + 1.7 * this.mem : 1);
      const aR = twoStage ? coefAt(0.35 * relMs, fs) : coefAt(relMs, fs), aRslow = coefAt((4 + 8 * this.mem) * relMs, fs);
      const aMs = rms ? 1 - Math.exp(-1 / (fs * 0.008)) : coefAt(0.001, fs);
      const amount = md.amount, colour = this.colOn ? md.colour : null;
      this.rt = amount > 0 ? Math.sqrt(amount) : 1;
      const dcA = Math.exp(-1 / (fs * 0.03));

      // Glides of mix, level, bypass and listen across the block.
      const k = 1 - Math.exp(-n / (fs * 0.02));
      const m0 = this.mix, q0 = this.gain, b0 = this.byp, l0 = this.lis;
      this.mix = glideAt(m0, p.mix / 100, k);
      this.gain = glideAt(q0, Math.pow(10, (p.makeup + p.out) / 20), k);
      this.byp = glideAt(b0, p.bypass ? 1 : 0, k);
      this.lis = glideAt(l0, p.listen ? 1 : 0, k);

      const dL = this.delay[0], dR = this.delay[1], look = this.lookSamples, late = look + (this.colOn ? COLOUR_LATENCY : 0);
      const oL = out[0], oR = out.length > 1 ? out[1] : null, s = this.s2, x = this.x2, gt = this.gt2;
      let deepest = 0, broken = false, inPk = this.inPk, outPk = this.outPk;
      for (let i = 0; i < n; i++) {
        const t = (i + 1) / n;
        const by = b0 + (this.byp - b0) * t, wet = (m0 + (this.mix - m0) * t) * (1 - by);
        const g = q0 + (this.gain - q0) * t, level = g + by * (1 - g), listen = (l0 + (this.lis - l0) * t) * (1 - by);
        const fade = f0 + (f1 - f0) * t;
        x[0] = a ? clean(a[i]) : 0;
        x[1] = b ? clean(b[i]) : 0;
        const dpos = this.dpos;
        dL[dpos] = x[0]; dR[dpos] = x[1];
        const dl = dL[(dpos - look) & MASK], dr = dR[(dpos - look) & MASK];
        const ml = dL[(dpos - late) & MASK], mr = dR[(dpos - late) & MASK];

        for (let j = 0; j < 2; j++) {
          const c = ch[j];
          let v = feedback ? c.prevOut : x[j];
          if (scOn) {
            const y = sc[0] * v + c.z1;
            c.z1 = sc[1] * v - sc[3] * y + c.z2;
            c.z2 = sc[2] * v - sc[4] * y;
            v = y;
          }
          s[j] = v;
          c.ms += (v * v - c.ms) * aMs;
          const lev = rms ? 4.3429448190325175 * Math.log(c.ms + 1e-12) : LN * Math.log(Math.abs(v) + 1e-6);
          const ov = M.over(lev, thr, knee);
          let want;
          if (feedback) want = Math.max(-range, -ov * (ratio - 1));
          else {
            const r = progressive ? 1 + (ratio - 1) * (1 - Math.exp(-ov / 10)) : ratio;
            want = Math.max(-range, -ov * (1 - 1 / r));
          }
          if (look > 0) {
            const qv = c.qv, qi = c.qi;
            while (c.qt > c.qh && qv[(c.qt - 1) & MASK] >= want) c.qt--;
            qv[c.qt & MASK] = want; qi[c.qt & MASK] = this.t; c.qt++;
            while (qi[c.qh & MASK] < this.t - look) c.qh++;
            want = qv[c.qh & MASK];
          }
          c.g += (want - c.g) * (want < c.g ? aA : aR);
          if (twoStage) c.gSlow += (want - c.gSlow) * (want < c.gSlow ? aA : aRslow);
          gt[j] = twoStage ? 0.55 * c.g + 0.45 * c.gSlow : c.g;
          if (feedback) c.prevOut = x[j] * Math.exp(c.g / LN);
        }
        const both = Math.min(gt[0], gt[1]);
        const ga = gt[0] + link * (both - gt[0]), gb = gt[1] + link * (both - gt[1]);
        let yl = dl * Math.exp(ga / LN), yr = dr * Math.exp(gb / LN);

        if (this.colOn) {
          const L = ch[0], R = ch[1], cp = this.cp;
          const wl = L.cy[(cp - COLOUR_LATENCY) & 127], wr = R.cy[(cp - COLOUR_LATENCY) & 127];
          L.cy[cp] = yl; R.cy[cp] = yr;
          this.cp = (cp + 1) & 127;
          if (colour === 'odd') {
            yl = wl + L.os.step(yl, L.oddStage) / this.rt;
            yr = wr + R.os.step(yr, R.oddStage) / this.rt;
          } else if (colour === 'even') {
            const e = amount * (0.4 + 0.6 * Math.min(1, -both / 10));
            const el = e * L.os.step(yl, L.evenStage), er = e * R.os.step(yr, R.evenStage);
            L.dc = dcA * (L.dc + el - L.dcx); L.dcx = el;
            R.dc = dcA * (R.dc + er - R.dcx); R.dcx = er;
            yl = wl + L.dc; yr = wr + R.dc;
          } else {
            yl = wl; yr = wr;
          }
        }

        let outL = ml + wet * (yl * level - ml), outR = mr + wet * (yr * level - mr);
        if (listen > 0) { outL += listen * (s[0] - outL); outR += listen * (s[1] - outR); }
        outL *= fade; outR *= fade;
        this.dpos = (dpos + 1) & MASK;
        this.t++;
        if (!(outL > -1e9 && outL < 1e9) || !(outR > -1e9 && outR < 1e9)) { broken = true; break; }
        oL[i] = outL;
        if (oR) oR[i] = outR;
        inPk = Math.max(inPk, Math.abs(x[0]), Math.abs(x[1]));
        outPk = Math.max(outPk, Math.abs(outL), Math.abs(outR));
        if (both < deepest) deepest = both;
      }
      this.inPk = inPk; this.outPk = outPk;

      if (broken) {
        oL.fill(0);
        if (oR) oR.fill(0);
        this.fault('output was not a number');
      } else {
        this.gr = Math.min(this.gr, deepest);
        this.remember(deepest, n);
        for (let j = 0; j < 2; j++) {
          const c = ch[j];
          c.g = settle(c.g); c.gSlow = settle(c.gSlow); c.ms = settle(c.ms); c.z1 = settle(c.z1); c.z2 = settle(c.z2);
          c.prevOut = settle(c.prevOut); c.dc = settle(c.dc); c.dcx = settle(c.dcx);
        }
        if (this.t > 4e15) { this.t = 0; ch[0].qh = ch[0].qt = ch[1].qh = ch[1].qt = 0; }
        // Silent blocks with every glide at rest count up; once the delay lines hold nothing but
        // silence and the gain path is where silence leaves it, the compressor rests.
        const still = silent(a, n) && silent(oL, n) && (!oR || silent(oR, n)) && f1 === 1 && this.wait <= 0 && !moved
          && this.mix === p.mix / 100 && this.gain === Math.pow(10, (p.makeup + p.out) / 20)
          && this.byp === (p.bypass ? 1 : 0) && this.lis === (p.listen ? 1 : 0);
        this.silentN = still ? Math.min(this.silentN + n, 1 << 20) : 0;
        if (this.silentN > this.latency() + 128 && this.settled()) this.resting = true;
      }
      this.meter(n);
    }

    // The slow memory of how deep the gain went (the auto release and the slow stage read it).
    remember(deepest, n) {
      const depth = Math.min(1, -deepest / 12), tc = depth > this.mem ? 1.2 : 3;
      this.mem = settle(this.mem + (1 - Math.exp(-n / (tc * this.fs))) * (depth - this.mem));
    }

    // Silence leaves the gain path here: nothing in the detectors, the side-chain filter or the
    // look-ahead's queue, no reduction, and no colour stage running (its memories are not
    // watched).
    settled() {
      if (this.colOn) return false;
      for (let j = 0; j < 2; j++) {
        const c = this.ch[j];
        if (c.g !== 0 || c.gSlow !== 0 || c.ms !== 0 || c.z1 !== 0 || c.z2 !== 0 || c.prevOut !== 0) return false;
        for (let k = c.qh; k < c.qt; k++) if (c.qv[k & MASK] !== 0) return false;
      }
      return true;
    }

    // Every 256 samples, run or rested through, the meter.
    meter(n) {
      this.count += n;
      if (this.count >= 256) {
        if (this.ready) {
          this.port.postMessage({ type: 'meter', inPk: this.inPk, outPk: this.outPk, gr: this.gr, latency: this.latency(),
            load: this.load, overruns: this.overruns, span: this.count });
        }
        this.inPk = this.outPk = this.gr = 0;
        this.count = 0;
      }
    }

    // Everything that carries sound starts again; the page hears of the first three faults.
    fault(err) {
      this.faults++;
      this.resting = false; this.silentN = 0;
      for (const c of this.ch) {
        c.g = c.gSlow = c.ms = c.z1 = c.z2 = c.prevOut = c.dc = c.dcx = 0;
        c.qh = c.qt = 0;
      }
      this.clearColour();
      this.cp = 0;
      this.mem = 0;
      this.delay[0].fill(0); this.delay[1].fill(0);
      if (!Number.isFinite(this.mix)) this.mix = 1;
      if (!Number.isFinite(this.gain)) this.gain = 1;
      if (!Number.isFinite(this.byp)) this.byp = 0;
      if (!Number.isFinite(this.lis)) this.lis = 0;
      if (this.faults <= 3) {
        this.port.postMessage({ type: 'fault', message: err && err.message !== undefined ? String(err.message) : String(err) });
      }
    }
  }

  registerProcessor('verdane-comp', VerdaneComp);
}
