// The tape machine for the browser preview. verdaneTapeMath holds the machine's maths: its tables,
// the tape step, the filter and head designs, the latency rule, and measures the face draws with;
// verdaneTapeWorklet(B, M), given the effect frame's blocks B and those maths M, defines the
// worklet processor "verdane-tape": the plug-in's tape machine, the same record path, hysteretic
// tape with its bias field, transport, head, noise, crosstalk, hum and automatic gain, sample for
// sample. Both functions are turned into text for the worklet, so each uses nothing from outside
// but its arguments and the built-ins.

function verdaneTapeMath() {
  'use strict';

  const REF = 0.12589254117941673;   // 10^(-18/20): 0 VU, a sine with this peak
  const TAPS = 63, HC = 31;          // head filter taps, and its delay
  const NS = 40;                     // numbers kept per channel (32 in use)
  const TIERS_MS = [0.5, 2, 8, 25];  // the wobble's room; a tier holds while the excursion is 0.6 of it
  const STOP_START = 0.5;            // the reels restart in this share of the stop time
  const FLUT2 = 2.7, FLUT2_AMP = 0.35;
  const DRIFT_HZ = 0.5, DRIFT_RMS = 0.25;
  const SCRAPE_RMS = 0.3, SCRAPE_Q = 3;
  const XT_HZ = 250, XT_FLAT = 0.3;

  const SPEED_KEYS = ['ips7', 'ips15', 'ips30'];
  const SPEED_IPS = [7.5, 15, 30];
  const SPEEDS = ['7.5 ips', '15 ips', '30 ips'];
  const WOW_HZ = [0.55, 1.1, 2.0], FLUT_HZ = [6, 8.5, 12], SCRAPE_HZ = [2400, 3400, 4800];
  const DEPTH = [1.4, 1, 0.75], HISS_OFFSET = [3, 0, -2], REEL_TURN = [1.1, 0.55, 0.275];

  const MACHINE_KEYS = ['studio', 'master', 'tube', 'cassette'];
  const row = (name, short, note, v) => ({ name, short, note, div: v[0], q: v[1], k: v[2], c: v[3], al: v[4], acal: v[5],
    href: v[6], ev: v[7], fb15: v[8], bump: v[9], hp: v[10], hpMax: v[11], gap: v[12], space: v[13], thick: v[14],
    hiss: v[15], wow: v[16], flut: v[17] });
  const MACHINES = {
    studio: row('Studio deck', 'Studio', 'The house machine: even, a soft bump and a little wow.',
      [1, 0.5, 0.6, 0.15, 0.03, 0.45, 0.3, 0, 55, 1.5, 0.26, 40, 3.0, 0.35, 1.2, -83, 0.03, 0.02]),
    master: row('Mastering deck', 'Master', 'Wide, quiet and steady: the cleanest transport and the finest gap.',
      [1, 0.4, 0.5, 0.2, 0.03, 0.45, 0.24, 0, 45, 1.0, 0.26, 40, 2.0, 0.2, 0.7, -88, 0.02, 0.015]),
    tube: row('Tube recorder', 'Tube', 'Valve electronics: a fat bump, even harmonics and more flutter.',
      [1, 0.25, 0.7, 0.12, 0.03, 0.45, 0.36, 0.085, 65, 2.6, 0.3, 35, 5.0, 0.5, 1.8, -76, 0.06, 0.04]),
    cassette: row('Cassette', 'Cassette', 'A quarter of the speed: hiss, a high bump and a wavering pitch.',
      [4, 0.8, 0.8, 0.1, 0.03, 0.5, 0.42, 0.03, 360, 2.0, 0.7, 34, 1.2, 0.08, 0.25, -66, 0.25, 0.15]),
  };
  const EQ_KEYS = ['nab', 'iec'];
  const EQS = { nab: { name: 'NAB', mains: 60 }, iec: { name: 'IEC', mains: 50 } };

  // Positions in a channel's numbers: the tape's own, then the path's filter and meter states.
  const S = { Mi: 0, M: 1, H: 2, invK: 3, last: 4, e1: 5, e2: 6, A: 7, k: 8, c: 9, alpha: 10, tail: 11, inp: 12,
    out: 13, zPe: 14, zDe: 15, P1: 16, P2: 17, zLu: 18, zLd: 19, zHiss: 20, xl: 21, zTilt: 22, bq: 23, vu: 29,
    peak: 30, h8: 31 };

  const tapeOver = (fs) => (fs < 70000 ? 8 : 4);

  function newState() {
    const s = new Float64Array(NS);
    s[S.invK] = 1; s[S.k] = 1;
    return s;
  }

  function setTape(s, ms) {
    s[S.k] = ms.k; s[S.invK] = 1 / ms.k; s[S.c] = ms.c; s[S.alpha] = ms.al; s[S.tail] = (1 - ms.q) / 3;
  }

  // The machine's curve at v: tabulated over 0..16, beyond it 1 - tail / v; odd.
  function curveAt(cv, v) {
    const neg = v < 0, a = neg ? -v : v;
    let y;
    if (a >= 15.99) y = 1 - cv.tail / a;
    else {
      const x = a * 256, j = x | 0, f = x - j, t = cv.table;
      y = t[j] + (t[j + 1] - t[j]) * f;
    }
    return neg ? -y : y;
  }

  // curveAt at table position x = 256 v + 4096, from the signed table (the last places may differ).
  function curveAtSpread(cv, x) {
    return spreadAt(cv.spread, cv.tail, x);
  }
  // The same read from the signed table t and the tail, which a loop holds on to.
  function spreadAt(t, tail, x) {
    if (x > 2.56 && x < 8189.44) {
      const j = x | 0, f = x - j, k = 2 * j;
      return t[k] + t[k + 1] * f;
    }
    const v = (x - 4096) * 0.00390625;
    return (v < 0 ? -1 : 1) - tail / v;
  }

  // e^-u for u >= 0, as Math.exp to within a unit or two in the last place: e^(-j/64) from a
  // table times the series of the rest (|r| < 1/64, summed in pairs so the adds need not wait on
  // each other). The tape steps with it twice per 8x sample, where Math.exp's latency was a third
  // of the step.
  const EXP64 = new Float64Array(1025);
  for (let j = 0; j < EXP64.length; j++) EXP64[j] = Math.exp(-j / 64);
  function expNeg(u) {
    if (!(u < 16)) return Math.exp(-u);
    const j = (u * 64) | 0, r = j * 0.015625 - u, r2 = r * r;
    return EXP64[j] * ((1 + r) + r2 * ((0.5 + r * 0.16666666666666666)
      + r2 * ((0.041666666666666664 + r * 0.008333333333333333) + r2 * 0.001388888888888889)));
  }

  // One sample at the tape's rate: Jiles-Atherton integrated along the field, down half a sample
  // before and up at the sample with the bias; each move one exponential step, so it cannot
  // overshoot whatever its size. The output is one sample late.
  function tape(s, cv, x) {
    s[S.inp] = x;
    tapeOn(s, cv);
    return s[S.out];
  }

  // The same step on the input left in s[S.inp], its output left in s[S.out]: hot loops hand
  // samples over through the state and so box no numbers.
  function tapeOn(s, cv) {
    let x = s[S.inp];
    if (!(x >= -1e9 && x <= 1e9)) x = 0;
    s[S.inp] = x;
    const invK = s[S.invK], alpha = s[S.alpha], c = s[S.c], A = s[S.A];
    let Mi = s[S.Mi], Mg = s[S.M], H = s[S.H], md = Mg;
    for (let move = 0; move < 2; move++) {
      const H1 = move === 0 ? 0.5 * (s[S.last] + x) - A : x + A;
      const dH = H1 - H;
      if (dH !== 0) {
        const neg = dH < 0, h = neg ? -dH : dH;
        const off = 256 * (alpha * Mg) + 4096;
        const g1 = curveAtSpread(cv, 256 * H1 + off);
        const d1 = neg ? Mi - g1 : g1 - Mi;
        if (d1 > 0) {
          const g0 = curveAtSpread(cv, 256 * H + off);
          const d0 = neg ? Mi - g0 : g0 - Mi;
          if (d0 < 0) {
            // Held until the curve crosses it, then following from Mi. The target's slope
            // (g1 - Mi) / u is (g1 - g0) k / h, whose division waits on the field alone.
            const hk = h * invK, u = hk * d1 / (d1 - d0);
            if (u < 1e-5) Mi += (g1 - Mi) * u * 0.5;
            else {
              const sl = (g1 - g0) * (1 / hk);
              Mi = g1 - sl + sl * expNeg(u);
            }
          } else {
            const u = h * invK * (1 + alpha * d0 * invK);
            if (u < 1e-5) Mi += (g0 - Mi) * u + (g1 - g0) * u * 0.5;
            else {
              const sl = (g1 - g0) / u;
              Mi = g1 - sl + (Mi - g0 + sl) * expNeg(u);
            }
          }
        }
        H = H1;
        Mg = Mi + c * (g1 - Mi);
      }
      if (move === 0) md = Mg;
    }
    const y = 0.5 * s[S.e1] + 0.25 * (s[S.e2] + md);
    s[S.Mi] = Mi; s[S.M] = Mg; s[S.H] = H;
    s[S.e1] = Mg; s[S.e2] = md; s[S.last] = x; s[S.out] = y;
  }

  // tapeOn over n samples of two tapes at once, ua[j] and ub[j] in place, their bias A from
  // BA[j >> shift]; late: each output is left one sample later (through S.h8). The two tapes'
  // moves are written side by side so each one's long dependent chain fills the other's waits;
  // every sum is tapeOn's, in its order.
  function tapePair(sa, sb, cv, ua, ub, n, BA, shift, late) {
    const kA = sa[S.invK], alA = sa[S.alpha], cA = sa[S.c], kB = sb[S.invK], alB = sb[S.alpha], cB = sb[S.c];
    // 256 (alpha M) as (256 alpha) M: the same number, as a power of two scales exactly.
    const aA = 256 * alA, aB = 256 * alB;
    let MiA = sa[S.Mi], MgA = sa[S.M], HA = sa[S.H], lastA = sa[S.last], e1A = sa[S.e1], e2A = sa[S.e2], hA = sa[S.h8];
    let MiB = sb[S.Mi], MgB = sb[S.M], HB = sb[S.H], lastB = sb[S.last], e1B = sb[S.e1], e2B = sb[S.e2], hB = sb[S.h8];
    const t = cv.spread, tail = cv.tail;
    let yA = sa[S.out], yB = sb[S.out], A = sa[S.A];
    for (let j = 0; j < n; j++) {
      A = BA[j >> shift];
      let xA = ua[j], xB = ub[j];
      if (!(xA >= -1e9 && xA <= 1e9)) xA = 0;
      if (!(xB >= -1e9 && xB <= 1e9)) xB = 0;
      let mdA = MgA, mdB = MgB;
      for (let move = 0; move < 2; move++) {
        const H1A = move === 0 ? 0.5 * (lastA + xA) - A : xA + A;
        const H1B = move === 0 ? 0.5 * (lastB + xB) - A : xB + A;
        const dHA = H1A - HA, dHB = H1B - HB;
        if (dHA !== 0) {
          const neg = dHA < 0, h = neg ? -dHA : dHA;
          const off = aA * MgA + 4096;
          const g1 = spreadAt(t, tail, 256 * H1A + off);
          const d1 = neg ? MiA - g1 : g1 - MiA;
          if (d1 > 0) {
            const g0 = spreadAt(t, tail, 256 * HA + off);
            const d0 = neg ? MiA - g0 : g0 - MiA;
            if (d0 < 0) {
              const hk = h * kA, u = hk * d1 / (d1 - d0);
              if (u < 1e-5) MiA += (g1 - MiA) * u * 0.5;
              else {
                const sl = (g1 - g0) * (1 / hk);
                MiA = g1 - sl + sl * expNeg(u);
              }
            } else {
              const u = h * kA * (1 + alA * d0 * kA);
              if (u < 1e-5) MiA += (g0 - MiA) * u + (g1 - g0) * u * 0.5;
              else {
                const sl = (g1 - g0) / u;
                MiA = g1 - sl + (MiA - g0 + sl) * expNeg(u);
              }
            }
          }
          HA = H1A;
          MgA = MiA + cA * (g1 - MiA);
        }
        if (dHB !== 0) {
          const neg = dHB < 0, h = neg ? -dHB : dHB;
          const off = aB * MgB + 4096;
          const g1 = spreadAt(t, tail, 256 * H1B + off);
          const d1 = neg ? MiB - g1 : g1 - MiB;
          if (d1 > 0) {
            const g0 = spreadAt(t, tail, 256 * HB + off);
            const d0 = neg ? MiB - g0 : g0 - MiB;
            if (d0 < 0) {
              const hk = h * kB, u = hk * d1 / (d1 - d0);
              if (u < 1e-5) MiB += (g1 - MiB) * u * 0.5;
              else {
                const sl = (g1 - g0) * (1 / hk);
                MiB = g1 - sl + sl * expNeg(u);
              }
            } else {
              const u = h * kB * (1 + alB * d0 * kB);
              if (u < 1e-5) MiB += (g0 - MiB) * u + (g1 - g0) * u * 0.5;
              else {
                const sl = (g1 - g0) / u;
                MiB = g1 - sl + (MiB - g0 + sl) * expNeg(u);
              }
            }
          }
          HB = H1B;
          MgB = MiB + cB * (g1 - MiB);
        }
        if (move === 0) { mdA = MgA; mdB = MgB; }
      }
      yA = 0.5 * e1A + 0.25 * (e2A + mdA);
      yB = 0.5 * e1B + 0.25 * (e2B + mdB);
      e1A = MgA; e2A = mdA; lastA = xA;
      e1B = MgB; e2B = mdB; lastB = xB;
      if (late) {
        ua[j] = hA; hA = yA;
        ub[j] = hB; hB = yB;
      } else {
        ua[j] = yA;
        ub[j] = yB;
      }
    }
    sa[S.Mi] = MiA; sa[S.M] = MgA; sa[S.H] = HA; sa[S.e1] = e1A; sa[S.e2] = e2A; sa[S.last] = sa[S.inp] = lastA;
    sb[S.Mi] = MiB; sb[S.M] = MgB; sb[S.H] = HB; sb[S.e1] = e1B; sb[S.e2] = e2B; sb[S.last] = sb[S.inp] = lastB;
    sa[S.out] = yA; sb[S.out] = yB; sa[S.A] = sb[S.A] = A;
    if (late) { sa[S.h8] = hA; sb[S.h8] = hB; }
  }

  // Blank tape; with a curve and a bias, 48 silent steps so the bias is swung in.
  function clearTape(s, cv) {
    s[S.Mi] = s[S.M] = s[S.H] = s[S.last] = s[S.e1] = s[S.e2] = s[S.inp] = s[S.out] = 0;
    if (cv && s[S.A] > 0) for (let i = 0; i < 48; i++) tape(s, cv, 0);
  }

  const electronics = (h, ev) => (ev !== 0 ? h - ev * h * h / (1 + Math.abs(h)) : h);

  function biasAmp(acal, bias) {
    const u = bias / 100;
    return u <= 1 ? acal * u * u : acal * (1 + 0.4 * (u - 1));
  }
  function biasTilt(bias) {
    const u = bias / 100;
    return u <= 1 ? 2.5 * (1 - u) * Math.sqrt(1 - u) : -6 * (u - 1);
  }
  const satShift = (sat) => (sat - 50) * 0.16;

  const indexOf = (keys, word, fallback) => { const i = keys.indexOf(word); return i >= 0 ? i : fallback; };

  // What speed, machine and standard decide, for speed index si, machine mi and standard (1 IEC).
  function settingsOf(si, mi, standard) {
    const m = MACHINES[MACHINE_KEYS[mi]];
    const s = { si, mi, standard, div: m.div, q: m.q };
    s.ips = SPEED_IPS[si] / m.div;
    s.um = s.ips * 25400;
    if (m.div > 1) { s.tau = standard === 1 ? 70 : 120; s.lf = 1; }
    else if (s.ips > 20) { s.tau = 17.5; s.lf = 0; }
    else if (standard === 1) { s.tau = s.ips > 10 ? 35 : 70; s.lf = 0; }
    else { s.tau = 50; s.lf = 1; }
    s.fz = 1e6 / (2 * Math.PI * s.tau);
    s.lift = Math.min(14, Math.max(3, 3 + 2.7 * Math.log2(30 / s.ips)));
    s.fp = s.fz * Math.pow(10, s.lift / 20);
    s.fb = m.fb15 * s.ips / 15;
    s.bump = m.bump;
    s.fhp = m.hp * s.fb;
    if (s.fhp < 5) s.fhp = 5;
    s.fhp = Math.min(s.fhp, m.hpMax);
    s.gap = m.gap; s.space = m.space; s.thick = m.thick;
    s.hiss = m.hiss + HISS_OFFSET[si];
    s.wow = m.wow * DEPTH[si] / 100;
    s.flut = m.flut * DEPTH[si] / 100;
    s.fw = WOW_HZ[si]; s.ff = FLUT_HZ[si]; s.fsc = SCRAPE_HZ[si];
    s.mains = standard === 1 ? EQS.iec.mains : EQS.nab.mains;
    s.print = REEL_TURN[si];
    s.k = m.k; s.c = m.c; s.al = m.al; s.acal = m.acal; s.href = m.href; s.ev = m.ev;
    s.g0 = 1;
    return s;
  }

  // The machine settings of a settings object: unknown words are 15 ips and the studio deck; the
  // standard is IEC only for "iec".
  function fill(p) {
    p = p || {};
    const s = settingsOf(indexOf(SPEED_KEYS, p.speed, 1), indexOf(MACHINE_KEYS, p.machine, 0), p.eq === 'iec' ? 1 : 0);
    s.g0 = G0[s.mi];
    return s;
  }
  const code = (ms) => ms.si + 3 * ms.mi + 12 * ms.standard;

  // ---- first- and second-order sections ----
  const corner = (f, fs) => Math.min(Math.max(f, 1e-3), 0.499 * fs);
  // (1 + s/wz) / (1 + s/wp) by the bilinear transform with prewarping, run as
  // y = c0 x + z; z = c1 x - c2 y.
  function shelf1(fz, fp, fs) {
    const kz = 1 / Math.tan(Math.PI * corner(fz, fs) / fs), kp = 1 / Math.tan(Math.PI * corner(fp, fs) / fs);
    const n = 1 + kp;
    return [(1 + kz) / n, (1 - kz) / n, (1 - kp) / n];
  }
  const invert1 = (c) => [1 / c[0], c[2] / c[0], c[1] / c[0]];
  function tilt1(fc, dB, fs) {
    const g = Math.pow(10, dB / 20), K = Math.tan(Math.PI * Math.min(fc, 0.4 * fs) / fs) * Math.sqrt(g), n = 1 + K;
    return [(g + K) / n, (K - g) / n, (K - 1) / n];
  }
  // [b0, b1, b2, a1, a2], transposed direct form II.
  function peak2(f, q, dB, fs) {
    const w = 2 * Math.PI * Math.min(Math.max(f, 5), 0.45 * fs) / fs, alpha = Math.sin(w) / (2 * q);
    const A = Math.pow(10, dB / 40), a0 = 1 + alpha / A, b1 = -2 * Math.cos(w) / a0;
    return [(1 + alpha * A) / a0, b1, (1 - alpha * A) / a0, b1, (1 - alpha / A) / a0];
  }
  function high2(f, q, fs) {
    const w = 2 * Math.PI * Math.min(Math.max(f, 5), 0.45 * fs) / fs, alpha = Math.sin(w) / (2 * q), a0 = 1 + alpha;
    const b0 = (1 + Math.cos(w)) / 2 / a0;
    return [b0, -2 * b0, b0, -2 * Math.cos(w) / a0, (1 - alpha) / a0];
  }
  function band2(f, q, fs) {
    const w = 2 * Math.PI * Math.min(Math.max(f, 5), 0.45 * fs) / fs, alpha = Math.sin(w) / (2 * q);
    return [alpha / (1 + alpha), 0, -alpha / (1 + alpha), -2 * Math.cos(w) / (1 + alpha), (1 - alpha) / (1 + alpha)];
  }

  // ---- the head ----
  // The gap, coating and spacing losses at f for HF LOSS as a fraction.
  function loss(f, trim, ms) {
    if (f <= 0 || trim <= 0) return 1;
    const lambda = ms.um / f, xg = Math.PI * ms.gap * trim / lambda, ut = 2 * Math.PI * ms.thick * trim / lambda;
    const gap = xg < 1e-4 ? 1 : Math.abs(Math.sin(xg) / xg);
    const thick = ut < 1e-4 ? 1 : (1 - Math.exp(-ut)) / ut;
    return gap * thick * Math.exp(-2 * Math.PI * ms.space * trim / lambda);
  }

  // How the bias cycle spreads a tiny step over a few tape samples (12 points).
  const scratch = newState();
  function tapeClick(A, ms, click) {
    click = click || new Float64Array(12);
    click.fill(0);
    if (A <= 0.002) { click[0] = 0.125; click[1] = 0.75; click[2] = 0.125; return click; }
    const cv = TABLES[ms.mi];
    setTape(scratch, ms);
    scratch[S.A] = A;
    clearTape(scratch, cv);
    const rest = tape(scratch, cv, 0);
    click[0] = (tape(scratch, cv, 1e-4) - rest) / 1e-4;
    for (let j = 1; j < 12; j++) click[j] = (tape(scratch, cv, 0) - rest) / 1e-4;
    return click;
  }
  function tapeDroop(click, f, fsT) {
    const w = 2 * Math.PI * f / fsT;
    let re = 0, im = 0, dc = 0;
    for (let j = 0; j < 12; j++) {
      re += click[j] * Math.cos(w * j);
      im += click[j] * Math.sin(w * j);
      dc += click[j];
    }
    return Math.min(1.25, Math.max(0.5, Math.sqrt(re * re + im * im) / Math.max(dc, 1e-9)));
  }
  // The 63 linear-phase taps of the losses, making up the tape's own droop.
  function lossTaps(ms, high, click, fs, fir) {
    fir = fir || new Float64Array(TAPS);
    const fsT = tapeOver(fs) * fs, HD = new Float64Array(32);
    for (let k = 0; k < 32; k++) {
      const f = k * fs / 63;
      HD[k] = loss(f, high / 100, ms) / tapeDroop(click, f, fsT);
    }
    for (let n = 0; n < 32; n++) {
      let s = HD[0];
      for (let k = 1; k < 32; k++) s += 2 * HD[k] * Math.cos(2 * Math.PI * k * n / 63);
      fir[HC + n] = fir[HC - n] = s / 63;
    }
    return fir;
  }

  // Flat: no bump, unity tilt, the losses a plain delay.
  function newDesign() {
    const d = { peak: [1, 0, 0, 0, 0], dip: [1, 0, 0, 0, 0], cut: [1, 0, 0, 0, 0], tilt: [1, 0, 0],
      fir: new Float64Array(TAPS), click: new Float64Array(12) };
    d.fir[HC] = 1;
    return d;
  }
  // Rebuilds the bump (which & 1), the losses (& 2) and the tilt (& 4) for HEAD BUMP, HF LOSS and
  // BIAS in percent.
  function design(d, bump, high, bias, which, ms, fs) {
    if (which & 1) {
      const g = ms.bump * bump / 100;
      d.peak = peak2(ms.fb, 1.3, g, fs);
      d.dip = peak2(0.5 * ms.fb, 1.5, -0.45 * g, fs);
      d.cut = high2(ms.fhp, 1 / Math.sqrt(2), fs);
    }
    if (which & 2) {
      tapeClick(biasAmp(ms.acal, bias), ms, d.click);
      lossTaps(ms, high, d.click, fs, d.fir);
    }
    if (which & 4) d.tilt = tilt1(5000, biasTilt(bias), fs);
    return d;
  }

  // ---- transport and latency ----
  const wowPk = (p) => p.wow / 100 * fill(p).wow;           // fractions of the speed
  const flutPk = (p) => p.flutter / 100 * fill(p).flut;
  // How far the read point wanders (ms): the wow and the drift's reach (3.5 times its RMS), the two flutters.
  function excursion(p) {
    const ms = fill(p), W = p.wow / 100 * ms.wow, F = p.flutter / 100 * ms.flut;
    return 1000 * (W * (1 / (2 * Math.PI * ms.fw) + 0.2785211504108169) + F * 1.1296296296296295 / (2 * Math.PI * ms.ff));
  }
  // The centre of the wobble's room in samples (halves round up; all values are positive).
  function centre(p, fs) {
    const E = excursion(p);
    let tier = TIERS_MS[TIERS_MS.length - 1];
    for (let i = 0; i < TIERS_MS.length - 1; i++) if (E <= 0.6 * TIERS_MS[i]) { tier = TIERS_MS[i]; break; }
    return Math.max(2, Math.round(fs * tier / 1000));
  }
  const latency = (p, fs, os) => os + centre(p, fs) + HC;

  // ---- noise and drop-outs ----
  const hissShelf = (ms, fs) => shelf1(ms.fz, Math.min(4 * ms.fz, 0.45 * fs), fs);
  // The power of unit-variance white noise through a first-order section between 20 Hz and
  // min(20 kHz, fs/2).
  function hissPower(c, fs) {
    const f0 = 20, f1 = Math.min(20000, fs / 2);
    let sum = 0;
    for (let j = 0; j < 400; j++) {
      const f = f0 + (f1 - f0) * (j + 0.5) / 400, w = 2 * Math.PI * f / fs;
      const nr = c[0] + c[1] * Math.cos(w), ni = -c[1] * Math.sin(w);
      const dr = 1 + c[2] * Math.cos(w), di = -c[2] * Math.sin(w);
      sum += (nr * nr + ni * ni) / (dr * dr + di * di);
    }
    return sum / 400 * (f1 - f0) * 2 / fs;
  }
  // The hiss level the settings ask for, dB re full scale over 20 Hz..20 kHz (-120 when off).
  function hissDb(p) {
    if (p.noise === false || !(p.hiss > -39.5)) return -120;
    return p.hiss + fill(p).hiss - satShift(p.sat);
  }
  const dropRate = (drop) => 0.15 + 3.85 * (drop / 100) * (drop / 100);   // per second
  // The depth of a drop-out, u in [-1, 1) from the generator (1: the deepest).
  const dropDepth = (drop, u = 1) => (1 - Math.pow(10, -(2 + 14 * drop / 100) / 20)) * (0.7 + 0.15 * (u + 1));

  // ---- the curve tables and the aligned tapes' small-signal gains ----
  function langevin(x) { return x < 0.001 ? x - 0.6 * x * x * x : 1 / Math.tanh(3 * x) - 1 / (3 * x); }
  const TABLES = MACHINE_KEYS.map((key) => {
    const q = MACHINES[key].q, table = new Float64Array(4098);
    for (let j = 0; j < table.length; j++) {
      const x = j / 256;
      table[j] = (1 - q) * langevin(x) + q * Math.tanh(x);
    }
    // The same curve over -16..16 for the step, which reads it without taking the sign apart:
    // at 2 j, for v = (j - 4096) / 256, the curve there, and at 2 j + 1 the step to entry j + 1.
    const at = (j) => (j >= 4096 ? table[j - 4096] : -table[4096 - j]);
    const spread = new Float64Array(2 * 8192);
    for (let j = 0; j < 8192; j++) { spread[2 * j] = at(j); spread[2 * j + 1] = at(j + 1) - at(j); }
    return { table, spread, tail: (1 - q) / 3 };
  });

  // The sixth cycle of a sine of field amplitude amp (n samples a cycle) through the record
  // electronics and the tape of a machine biased at bias percent.
  function cycle(machine, amp, bias, n = 512, mi = indexOf(MACHINE_KEYS, machine, 0)) {
    const ms = settingsOf(1, mi, 0), cv = TABLES[mi], s = newState(), y = new Float64Array(n);
    setTape(s, ms);
    s[S.A] = biasAmp(ms.acal, bias);
    clearTape(s, cv);
    for (let i = 0; i < 6 * n; i++) {
      const v = tape(s, cv, electronics(amp * Math.sin(2 * Math.PI * i / n), ms.ev));
      if (i >= 5 * n) y[i - 5 * n] = v;
    }
    return y;
  }
  // Amplitudes of harmonics 0..count of one cycle (0: the mean), by direct Fourier sums.
  function harmonics(y, count) {
    const n = y.length, out = [];
    for (let h = 0; h <= count; h++) {
      let re = 0, im = 0;
      for (let i = 0; i < n; i++) {
        const th = 2 * Math.PI * h * i / n;
        re += y[i] * Math.cos(th);
        im -= y[i] * Math.sin(th);
      }
      out.push(h === 0 ? re / n : 2 * Math.sqrt(re * re + im * im) / n);
    }
    return out;
  }
  const G0 = MACHINE_KEYS.map((key, mi) => harmonics(cycle(key, 0.001, 100, 1024, mi), 1)[1] / 0.001);

  // ---- measures for the face ----
  const db = (v) => 20 * Math.log10(Math.max(v, 1e-12));
  // A tone level dB re reference into the machine at bias percent: its gain in dB re a quiet tone
  // on the aligned machine, and harmonics 2..count in dB re its fundamental.
  function toneThrough(machine, bias, level, count = 5) {
    const ms = fill({ machine }), amp = ms.href * Math.pow(10, level / 20);
    const quiet = harmonics(cycle(machine, 0.001, 100), 1)[1] / 0.001;
    const h = harmonics(cycle(machine, amp, bias), count);
    return { gain: db(h[1] / amp / quiet), harmonics: h.slice(2).map((v) => db(v / h[1])) };
  }
  function first1Db(c, f, fs) {
    const w = 2 * Math.PI * f / fs;
    const nr = c[0] + c[1] * Math.cos(w), ni = -c[1] * Math.sin(w), dr = 1 + c[2] * Math.cos(w), di = -c[2] * Math.sin(w);
    return 10 * Math.log10((nr * nr + ni * ni) / (dr * dr + di * di));
  }
  function biquadDb(c, f, fs) {
    const w = 2 * Math.PI * f / fs, c1 = Math.cos(w), s1 = Math.sin(w), c2 = Math.cos(2 * w), s2 = Math.sin(2 * w);
    const nr = c[0] + c[1] * c1 + c[2] * c2, ni = -c[1] * s1 - c[2] * s2;
    const dr = 1 + c[3] * c1 + c[4] * c2, di = -c[3] * s1 - c[4] * s2;
    return 10 * Math.log10((nr * nr + ni * ni) / (dr * dr + di * di));
  }
  function firDb(taps, f, fs) {
    const w = 2 * Math.PI * f / fs;
    let re = 0, im = 0;
    for (let k = 0; k < taps.length; k++) { re += taps[k] * Math.cos(w * k); im -= taps[k] * Math.sin(w * k); }
    return 10 * Math.log10(re * re + im * im);
  }
  // The small-signal response in dB at f of the bump, tilt, head filter and the tape's droop.
  function responseDb(d, f, fs) {
    return biquadDb(d.peak, f, fs) + biquadDb(d.dip, f, fs) + biquadDb(d.cut, f, fs) + first1Db(d.tilt, f, fs)
      + firDb(d.fir, f, fs) + db(tapeDroop(d.click, f, tapeOver(fs) * fs));
  }
  function describe(p, fs) {
    const ms = fill(p);
    const d = design(newDesign(), num(p.bump, 100), num(p.high, 100), num(p.bias, 100), 7, ms, fs);
    return { ms, design: d, response: (f) => responseDb(d, f, fs) };
  }
  // The wow and main-flutter peaks in percent, their rates, the second flutter's and the RMS of it all.
  function wobble(p) {
    const ms = fill(p), W = num(p.wow, 100) / 100 * ms.wow * 100, F = num(p.flutter, 100) / 100 * ms.flut * 100;
    return { W, F, wowHz: ms.fw, flutHz: ms.ff, flut2Hz: FLUT2 * ms.ff,
      rms: Math.sqrt(W * W * (0.5 + DRIFT_RMS * DRIFT_RMS) + F * F * 0.5 * (1 + FLUT2_AMP * FLUT2_AMP)) };
  }
  const alike = (width) => Math.cos(width / 100 * Math.PI / 2);
  // The crosstalk level at f for the knob (dB): its figure at the bottom, about 10 dB less at the top.
  function xtalkDb(knob, f, fs) {
    if (!(knob > -69.5)) return -Infinity;
    const a = 1 - Math.exp(-2 * Math.PI * XT_HZ / fs), w = 2 * Math.PI * f / fs;
    // 0.3 + 0.7 a / (1 - (1 - a) e^-jw)
    const dr = 1 - (1 - a) * Math.cos(w), di = (1 - a) * Math.sin(w), m = dr * dr + di * di;
    const re = XT_FLAT + (1 - XT_FLAT) * a * dr / m, im = -(1 - XT_FLAT) * a * di / m;
    return knob + 10 * Math.log10(re * re + im * im);
  }
  function eqName(p) {
    const ms = fill(p);
    if (ms.div > 1) return ms.standard === 1 ? '70 \u00b5s (Type II)' : '120 \u00b5s (Type I)';
    if (ms.ips > 20) return 'AES 17.5 \u00b5s';
    return (ms.standard === 1 ? 'IEC ' : 'NAB ') + ms.tau + ' \u00b5s' + (ms.lf ? ' + 3180 \u00b5s' : '');
  }
  function num(v, fallback) { return typeof v === 'number' && v === v ? v : fallback; }

  return {
    REF, TAPS, HC, NS, S, SPEED_KEYS, SPEED_IPS, SPEEDS, MACHINES, MACHINE_KEYS, EQ_KEYS, EQS, TABLES, G0, TIERS_MS,
    STOP_START, FLUT2, FLUT2_AMP, DRIFT_HZ, DRIFT_RMS, SCRAPE_RMS, SCRAPE_Q, XT_HZ, XT_FLAT,
    tapeOver, newState, setTape, clearTape, tape, tapeOn, tapePair, curveAt, curveAtSpread, tapeClick, tapeDroop, electronics, biasAmp, biasTilt, satShift,
    code, fill, settingsOf, shelf1, invert1, tilt1, peak2, high2, band2, loss, lossTaps, newDesign, design, wowPk, flutPk,
    excursion, centre, latency, hissShelf, hissDb, hissPower, dropRate, dropDepth,
    cycle, harmonics, toneThrough, first1Db, biquadDb, firDb, responseDb, describe, wobble, alike, xtalkDb, eqName,
  };
}

function verdaneTapeWorklet(B, M) {
  'use strict';

  const S = M.S, SUB = 64, TWO_PI = 2 * Math.PI;
  const f32 = Math.fround;
  // The frame's half-band sets, kept here so the tape's oversampler stays the frame's.
  const probe = new B.Oversampler();
  const HB = Float64Array.from(probe.H), HB2 = Float64Array.from(probe.H2);
  const MORE_DELAY = B.OS_MORE_LATENCY * 4;   // quarter-samples of the tape's extra doubling
  const NUMBERS = ['input', 'bias', 'sat', 'wow', 'flutter', 'width', 'hiss', 'hum', 'bump', 'high', 'xtalk', 'drop',
    'print', 'stoptime'];

  // The common 32-bit generator, read as a value in [-1, 1).
  function random(seeds, i) {
    const s = (Math.imul(seeds[i], 1664525) + 1013904223) | 0;
    seeds[i] = s;
    return s / 2147483648;
  }
  const DRIFT_L = 0, DRIFT_R = 1, SCRAPE = 2, HISS_L = 3, DROP = 5;

  // A unit vector turning at a fixed rate: [c, s].
  const turn = (v, by) => { const nc = v[0] * by[0] - v[1] * by[1]; v[1] = v[1] * by[0] + v[0] * by[1]; v[0] = nc; };
  const renormalise = (v) => { const g = 1.5 - 0.5 * (v[0] * v[0] + v[1] * v[1]); v[0] *= g; v[1] *= g; };
  const spinOf = (f, fs) => Float64Array.of(Math.cos(TWO_PI * f / fs), Math.sin(TWO_PI * f / fs));
  // Coefficients as the processor keeps them: doubles whatever the values, so a flat section and
  // a designed one are the same kind of array.
  const coeffs = (c) => Float64Array.from(c);
  const FLAT1 = [1, 0, 0];

  // V8 shapes an object by the order its fields arrive and gives each field the kind of the first
  // number stored in it. A field added after the code that reads the object was compiled, or one
  // that held small integers and then takes a fraction, reshapes the object, and every compiled
  // function that knew the old shape is thrown away (in the first seconds of playback, hundreds
  // of times). So objects the audio path reads are made with all their fields in one place, and
  // fields that take fractions are first given this one; the real values follow.
  const FRACTION = 0.5;

  function glide(v, t, k, eps) {
    v += (t - v) * k;
    return Math.abs(t - v) < eps ? t : v;
  }

  // The tape read d quarter-samples behind w (four-point Hermite, exact when d is whole);
  // silence where nothing was written since the tape was declared blank.
  function readAt(line, mask, w, d, since) {
    const di = d | 0, f = d - di;
    if (!(di + 3 < since)) return 0;
    const z = line[(w - di) & mask];
    if (f === 0) return z;
    const ym = line[(w - di + 1) & mask], y1 = line[(w - di - 1) & mask], y2 = line[(w - di - 2) & mask];
    const c1 = 0.5 * (y1 - ym), c2 = ym - 2.5 * z + 2 * y1 - 0.5 * y2, c3 = 0.5 * (y2 - ym) + 1.5 * (z - y1);
    return z + ((c3 * f + c2) * f + c1) * f;
  }

  // One track: its numbers, its tape, the head filter ring and its oversamplers.
  class Track {
    constructor(proc) {
      this.s = M.newState();
      this.line = new Float32Array(0);
      this.ring = new Float64Array(128); this.rp = 0;
      this.os = new B.Oversampler(); this.os.H = HB; this.os.H2 = HB2;
      this.more = new B.OversamplerMore();
      this.u4 = new Float64Array(4); this.u2 = new Float64Array(2); this.u1 = new Float64Array(1);
      // A sub-chunk at 4x and at 8x, for the passes.
      this.U = new Float64Array(4 * SUB); this.U8 = new Float64Array(8 * SUB);
      // What the 4x stage reads for the base sample in hand (set by the path).
      this.i = 0; this.hs = this.mo = this.xf = this.sp = FRACTION; this.wp = 0; this.sn = 0; this.DM = null;
      this.hs = this.mo = this.xf = this.sp = 1;
    }

    clearPath() {
      const s = this.s;
      for (let k = S.zPe; k <= S.peak; k++) s[k] = 0;
    }
  }

  class VerdaneTape extends B.VerdaneProcessor {
    constructor() {
      super({
        speed: { options: M.SPEED_KEYS, def: 'ips15' },
        machine: { options: M.MACHINE_KEYS, def: 'studio' },
        eq: { options: M.EQ_KEYS, def: 'nab' },
        input: { min: -12, max: 24, def: 0 },
        bias: { min: 0, max: 200, def: 100 },
        sat: { min: 0, max: 100, def: 50 },
        wow: { min: 0, max: 400, def: 100 },
        flutter: { min: 0, max: 400, def: 100 },
        width: { min: 0, max: 100, def: 20 },
        hiss: { min: -40, max: 30, def: 0 },
        hum: { min: -100, max: -40, def: -100 },
        noise: { bool: true, def: true },
        bump: { min: 0, max: 200, def: 100 },
        high: { min: 0, max: 300, def: 100 },
        xtalk: { min: -70, max: -20, def: -50 },
        drop: { min: 0, max: 100, def: 0 },
        print: { min: -70, max: -30, def: -70 },
        stop: { bool: true, def: false },
        stoptime: { min: 0.1, max: 2, def: 0.8 },
        auto: { bool: true, def: true },
      });
    }

    // Every field of the machine, in one order, before start() gives them their values (see
    // FRACTION).
    fields() {
      const x = FRACTION;
      // Set, the path takes every stage a sample at a time (the reference the passes match).
      this.plain = false;
      const q = {};
      for (const k of NUMBERS) q[k] = x;
      q.speed = q.machine = q.eq = ''; q.noise = q.stop = q.auto = false;
      this.q = q; this.want = 0; this.latQ = 0;
      this.tracks = null;
      this.DL = this.DR = this.SP = this.SO = this.XF = this.DG = this.EW = this.HS = this.MO = this.BA = this.FD = this.X = null;
      this.seeds = null; this.head = null;
      this.wowV = this.flutV = this.flut2V = this.humV = this.wowR = this.flutR = this.flut2R = this.humR = null;
      this.xL = this.xR = null;
      this.size = this.mask = this.dmax = 0;
      this.ms = null; this.code = 0; this.curve = null; this.ev = x;
      this.pe = this.de = this.lu = this.ld = this.hissC = null;
      this.pA = this.pB = x;
      this.primed = this.primed2 = false;
      this.fd = x; this.held = 0; this.since = 0; this.wpos = 0;
      this.hissRms = this.ptNorm = x;
      this.skip = false;
      this.gi = this.hs = this.ba = this.hz = this.hm = this.xt = this.pt = this.wv = this.fv = this.theta = x;
      this.vBump = this.vHigh = this.vBias = x;
      this.ag = this.dyn = this.msIn = this.msWet = this.ew = this.sq = x;
      this.rn = 0; this.repL = this.repR = x;
      this.xa = this.kvu = x;
      this.rep = { vuL: x, vuR: x, pkT: x, sq: x, ag: x, wf: x, wfR: x, sp: x, pos: x, drop: x, hiss: x };
      this.a1 = this.a2 = this.b1 = this.b2 = this.da = this.zRms = x;
      this.sc = null; this.sz0 = this.sz1 = this.scRms = x;
      this.aw = this.af = this.af2 = this.ad = this.asc = x;
      this.lastL = this.lastR = this.slowL = this.slowR = x;
      this.sp = this.so = this.xf = this.oA = this.nextOA = this.pos = x;
      this.drT = 0; this.drLen = 0; this.drDep = this.dgNow = x;
      this.fw = this.ff = this.fsc = x;
      this.dbase = 0; this.lim = 0; this.inv = x;
      this.eight = false; this.nP = 0; this.ptNow = x;
      this.ramp = { gi0: x, hs0: x, ba0: x, fd0: x, fd1: x, hz0: x, gi1: x, hs1: x, ba1: x, hz1: x, pt: x };
    }

    // The values the machine reads: numbers at the plug-in's parameter precision.
    changed(p) {
      const q = this.q;
      for (const k of NUMBERS) q[k] = f32(p[k]);
      q.speed = p.speed; q.machine = p.machine; q.eq = p.eq;
      q.noise = p.noise; q.stop = p.stop; q.auto = p.auto;
      this.want = M.SPEED_KEYS.indexOf(q.speed) + 3 * M.MACHINE_KEYS.indexOf(q.machine) + 12 * (q.eq === 'iec' ? 1 : 0);
      // The latency follows the settings alone: worked out here, not on every render.
      this.latQ = M.latency(q, this.fs, B.OS_LATENCY);
    }

    start() {
      const fs = this.fs;
      if (!this.tracks) {
        this.fields();
        this.tracks = [new Track(this), new Track(this)];
        this.DL = new Float64Array(SUB + 1); this.DR = new Float64Array(SUB + 1);
        this.SP = new Float64Array(SUB); this.SO = new Float64Array(SUB);
        this.XF = new Float64Array(SUB); this.DG = new Float64Array(SUB);
        this.EW = new Float64Array(SUB);
        this.HS = new Float64Array(SUB); this.MO = new Float64Array(SUB); this.BA = new Float64Array(SUB);
        this.FD = new Float64Array(SUB); this.X = new Float64Array(SUB);
        this.seeds = new Int32Array(6);
        this.head = M.newDesign();
        this.wowV = Float64Array.of(1, 0); this.flutV = Float64Array.of(1, 0);
        this.flut2V = Float64Array.of(1, 0); this.humV = Float64Array.of(1, 0);
        this.wowR = Float64Array.of(1, 0); this.flutR = Float64Array.of(1, 0);
        this.flut2R = Float64Array.of(1, 0); this.humR = Float64Array.of(1, 0);
        this.xL = new Float64Array(128); this.xR = new Float64Array(128);
      }
      this.changed(this.p);
      // The tape: a power of two holding 2.7 s of quarter-samples.
      let size = 65536;
      while (size < 4 * fs * 2.7) size *= 2;
      this.size = size; this.mask = size - 1; this.dmax = size - 8;
      for (const t of this.tracks) {
        if (t.line.length !== size) t.line = new Float32Array(size); else t.line.fill(0);
        t.s.fill(0); t.s[S.invK] = 1; t.s[S.k] = 1;
        t.ring.fill(0); t.rp = 0;
        t.os.reset(); t.more.reset();
      }
      this.ms = M.fill(this.q);
      this.code = -1;
      this.head = M.newDesign();
      this.pe = this.de = this.lu = this.ld = this.hissC = coeffs(FLAT1);
      this.curve = M.TABLES[0];
      this.ev = 0;
      this.pA = this.pB = 0;
      this.primed = this.primed2 = false;
      this.fd = 0; this.held = 0; this.since = 0; this.wpos = 0;
      this.hissRms = this.ptNorm = 1;
      this.skip = true;
      this.gi = this.hs = 1;
      this.ba = this.hz = this.hm = this.xt = this.pt = this.wv = this.fv = this.theta = 0;
      this.vBump = this.vHigh = this.vBias = 100;
      this.ag = this.dyn = 1;
      this.msIn = this.msWet = this.ew = this.sq = 0;
      this.rn = 0; this.repL = this.repR = 0;
      this.xa = 1 - Math.exp(-TWO_PI * 250 / fs);
      this.kvu = 1 - Math.exp(-1 / (0.065 * fs));
      const v = this.rep;
      v.vuL = v.vuR = v.pkT = -60; v.sq = v.ag = v.wf = v.wfR = 0; v.sp = 1; v.pos = v.drop = 0; v.hiss = -120;
      // The transport at rest, full speed.
      this.seeds.set([11111, 22222, 33333, 44444, 55555, 66666]);
      for (const v of [this.wowV, this.flutV, this.flut2V, this.humV]) { v[0] = 1; v[1] = 0; }
      this.a1 = this.a2 = this.b1 = this.b2 = 0; this.da = 0; this.zRms = 1;
      this.sc = coeffs([0, 0, 0, 0, 0]); this.sz0 = this.sz1 = 0; this.scRms = 1;
      this.aw = this.af = this.af2 = this.ad = this.asc = 0;
      this.lastL = this.lastR = this.slowL = this.slowR = 0;
      this.sp = 1; this.so = this.xf = this.oA = this.nextOA = this.pos = 0;
      this.drT = 0; this.drLen = 1; this.drDep = 0; this.dgNow = 1;
      this.fw = 1.1; this.ff = 8.5; this.fsc = 3400;
      this.dbase = 3; this.lim = 1; this.inv = 1;
    }

    reset() {
      for (const t of this.tracks) {
        t.os.reset(); t.more.reset();
        t.s[S.h8] = 0;
        t.ring.fill(0); t.rp = 0;
        t.clearPath();
        M.clearTape(t.s, this.curve);
      }
      // The tape is not wiped: what is on it is simply not read again.
      this.since = this.held = 0;
      this.fd = 0;
      this.so = this.xf = this.oA = this.nextOA = 0;
      this.drT = 0;
      this.msIn = this.msWet = this.ew = 0;
    }

    latencyFor() { return this.latQ; }

    // Machine settings, the path's filters, noise and print-through normalisers, transport, head.
    setup() {
      const fs = this.fs, ms = this.ms = M.fill(this.q);
      this.code = M.code(ms);
      this.curve = M.TABLES[ms.mi];
      this.ev = ms.ev;
      for (const t of this.tracks) M.setTape(t.s, ms);
      const pe = M.shelf1(ms.fz, ms.fp, 4 * fs);
      this.pe = coeffs(pe);
      this.de = coeffs(M.invert1(pe));
      if (ms.lf === 1) {
        const ld = M.shelf1(25, 50, fs);
        ld[0] *= 0.5; ld[1] *= 0.5;
        this.ld = coeffs(ld); this.lu = coeffs(M.invert1(ld));
      } else this.ld = this.lu = coeffs(FLAT1);
      this.hissC = coeffs(M.hissShelf(ms, fs));
      this.hissRms = Math.sqrt(M.hissPower(this.hissC, fs) / 3);

      this.fw = ms.fw; this.ff = ms.ff; this.fsc = ms.fsc;
      this.wowR = spinOf(ms.fw, fs); this.flutR = spinOf(ms.ff, fs);
      this.flut2R = spinOf(M.FLUT2 * ms.ff, fs); this.humR = spinOf(ms.mains, fs);
      const da = this.da = 1 - Math.exp(-TWO_PI * M.DRIFT_HZ / fs), b = 1 - da;
      this.zRms = Math.sqrt(da * da * (1 + b * b) / Math.pow(1 - b * b, 3) / 3);
      const sc = this.sc = coeffs(M.band2(ms.fsc, M.SCRAPE_Q, fs));
      let z0 = 0, z1 = 0, sum = 0;
      for (let i = 0; i < 3000; i++) {
        const u = i === 0 ? 1 : 0, y = sc[0] * u + z0;
        z0 = sc[1] * u - sc[3] * y + z1;
        z1 = sc[2] * u - sc[4] * y;
        sum += y * y;
      }
      this.scRms = Math.sqrt(sum / 3);

      const pA = this.pA = 1 - Math.exp(-TWO_PI * 2000 / (4 * fs)), pB = this.pB = 1 - Math.exp(-TWO_PI * 300 / (4 * fs));
      const bb = 1 - pA, e = 1 - pB, cw = Math.cos(TWO_PI * 1000 / (4 * fs));
      this.ptNorm = 1 / Math.sqrt(pA * pA / (1 - 2 * bb * cw + bb * bb) * e * e * (2 - 2 * cw) / (1 - 2 * e * cw + e * e));
      M.design(this.head, this.vBump, this.vHigh, this.vBias, 7, ms, fs);
    }

    // ---- transport, per sub-chunk ----
    place(eight) {
      const dq = Math.max(this.lat - 111, 1) * 4 - 1 - (eight ? MORE_DELAY : 0);
      this.dbase = Math.max(dq, 3);
      this.lim = this.dbase - 2;
    }

    wobble(m, W, F, theta, jump) {
      const fs4 = 4 * this.fs;
      const awT = W * fs4 / (TWO_PI * this.fw), afT = F * fs4 / (TWO_PI * this.ff);
      const af2T = M.FLUT2_AMP * F * fs4 / (TWO_PI * M.FLUT2 * this.ff);
      const adT = M.DRIFT_RMS * W * fs4 / (TWO_PI * M.DRIFT_HZ) / this.zRms;
      const ascT = M.SCRAPE_RMS * F * fs4 / (TWO_PI * this.fsc) / this.scRms;
      if (jump) { this.aw = awT; this.af = afT; this.af2 = af2T; this.ad = adT; this.asc = ascT; }
      const inv = 1 / m;
      const sw = (awT - this.aw) * inv, sf = (afT - this.af) * inv, sf2 = (af2T - this.af2) * inv;
      const sd = (adT - this.ad) * inv, ssc = (ascT - this.asc) * inv;
      const ct = Math.cos(theta), st = Math.sin(theta);
      const scraping = ascT > 0 || this.asc > 0;
      const DL = this.DL, DR = this.DR, seeds = this.seeds, da = this.da, lim = this.lim, sc = this.sc;
      const wowV = this.wowV, flutV = this.flutV, flut2V = this.flut2V;
      let aw = this.aw, af = this.af, af2 = this.af2, ad = this.ad, asc = this.asc;
      let a1 = this.a1, a2 = this.a2, b1 = this.b1, b2 = this.b2, sz0 = this.sz0, sz1 = this.sz1;
      DL[0] = this.lastL; DR[0] = this.lastR;
      let dl = 0, dr = 0;
      for (let i = 0; i < m; i++) {
        turn(wowV, this.wowR); turn(flutV, this.flutR); turn(flut2V, this.flut2R);
        a1 += da * (random(seeds, DRIFT_L) - a1);
        a2 += da * (a1 - a2);
        b1 += da * (random(seeds, DRIFT_R) - b1);
        b2 += da * (b1 - b2);
        aw += sw; af += sf; af2 += sf2; ad += sd; asc += ssc;
        const com = aw * wowV[0] + af * flutV[0] + af2 * flut2V[0] + ad * a2;
        const dif = aw * wowV[1] + af * flutV[1] + af2 * flut2V[1] + ad * b2;
        dl = ct * com + st * dif;
        dr = ct * com - st * dif;
        this.slowL = dl; this.slowR = dr;
        if (scraping) {
          const u = random(seeds, SCRAPE), y = sc[0] * u + sz0;
          sz0 = sc[1] * u - sc[3] * y + sz1;
          sz1 = sc[2] * u - sc[4] * y;
          dl += asc * y;
          dr += asc * y;
        }
        DL[i + 1] = Math.min(lim, Math.max(-lim, dl));
        DR[i + 1] = Math.min(lim, Math.max(-lim, dr));
      }
      this.a1 = a1; this.a2 = a2; this.b1 = b1; this.b2 = b2; this.sz0 = sz0; this.sz1 = sz1;
      this.aw = awT; this.af = afT; this.af2 = af2T; this.ad = adT; this.asc = ascT;
      renormalise(wowV); renormalise(flutV); renormalise(flut2V);
      this.lastL = DL[m]; this.lastR = DR[m];
    }

    stopStart(m, stopOn, stopTime) {
      const fs = this.fs, target = stopOn ? 0 : 1;
      if (this.sp === 0) {
        // At a standstill the read point goes back to now.
        this.so = this.xf = this.oA = 0;
      } else if (this.sp === 1 && this.so > 0 && this.xf === 0) {
        // Up to speed: glide from the late read point to now.
        this.oA = this.so; this.so = 0; this.xf = 1e-9;
      }
      const up = 1 / (M.STOP_START * stopTime * fs), down = 1 / (stopTime * fs);
      const soMax = this.dmax - this.dbase - this.lim - 8, xfStep = 1 / (0.025 * fs);
      let sp = this.sp, so = this.so, xf = this.xf, pos = this.pos;
      for (let i = 0; i < m; i++) {
        if (sp < target) sp = Math.min(target, sp + up);
        else if (sp > target) sp = Math.max(target, sp - down);
        this.SP[i] = sp;
        this.SO[i] = so;
        so = Math.min(so + 4 * (1 - sp), soMax);
        if (xf > 0) {
          xf += xfStep;
          if (xf >= 1) xf = 0;
        }
        this.XF[i] = xf > 0 ? xf * xf * (3 - 2 * xf) : 1;
        pos += sp;
      }
      this.sp = sp; this.so = so; this.xf = xf; this.pos = pos > 1e15 ? 0 : pos;
      this.nextOA = xf === 0 ? 0 : this.oA;
    }

    drops(m, drop) {
      const fs = this.fs, seeds = this.seeds;
      if (this.drT <= 0 && drop > 0) {
        if ((random(seeds, DROP) + 1) / 2 < M.dropRate(drop) * m / fs) {
          this.drLen = Math.floor((0.02 + 0.05 * (random(seeds, DROP) + 1)) * fs);
          this.drDep = M.dropDepth(drop, random(seeds, DROP));
          this.drT = this.drLen;
        }
      }
      let g = 1;
      for (let i = 0; i < m; i++) {
        if (this.drT > 0) {
          g = 1 - this.drDep * 0.5 * (1 - Math.cos(TWO_PI * (1 - this.drT / this.drLen)));
          this.drT -= 1;
        } else g = 1;
        this.DG[i] = g;
      }
      this.dgNow = g;
    }

    // ---- the path of the two tracks ----
    // The tracks run side by side, sample by sample, and their tape steps alternate: each step is
    // one long chain of dependent operations, and the other track's step fills the wait.

    // One 4x-rate sample of a track, u4[ph] in place up to the tape: electronics and
    // pre-emphasis, left in t.u1[0].
    toTape(t, u4, ph) {
      const s = t.s;
      const h = M.electronics(u4[ph] * t.hs, this.ev);
      const pe = this.pe, p = pe[0] * h + s[S.zPe];
      s[S.zPe] = pe[1] * h - pe[2] * p;
      t.u1[0] = p;
    }

    // Both tracks' t.u1[0] onto the tape; what comes back is left there. At 8x each of the
    // tape's samples is one late.
    tapes(a, b) {
      const sa = a.s, sb = b.s, cv = this.curve;
      if (this.eight) {
        const ua = a.u2, ub = b.u2;
        a.more.up(a.u1, 1, ua);
        b.more.up(b.u1, 1, ub);
        for (let k = 0; k < 2; k++) {
          const pa = sa[S.h8], pb = sb[S.h8];
          sa[S.inp] = ua[k];
          M.tapeOn(sa, cv);
          sb[S.inp] = ub[k];
          M.tapeOn(sb, cv);
          sa[S.h8] = sa[S.out]; ua[k] = pa;
          sb[S.h8] = sb[S.out]; ub[k] = pb;
        }
        a.more.down(ua, 1, a.u1);
        b.more.down(ub, 1, b.u1);
      } else {
        sa[S.inp] = a.u1[0];
        M.tapeOn(sa, cv);
        sb[S.inp] = b.u1[0];
        M.tapeOn(sb, cv);
        a.u1[0] = sa[S.out];
        b.u1[0] = sb[S.out];
      }
    }

    // The rest of the 4x sample, from what the tape gave in t.u1[0] to u4[ph]: read back where
    // the transport puts the head, print-through, de-emphasis.
    fromTape(t, u4, ph) {
      const s = t.s;
      const line = t.line, mask = this.mask, w = (t.wp + ph) & mask;
      line[w] = t.u1[0] * t.mo;

      const DM = t.DM, i = t.i;
      let d = this.dbase + DM[i] + this.SO[i] + (ph + 1) * ((DM[i + 1] - DM[i]) * 0.25 + 1 - this.SP[i]);
      d = d < 1 ? 1 : d > this.dmax ? this.dmax : d;
      let sn = t.sn;
      let z = readAt(line, mask, w, d, sn);
      if (t.xf < 1) {
        const d2 = Math.min(d + this.oA, this.dmax);
        const late = d2 + 4 < sn ? readAt(line, mask, w, d2, sn) : 0;
        z = z * t.xf + late * (1 - t.xf);
      }
      z *= t.sp;   // the head's voltage follows the speed of the tape
      if (sn < this.size) t.sn = ++sn;
      if (this.ptNow > 0) {
        const nP = this.nP, old = nP + 1 < sn ? line[(w - nP) & mask] : 0;
        s[S.P1] += this.pA * (old - s[S.P1]);
        s[S.P2] += this.pB * (s[S.P1] - s[S.P2]);
        z += this.ptNow * (s[S.P1] - s[S.P2]);
      }
      const de = this.de, y = de[0] * z + s[S.zDe];
      s[S.zDe] = de[1] * z - de[2] * y;
      u4[ph] = y;
    }

    // Base sample i of a track up to its 4x samples: input gain, meters, the low lift, and the
    // values its 4x samples read.
    into(t, x, o, i, r) {
      const s = t.s, tt = (i + 1) * this.inv, lu = this.lu;
      const giI = r.gi0 + (r.gi1 - r.gi0) * tt, hsI = r.hs0 + (r.hs1 - r.hs0) * tt, fdI = r.fd0 + (r.fd1 - r.fd0) * tt;
      t.i = i; t.hs = hsI; t.mo = 1 / (this.ms.g0 * hsI);
      s[S.A] = r.ba0 + (r.ba1 - r.ba0) * tt;

      const inp = x[o + i] * giI * fdI, lv = Math.abs(inp * hsI);
      s[S.vu] += this.kvu * (lv - s[S.vu]);
      s[S.peak] = Math.max(s[S.peak], lv);
      const xl = lu[0] * inp + s[S.zLu];
      s[S.zLu] = lu[1] * inp - lu[2] * xl;

      t.xf = this.XF[i]; t.sp = this.SP[i];
      const u4 = t.u4;
      u4[0] = xl;
      t.os.upIn(u4);
    }

    // Base sample i of a track back from its 4x samples: the low cut, dropouts, hiss, the head
    // bump and tilt and the losses, into x[o + i]. The energy of the played sample goes to
    // this.ew, or for the second track to EW[i] (added after the first track's, in its order).
    out(t, x, o, i, r, hissIdx, second) {
      const s = t.s, tt = (i + 1) * this.inv, hd = this.head, ld = this.ld, hc = this.hissC;
      const pk = hd.peak, dp = hd.dip, ct = hd.cut, tl = hd.tilt, fir = hd.fir, ring = t.ring;
      const fdI = r.fd0 + (r.fd1 - r.fd0) * tt;
      const u4 = t.u4;
      t.os.downIn(u4);
      let y = u4[0];
      t.wp += 4;

      const yl = ld[0] * y + s[S.zLd];
      s[S.zLd] = ld[1] * y - ld[2] * yl;
      y = yl;
      if (second) this.EW[i] = y * y; else this.ew += y * y;
      y *= this.DG[i];
      if (r.hz0 > 0 || r.hz1 > 0) {
        const u = random(this.seeds, hissIdx), n = hc[0] * u + s[S.zHiss];
        s[S.zHiss] = hc[1] * u - hc[2] * n;
        y += n * (r.hz0 + (r.hz1 - r.hz0) * tt) * t.sp;
      }
      const b = S.bq;
      let v = pk[0] * y + s[b];
      s[b] = pk[1] * y - pk[3] * v + s[b + 1];
      s[b + 1] = pk[2] * y - pk[4] * v;
      y = v;
      v = dp[0] * y + s[b + 2];
      s[b + 2] = dp[1] * y - dp[3] * v + s[b + 3];
      s[b + 3] = dp[2] * y - dp[4] * v;
      y = v;
      v = ct[0] * y + s[b + 4];
      s[b + 4] = ct[1] * y - ct[3] * v + s[b + 5];
      s[b + 5] = ct[2] * y - ct[4] * v;
      y = v;
      v = tl[0] * y + s[S.zTilt];
      s[S.zTilt] = tl[1] * y - tl[2] * v;
      y = v;

      const rp = t.rp = (t.rp - 1) & 63;
      ring[rp] = ring[rp + 64] = y;
      // 63 taps: four running sums over 60 of them, then the last three.
      let s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      for (let k = 0; k < 60; k += 4) {
        s0 += fir[k] * ring[rp + k];
        s1 += fir[k + 1] * ring[rp + k + 1];
        s2 += fir[k + 2] * ring[rp + k + 2];
        s3 += fir[k + 3] * ring[rp + k + 3];
      }
      const sum = (s0 + s1) + (s2 + s3) + fir[60] * ring[rp + 60] + fir[61] * ring[rp + 61] + fir[62] * ring[rp + 62];
      x[o + i] = sum * fdI;
    }

    // The sub-chunk in passes, each over the whole of it: what depends on the input alone (gains,
    // meters, the low lift, the way up, electronics and pre-emphasis), then both tapes, then
    // each track's head and the way down, then its playback filters. The same sums in the same
    // order as plainPaths, which takes a sample at a time through every stage.
    paths(L, R, o, m, r) {
      if (this.plain) { this.plainPaths(L, R, o, m, r); return; }
      const a = this.tracks[0], b = this.tracks[1];
      const inv = this.inv = 1 / m;
      this.nP = Math.round(this.ms.print * 4 * this.fs) + this.dbase;
      this.ptNow = r.pt;
      const HS = this.HS, MO = this.MO, BA = this.BA, FD = this.FD, g0 = this.ms.g0;
      const gi0 = r.gi0, dgi = r.gi1 - r.gi0, hs0 = r.hs0, dhs = r.hs1 - r.hs0, fd0 = r.fd0, dfd = r.fd1 - r.fd0;
      const ba0 = r.ba0, dba = r.ba1 - r.ba0;
      for (let i = 0; i < m; i++) {
        const tt = (i + 1) * inv, hsI = hs0 + dhs * tt;
        HS[i] = hsI; MO[i] = 1 / (g0 * hsI); FD[i] = fd0 + dfd * tt; BA[i] = ba0 + dba * tt;
      }
      this.recordIn(a, L, o, m, gi0, dgi, inv);
      this.recordIn(b, R, o, m, gi0, dgi, inv);
      if (this.eight) {
        a.more.up(a.U, 4 * m, a.U8);
        b.more.up(b.U, 4 * m, b.U8);
        M.tapePair(a.s, b.s, this.curve, a.U8, b.U8, 8 * m, BA, 3, true);
        a.more.down(a.U8, 4 * m, a.U);
        b.more.down(b.U8, 4 * m, b.U);
      } else M.tapePair(a.s, b.s, this.curve, a.U, b.U, 4 * m, BA, 2, false);
      this.playHead(a, this.DL, m);
      this.playOut(a, L, o, m, r, HISS_L);
      this.playHead(b, this.DR, m);
      this.playOut(b, R, o, m, r, HISS_L + 1);
    }

    // A track's base samples x[o..o+m) through the input gain, meters and low lift, up to 4x,
    // and through the electronics and pre-emphasis into t.U.
    recordIn(t, x, o, m, gi0, dgi, inv) {
      const s = t.s, lu = this.lu, HS = this.HS, FD = this.FD, X = this.X, U = t.U;
      const lu0 = lu[0], lu1 = lu[1], lu2 = lu[2], kvu = this.kvu;
      let vu = s[S.vu], peak = s[S.peak], zLu = s[S.zLu];
      for (let i = 0; i < m; i++) {
        const giI = gi0 + dgi * ((i + 1) * inv), hsI = HS[i];
        const inp = x[o + i] * giI * FD[i], lv = Math.abs(inp * hsI);
        vu += kvu * (lv - vu);
        peak = Math.max(peak, lv);
        const xl = lu0 * inp + zLu;
        zLu = lu1 * inp - lu2 * xl;
        X[i] = xl;
      }
      s[S.vu] = vu; s[S.peak] = peak; s[S.zLu] = zLu;
      t.os.upBlock(X, m, U);
      const ev = this.ev, pe = this.pe, pe0 = pe[0], pe1 = pe[1], pe2 = pe[2];
      let zPe = s[S.zPe];
      for (let j = 0, n = 4 * m; j < n; j++) {
        let h = U[j] * HS[j >> 2];
        if (ev !== 0) h = h - ev * h * h / (1 + Math.abs(h));
        const p = pe0 * h + zPe;
        zPe = pe1 * h - pe2 * p;
        U[j] = p;
      }
      s[S.zPe] = zPe;
    }

    // What the tape gave in t.U onto it and read back where the transport puts the head (DM: the
    // track's wobble), with print-through and de-emphasis, then down to the base rate in this.X.
    playHead(t, DM, m) {
      const s = t.s, U = t.U, line = t.line, mask = this.mask, MO = this.MO, SO = this.SO, SP = this.SP, XF = this.XF;
      const dbase = this.dbase, dmax = this.dmax, oA = this.oA, size = this.size;
      const ptNow = this.ptNow, nP = this.nP, pA = this.pA, pB = this.pB;
      const de = this.de, de0 = de[0], de1 = de[1], de2 = de[2];
      let sn = this.since, P1 = s[S.P1], P2 = s[S.P2], zDe = s[S.zDe];
      const wp = this.wpos;
      for (let i = 0; i < m; i++) {
        const mo = MO[i], xf = XF[i], sp = SP[i], dmi = DM[i], base = dbase + dmi + SO[i];
        const glide = (DM[i + 1] - dmi) * 0.25 + 1 - sp;
        for (let ph = 0; ph < 4; ph++) {
          const j = 4 * i + ph, w = (wp + j) & mask;
          line[w] = U[j] * mo;
          let d = base + (ph + 1) * glide;
          d = d < 1 ? 1 : d > dmax ? dmax : d;
          let z = readAt(line, mask, w, d, sn);
          if (xf < 1) {
            const d2 = Math.min(d + oA, dmax);
            const late = d2 + 4 < sn ? readAt(line, mask, w, d2, sn) : 0;
            z = z * xf + late * (1 - xf);
          }
          z *= sp;
          if (sn < size) ++sn;
          if (ptNow > 0) {
            const old = nP + 1 < sn ? line[(w - nP) & mask] : 0;
            P1 += pA * (old - P1);
            P2 += pB * (P1 - P2);
            z += ptNow * (P1 - P2);
          }
          const y = de0 * z + zDe;
          zDe = de1 * z - de2 * y;
          U[j] = y;
        }
      }
      s[S.P1] = P1; s[S.P2] = P2; s[S.zDe] = zDe;
      t.os.downBlock(U, m, this.X);
    }

    // A track's base samples from this.X: the low cut, dropouts, hiss, the head bump and tilt and
    // the losses, into x[o..o+m). The energy of what is played goes to this.ew.
    playOut(t, x, o, m, r, hissIdx) {
      const s = t.s, hd = this.head, ld = this.ld, hc = this.hissC, X = this.X, FD = this.FD, DG = this.DG, SP = this.SP;
      const pk = hd.peak, dp = hd.dip, ct = hd.cut, tl = hd.tilt, fir = hd.fir, ring = t.ring, seeds = this.seeds;
      const ld0 = ld[0], ld1 = ld[1], ld2 = ld[2], hc0 = hc[0], hc1 = hc[1], hc2 = hc[2];
      const p0 = pk[0], p1 = pk[1], p2 = pk[2], p3 = pk[3], p4 = pk[4];
      const q0 = dp[0], q1 = dp[1], q2 = dp[2], q3 = dp[3], q4 = dp[4];
      const c0 = ct[0], c1 = ct[1], c2 = ct[2], c3 = ct[3], c4 = ct[4];
      const t0 = tl[0], t1 = tl[1], t2 = tl[2];
      const hissing = r.hz0 > 0 || r.hz1 > 0, hz0 = r.hz0, dhz = r.hz1 - r.hz0, inv = this.inv, b = S.bq;
      let zLd = s[S.zLd], zHiss = s[S.zHiss], zTilt = s[S.zTilt];
      let z0 = s[b], z1 = s[b + 1], z2 = s[b + 2], z3 = s[b + 3], z4 = s[b + 4], z5 = s[b + 5];
      let rp = t.rp, ew = this.ew;
      for (let i = 0; i < m; i++) {
        let y = X[i];
        const yl = ld0 * y + zLd;
        zLd = ld1 * y - ld2 * yl;
        y = yl;
        ew += y * y;
        y *= DG[i];
        if (hissing) {
          const u = random(seeds, hissIdx), n = hc0 * u + zHiss;
          zHiss = hc1 * u - hc2 * n;
          y += n * (hz0 + dhz * ((i + 1) * inv)) * SP[i];
        }
        let v = p0 * y + z0;
        z0 = p1 * y - p3 * v + z1;
        z1 = p2 * y - p4 * v;
        y = v;
        v = q0 * y + z2;
        z2 = q1 * y - q3 * v + z3;
        z3 = q2 * y - q4 * v;
        y = v;
        v = c0 * y + z4;
        z4 = c1 * y - c3 * v + z5;
        z5 = c2 * y - c4 * v;
        y = v;
        v = t0 * y + zTilt;
        zTilt = t1 * y - t2 * v;
        y = v;

        rp = (rp - 1) & 63;
        ring[rp] = ring[rp + 64] = y;
        // 63 taps: four running sums over 60 of them, then the last three.
        let s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (let k = 0; k < 60; k += 4) {
          s0 += fir[k] * ring[rp + k];
          s1 += fir[k + 1] * ring[rp + k + 1];
          s2 += fir[k + 2] * ring[rp + k + 2];
          s3 += fir[k + 3] * ring[rp + k + 3];
        }
        const sum = (s0 + s1) + (s2 + s3) + fir[60] * ring[rp + 60] + fir[61] * ring[rp + 61] + fir[62] * ring[rp + 62];
        x[o + i] = sum * FD[i];
      }
      s[S.zLd] = zLd; s[S.zHiss] = zHiss; s[S.zTilt] = zTilt;
      s[b] = z0; s[b + 1] = z1; s[b + 2] = z2; s[b + 3] = z3; s[b + 4] = z4; s[b + 5] = z5;
      t.rp = rp; this.ew = ew;
    }

    // The reference: every stage a sample at a time, the tracks side by side.
    plainPaths(L, R, o, m, r) {
      const a = this.tracks[0], b = this.tracks[1], ua = a.u4, ub = b.u4;
      this.inv = 1 / m;
      this.nP = Math.round(this.ms.print * 4 * this.fs) + this.dbase;
      this.ptNow = r.pt;
      a.DM = this.DL; b.DM = this.DR;
      a.wp = b.wp = this.wpos; a.sn = b.sn = this.since;
      for (let i = 0; i < m; i++) {
        this.into(a, L, o, i, r);
        this.into(b, R, o, i, r);
        for (let ph = 0; ph < 4; ph++) {
          this.toTape(a, ua, ph);
          this.toTape(b, ub, ph);
          this.tapes(a, b);
          this.fromTape(a, ua, ph);
          this.fromTape(b, ub, ph);
        }
        this.out(a, L, o, i, r, HISS_L, false);
        this.out(b, R, o, i, r, HISS_L + 1, true);
      }
      const EW = this.EW;
      for (let i = 0; i < m; i++) this.ew += EW[i];
    }

    // Crosstalk between the tracks (more of it at the bottom) and the electronics' hum.
    crossAndHum(L, R, o, m, xt0, hm0) {
      const cross = xt0 > 0 || this.xt > 0, humOn = hm0 > 0 || this.hm > 0, inv = 1 / m, xa = this.xa;
      const sa = this.tracks[0].s, sb = this.tracks[1].s, hv = this.humV, hr = this.humR;
      for (let i = 0; i < m; i++) {
        turn(hv, hr);
        const t = (i + 1) * inv;
        if (cross) {
          const x = xt0 + (this.xt - xt0) * t, l = L[o + i], r = R[o + i];
          sa[S.xl] += xa * (l - sa[S.xl]);
          sb[S.xl] += xa * (r - sb[S.xl]);
          L[o + i] = l + x * (0.3 * r + 0.7 * sb[S.xl]);
          R[o + i] = r + x * (0.3 * l + 0.7 * sa[S.xl]);
        }
        if (humOn) {
          const h0 = hm0 + (this.hm - hm0) * t, s = hv[1], c = hv[0];
          const s2 = 2 * s * c, c2 = c * c - s * s;
          const h = h0 * (s + 0.4 * s2 + 0.2 * (s * c2 + c * s2));
          L[o + i] += h;
          R[o + i] += h;
        }
      }
      renormalise(hv);
      if (!cross) sa[S.xl] = sb[S.xl] = 0;
    }

    subChunk(L, R, o, m) {
      const fs = this.fs, q = this.q;
      const k20 = 1 - Math.exp(-m / (0.02 * fs)), k150 = 1 - Math.exp(-m / (0.15 * fs));

      // Speed, machine and standard change behind a fade: down in 5 ms, wait until what was on
      // its way through has left, set up, up in 5 ms.
      const want = this.want, step = m / (0.005 * fs);
      let jump = !this.primed;
      if (want !== this.code) {
        if (this.fd === 0 && !jump) this.held += m;
        if (jump || (this.fd === 0 && this.held >= this.lat + 32)) {
          this.setup();
          jump = true;
          this.held = 0;
        }
      } else this.held = 0;
      const fdOld = this.fd;
      this.fd = Math.min(1, Math.max(0, want !== this.code ? this.fd - step : this.fd + step));

      const ms = this.ms, ss = M.satShift(q.sat);
      const giT = Math.pow(10, q.input / 20);
      const hsT = ms.href / M.REF * Math.pow(10, ss / 20);
      const baT = M.biasAmp(ms.acal, q.bias);
      const hzT = q.noise && q.hiss > -39.5 ? Math.pow(10, (q.hiss + ms.hiss - ss) / 20) / this.hissRms : 0;
      const hmT = q.noise && q.hum > -99.5 ? Math.pow(10, q.hum / 20) : 0;
      const xtT = q.xtalk > -69.5 ? Math.pow(10, q.xtalk / 20) : 0;
      const ptT = q.print > -69.5 ? Math.pow(10, q.print / 20) * this.ptNorm : 0;
      const wT = q.wow / 100 * ms.wow, fT = q.flutter / 100 * ms.flut, thT = q.width / 100 * Math.PI / 4;

      if (jump) {
        this.gi = giT; this.hs = hsT; this.ba = baT; this.hz = hzT; this.hm = hmT; this.xt = xtT; this.pt = ptT;
        this.wv = wT; this.fv = fT; this.theta = thT;
        if (!this.primed) {
          this.sp = q.stop ? 0 : 1;
          this.vBump = q.bump; this.vHigh = q.high; this.vBias = q.bias;
          M.design(this.head, this.vBump, this.vHigh, this.vBias, 7, ms, fs);
          for (const t of this.tracks) { t.s[S.A] = baT; M.clearTape(t.s, this.curve); }
        }
        // Until the first settings arrive every sub-chunk takes its targets at once.
        if (this.ready) this.primed = true;
      }

      const r = this.ramp;
      r.gi0 = this.gi; r.hs0 = this.hs; r.ba0 = this.ba; r.fd0 = fdOld; r.fd1 = this.fd; r.hz0 = this.hz;
      const xt0 = this.xt, hm0 = this.hm;
      this.gi = glide(this.gi, giT, k20, 1e-6);
      this.hs = glide(this.hs, hsT, k20, 1e-6);
      this.ba = glide(this.ba, baT, k20, 1e-7);
      this.hz = glide(this.hz, hzT, k20, 1e-9);
      this.hm = glide(this.hm, hmT, k20, 1e-9);
      this.xt = glide(this.xt, xtT, k20, 1e-8);
      this.pt = glide(this.pt, ptT, k20, 1e-8);
      this.wv = glide(this.wv, wT, k150, 1e-9);
      this.fv = glide(this.fv, fT, k150, 1e-9);
      this.theta = glide(this.theta, thT, k150, 1e-6);
      r.gi1 = this.gi; r.hs1 = this.hs; r.ba1 = this.ba; r.hz1 = this.hz; r.pt = this.pt;

      let which = 0;
      const b0 = this.vBump, h0 = this.vHigh, s0 = this.vBias;
      this.vBump = glide(b0, q.bump, k20, 0.01);
      this.vHigh = glide(h0, q.high, k20, 0.01);
      this.vBias = glide(s0, q.bias, k20, 0.01);
      if (this.vBump !== b0) which |= 1;
      if (this.vHigh !== h0) which |= 2;
      if (this.vBias !== s0) which |= 6;
      if (which) M.design(this.head, this.vBump, this.vHigh, this.vBias, which, ms, fs);

      const eight = this.eight = M.tapeOver(fs) === 8;
      this.place(eight);
      this.wobble(m, this.wv, this.fv, this.theta, jump);
      if (jump) this.skip = true;
      this.stopStart(m, q.stop, q.stoptime);
      this.drops(m, q.drop);

      this.paths(L, R, o, m, r);
      this.wpos = (this.wpos + 4 * m) & this.mask;
      this.since = Math.min(this.since + 4 * m, this.size);
      this.oA = this.nextOA;

      this.crossAndHum(L, R, o, m, xt0, hm0);
    }

    run(L, R, n) {
      const fs = this.fs;
      // Grown only, so a host that varies its block size does not allocate on every change.
      if (this.xL.length < n) { this.xL = new Float64Array(n); this.xR = new Float64Array(n); }
      const xL = this.xL, xR = this.xR;
      xL.set(L); xR.set(R);
      for (let o = 0; o < n; o += SUB) this.subChunk(xL, xR, o, Math.min(SUB, n - o));

      // Automatic gain: INPUT is taken off again and what the tape squeezes is made up, slowly.
      const dryL = this.dryL, dryR = this.dryR;
      let ein = 0;
      for (let i = 0; i < n; i++) ein += dryL[i] * dryL[i] + dryR[i] * dryR[i];
      if (this.sp === 1) {
        const a = 1 - Math.exp(-n / (0.4 * fs));
        this.msIn += a * (ein / (2 * n) - this.msIn);
        this.msWet += a * (this.ew / (2 * n) - this.msWet);
        if (Math.abs(this.msIn) < 1e-20) this.msIn = 0;
        if (Math.abs(this.msWet) < 1e-20) this.msWet = 0;
      }
      this.ew = 0;
      const k = 1 - Math.exp(-n / (0.1 * fs));
      if (this.msIn > 1e-9 && this.msWet > 1e-12) {
        const rr = Math.sqrt(this.msIn / this.msWet) * this.gi;
        this.sq = rr > 1 ? 20 * Math.log10(rr) : 0;
        this.dyn += (Math.min(16, Math.max(0.5, rr)) - this.dyn) * k;
      } else this.sq = 0;
      const want = this.q.auto ? this.dyn / this.gi : 1;
      const g0 = this.ag;
      let g1 = g0 + (want - g0) * k;
      if (!this.primed2) { g1 = want; this.primed2 = this.primed; }
      this.ag = g1;

      let bad = false;
      for (let i = 0; i < n; i++) {
        const g = g0 + (g1 - g0) * (i + 1) / n;
        let l = xL[i] * g, r = xR[i] * g;
        if (!(l >= -1e6 && l <= 1e6 && r >= -1e6 && r <= 1e6)) { l = r = 0; bad = true; }
        L[i] = Math.abs(l) < 1e-15 ? 0 : l;
        R[i] = Math.abs(r) < 1e-15 ? 0 : r;
      }
      this.rn += n;
      const sum = this.checksum();
      if (bad || !(sum >= -1e12 && sum <= 1e12)) this.restartMachine();
    }

    // The running values summed for the fault check; channel numbers within 1e-20 become 0 (the
    // bias and the machine constants stay), the scrape states are flushed.
    checksum() {
      let sum = this.gi + this.hs + this.ba + this.hz + this.hm + this.xt + this.pt + this.wv + this.fv + this.theta
        + this.fd + this.ag + this.dyn + this.msIn + this.msWet + this.sq + this.ew;
      if (!Number.isFinite(this.sz0) || B.tiny(this.sz0)) this.sz0 = 0;
      if (!Number.isFinite(this.sz1) || B.tiny(this.sz1)) this.sz1 = 0;
      sum += this.sp + this.so + this.oA + this.xf + this.wowV[0] + this.wowV[1] + this.flutV[0] + this.flutV[1]
        + this.flut2V[0] + this.flut2V[1] + this.humV[0] + this.humV[1] + this.a1 + this.a2 + this.b1 + this.b2
        + this.sz0 + this.sz1 + this.aw + this.af + this.af2 + this.ad + this.asc + this.lastL + this.lastR
        + this.slowL + this.slowR;
      for (const t of this.tracks) {
        const s = t.s;
        sum += s[S.A] + s[S.k] + s[S.c] + s[S.alpha] + s[S.tail];
        for (let k = 0; k <= S.h8; k++) {
          if (k === S.invK || (k >= S.A && k <= S.tail)) continue;
          if (B.tiny(s[k])) s[k] = 0;
          sum += s[k];
        }
      }
      return sum;
    }

    // After a fault: blank tracks, the transport at its start, primed again on the next run.
    restartMachine() {
      this.reset();
      for (const t of this.tracks) {
        const s = t.s, A = s[S.A];
        s.fill(0); s[S.invK] = 1; s[S.k] = 1;
        s[S.A] = A;
        M.setTape(s, this.ms);
      }
      this.ag = this.dyn = 1;
      for (const v of [this.wowV, this.flutV, this.flut2V, this.humV]) { v[0] = 1; v[1] = 0; }
      this.sp = this.q.stop ? 0 : 1;
      this.primed = this.primed2 = false;
    }

    // Worked out from the running state each time the frame posts a meter.
    report() {
      const v = this.rep, t0 = this.tracks[0].s, t1 = this.tracks[1].s;
      const href = this.ms.href / Math.max(this.sp, 0.001);
      v.vuL = 20 * Math.log10(t0[S.vu] * 1.5707963 / href + 1e-6);
      v.vuR = 20 * Math.log10(t1[S.vu] * 1.5707963 / href + 1e-6);
      v.pkT = 20 * Math.log10(Math.max(t0[S.peak], t1[S.peak]) / href + 1e-6);
      t0[S.peak] = t1[S.peak] = 0;
      v.sq = this.sq > 0 ? this.sq : 0;
      v.ag = 20 * Math.log10(Math.max(this.ag, 1e-6));
      if (this.skip) {
        // After a jump the read point's leap is not a pitch.
        v.wf = v.wfR = 0;
        this.skip = false;
      } else {
        const span = 4 * (this.rn > 0 ? this.rn : 1);
        v.wf = -(this.slowL - this.repL) / span * 100 * this.sp;
        v.wfR = -(this.slowR - this.repR) / span * 100 * this.sp;
      }
      this.repL = this.slowL; this.repR = this.slowR; this.rn = 0;
      v.sp = this.sp;
      v.pos = this.pos;
      v.drop = this.drT > 0 ? 20 * Math.log10(Math.max(this.dgNow, 1e-6)) : 0;
      v.hiss = this.hz > 0 ? 20 * Math.log10(this.hz * this.hissRms) : -120;
      return v;
    }
  }

  VerdaneTape.oversampler = { HB, HB2, latency: B.OS_LATENCY };
  registerProcessor('verdane-tape', VerdaneTape);
}
