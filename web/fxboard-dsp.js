// The effects board of the browser preview: Octave, Phaser, Flanger, Chorus, Vibrato, Tremolo and
// Rotary in series, each on its own switch, run in blocks of 32 samples, the same module as the
// plug-in's board. verdaneFxboardMath holds the pure maths the face draws with; the page turns
// verdaneFxboardWorklet into worklet code behind the frame (B) and that maths (M).

function verdaneFxboardMath() {
  'use strict';
  const PI = Math.PI, TWO_PI = 2 * Math.PI;
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

  const ORDER = ['oc', 'ph', 'fl', 'ch', 'vb', 'tr', 'ro'];
  const FX = {
    oc: { name: 'Octave', colour: '#7fb4ee', note: 'Adds the octave below, two below, and the octave above. Single notes are followed exactly; chords stay in tune.' },
    ph: { name: 'Phaser', colour: '#a995e8', note: 'A chain of all-pass stages: half as many notches as stages, sweeping up and down the band.' },
    fl: { name: 'Flanger', colour: '#71d9dc', note: 'A very short moving delay against the sound itself: a comb of notches. FEEDBACK makes it ring.' },
    ch: { name: 'Chorus', colour: '#9fd6a0', note: 'Copies of the sound a few milliseconds late, drifting in pitch, opposite ways left and right.' },
    vb: { name: 'Vibrato', colour: '#e79ab8', note: 'The pitch itself moves up and down by DEPTH cents; nothing of the plain sound is mixed in.' },
    tr: { name: 'Tremolo', colour: '#f0b35a', note: 'The level moves: together, from side to side, or lows against highs.' },
    ro: { name: 'Rotary', colour: '#e8806d', note: 'A rotating horn and drum heard by two microphones. The speed change is the sound: the horn is quick, the drum heavy.' },
  };

  // Note values of the synced rates: one cycle in quarter notes.
  const DIVS = [
    { q: 16, name: '4 bars' }, { q: 8, name: '2 bars' }, { q: 4, name: '1 bar' }, { q: 2, name: '1/2' },
    { q: 1, name: '1/4' }, { q: 0.5, name: '1/8' }, { q: 1 / 3, name: '1/8 T' }, { q: 0.25, name: '1/16' },
    { q: 1 / 6, name: '1/16 T' }, { q: 0.125, name: '1/32' },
  ];
  const RANGE = { ch: [0.05, 10], fl: [0.02, 10], ph: [0.02, 10], tr: [0.1, 20], vb: [0.5, 12] };

  const tempoOf = (s) => (s && typeof s.tempo === 'number' ? s.tempo : 120);

  // The note value nearest the knob that the knob's own range holds; -1 when free or none fits.
  function divIndex(s, hz, lo, hi) {
    if (!s || !s.sync) return -1;
    const bpm = tempoOf(s);
    let best = -1, bestErr = Infinity;
    for (let i = 0; i < DIVS.length; i++) {
      const f = bpm / 60 / DIVS[i].q;
      if (f < lo * 0.999 || f > hi * 1.001) continue;
      const err = Math.abs(Math.log(f / hz));
      if (err < bestErr) { bestErr = err; best = i; }
    }
    return best;
  }
  const rateOf = (s, hz, lo, hi) => { const i = divIndex(s, hz, lo, hi); return i < 0 ? hz : tempoOf(s) / 60 / DIVS[i].q; };
  const beatsOf = (s, hz, lo, hi) => { const i = divIndex(s, hz, lo, hi); return i < 0 ? 0 : DIVS[i].q; };
  function rateText(s, hz, lo, hi) {
    const i = divIndex(s, hz, lo, hi), f = rateOf(s, hz, lo, hi);
    return (i < 0 ? '' : DIVS[i].name + ' · ') + f.toFixed(f < 1 ? 2 : 1) + ' Hz';
  }

  const dryOf = (mix) => Math.cos(mix / 100 * PI / 2);
  const wetOf = (mix) => Math.sin(mix / 100 * PI / 2);

  // Chorus voices: per tap the left and right LFO offsets (turns), centre delay (ms) and level.
  const CH_MODES = {
    two: { name: 'Stereo', note: 'one voice a side, moving opposite ways', swing: 4.0,
      taps: [[0, 0.5, 11, 1], [0.5, 0, 11, 0], [0, 0.5, 11, 0]] },
    three: { name: 'Tri', note: 'three voices a side, a third of a turn apart: thick, an ensemble', swing: 3.5,
      taps: [[0, 0.5, 9, 0.6], [1 / 3, 5 / 6, 14, 0.6], [2 / 3, 1 / 6, 20, 0.6]] },
    dim: { name: 'Dimension', note: 'two voices moving against each other on each side: rich, and the pitch hardly wobbles', swing: 1.6,
      taps: [[0, 0.25, 10, 0.72], [0.5, 0.75, 10, 0.72], [0, 0.25, 10, 0]] },
  };
  const chSwing = (mode, depth, rate) => depth / 100 * (CH_MODES[mode] || CH_MODES.two).swing / Math.max(1, rate);
  const centsOf = (ms, rate) => 1200 * Math.log2(1 + TWO_PI * rate * ms / 1000);

  const FL_OCT = 2, FL_STEREO = 0.25;
  const flDelay = (manual, depth, lfo) => clamp(manual * Math.pow(2, depth / 100 * FL_OCT * lfo), 0.1, 12);
  const fbScale = (g) => Math.sqrt(1 - g * g);
  function flResponse(f, ms, fbPct, mixPct) {
    const g = fbPct / 100, c = Math.cos(TWO_PI * f * ms / 1000), dry = dryOf(mixPct), wet = wetOf(mixPct);
    return 10 * Math.log10((1 - g * g) * (dry * dry + wet * wet + 2 * dry * wet * c) / (1 + g * g - 2 * g * c) + 1e-12);
  }

  const PH_STAGES = { s4: 4, s6: 6, s8: 8, s12: 12 };
  const PH_OCT = 2, PH_STEREO = 0.25;
  const phCorner = (centre, depth, lfo) => clamp(centre * Math.pow(2, depth / 100 * PH_OCT * lfo), 20, 18000);
  const phPhase = (f, fc, fs) => -2 * Math.atan(Math.tan(PI * Math.min(f, 0.499 * fs) / fs) / Math.tan(PI * fc / fs));
  const phNotch = (k, N, fc, fs) => fs / PI * Math.atan(Math.tan(PI * fc / fs) * Math.tan(PI * (2 * k + 1) / (2 * N)));
  const phScale = (g) => 1 - 0.5 * g * g;
  function phResponse(f, fc, N, fbPct, mixPct, fs) {
    const g = fbPct / 100, a = N * phPhase(f, fc, fs), b = a - TWO_PI * f / fs, k = phScale(g);
    const dry = dryOf(mixPct), wet = wetOf(mixPct);
    return 10 * Math.log10(k * k * (dry * dry + wet * wet + 2 * dry * wet * Math.cos(a)) / (1 + g * g - 2 * g * Math.cos(b)) + 1e-12);
  }

  const TR_XOVER = 800;
  const TR_TYPES = {
    amp: { name: 'Amp', note: 'the level of both sides moves together' },
    pan: { name: 'Pan', note: 'left and right move against each other; the total stays the same' },
    harm: { name: 'Harmonic', note: 'lows and highs move against each other across 800 Hz' },
  };
  function trWave(ph, shape) {
    const s = Math.sin(TWO_PI * ph), k = 20 * (shape / 100) * (shape / 100);
    return k < 0.001 ? s : Math.tanh(k * s) / Math.tanh(k);
  }
  const trAmp = (d, u) => 1 - d * (1 - u) / 2;
  const trPanL = (d, u) => Math.SQRT2 * Math.cos(PI / 4 * (1 + d * u));
  const trPanR = (d, u) => Math.SQRT2 * Math.sin(PI / 4 * (1 + d * u));

  const VB_MAX = 0.02;
  const vbSwing = (cents, rate) => Math.min(VB_MAX, (Math.pow(2, cents / 1200) - 1) / (TWO_PI * rate));

  const RO = {
    crossover: 800,
    horn: { speeds: [0.8, 6.7, 0], up: 0.35, down: 0.6, doppler: 0.58 },
    drum: { speeds: [0.67, 5.7, 0], up: 2.0, down: 1.7, doppler: 0.25 },
    speeds: { slow: 'Slow', fast: 'Fast', brake: 'Brake' },
  };
  const roAmHorn = (dist) => 0.85 - 0.5 * dist / 100;
  const roAmDrum = (dist) => 0.45 - 0.25 * dist / 100;
  const roSpread = (dist) => 0.25 - 0.15 * dist / 100;
  const roDrive = (drive) => Math.pow(10, drive * 0.24 / 20);

  const OC_MS = 20;
  const ocLatency = (fs) => Math.round(OC_MS / 1000 * fs);
  const OC_VOICES = [[0.5, 32], [0.25, 24], [2, 16]];
  const OC_WANDER = 12.5, OC_FMIN = 40;
  const NOTES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
  function noteName(hz) {
    if (!(hz > 10)) return '—';
    const k = Math.round(69 + 12 * Math.log2(hz / 440));
    return NOTES[((k % 12) + 12) % 12] + (Math.floor(k / 12) - 1);
  }

  return {
    ORDER, FX, DIVS, RANGE, divIndex, rateOf, beatsOf, rateText, dryOf, wetOf, clamp,
    CH_MODES, chSwing, centsOf, FL_OCT, FL_STEREO, flDelay, fbScale, flResponse,
    PH_STAGES, PH_OCT, PH_STEREO, phCorner, phPhase, phNotch, phScale, phResponse,
    TR_XOVER, TR_TYPES, trWave, trAmp, trPanL, trPanR, VB_MAX, vbSwing,
    RO, roAmHorn, roAmDrum, roSpread, roDrive, OC_MS, ocLatency, OC_VOICES, OC_WANDER, OC_FMIN, noteName,
  };
}

function verdaneFxboardWorklet(B, M) {
  'use strict';
  const PI = Math.PI, TWO_PI = 2 * Math.PI;
  const clamp = M.clamp;
  const frac = (x) => x - Math.floor(x);
  const rest = (v) => (!Number.isFinite(v) || B.tiny(v)) ? 0 : v;
  const glide = (cur, target, k, eps) => { const v = cur + (target - cur) * k; return Math.abs(target - v) < eps ? target : v; };
  const lim2 = (v) => { const a = Math.abs(v); if (a <= 2) return v; const y = 2 + Math.tanh(a - 2); return v < 0 ? -y : y; };
  const lineSizeFor = (need) => { let s = 256; while (need > s) s *= 2; return s; };
  const RO_LAT = B.OS_LATENCY + B.ADAA_LATENCY;
  const STAGES = [4, 6, 8, 12];

  // A delay line read d samples behind slot wi: exact at whole samples, a straight line under one
  // sample, four-point Hermite otherwise.
  function readLine(line, mask, wi, d) {
    const i = Math.floor(d), f = d - i, y0 = line[(wi - i) & mask];
    if (f === 0) return y0;
    const y1 = line[(wi - i - 1) & mask];
    if (i === 0) return y0 + f * (y1 - y0);
    const ym = line[(wi - i + 1) & mask], y2 = line[(wi - i - 2) & mask];
    const c1 = 0.5 * (y1 - ym), c2 = ym - 2.5 * y0 + 2 * y1 - 0.5 * y2, c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
  }

  // The switching fade, linear: the block ramps from the fade before it (returned) to the new one.
  function stepFade(fx, on, fstep) {
    const s0 = fx.fade;
    fx.fade = on ? Math.min(1, fx.fade + fstep) : Math.max(0, fx.fade - fstep);
    return s0;
  }

  const apCoeff = (fc, fs) => { const t = Math.tan(PI * Math.min(fc, 0.45 * fs) / fs); return (t - 1) / (t + 1); };

  // One side's chain of first-order all-passes, its outputs after 4, 6, 8 and 12 stages blended.
  function chain(v, a, z, wt, nmax) {
    let t = v, acc = 0;
    for (let j = 0; j < nmax; j++) {
      const y = a * t + z[j];
      z[j] = t - a * y;
      t = y;
      if (j === 3) acc += wt[0] * t; else if (j === 5) acc += wt[1] * t; else if (j === 7) acc += wt[2] * t; else if (j === 11) acc += wt[3] * t;
    }
    return acc;
  }

  // A moving effect's phase for this block: with the song when synced and playing, else free.
  function lfo(fx, b, beats, rate) {
    fx.sp.block(b.pos, beats, rate, b.m, b.fs);
    return fx.sp.phase;
  }

  class Phaser {
    constructor() { this.zl = new Float64Array(12); this.zr = new Float64Array(12); this.wt = [0, 0, 0, 0]; this.sp = new B.SongPhase(); this.fade = 0; this.ph = 0; this.fcL = 700; this.fcR = 700; this.rate = 0.5; this.cen = 700; this.dep = 0; this.fb = 0; this.dry = 1; this.wet = 0; this.aL = 0; this.aR = 0; this.clear(); }
    clear() { this.zl.fill(0); this.zr.fill(0); this.lastL = this.lastR = 0; this.fade = 0; this.primed = false; this.ph = 0; this.sp.reset(); }
    run(b, p, rateT, beats, l, r) {
      const on = p.phOn;
      if (!on && this.fade === 0) return;
      if (this.fade === 0) { this.zl.fill(0); this.zr.fill(0); this.lastL = this.lastR = 0; this.primed = false; this.sp.locked = false; }
      const s0 = stepFade(this, on, b.fstep), s1 = this.fade;
      const N = M.PH_STAGES[p.phStages] || 4;
      const fbT = p.phFeedback / 100, dryT = M.dryOf(p.phMix), wetT = M.wetOf(p.phMix);
      const centre = p.phCentre, depth = p.phDepth, wt = this.wt;
      if (!this.primed) {
        this.rate = rateT; this.cen = centre; this.dep = depth; this.fb = fbT; this.dry = dryT; this.wet = wetT;
        for (let k = 0; k < 4; k++) wt[k] = STAGES[k] === N ? 1 : 0;
      }
      this.rate = glide(this.rate, rateT, b.kc, 1e-6);
      this.cen = this.cen * Math.pow(centre / this.cen, b.ks);
      if (Math.abs(this.cen / centre - 1) < 1e-4) this.cen = centre;
      this.dep = glide(this.dep, depth, b.kc, 1e-4);
      this.ph = lfo(this, b, beats, this.rate);
      let nmax = 4;
      for (let k = 0; k < 4; k++) {
        wt[k] = glide(wt[k], STAGES[k] === N ? 1 : 0, b.kc, 1e-4);
        if (wt[k] !== 0) nmax = Math.max(nmax, STAGES[k]);
      }
      this.fcL = M.phCorner(this.cen, this.dep, Math.sin(TWO_PI * this.ph));
      this.fcR = M.phCorner(this.cen, this.dep, Math.sin(TWO_PI * (this.ph + M.PH_STEREO)));
      const aL1 = apCoeff(this.fcL, b.fs), aR1 = apCoeff(this.fcR, b.fs);
      if (!this.primed) { this.aL = aL1; this.aR = aR1; this.primed = true; }
      const fb = this.fb, fb1 = glide(fb, fbT, b.kc, 1e-5), k0 = M.phScale(fb), k1 = M.phScale(fb1);
      const dry = this.dry, dry1 = glide(dry, dryT, b.kc, 1e-5), wet = this.wet, wet1 = glide(wet, wetT, b.kc, 1e-5);
      const aL = this.aL, aR = this.aR, zl = this.zl, zr = this.zr;
      for (let i = 0; i < b.live; i++) {
        const t = (i + 1) / b.m;
        const al = aL + (aL1 - aL) * t, ar = aR + (aR1 - aR) * t, s = s0 + (s1 - s0) * t;
        const f = fb + (fb1 - fb) * t, k = k0 + (k1 - k0) * t, dr = dry + (dry1 - dry) * t, we = wet + (wet1 - wet) * t;
        const vl = lim2(k * l[i] + f * this.lastL), vr = lim2(k * r[i] + f * this.lastR);
        const yl = chain(vl, al, zl, wt, nmax), yr = chain(vr, ar, zr, wt, nmax);
        this.lastL = yl; this.lastR = yr;
        l[i] += s * (dr * vl + we * yl - l[i]);
        r[i] += s * (dr * vr + we * yr - r[i]);
      }
      this.aL = aL1; this.aR = aR1; this.fb = fb1; this.dry = dry1; this.wet = wet1;
    }
    clean() {
      B.flush(this.zl); B.flush(this.zr);
      this.lastL = rest(this.lastL); this.lastR = rest(this.lastR);
      return this.lastL + this.lastR + this.zl[0] + this.zl[11] + this.zr[0] + this.zr[11] + this.aL + this.aR + this.ph;
    }
  }

  // A line the moving delays read; written every sample, in or out of circuit.
  class Line {
    constructor(fs, seconds) { this.size = lineSizeFor(fs * seconds + 16); this.mask = this.size - 1; this.w = 0; this.bl = new Float32Array(this.size); this.br = new Float32Array(this.size); }
    clear() { this.bl.fill(0); this.br.fill(0); }
    write(l, r, m) { for (let i = 0; i < m; i++) { this.w = (this.w + 1) & this.mask; this.bl[this.w] = l[i]; this.br[this.w] = r[i]; } }
  }

  class Flanger {
    constructor(fs) {
      this.line = new Line(fs, 0.016); this.sp = new B.SongPhase();
      this.rate = 0.25; this.man = 2; this.dep = 0; this.fb = 0; this.wet = 0; this.dry = 1; this.dL = this.dR = 100;
      this.damp = 1 - Math.exp(-TWO_PI * 9000 / fs);
      this.clear();
    }
    clear() { this.line.clear(); this.lpL = this.lpR = 0; this.fade = 0; this.primed = false; this.ph = 0; this.sp.reset(); }
    run(b, p, rateT, beats, l, r) {
      const on = p.flOn, ln = this.line;
      if (!on && this.fade === 0) { ln.write(l, r, b.live); return; }
      if (this.fade === 0) { this.lpL = this.lpR = 0; this.primed = false; this.sp.locked = false; }
      const s0 = stepFade(this, on, b.fstep), s1 = this.fade;
      const fbT = p.flFeedback / 100, dryT = M.dryOf(p.flMix), wetT = M.wetOf(p.flMix);
      if (!this.primed) { this.rate = rateT; this.man = p.flManual; this.dep = p.flDepth; this.fb = fbT; this.dry = dryT; this.wet = wetT; }
      this.rate = glide(this.rate, rateT, b.kc, 1e-6);
      this.man = glide(this.man, p.flManual, b.kc, 1e-5);
      this.dep = glide(this.dep, p.flDepth, b.kc, 1e-4);
      this.ph = lfo(this, b, beats, this.rate);
      const ms = b.fs / 1000;
      const dL1 = Math.max(2, M.flDelay(this.man, this.dep, Math.sin(TWO_PI * this.ph)) * ms);
      const dR1 = Math.max(2, M.flDelay(this.man, this.dep, Math.sin(TWO_PI * (this.ph + M.FL_STEREO))) * ms);
      if (!this.primed) { this.dL = dL1; this.dR = dR1; this.primed = true; }
      const fb = this.fb, fb1 = glide(fb, fbT, b.kc, 1e-5), k0 = M.fbScale(fb), k1 = M.fbScale(fb1);
      const dry = this.dry, dry1 = glide(dry, dryT, b.kc, 1e-5), wet = this.wet, wet1 = glide(wet, wetT, b.kc, 1e-5);
      const dL = this.dL, dR = this.dR, BL = ln.bl, BR = ln.br, mask = ln.mask, damp = this.damp;
      for (let i = 0; i < b.live; i++) {
        const t = (i + 1) / b.m, s = s0 + (s1 - s0) * t;
        const f = fb + (fb1 - fb) * t, k = k0 + (k1 - k0) * t, dr = dry + (dry1 - dry) * t, we = wet + (wet1 - wet) * t;
        const w = ln.w = (ln.w + 1) & mask;
        const yl = readLine(BL, mask, w, dL + (dL1 - dL) * t), yr = readLine(BR, mask, w, dR + (dR1 - dR) * t);
        this.lpL += damp * (yl - this.lpL);
        this.lpR += damp * (yr - this.lpR);
        const vl = lim2(l[i] * (1 + s * (k - 1)) + s * f * this.lpL), vr = lim2(r[i] * (1 + s * (k - 1)) + s * f * this.lpR);
        BL[w] = vl; BR[w] = vr;
        l[i] += s * (dr * vl + we * yl - l[i]);
        r[i] += s * (dr * vr + we * yr - r[i]);
      }
      this.dL = dL1; this.dR = dR1; this.fb = fb1; this.dry = dry1; this.wet = wet1;
    }
    clean() { this.lpL = rest(this.lpL); this.lpR = rest(this.lpR); return this.lpL + this.lpR + this.dL + this.dR + this.ph + this.fb; }
  }

  class Chorus {
    constructor(fs) {
      this.line = new Line(fs, 0.032); this.sp = new B.SongPhase();
      this.rate = 0.6; this.swing = 0;
      this.off = new Float64Array(6); this.cen = new Float64Array(6); this.g = new Float64Array(3);
      this.d = new Float64Array(6); this.dn = new Float64Array(6);
      this.a = 1; this.dry = 1; this.wet = 0;
      this.clear();
    }
    clear() { this.line.clear(); this.zl = this.zr = 0; this.fade = 0; this.primed = false; this.ph = 0; this.sp.reset(); }
    run(b, p, rateT, beats, l, r) {
      const on = p.chOn, ln = this.line;
      if (!on && this.fade === 0) { ln.write(l, r, b.live); return; }
      if (this.fade === 0) { this.zl = this.zr = 0; this.primed = false; this.sp.locked = false; }
      const s0 = stepFade(this, on, b.fstep), s1 = this.fade;
      const mode = M.CH_MODES[p.chMode] || M.CH_MODES.two, key = M.CH_MODES[p.chMode] ? p.chMode : 'two';
      const dryT = M.dryOf(p.chMix), wetT = M.wetOf(p.chMix), aT = 1 - Math.exp(-TWO_PI * p.chTone / b.fs);
      const ms = b.fs / 1000, off = this.off, cen = this.cen, g = this.g, d = this.d, dn = this.dn, taps = mode.taps;
      if (!this.primed) {
        this.rate = rateT; this.swing = M.chSwing(key, p.chDepth, rateT) * ms;
        this.a = aT; this.dry = dryT; this.wet = wetT;
        for (let v = 0; v < 3; v++) { off[v] = taps[v][0]; off[v + 3] = taps[v][1]; cen[v] = cen[v + 3] = taps[v][2] * ms; g[v] = taps[v][3]; }
      }
      this.rate = glide(this.rate, rateT, b.kc, 1e-6);
      this.swing = glide(this.swing, M.chSwing(key, p.chDepth, this.rate) * ms, b.kc, 1e-5);
      this.ph = lfo(this, b, beats, this.rate);
      for (let v = 0; v < 3; v++) {
        off[v] = glide(off[v], taps[v][0], b.kc, 1e-5);
        off[v + 3] = glide(off[v + 3], taps[v][1], b.kc, 1e-5);
        cen[v] = glide(cen[v], taps[v][2] * ms, b.kc, 1e-4);
        cen[v + 3] = cen[v];
        g[v] = glide(g[v], taps[v][3], b.kc, 1e-4);
      }
      for (let t = 0; t < 6; t++) dn[t] = cen[t] + this.swing * Math.sin(TWO_PI * (this.ph + off[t]));
      if (!this.primed) { d.set(dn); this.primed = true; }
      const a0 = this.a, dry0 = this.dry, wet0 = this.wet;
      this.a = glide(this.a, aT, b.kc, 1e-6);
      this.dry = glide(this.dry, dryT, b.kc, 1e-5);
      this.wet = glide(this.wet, wetT, b.kc, 1e-5);
      const BL = ln.bl, BR = ln.br, mask = ln.mask;
      for (let i = 0; i < b.live; i++) {
        const t = (i + 1) / b.m, s = s0 + (s1 - s0) * t;
        const ai = a0 + (this.a - a0) * t, dr = dry0 + (this.dry - dry0) * t, we = wet0 + (this.wet - wet0) * t;
        const w = ln.w = (ln.w + 1) & mask;
        BL[w] = l[i]; BR[w] = r[i];
        let wl = 0, wr = 0;
        for (let v = 0; v < 3; v++) {
          if (v > 0 && g[v] === 0) continue;
          wl += g[v] * readLine(BL, mask, w, d[v] + (dn[v] - d[v]) * t);
          wr += g[v] * readLine(BR, mask, w, d[v + 3] + (dn[v + 3] - d[v + 3]) * t);
        }
        this.zl += ai * (wl - this.zl);
        this.zr += ai * (wr - this.zr);
        l[i] += s * (dr * l[i] + we * this.zl - l[i]);
        r[i] += s * (dr * r[i] + we * this.zr - r[i]);
      }
      d.set(dn);
    }
    clean() {
      this.zl = rest(this.zl); this.zr = rest(this.zr);
      let S = this.zl + this.zr + this.ph + this.swing;
      for (let t = 0; t < 6; t++) S += this.d[t];
      return S;
    }
  }

  class Vibrato {
    constructor(fs) { this.line = new Line(fs, 0.044); this.sp = new B.SongPhase(); this.top = fs * M.VB_MAX; this.rate = 5; this.clear(); }
    clear() { this.line.clear(); this.fade = 0; this.primed = false; this.lvl = 1; this.ph = 0; this.A = 0; this.d = 0; this.quiet = 0; this.sp.reset(); }
    run(b, p, rateT, beats, l, r) {
      const on = p.vbOn, ln = this.line;
      if (!on && this.fade === 0) { ln.write(l, r, b.live); return; }
      if (this.fade === 0) { this.primed = false; this.lvl = 0; this.quiet = 0; this.sp.locked = false; }
      const s0 = stepFade(this, on, b.fstep), s1 = this.fade;
      if (!this.primed) { this.rate = rateT; this.A = 0; this.d = 0; this.primed = true; }
      this.rate = glide(this.rate, rateT, b.kc, 1e-6);
      this.ph = lfo(this, b, beats, this.rate);
      const rise = p.vbRise;
      this.lvl = rise < 1 ? 1 : Math.min(1, this.lvl + b.m * 1000 / (rise * b.fs));
      const target = M.vbSwing(p.vbDepth * this.lvl, this.rate) * b.fs;
      this.A = Math.min(glide(this.A, target, b.kc, 1e-4), this.top);
      const d = this.d, d1 = this.A * (1 + Math.sin(TWO_PI * this.ph)), BL = ln.bl, BR = ln.br, mask = ln.mask;
      let pk = 0;
      for (let i = 0; i < b.live; i++) {
        const t = (i + 1) / b.m, s = s0 + (s1 - s0) * t, delay = d + (d1 - d) * t;
        const w = ln.w = (ln.w + 1) & mask;
        BL[w] = l[i]; BR[w] = r[i];
        pk = Math.max(pk, Math.abs(l[i]), Math.abs(r[i]));
        l[i] += s * (readLine(BL, mask, w, delay) - l[i]);
        r[i] += s * (readLine(BR, mask, w, delay) - r[i]);
      }
      this.d = d1;
      if (pk < 0.003) this.quiet += b.m;
      else if (pk > 0.01) { if (this.quiet > 0.08 * b.fs) this.lvl = 0; this.quiet = 0; }
    }
    clean() { return this.d + this.A + this.ph; }
  }

  class Tremolo {
    constructor(fs) {
      this.sp = new B.SongPhase(); this.a = 1 - Math.exp(-TWO_PI * M.TR_XOVER / fs);
      this.rate = 5; this.dep = 0; this.shp = 0; this.wA = 1; this.wP = 0; this.wH = 0;
      this.llo = this.lhi = this.rlo = this.rhi = 1;
      this.clear();
    }
    clear() { this.zl = this.zr = 0; this.fade = 0; this.primed = false; this.ph = 0; this.us = 0; this.sp.reset(); }
    run(b, p, rateT, beats, l, r) {
      const on = p.trOn;
      if (!on && this.fade === 0) return;
      const tA = p.trType === 'amp' ? 1 : 0, tP = p.trType === 'pan' ? 1 : 0, tH = p.trType === 'harm' ? 1 : 0;
      if (this.fade === 0 || !this.primed) this.zl = this.zr = 0;
      if (this.fade === 0) { this.primed = false; this.sp.locked = false; }
      const s0 = stepFade(this, on, b.fstep), s1 = this.fade;
      const depth = p.trDepth / 100, shape = p.trShape;
      if (!this.primed) { this.rate = rateT; this.dep = depth; this.shp = shape; this.wA = tA; this.wP = tP; this.wH = tH; }
      this.rate = glide(this.rate, rateT, b.kc, 1e-6);
      this.dep = glide(this.dep, depth, b.kc, 1e-5);
      this.shp = glide(this.shp, shape, b.kc, 1e-3);
      this.wA = glide(this.wA, tA, b.kc, 1e-4);
      this.wP = glide(this.wP, tP, b.kc, 1e-4);
      this.wH = glide(this.wH, tH, b.kc, 1e-4);
      this.ph = lfo(this, b, beats, this.rate);
      const raw = M.trWave(this.ph, this.shp);
      const u = this.primed ? this.us + (raw - this.us) * (1 - Math.exp(-b.m / (b.fs * 0.001))) : raw;
      this.us = u;
      const dd = this.dep, gA = M.trAmp(dd, u), gPl = M.trPanL(dd, u), gPr = M.trPanR(dd, u), gHh = 1 - dd * (1 + u) / 2;
      const wA = this.wA, wP = this.wP, wH = this.wH;
      const llo1 = wA * gA + wP * gPl + wH * gA, lhi1 = wA * gA + wP * gPl + wH * gHh;
      const rlo1 = wA * gA + wP * gPr + wH * gA, rhi1 = wA * gA + wP * gPr + wH * gHh;
      if (!this.primed) { this.llo = llo1; this.lhi = lhi1; this.rlo = rlo1; this.rhi = rhi1; this.primed = true; }
      const llo = this.llo, lhi = this.lhi, rlo = this.rlo, rhi = this.rhi, a = this.a;
      for (let i = 0; i < b.live; i++) {
        const t = (i + 1) / b.m, s = s0 + (s1 - s0) * t;
        const gll = llo + (llo1 - llo) * t, glh = lhi + (lhi1 - lhi) * t, grl = rlo + (rlo1 - rlo) * t, grh = rhi + (rhi1 - rhi) * t;
        this.zl += a * (l[i] - this.zl);
        this.zr += a * (r[i] - this.zr);
        l[i] += s * (this.zl * gll + (l[i] - this.zl) * glh - l[i]);
        r[i] += s * (this.zr * grl + (r[i] - this.zr) * grh - r[i]);
      }
      this.llo = llo1; this.lhi = lhi1; this.rlo = rlo1; this.rhi = rhi1;
    }
    clean() {
      this.zl = rest(this.zl); this.zr = rest(this.zr);
      return this.zl + this.zr + this.ph + this.us + this.llo + this.lhi + this.rlo + this.rhi;
    }
  }

  const SPEEDS = { slow: 0, fast: 1, brake: 2 };
  function spin(cur, target, up, down, m, fs) {
    const tau = target > cur ? up : down;
    const v = cur + (target - cur) * (1 - Math.exp(-m / (fs * tau)));
    return Math.abs(target - v) < (target === 0 ? 0.02 : 1e-4) ? target : v;
  }
  const keepFinite = (v) => Number.isFinite(v) ? v : 0;

  // The cabinet: its amplifier at four times the rate (antialiased tanh), RO_LAT samples late, the
  // plain sound kept as late beside it so the fade to and from the cabinet stays lined up.
  class Rotary {
    constructor(fs) {
      this.size = lineSizeFor(fs * 0.004 + 16); this.mask = this.size - 1; this.w = 0;
      this.bm = new Float32Array(this.size);
      this.os = new B.Oversampler(); this.adaa = new B.Adaa(B.curves.tanh.f, B.curves.tanh.F);
      this.ringL = new Float64Array(128); this.ringR = new Float64Array(128); this.rpos = 0;
      this.dist = 40; this.kd = 1; this.gh = 1; this.gd = 1;
      this.dl = new Float64Array(4); this.gn = new Float64Array(4); this.at = new Float64Array(2);
      this.hpC = B.biquad('highpass', Math.min(M.RO.crossover, 0.45 * fs), 0.5, fs);
      this.lpC = B.biquad('lowpass', Math.min(M.RO.crossover, 0.45 * fs), 0.5, fs);
      this.hpL = [0, 0]; this.hpR = [0, 0]; this.lpL = [0, 0]; this.lpR = [0, 0];
      this.states = [this.hpL, this.hpR, this.lpL, this.lpR];
      this.D1 = new Float64Array(4); this.q1 = new Float64Array(4); this.t1 = new Float64Array(2); this.c = new Float64Array(4);
      this.stage = (v) => this.adaa.flat(v);
      this.hA = this.dA = this.hS = this.dS = 0;
      this.hold = 0;
      this.clear();
    }
    clearStates() {
      for (const s of this.states) s[0] = s[1] = 0;
      this.tL = this.tR = 0;
    }
    clear() {
      this.os.reset(); this.adaa.reset(); this.ringL.fill(0); this.ringR.fill(0);
      this.bm.fill(0); this.clearStates();
      this.fade = 0; this.primed = false;
      this.hA = keepFinite(this.hA); this.dA = keepFinite(this.dA); this.hS = keepFinite(this.hS); this.dS = keepFinite(this.dS);
    }
    // Its delay went in or out: everything it holds starts over; at the very first run it is in at once.
    rearm(first, fs) {
      this.os.reset(); this.adaa.reset();
      this.ringL.fill(0); this.ringR.fill(0);
      this.bm.fill(0); this.clearStates();
      this.primed = false;
      this.fade = first ? 1 : 0;
      this.hold = first ? 0 : RO_LAT + Math.round(fs * 0.004);
    }
    halt() { this.hA = this.dA = this.hS = this.dS = 0; }
    run(b, p, l, r) {
      const m = b.m, on = p.roOn, ringL = this.ringL, ringR = this.ringR;
      if (!on && this.fade === 0) {
        // Out of the sound but in circuit: the plain sound still comes RO_LAT samples late.
        for (let i = 0; i < m; i++) {
          const j = this.rpos, jl = (j - RO_LAT) & 127;
          ringL[j] = l[i]; ringR[j] = r[i];
          this.rpos = (j + 1) & 127;
          this.os.step((l[i] + r[i]) / 2 * this.kd, this.stage);
          this.w = (this.w + 1) & this.mask;
          this.bm[this.w] = (ringL[jl] + ringR[jl]) / 2;
          l[i] = ringL[jl]; r[i] = ringR[jl];
        }
        return;
      }
      if (this.fade === 0) { this.clearStates(); this.primed = false; }
      let s0 = this.fade, s1 = this.fade;
      if (this.hold > 0) this.hold -= m;
      else { s0 = stepFade(this, on, b.fstep); s1 = this.fade; }
      const speed = SPEEDS[p.roSpeed] || 0;
      const tH = M.RO.horn.speeds[speed], tD = M.RO.drum.speeds[speed];
      const kdT = M.roDrive(p.roDrive), bal = p.roBalance / 100;
      const ghT = bal < 0 ? 1 + bal : 1, gdT = bal > 0 ? 1 - bal : 1;
      if (!this.primed) { this.dist = p.roDist; this.kd = kdT; this.gh = ghT; this.gd = gdT; this.hS = tH; this.dS = tD; }
      this.hS = spin(this.hS, tH, M.RO.horn.up, M.RO.horn.down, m, b.fs);
      this.dS = spin(this.dS, tD, M.RO.drum.up, M.RO.drum.down, m, b.fs);
      this.hA = frac(this.hA + this.hS * m / b.fs);
      this.dA = frac(this.dA - this.dS * m / b.fs);
      this.dist = glide(this.dist, p.roDist, b.kc, 1e-3);
      const amH = M.roAmHorn(this.dist), amD = M.roAmDrum(this.dist), spr = M.roSpread(this.dist);
      const mkH = 1 / Math.sqrt(1 - amH / 2), mkD = 1 / Math.sqrt(1 - amD / 2);
      const dopH = M.RO.horn.doppler * b.fs / 1000, dopD = M.RO.drum.doppler * b.fs / 1000;
      const c = this.c, D1 = this.D1, q1 = this.q1, t1 = this.t1;
      c[0] = Math.cos(TWO_PI * (this.hA + spr)); c[1] = Math.cos(TWO_PI * (this.hA - spr));
      c[2] = Math.cos(TWO_PI * (this.dA + spr)); c[3] = Math.cos(TWO_PI * (this.dA - spr));
      this.gh = glide(this.gh, ghT, b.kc, 1e-5);
      this.gd = glide(this.gd, gdT, b.kc, 1e-5);
      for (let k = 0; k < 2; k++) {
        D1[k] = dopH + 3 - dopH * c[k];
        D1[k + 2] = dopD + 3 - dopD * c[k + 2];
        q1[k] = this.gh * mkH * (1 - amH * (1 - c[k]) / 2);
        q1[k + 2] = this.gd * mkD * (1 - amD * (1 - c[k + 2]) / 2);
        t1[k] = 1 - Math.exp(-TWO_PI * (2500 + 2750 * (1 + c[k])) / b.fs);
      }
      if (!this.primed) { this.dl.set(D1); this.gn.set(q1); this.at.set(t1); this.primed = true; }
      const kd0 = this.kd;
      this.kd = glide(this.kd, kdT, b.kc, 1e-5);
      const mk0 = Math.pow(kd0, -0.55), mk1 = Math.pow(this.kd, -0.55);
      const line = this.bm, mask = this.mask, dl = this.dl, gn = this.gn, at = this.at;
      for (let i = 0; i < m; i++) {
        const t = (i + 1) / m, s = s0 + (s1 - s0) * t;
        const drive = kd0 + (this.kd - kd0) * t, mk = mk0 + (mk1 - mk0) * t;
        const j = this.rpos, jl = (j - RO_LAT) & 127;
        ringL[j] = l[i]; ringR[j] = r[i];
        this.rpos = (j + 1) & 127;
        const xl = ringL[jl], xr = ringR[jl], x = (xl + xr) / 2;
        const amp = this.os.step((l[i] + r[i]) / 2 * drive, this.stage) * mk;
        const w = this.w = (this.w + 1) & mask;
        line[w] = x + s * (amp - x);
        if (s === 0) { l[i] = xl; r[i] = xr; continue; }
        const hl = B.filt(this.hpC, this.hpL, readLine(line, mask, w, dl[0] + (D1[0] - dl[0]) * t));
        const hr = B.filt(this.hpC, this.hpR, readLine(line, mask, w, dl[1] + (D1[1] - dl[1]) * t));
        const dlo = B.filt(this.lpC, this.lpL, readLine(line, mask, w, dl[2] + (D1[2] - dl[2]) * t));
        const dro = B.filt(this.lpC, this.lpR, readLine(line, mask, w, dl[3] + (D1[3] - dl[3]) * t));
        this.tL += (at[0] + (t1[0] - at[0]) * t) * (-hl - this.tL);
        this.tR += (at[1] + (t1[1] - at[1]) * t) * (-hr - this.tR);
        const yl = (gn[0] + (q1[0] - gn[0]) * t) * this.tL + (gn[2] + (q1[2] - gn[2]) * t) * dlo;
        const yr = (gn[1] + (q1[1] - gn[1]) * t) * this.tR + (gn[3] + (q1[3] - gn[3]) * t) * dro;
        l[i] = xl + s * (yl - xl);
        r[i] = xr + s * (yr - xr);
      }
      this.dl.set(D1); this.gn.set(q1); this.at.set(t1);
    }
    clean() {
      let S = 0;
      const states = this.states;
      for (let k = 0; k < states.length; k++) { B.flush(states[k]); S += states[k][0]; }
      this.tL = rest(this.tL); this.tR = rest(this.tR);
      S += this.tL + this.tR + this.hA + this.dA + this.hS + this.dS + this.kd;
      for (let k = 0; k < 4; k++) S += this.dl[k];
      return S;
    }
  }

  const roundHalfUp = (x) => Math.floor(x + 0.5);
  const Q1 = 0.5412, Q2 = 1.3066, DB_MASK = 2047;
  const OC_LEVELS = ['ocSub1', 'ocSub2', 'ocUp'];

  // Three pitch shifters on one line, each with two read heads taking turns and jumping whole
  // periods of the note found by autocorrelation near 8 kHz; the plain sound comes out late.
  class Octave {
    constructor(fs, latency) {
      this.fs = fs; this.lat = latency;
      this.size = lineSizeFor(fs * 0.12 + 64); this.mask = this.size - 1; this.hi = this.size - 8; this.w = 0;
      this.bl = new Float32Array(this.size); this.br = new Float32Array(this.size);
      this.ul = new Float32Array(this.size); this.ur = new Float32Array(this.size);
      this.D = Math.max(1, roundHalfUp(fs / 8000));
      const fd = fs / this.D;
      this.tmax = Math.ceil(fd / M.OC_FMIN);
      this.nw = roundHalfUp(fd * 0.02);
      this.hop = Math.max(8, roundHalfUp(fd * 0.01));
      this.tmin = Math.max(2, Math.floor(fd / 1300));
      this.aa1 = B.biquad('lowpass', fs * 0.2, Q1, fs); this.aa2 = B.biquad('lowpass', fs * 0.2, Q2, fs);
      this.d1 = B.biquad('lowpass', Math.min(1800, 0.45 * fs), Q1, fs); this.d2 = B.biquad('lowpass', Math.min(1800, 0.45 * fs), Q2, fs);
      this.hpA = 1 - Math.exp(-TWO_PI * 30 / fs);
      this.z = [[0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0]]; // zl1 zl2 zr1 zr2 dz1 dz2
      this.db = new Float32Array(DB_MASK + 1); this.dw = 0;
      this.lin = new Float64Array(this.tmax + this.nw + 8); this.r = new Float64Array(this.tmax + 4);
      this.win = new Float32Array(1026);
      for (let i = 0; i < 1026; i++) { const s = Math.sin(PI * i / 1024); this.win[i] = s * s; }
      const wander = fs * M.OC_WANDER / 1000;
      this.sh = M.OC_VOICES.map(([ratio, grain]) => {
        const inc = 1 - ratio, tg = grain * fs / 1000;
        return { inc, tg, dph: 1 / tg, S: inc > 0 ? wander + 2 : wander + tg * (-inc) + 2, ph: 0, dA: 0, dB: 0, lvl: 0 };
      });
      this.dryG = 1;
      this.clear();
    }
    restVoices() { for (const v of this.sh) { v.ph = 0; v.dA = v.S; v.dB = v.S + v.inc * v.tg / 2; v.lvl = 0; } }
    clearFinder() { for (const s of this.z) s[0] = s[1] = 0; this.db.fill(0); this.dn = this.hopN = 0; this.per = this.hz = this.clar = 0; this.primed = false; }
    clear() {
      this.bl.fill(0); this.br.fill(0); this.ul.fill(0); this.ur.fill(0);
      this.clearFinder(); this.hpz = 0; this.lev = 0;
      this.restVoices();
    }
    finderSample(mono) {
      this.hpz += this.hpA * (mono - this.hpz);
      const v = B.filt(this.d2, this.z[5], B.filt(this.d1, this.z[4], mono - this.hpz));
      if (++this.dn >= this.D) { this.dn = 0; this.dw = (this.dw + 1) & DB_MASK; this.db[this.dw] = v; return true; }
      return false;
    }
    prime() {
      const n = Math.min(this.size - 4, roundHalfUp(this.fs * 0.1)), z = this.z;
      this.clearFinder();
      const j = (this.w - n + 1) & this.mask;
      this.hpz = this.bl[j] + this.br[j];
      for (let k = n - 1; k >= 0; k--) {
        const i = (this.w - k) & this.mask;
        this.ul[i] = B.filt(this.aa2, z[1], B.filt(this.aa1, z[0], this.bl[i]));
        this.ur[i] = B.filt(this.aa2, z[3], B.filt(this.aa1, z[2], this.br[i]));
        this.finderSample(this.bl[i] + this.br[i]);
      }
      this.restVoices();
      this.findPitch();
    }
    write(l, r, m) { for (let i = 0; i < m; i++) { this.w = (this.w + 1) & this.mask; this.bl[this.w] = l[i]; this.br[this.w] = r[i]; } }
    jump(v, other) {
      const P = this.per;
      if (!(P > 4)) return v.S;
      if (v.inc > 0) {
        const k = Math.max(0, roundHalfUp((other - v.S) / P));
        let d = other - k * P;
        if (d < 2 && k > 0) d += P;
        return (d < 2 || d > v.S + 2 * P + v.tg) ? v.S : d;
      }
      const k = Math.max(0, roundHalfUp((v.S - other) / P));
      let d = other + k * P;
      const need = v.tg * (-v.inc) + 2;
      if (d < need) d += P * Math.ceil((need - d) / P);
      return d > v.S + 2 * P + v.tg ? v.S : d;
    }
    // dryL/dryR, when given, receive the late plain sound.
    run(b, p, l, r, dryL, dryR, off, accL, accR) {
      const m = b.m, z = this.z, mask = this.mask, BL = this.bl, BR = this.br;
      if (!this.primed) { this.dryG = p.ocDry / 100; for (let k = 0; k < 3; k++) this.sh[k].lvl = p[OC_LEVELS[k]] / 100; this.primed = true; }
      const g0 = this.dryG, g1 = glide(g0, p.ocDry / 100, b.kc, 1e-5);
      this.dryG = g1;
      const w0 = this.w;
      for (let i = 0; i < m; i++) {
        const w = this.w = (this.w + 1) & mask, x = l[i], y = r[i];
        BL[w] = x; BR[w] = y;
        this.ul[w] = B.filt(this.aa2, z[1], B.filt(this.aa1, z[0], x));
        this.ur[w] = B.filt(this.aa2, z[3], B.filt(this.aa1, z[2], y));
        if (this.finderSample(x + y) && ++this.hopN >= this.hop) { this.hopN = 0; this.findPitch(); }
        const yl = BL[(w - this.lat) & mask], yr = BR[(w - this.lat) & mask];
        if (dryL) { dryL[off + i] = yl; dryR[off + i] = yr; }
        const g = g0 + (g1 - g0) * (i + 1) / m;
        accL[i] = g * yl; accR[i] = g * yr;
      }
      const win = this.win;
      for (let k = 0; k < 3; k++) {
        const v = this.sh[k], l0 = v.lvl, l1 = glide(l0, p[OC_LEVELS[k]] / 100, b.kc, 1e-5);
        v.lvl = l1;
        if (l0 === 0 && l1 === 0) continue;
        const LL = k === 2 ? this.ul : BL, LR = k === 2 ? this.ur : BR;
        for (let i = 0; i < m; i++) {
          const wi = (w0 + 1 + i) & mask, p0 = v.ph;
          v.ph += v.dph;
          if (v.ph >= 1) { v.ph -= 1; v.dA = this.jump(v, v.dB); } else if (p0 < 0.5 && 0.5 <= v.ph) v.dB = this.jump(v, v.dA);
          v.dA = clamp(v.dA + v.inc, 1, this.hi);
          v.dB = clamp(v.dB + v.inc, 1, this.hi);
          const x = v.ph * 1024, xi = Math.min(1024, Math.floor(x));
          const gA = win[xi] + (x - xi) * (win[xi + 1] - win[xi]), gB = 1 - gA;
          const lev1 = l0 + (l1 - l0) * (i + 1) / m;
          accL[i] += lev1 * (gA * readLine(LL, mask, wi, v.dA) + gB * readLine(LL, mask, wi, v.dB));
          accR[i] += lev1 * (gA * readLine(LR, mask, wi, v.dA) + gB * readLine(LR, mask, wi, v.dB));
        }
      }
    }
    findPitch() {
      const nw = this.nw, tmax = this.tmax, tmin = this.tmin, lin = this.lin, r = this.r, count = nw + tmax + 2;
      for (let k = 0; k < count; k++) lin[k] = this.db[(this.dw - k) & DB_MASK];
      let e0 = 0;
      for (let k = 0; k < nw; k++) e0 += lin[k] * lin[k];
      this.lev = Math.sqrt(e0 / nw) * 0.5;
      if (e0 < nw * 1e-9) { this.hz = this.clar = 0; return; }
      let et = e0;
      for (let t = 0; t <= tmin - 2; t++) et += lin[t + nw] * lin[t + nw] - lin[t] * lin[t];
      for (let t = tmin - 1; t <= tmax + 1; t++) {
        let c = 0;
        for (let k = 0; k < nw; k++) c += lin[k] * lin[k + t];
        r[t] = 2 * c / (e0 + et + 1e-30);
        et += lin[t + nw] * lin[t + nw] - lin[t] * lin[t];
      }
      let t0 = tmin;
      while (t0 <= tmax && r[t0] > 0.3) t0++;
      t0 = Math.max(t0, tmin + 1);
      let best = -1, bestV = -2;
      for (let t = t0; t <= tmax - 1; t++) if (r[t] > bestV && r[t] >= r[t - 1] && r[t] > r[t + 1]) { best = t; bestV = r[t]; }
      if (best < 0) { this.hz = this.clar = 0; return; }
      let pv = bestV, p = best;
      for (let t = t0; t <= best; t++) {
        const a = r[t - 1], bv = r[t], c = r[t + 1];
        if (!(bv >= a && bv > c)) continue;
        const den = a - 2 * bv + c, dx = den < 0 ? 0.5 * (a - c) / den : 0, top = bv - 0.25 * (a - c) * dx;
        if (top >= 0.9 * bestV) { pv = top; p = t + dx; break; }
      }
      for (let q = 2; q <= 63; q++) {
        const t = roundHalfUp(q * p);
        if (t >= tmax) break;
        let u = t;
        if (r[t - 1] > r[u]) u = t - 1;
        if (r[t + 1] > r[u]) u = t + 1;
        if (u <= tmin || u >= tmax) break;
        const a = r[u - 1], bv = r[u], c = r[u + 1];
        if (bv < a || bv < c || bv < 0.85 * pv) break;
        const den = a - 2 * bv + c;
        p = (u + (den < 0 ? 0.5 * (a - c) / den : 0)) / q;
      }
      this.per = p * this.D;
      if (pv > 0.9) { this.hz = this.fs / this.per; this.clar = Math.min(1, pv); }
      else { this.hz = 0; this.clar = Math.max(0, pv); }
    }
    clean() {
      let S = 0;
      const z = this.z, sh = this.sh;
      for (let k = 0; k < z.length; k++) { B.flush(z[k]); S += z[k][0]; }
      this.hpz = rest(this.hpz);
      S += this.hpz + this.per + this.dryG;
      for (let k = 0; k < sh.length; k++) S += sh[k].dA + sh[k].dB;
      return S;
    }
  }

  const SETTINGS = {
    sync: { bool: true, def: false }, tempo: { min: 40, max: 240, def: 120 },
    ocOn: { bool: true, def: false }, ocSub1: { min: 0, max: 100, def: 70 }, ocSub2: { min: 0, max: 100, def: 0 },
    ocUp: { min: 0, max: 100, def: 0 }, ocDry: { min: 0, max: 100, def: 100 },
    phOn: { bool: true, def: false }, phStages: { options: ['s4', 's6', 's8', 's12'], def: 's4' },
    phRate: { min: 0.02, max: 10, def: 0.5 }, phDepth: { min: 0, max: 100, def: 60 }, phCentre: { min: 100, max: 4000, def: 700 },
    phFeedback: { min: -95, max: 95, def: 30 }, phMix: { min: 0, max: 100, def: 50 },
    flOn: { bool: true, def: false }, flRate: { min: 0.02, max: 10, def: 0.25 }, flDepth: { min: 0, max: 100, def: 70 },
    flManual: { min: 0.2, max: 10, def: 2 }, flFeedback: { min: -95, max: 95, def: 50 }, flMix: { min: 0, max: 100, def: 50 },
    chOn: { bool: true, def: false }, chMode: { options: ['two', 'three', 'dim'], def: 'two' },
    chRate: { min: 0.05, max: 10, def: 0.6 }, chDepth: { min: 0, max: 100, def: 50 }, chTone: { min: 1000, max: 16000, def: 8000 },
    chMix: { min: 0, max: 100, def: 50 },
    vbOn: { bool: true, def: false }, vbRate: { min: 0.5, max: 12, def: 5.5 }, vbDepth: { min: 0, max: 100, def: 30 },
    vbRise: { min: 0, max: 2000, def: 0 },
    trOn: { bool: true, def: false }, trType: { options: ['amp', 'pan', 'harm'], def: 'amp' },
    trRate: { min: 0.1, max: 20, def: 5 }, trDepth: { min: 0, max: 100, def: 60 }, trShape: { min: 0, max: 100, def: 0 },
    roOn: { bool: true, def: false }, roSpeed: { options: ['slow', 'fast', 'brake'], def: 'slow' },
    roDrive: { min: 0, max: 100, def: 20 }, roBalance: { min: -100, max: 100, def: 0 }, roDist: { min: 0, max: 100, def: 40 },
  };
  const allZero = (a) => { for (let i = 0; i < a.length; i++) if (a[i] !== 0) return false; return true; };
  const lineEmpty = (ln) => allZero(ln.bl) && allZero(ln.br);
  // The effects whose activity the report's bits 1 to 6 show.
  const ACTS = ['ph', 'fl', 'ch', 'vb', 'tr', 'ro'];
  const MOVERS = [['ph', 'phRate'], ['fl', 'flRate'], ['ch', 'chRate'], ['vb', 'vbRate'], ['tr', 'trRate']];

  class VerdaneFxboard extends B.VerdaneProcessor {
    constructor() { super(SETTINGS); }

    start() {
      const fs = this.fs;
      this.kFull = 1 - Math.exp(-32 / (fs * 0.02));
      this.ksFull = 1 - Math.exp(-32 / (fs * 0.06));
      this.ocLat = M.ocLatency(fs);
      this.latSeen = 0;
      this.first = true;
      this.fx = { oc: new Octave(fs, this.ocLat), ph: new Phaser(), fl: new Flanger(fs), ch: new Chorus(fs), vb: new Vibrato(fs), tr: new Tremolo(fs), ro: new Rotary(fs) };
      this.accL = new Float64Array(32); this.accR = new Float64Array(32);
      this.bufL = new Float64Array(32); this.bufR = new Float64Array(32);
      // m samples in the block; live of them worked sample by sample (none while the board rests:
      // then its effects move on their settings, glides and clocks alone).
      this.blk = { fs, m: 32, live: 32, kc: this.kFull, ks: this.ksFull, fstep: 0, pos: { playing: false, hasPosition: false, bpm: 120, ppq: 0 } };
      this.rates = {}; this.beats = {}; this.rateState = { sync: false, tempo: 120 };
      this.setRates(this.p.tempo);
    }

    // The rate and note length of each moving effect at this tempo.
    setRates(bpm) {
      this.bpmUsed = bpm;
      this.dirty = false;
      const s = this.rateState;
      s.sync = this.p.sync;
      s.tempo = bpm;
      for (let i = 0; i < MOVERS.length; i++) {
        const k = MOVERS[i][0], key = MOVERS[i][1], lo = M.RANGE[k][0], hi = M.RANGE[k][1];
        this.rates[k] = M.rateOf(s, this.p[key], lo, hi);
        this.beats[k] = M.beatsOf(s, this.p[key], lo, hi);
      }
    }

    changed() { this.dirty = true; }

    ocIn() { return this.lat >= this.ocLat; }
    roIn() { return this.lat - (this.ocIn() ? this.ocLat : 0) === RO_LAT; }

    latencyFor(p) { return (p.ocOn ? this.ocLat : 0) + (p.roOn ? RO_LAT : 0); }

    clearAll() { for (const k of M.ORDER) this.fx[k].clear(); }

    reset() {
      if (this.lat === this.latSeen) { this.clearAll(); return; }
      const before = this.latSeen, ocWas = before >= this.ocLat, roWas = before - (ocWas ? this.ocLat : 0) === RO_LAT;
      this.latSeen = this.lat;
      if (this.ocIn() && !ocWas) this.fx.oc.prime();
      if (this.roIn() !== roWas) this.fx.ro.rearm(!this.started, this.fs);
    }

    run(L, R, n) {
      const p = this.p, h = this.host, fs = this.fs, fx = this.fx;
      const bpm = h.hasBpm && Number.isFinite(h.bpm) ? clamp(h.bpm, 20, 999) : p.tempo;
      if (bpm !== this.bpmUsed || this.dirty) this.setRates(bpm);
      const ocIn = this.ocIn(), roIn = this.roIn(), b = this.blk, pos = b.pos;
      pos.playing = h.playing; pos.hasPosition = h.hasPosition; pos.bpm = bpm;
      const beatsPerSample = bpm / 60 / fs;
      const ppq0 = h.ppq - (ocIn ? this.ocLat * beatsPerSample : 0);
      const dryL = roIn ? null : this.dryL, dryR = roIn ? null : this.dryR;
      const accL = this.accL, accR = this.accR, l = this.bufL, r = this.bufR;
      for (let off = 0; off < n; off += 32) {
        const m = Math.min(32, n - off), live = this.resting ? 0 : m;
        b.m = m; b.live = live;
        b.kc = m === 32 ? this.kFull : 1 - Math.exp(-m / (fs * 0.02));
        b.ks = m === 32 ? this.ksFull : 1 - Math.exp(-m / (fs * 0.06));
        b.fstep = m / (fs * 0.008);
        pos.ppq = ppq0 + off * beatsPerSample;
        for (let i = 0; i < live; i++) { l[i] = L[off + i]; r[i] = R[off + i]; }
        if (ocIn) {
          fx.oc.run(b, p, l, r, dryL, dryR, off, accL, accR);
          for (let i = 0; i < m; i++) { l[i] = accL[i]; r[i] = accR[i]; }
        } else fx.oc.write(l, r, live);
        fx.ph.run(b, p, this.rates.ph, this.beats.ph, l, r);
        fx.fl.run(b, p, this.rates.fl, this.beats.fl, l, r);
        fx.ch.run(b, p, this.rates.ch, this.beats.ch, l, r);
        fx.vb.run(b, p, this.rates.vb, this.beats.vb, l, r);
        fx.tr.run(b, p, this.rates.tr, this.beats.tr, l, r);
        if (roIn) fx.ro.run(b, p, l, r);
        for (let i = 0; i < live; i++) { L[off + i] = l[i]; R[off + i] = r[i]; }
      }
      this.cleanAndCheck(roIn);
    }

    // At rest on silence: neither the octave nor the rotary in circuit, every line of the moving
    // effects empty and the memories of those in circuit or fading holding exactly zero (one
    // switched out starts its memories again when it comes back). Silence through them then
    // leaves them as they are: only their settings, glides and clocks move on (see slept).
    settled() {
      const fx = this.fx, p = this.p, ph = fx.ph, fl = fx.fl, ch = fx.ch, tr = fx.tr, oc = fx.oc;
      if (this.lat !== 0 || p.ocOn || p.roOn) return false;
      if (ph.fade > 0 && (ph.lastL !== 0 || ph.lastR !== 0 || !allZero(ph.zl) || !allZero(ph.zr))) return false;
      if ((fl.fade > 0 && (fl.lpL !== 0 || fl.lpR !== 0)) || (ch.fade > 0 && (ch.zl !== 0 || ch.zr !== 0))
        || (tr.fade > 0 && (tr.zl !== 0 || tr.zr !== 0))) return false;
      if (!lineEmpty(fx.fl.line) || !lineEmpty(fx.ch.line) || !lineEmpty(fx.vb.line)) return false;
      return allZero(oc.bl) && allZero(oc.br) && allZero(oc.ul) && allZero(oc.ur);
    }

    // The blocks rested through: run with no sample worked (this.resting is set).
    slept(n) { this.run(this.L, this.R, n); }

    // Tiny states are put to rest; a running state that ran away clears the board.
    cleanAndCheck(roIn) {
      const fx = this.fx;
      let S = 0;
      if (this.lat >= 1) S += fx.oc.clean();
      for (let i = 0; i < MOVERS.length; i++) { const e = fx[MOVERS[i][0]]; if (e.fade > 0) S += e.clean(); }
      if (roIn && fx.ro.fade > 0) S += fx.ro.clean();
      if (!(S > -1e12 && S < 1e12)) { fx.ro.halt(); this.clearAll(); }
    }

    report() {
      const fx = this.fx, fs = this.fs, ocIn = this.ocIn();
      let act = ocIn ? 1 : 0;
      for (let i = 0; i < ACTS.length; i++) if (fx[ACTS[i]].fade > 0) act |= 2 << i;
      const vb = fx.vb, vbMs = vb.A * 1000 / fs;
      return {
        act, chPh: fx.ch.ph, chSw: fx.ch.swing * 1000 / fs, flPh: fx.fl.ph, flL: fx.fl.dL * 1000 / fs, flR: fx.fl.dR * 1000 / fs,
        phPh: fx.ph.ph, phL: fx.ph.fcL, phR: fx.ph.fcR, trPh: fx.tr.ph, trL: fx.tr.llo, trR: fx.tr.rlo, trU: fx.tr.us,
        vbPh: vb.ph, vbCt: vb.A > 0 ? M.centsOf(vbMs, vb.rate) : 0, vbMs,
        roHA: fx.ro.hA, roDA: fx.ro.dA, roHS: fx.ro.hS, roDS: fx.ro.dS,
        ocHz: ocIn ? fx.oc.hz : 0, ocCl: ocIn ? fx.oc.clar : 0, ocLv: ocIn ? fx.oc.lev : 0,
      };
    }
  }

  registerProcessor('verdane-fxboard', VerdaneFxboard);
  return VerdaneFxboard;
}
