// The Brelm face: its parameter model (every value the face knows, their texts and the one way
// they change), the brass knobs and studs that change them, the master section, and the start-up
// that sizes the window and, inside the plug-in, hooks up the host bridge.
(function () {
  'use strict';

  var W = 1240, H = 820;
  var SVGNS = 'http://www.w3.org/2000/svg';
  var A = 2.36; // half the sweep of a knob, in radians either side of the top

  var app = document.getElementById('app');
  if (!app) return;

  var HOST = window.OVHost || null;
  var hosted = !!(HOST && HOST.active);
  var CATALOG = Array.isArray(window.BRM_CATALOG) ? window.BRM_CATALOG : [];

  // ---- small helpers ------------------------------------------------------------------------

  function lim(v, a, b) { return v < a ? a : v > b ? b : v; }
  function mix(a, b, t) { return a + (b - a) * t; }
  function num(x, d) { return typeof x === 'number' && isFinite(x) ? x : (d === undefined ? 0 : d); }
  function toDb(v) { return v > 1e-6 ? 20 * Math.log10(v) : -120; }
  function dbT(dB) { return lim((dB + 60) / 60, 0, 1); }
  function minus(text) { return String(text).replace('-', '\u2212'); }
  var ROMAN = ['I', 'II', 'III', 'IV', 'V', 'VI', 'VII', 'VIII', 'IX', 'X', 'XI', 'XII', 'XIII', 'XIV', 'XV', 'XVI'];

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function svg(tag, attrs) {
    var e = document.createElementNS(SVGNS, tag);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    return e;
  }

  // ---- the parameter model ------------------------------------------------------------------

  // "THRESHOLD" -> "Threshold", "Low cut slope" -> "Low Cut Slope", "Low mid q" -> "Low Mid Q".
  function titleCase(name) {
    var s = String(name);
    if (/[A-Z]/.test(s) && s === s.toUpperCase()) s = s.charAt(0) + s.slice(1).toLowerCase();
    s = s.replace(/(^|[^A-Za-z0-9])([a-z])/g, function (m, pre, c) { return pre + c.toUpperCase(); });
    return s.replace(/(^|[^A-Za-z0-9])[qQ](?![A-Za-z0-9])/, '$1Q');
  }

  var LABELS = {
    eq_lcon: 'Low Cut', eq_hcon: 'High Cut', eq_lcslope: 'Slope', eq_lsgain: 'Low Shelf', eq_lsfreq: 'Shelf Freq',
    eq_lmgain: 'Low Mid', eq_lmfreq: 'Low Mid Freq', eq_hmgain: 'High Mid', eq_hmfreq: 'High Mid Freq',
    eq_hsgain: 'High Shelf', eq_hsfreq: 'Shelf Freq', eq_lcfreq: 'Low Cut Freq', eq_hcfreq: 'High Cut Freq',
    fxboard_trDepth: 'Trem Depth',
  };

  var SPEC = {};
  var V = {};
  var MV = {};
  var painters = {};
  var mvStamp = {};
  var grabbing = {};

  function addSpec(id, mod, pid, p) {
    var s = {
      id: id, mod: mod, pid: pid, kind: p.kind, min: p.min, max: p.max, def: p.def, unit: p.unit || '',
      log: !!p.log, choices: p.kind === 'choice' && Array.isArray(p.choices) ? p.choices.slice() : null,
      label: LABELS[id] || titleCase(p.name),
    };
    SPEC[id] = s;
    V[id] = s.def;
    if (mod) MV[mod][pid] = s.def;
  }

  // The rack's own four, as the product describes them, then every module parameter by catalog.
  addSpec('in', null, 'in', { name: 'Input', kind: 'number', min: -24, max: 24, def: 0, unit: 'dB' });
  addSpec('blend', null, 'blend', { name: 'Blend', kind: 'number', min: 0, max: 100, def: 100, unit: '%' });
  addSpec('out', null, 'out', { name: 'Output', kind: 'number', min: -24, max: 24, def: 0, unit: 'dB' });
  addSpec('bypass', null, 'bypass', { name: 'Bypass', kind: 'toggle', min: 0, max: 1, def: 0 });
  CATALOG.forEach(function (m) {
    MV[m.id] = {};
    (m.params || []).forEach(function (p) { addSpec(m.id + '_' + p.id, m.id, p.id, p); });
  });

  function choiceCount(s) { return s.choices ? s.choices.length : 0; }

  function fmt(s, v) {
    if (s.kind === 'choice' && s.choices) return s.choices[lim(Math.round(v), 0, s.choices.length - 1)];
    if (s.kind === 'toggle') return v ? 'On' : 'Off';
    switch (s.unit) {
      case 'dB': return minus((v > 0.05 ? '+' : '') + v.toFixed(1) + ' dB');
      case 'Hz': return v < 1000 ? Math.round(v) + ' Hz' : (v / 1000).toFixed(v < 10000 ? 2 : 1) + ' kHz';
      case 'ms':
        if (v >= 1000) return (v / 1000).toFixed(2) + ' s';
        return (v < 1 ? v.toFixed(2) : v < 10 ? v.toFixed(1) : String(Math.round(v))) + ' ms';
      case 's': return v.toFixed(v < 10 ? 1 : 0) + ' s';
      case '%': return minus(Math.round(v) + ' %');
      case 'oct': return v.toFixed(1) + ' oct';
    }
    if (s.id === 'comp_ratio') return (v < 10 ? v.toFixed(1) : String(Math.round(v))) + ' : 1';
    if (s.max <= 10) return v.toFixed(2);
    return String(Math.round(v));
  }

  function toN(s, v) {
    if (s.kind === 'choice') return v / Math.max(1, choiceCount(s) - 1);
    if (s.log) return Math.log(v / s.min) / Math.log(s.max / s.min);
    return (v - s.min) / (s.max - s.min);
  }

  function fromN(s, n) {
    n = lim(n, 0, 1);
    if (s.kind === 'choice') return Math.round(n * (choiceCount(s) - 1));
    if (s.log) return s.min * Math.pow(s.max / s.min, n);
    return s.min + n * (s.max - s.min);
  }

  function normalise(s, v) {
    if (s.kind === 'toggle') return v ? 1 : 0;
    if (s.kind === 'choice') return lim(Math.round(v), 0, Math.max(0, choiceCount(s) - 1));
    return lim(v, s.min, s.max);
  }

  function paint(id) { (painters[id] || []).forEach(function (f) { f(V[id]); }); }
  // A control added after start-up shows the current value at once.
  function addPainter(id, f) { (painters[id] = painters[id] || []).push(f); f(V[id]); }

  // What the preview and the flavours make of a change (their Parts fill these in).
  var dirty = {};
  var rackDirty = false;
  function userEdited() {
    if (UI.flavour < 0 || UI.edited) return;
    UI.edited = true;
    paintFlavour();
    saveUi();
  }

  function setParam(id, v, source) {
    var s = SPEC[id];
    if (!s || typeof v !== 'number' || v !== v) return;
    v = normalise(s, v);
    if (v === V[id]) return;
    V[id] = v;
    if (s.mod) { MV[s.mod][s.pid] = v; mvStamp[s.mod] = (mvStamp[s.mod] || 0) + 1; }
    paint(id);
    if (source === 'host') return;
    if (hosted) HOST.set(id, s.kind === 'toggle' ? v !== 0 : v);
    if (s.mod) dirty[s.mod] = true;
    else rackDirty = true;
    if (source === 'ui') userEdited();
  }

  // ---- turning: knobs and the blend dial ----------------------------------------------------

  function faceZoom() {
    var z = parseFloat(window.getComputedStyle(app).zoom);
    return isFinite(z) && z > 0 ? z : 1;
  }

  // A point at angle a (0 at the top, clockwise) on radius r, and an arc between two angles.
  function pt(r, a) { return (r * Math.sin(a)).toFixed(3) + ' ' + (-r * Math.cos(a)).toFixed(3); }
  function arcPath(r, a0, a1) {
    if (Math.abs(a1 - a0) < 0.01) return '';
    var lo = Math.min(a0, a1), hi = Math.max(a0, a1);
    return 'M' + pt(r, lo) + ' A' + r + ' ' + r + ' 0 ' + (hi - lo > Math.PI ? 1 : 0) + ' 1 ' + pt(r, hi);
  }
  function angleOf(n) { return -A + 2 * A * lim(n, 0, 1); }

  // Pointer drags (vertical, fine with Shift), double click, wheel and arrow keys on a control;
  // o.k and o.kFine are the pixels per full sweep, o.step (dir, shift) a wheel notch's new value,
  // o.key (dir, shift) an arrow key's, o.dbl the double-click value.
  function turnable(host, id, o) {
    var s = SPEC[id];
    var drag = null;
    function ref(e) { drag = { y: e.clientY, n: toN(s, V[id]), fine: !!e.shiftKey, pointer: e.pointerId }; }
    function end() {
      if (!drag) return;
      drag = null;
      delete grabbing[id];
      host.classList.remove('drag');
      if (hosted) HOST.grab(id, false);
    }
    host.addEventListener('pointerdown', function (e) {
      if (e.button !== 0 || drag) return;
      e.preventDefault();
      ref(e);
      try { host.setPointerCapture(e.pointerId); } catch (err) { /* a synthetic pointer */ }
      grabbing[id] = true;
      if (hosted) HOST.grab(id, true);
      host.classList.add('drag');
      host.focus({ focusVisible: false });
    });
    host.addEventListener('pointermove', function (e) {
      if (!drag || e.pointerId !== drag.pointer) return;
      if (!!e.shiftKey !== drag.fine) ref(e);
      var k = o.kind === 'choice' ? 160 : drag.fine ? o.kFine : o.k;
      setParam(id, fromN(s, drag.n + (drag.y - e.clientY) / faceZoom() / k), 'ui');
    });
    host.addEventListener('pointerup', end);
    host.addEventListener('pointercancel', end);
    host.addEventListener('dblclick', function () { setParam(id, o.dbl, 'ui'); });
    host.addEventListener('wheel', function (e) {
      e.preventDefault();
      if (!e.deltaY) return;
      setParam(id, o.step(e.deltaY < 0 ? 1 : -1, !!e.shiftKey), 'ui');
    }, { passive: false });
    host.addEventListener('keydown', function (e) {
      var dir = e.key === 'ArrowUp' || e.key === 'ArrowRight' ? 1 : e.key === 'ArrowDown' || e.key === 'ArrowLeft' ? -1 : 0;
      if (!dir) return;
      e.preventDefault();
      setParam(id, o.key(dir, !!e.shiftKey), 'ui');
    });
  }

  function knob(id, cls) {
    var s = SPEC[id];
    var box = el('div', 'knob' + (cls ? ' ' + cls : ''));
    box.tabIndex = 0;
    box.setAttribute('role', 'slider');
    box.setAttribute('aria-label', s.label);
    box.dataset.id = id;

    var g = svg('svg', { viewBox: '-40 -40 80 80', 'aria-hidden': 'true' });
    var ticks = s.kind === 'choice' ? choiceCount(s) : 11;
    for (var i = 0; i < ticks; i++) {
      var a = angleOf(ticks > 1 ? i / (ticks - 1) : 0);
      g.appendChild(svg('line', { class: 'tick', x1: 34.5 * Math.sin(a), y1: -34.5 * Math.cos(a), x2: 37.5 * Math.sin(a), y2: -37.5 * Math.cos(a) }));
    }
    g.appendChild(svg('path', { class: 'track', d: arcPath(30, -A, A) }));
    var arc = g.appendChild(svg('path', { class: 'arc', d: '' }));
    g.appendChild(svg('circle', { class: 'cap0', r: 24.5 }));
    g.appendChild(svg('circle', { class: 'cap1', r: 22, fill: 'url(#brassCap)' }));
    g.appendChild(svg('circle', { class: 'cap2', r: 18 }));
    g.appendChild(svg('circle', { class: 'cap3', r: 13.5 }));
    g.appendChild(svg('circle', { class: 'cap4', r: 8.5 }));
    var ptr = g.appendChild(svg('line', { class: 'ptr', x1: 0, y1: -9, x2: 0, y2: -19.5 }));
    box.appendChild(g);
    var val = box.appendChild(el('span', 'kv'));
    box.appendChild(el('span', 'kl', s.label));

    var from = s.kind === 'number' && s.min < 0 && s.max > 0 ? angleOf(toN(s, 0)) : -A;
    addPainter(id, function (v) {
      var a = angleOf(toN(s, v));
      arc.setAttribute('d', arcPath(30, from, a));
      ptr.setAttribute('transform', 'rotate(' + (a * 180 / Math.PI).toFixed(2) + ')');
      var text = fmt(s, v);
      val.textContent = text;
      box.setAttribute('aria-valuetext', text);
    });

    // A choice moves one entry at a time; anything else by a share of the sweep.
    var oneChoice = 1 / Math.max(1, choiceCount(s) - 1);
    function by(share) { return s.kind === 'choice' ? oneChoice : share; }
    turnable(box, id, {
      kind: s.kind, k: 200, kFine: 900, dbl: s.def,
      step: function (dir, shift) { return fromN(s, toN(s, V[id]) + dir * by(shift ? 0.002 : 0.012)); },
      key: function (dir, shift) { return fromN(s, toN(s, V[id]) + dir * by(shift ? 0.004 : 0.02)); },
    });
    return box;
  }

  function stud(id, label) {
    var s = SPEC[id];
    var text = label || s.label;
    var box = el('div', 'studBox');
    var b = box.appendChild(el('button', 'stud'));
    b.type = 'button';
    b.setAttribute('aria-label', text);
    b.dataset.id = id;
    box.appendChild(el('span', 'cap', text));
    addPainter(id, function (v) { b.setAttribute('aria-pressed', v ? 'true' : 'false'); });
    b.addEventListener('click', function () { setParam(id, V[id] ? 0 : 1, 'ui'); });
    return box;
  }

  // ---- the master section -------------------------------------------------------------------

  function blendDial(holder) {
    var s = SPEC.blend;
    var dial = el('div', 'dial');
    dial.tabIndex = 0;
    dial.setAttribute('role', 'slider');
    dial.setAttribute('aria-label', 'Blend: the whole rack against the untouched track');
    var g = svg('svg', { viewBox: '-60 -60 120 120', 'aria-hidden': 'true' });
    g.appendChild(svg('circle', { class: 'outer', r: 57 }));
    for (var i = 0; i < 21; i++) {
      var a = angleOf(i / 20);
      g.appendChild(svg('line', { class: 'tick', x1: 50 * Math.sin(a), y1: -50 * Math.cos(a), x2: 54 * Math.sin(a), y2: -54 * Math.cos(a) }));
    }
    g.appendChild(svg('path', { class: 'track', d: arcPath(45, -A, A) }));
    var arc = g.appendChild(svg('path', { class: 'arc', d: '' }));
    g.appendChild(svg('circle', { class: 'rim', r: 37, fill: 'url(#heroRim)' }));
    g.appendChild(svg('circle', { class: 'stone', r: 33, fill: 'url(#obsidian)' }));
    g.appendChild(svg('circle', { class: 'ring', r: 27 }));
    var ptr = g.appendChild(svg('line', { class: 'ptr', x1: 0, y1: -21, x2: 0, y2: -31 }));
    dial.appendChild(g);
    var mid = dial.appendChild(el('div', 'mid'));
    var val = mid.appendChild(el('span', 'hv'));
    mid.appendChild(el('span', 'hc', 'Blend'));
    holder.appendChild(dial);
    var words = holder.appendChild(el('div', 'heroWords'));
    ['Track', 'Instant mix', 'Rack'].forEach(function (w) { words.appendChild(el('span', '', w)); });

    addPainter('blend', function (v) {
      var n = toN(s, v);
      var a = angleOf(n);
      arc.setAttribute('d', n < 0.005 ? '' : arcPath(45, -A, a));
      ptr.setAttribute('transform', 'rotate(' + (a * 180 / Math.PI).toFixed(2) + ')');
      var text = Math.round(v) + ' %';
      val.textContent = text;
      dial.setAttribute('aria-valuetext', text);
    });
    turnable(dial, 'blend', {
      kind: s.kind, k: 240, kFine: 1000, dbl: 100,
      step: function (dir, shift) { return V.blend + dir * (shift ? 0.2 : 1.2); },
      key: function (dir, shift) { return V.blend + dir * (shift ? 0.4 : 2); },
    });
  }

  function master() {
    var knobs = document.getElementById('mKnobs');
    if (knobs) { knobs.appendChild(knob('in', 'master')); knobs.appendChild(knob('out', 'master')); }
    var hero = document.getElementById('hero');
    if (hero) blendDial(hero);
    var power = document.getElementById('power');
    var state = document.getElementById('rackState');
    if (power) power.addEventListener('click', function () { setParam('bypass', V.bypass ? 0 : 1, 'ui'); });
    addPainter('bypass', function (v) {
      if (power) { power.textContent = v ? 'Off' : 'On'; power.setAttribute('aria-pressed', v ? 'false' : 'true'); }
      if (v) app.classList.add('rackOff'); else app.classList.remove('rackOff');
      if (state) state.textContent = v ? 'Rack bypassed' : 'Rack on';
    });
  }

  // ---- worlds: each module's colour, element, history, main knobs and idea --------------------

  function w_(c, elem, hist, main, idea) { return { c: c, el: elem, hist: hist, main: main.split(' '), idea: idea }; }
  var WORLD = {
    gate: w_('#b4c6d4', 'Air \u00b7 fog', 'The portcullis of an old keep', 'threshold range release',
      'The portcullis rises with the sound and the fog pours through while it is open.'),
    denoise: w_('#c3d2bd', 'Air', 'The monastery\u2019s vow of silence', 'reduction threshold',
      'Fog lies in the valleys, the noise floor; reduction lifts it and the hills come clear.'),
    eq: w_('#dcbc7c', 'Earth \u00b7 stone', 'The rock record, layer on layer', 'lsgain lmgain hmgain hsgain output',
      'Each band is a layer of the cliff: lift it and the layer swells, cut it and it thins.'),
    comp: w_('#94d4f2', 'Ice', 'Ice cores, the archive of years', 'thr ratio att rel out',
      'Snow falls with the sound and is pressed into blue ice: the gain reduction is the press.'),
    deess: w_('#bcd89e', 'Air', 'The oracles\u2019 hush', 'freq thr range',
      'The reeds bend in the wind of every S; the reduction is the reeds settling.'),
    sat: w_('#ff9c4c', 'Fire', 'The sun-forge, early metalwork', 'drive tone mix out',
      'Drive heats the metal in the crucible from dull red to gold; the molten edge is the wave.'),
    tape: w_('#d6dee6', 'Water', 'Scrolls and manuscripts', 'input sat age out',
      'A mercury stream runs between two stone reels; age makes it meander, hiss rises as spray.'),
    afilter: w_('#a2cdec', 'Water \u00b7 moon', 'Tide mills', 'freq res depth div mix',
      'The cutoff is the water at the tide-mill gate; the LFO is the tide, in time with the song.'),
    fxboard: w_('#d8b8f4', 'Wood \u00b7 flower', 'The druids\u2019 seasonal rites', 'chMix phMix trDepth mix',
      'Three flowers, one per pedal: each opens with its amount and sways with its modulation.'),
    delay: w_('#d0bb92', 'Stone \u00b7 water', 'Roman aqueducts', 'div feedback highcut mix',
      'Each repeat is a ripple passing under arch after arch, fainter as the feedback falls.'),
    verb: w_('#ae9fe6', 'Shadow \u00b7 air', 'Temples and catacombs', 'decay size damping mix',
      'The mouth of a hollow that deepens with decay; the tail drifts out as breath on cold air.'),
    limit: w_('#eca462', 'Air \u00b7 storm', 'The lightning rod, bronze-age storm shrines', 'gain ceiling',
      'The ceiling is a copper rod across the peaks; the storm climbs to it and is held.'),
  };
  var NO_WORLD = { c: '', el: '', hist: '', main: [], idea: '' };
  function world(id) { return own(WORLD, id) ? WORLD[id] : NO_WORLD; }

  // ---- how hard a module works, and its read-out line -------------------------------------

  // The scene state of every module; the frame loop keeps it up to date.
  var SC = {};
  CATALOG.forEach(function (m) {
    SC[m.id] = { lvl: 0, inL: 0, work: 0, t: Math.random() * 40, r: {}, fresh: false, grShow: 0 };
  });

  function mxOr(L, r, keys) {
    var top = 0, any = false;
    keys.forEach(function (k) { if (L.mx && L.mx[k] !== undefined) { any = true; top = Math.max(top, L.mx[k]); } });
    if (any) return top;
    var v = 0;
    keys.forEach(function (k) { v = Math.max(v, Math.abs(num(r[k]))); });
    return v;
  }
  function noteMs(div) { return 60000 / 104 * [2, 1, 0.5, 0.75, 1 / 3, 0.25][lim(Math.round(num(div)), 0, 5)]; }

  var WORK = {
    gate: function (L, r) { return r.open ? 1 : 0; },
    denoise: function (L, r) { return num(r.reduction) / Math.max(4, MV.denoise.reduction); },
    eq: function () { return 0; },
    comp: function (L) { return num(L.gr) / 14; },
    deess: function (L, r) { return mxOr(L, r, ['reduction']) / 9; },
    sat: function (L, r) { return mxOr(L, r, ['heat']) / 10; },
    tape: function (L, r) { return 6 * Math.abs(num(r.wf)) + 3 * Math.abs(num(r.wfR)); },
    afilter: function (L, r) { return freqPos(r.cutL !== undefined ? r.cutL : MV.afilter.freq); },
    fxboard: function (L, r) { return r.act !== undefined ? num(r.act) : 0.5; },
    delay: function (L, r) { return dbT(toDb(mxOr(L, r, ['wetL', 'wetR'])) + 6); },
    verb: function (L, r) { return dbT(toDb(mxOr(L, r, ['wet'])) + 10); },
    limit: function (L) { return num(L.gr) / 8; },
  };
  function freqPos(c) { return Math.log(lim(num(c, 1000), 20, 20000) / 20) / Math.log(1000); }
  function workOf(id, L) { var f = WORK[id]; return f ? lim(num(f(L || {}, (L && L.r) || {})), 0, 1) : 0; }

  var HZ = { unit: 'Hz' }, MS = { unit: 'ms' };
  function dec1(x) { return Math.abs(num(x)).toFixed(1); }
  var READ = {
    gate: function (s, r) { return r.open ? 'Gate open' : 'Gate shut \u00b7 ' + minus('-' + Math.round(Math.abs(num(r.red)))) + ' dB'; },
    denoise: function (s, r) { return minus('-' + dec1(r.reduction)) + ' dB lifted'; },
    eq: function () {
      var best = null, top = 0.05;
      ['lsgain', 'lmgain', 'hmgain', 'hsgain'].forEach(function (p) {
        var g = Math.abs(MV.eq[p]);
        if (g > top) { top = g; best = 'eq_' + p; }
      });
      return best ? SPEC[best].label + ' ' + fmt(SPEC[best], V[best]) : 'Layers level';
    },
    comp: function (s) { return 'Press ' + minus('-' + dec1(s.grShow)) + ' dB'; },
    deess: function (s, r) { return 'Hush ' + minus('-' + dec1(r.reduction)) + ' dB'; },
    sat: function (s, r) { return 'Heat ' + minus(num(r.heat).toFixed(1)) + ' dB'; },
    tape: function (s, r) { return 'Wow ' + Math.abs(num(r.wf)).toFixed(2) + ' %'; },   // the engine's wf is in percent
    afilter: function (s, r) { return 'Tide ' + fmt(HZ, lim(num(r.cutL !== undefined ? r.cutL : MV.afilter.freq), 10, 30000)); },
    fxboard: function () {
      var n = ['chOn', 'phOn', 'trOn'].filter(function (p) { return !!MV.fxboard[p]; }).length;
      return n + (n === 1 ? ' flower open' : ' flowers open');
    },
    delay: function (s, r) { return 'Repeat ' + fmt(MS, num(r.tL) > 0 ? r.tL : noteMs(MV.delay.div)); },
    verb: function (s, r) { return 'Tail ' + (num(r.rt) > 0 ? r.rt : MV.verb.decay).toFixed(1) + ' s'; },
    limit: function (s) { return 'Held ' + minus('-' + dec1(s.grShow)) + ' dB'; },
  };

  function readout(id) {
    var s = SC[id];
    if (V[id + '_bypass']) return 'Dormant';
    if (!s || (!s.fresh && id !== 'eq') || !READ[id]) return 'Waiting for sound';
    return READ[id](s, s.r || {});
  }

  // ---- the scenes: one painter per world ------------------------------------------------------

  // Decorations stand still from frame to frame: each painter seeds its own generator.
  function seeded(seed) {
    var s = seed >>> 0;
    return function () { s = (Math.imul(s, 1664525) + 1013904223) >>> 0; return s / 4294967296; };
  }
  function rgba(hex, a) {
    var n = parseInt(hex.slice(1), 16);
    return 'rgba(' + (n >> 16) + ',' + ((n >> 8) & 255) + ',' + (n & 255) + ',' + lim(a, 0, 1).toFixed(3) + ')';
  }
  function mixHex(a, b, t) {
    var x = parseInt(a.slice(1), 16), y = parseInt(b.slice(1), 16), c = 0;
    [16, 8, 0].forEach(function (k) { c |= Math.round(mix((x >> k) & 255, (y >> k) & 255, lim(t, 0, 1))) << k; });
    return '#' + (0x1000000 + c).toString(16).slice(1);
  }
  function sky(g, w, h, top, bottom) {
    var gr = g.createLinearGradient(0, 0, 0, h);
    gr.addColorStop(0, top);
    gr.addColorStop(1, bottom);
    g.fillStyle = gr;
    g.fillRect(0, 0, w, h);
  }
  function glow(g, x, y, r, colour, a) {
    var gr = g.createRadialGradient(x, y, 0, x, y, r);
    gr.addColorStop(0, rgba(colour, a));
    gr.addColorStop(1, rgba(colour, 0));
    g.fillStyle = gr;
    g.fillRect(x - r, y - r, 2 * r, 2 * r);
  }
  function disc(g, x, y, r, fill) { g.beginPath(); g.arc(x, y, Math.max(0, r), 0, 2 * Math.PI); g.fillStyle = fill; g.fill(); }
  // A ridge line across the canvas from seeded heights, filled down to the bottom.
  // The EQ's cliff, top to bottom: each layer's band gain and colour (the base has none), and
  // the alpha of a layer's seam of light, brighter with the level and the band's lift.
  var EQ_BANDS = [['hsgain', '#b89a66'], ['hmgain', '#a08458'], ['lmgain', '#8c6f48'], ['lsgain', '#755a39'], [null, '#5a4430']];
  function eqSeam(lvl, gain) { return 0.08 + 0.45 * lvl + 0.35 * (Math.max(0, num(gain)) / 15); }
  function ridge(g, w, h, y0, amp, rnd, fill, n) {
    g.beginPath();
    g.moveTo(0, h);
    for (var i = 0; i <= n; i++) g.lineTo(w * i / n, y0 - amp * rnd());
    g.lineTo(w, h);
    g.closePath();
    g.fillStyle = fill;
    g.fill();
  }

  var SCENE = {
    gate: function (g, w, h, t, s) {
      var rnd = seeded(5);
      sky(g, w, h, '#0d1218', '#1d2833');
      var ax = w * 0.36, aw = w * 0.28, top = h * 0.34, foot = h * 0.9, open = foot - top;
      glow(g, w / 2, foot - open * 0.4, open, '#e8eef4', 0.25 + 0.35 * s.work);
      g.fillStyle = '#2a323b';
      g.fillRect(0, h * 0.2, ax, h);
      g.fillRect(ax + aw, h * 0.2, w - ax - aw, h);
      g.fillRect(ax, h * 0.2, aw, top - h * 0.2);
      for (var b = 0; b < w; b += w / 14) g.fillRect(b, h * 0.14, w / 28, h * 0.07);
      g.fillStyle = '#3a434d';
      g.fillRect(ax * 0.25, h * 0.08, ax * 0.35, h);
      g.fillRect(ax + aw + (w - ax - aw) * 0.4, h * 0.08, (w - ax - aw) * 0.35, h);
      // The portcullis, raised by the work, clipped to the opening.
      g.save();
      g.beginPath(); g.rect(ax, top, aw, foot - top); g.clip();
      var lift = 0.9 * open * s.work;
      g.strokeStyle = '#11161b'; g.lineWidth = Math.max(1, w / 160);
      for (var x = ax + aw / 12; x < ax + aw; x += aw / 6) { g.beginPath(); g.moveTo(x, top); g.lineTo(x, foot - lift); g.stroke(); }
      for (var y = top + open / 8; y < foot - lift; y += open / 5) { g.beginPath(); g.moveTo(ax, y); g.lineTo(ax + aw, y); g.stroke(); }
      g.restore();
      var amount = s.work * (0.35 + 0.65 * s.lvl);
      for (var i = 0; i < 46; i++) {
        var px = rnd(), py = rnd(), ps = rnd(), run = (px + t * (0.04 + 0.05 * ps)) % 1;
        var fx = w / 2 + (run - 0.5) * w * 1.1 * (0.4 + py), fy = foot - h * 0.05 - py * open * 0.45;
        disc(g, fx, fy, (0.04 + 0.06 * ps) * h, rgba('#dfe7ee', 0.16 * amount));
      }
      g.fillStyle = '#161b21';
      g.fillRect(0, foot, w, h - foot);
    },
    denoise: function (g, w, h, t, s) {
      sky(g, w, h, '#141a16', '#2b3529');
      var fog = (1 - 0.85 * s.work) * (0.45 + 0.55 * Math.min(1, 1.6 * s.inL + 0.3));
      var cols = ['#2e3a2c', '#3b4a38', '#4a5a45', '#5a6b53'];
      for (var k = 0; k < 4; k++) {
        var y0 = h * (0.35 + 0.15 * k), rnd = seeded(31 + k);
        ridge(g, w, h, y0, h * 0.12, rnd, cols[k], 8);
        if (k === 1) {
          var bx = w * 0.62, by = y0 - h * 0.1;
          g.fillStyle = '#27302a';
          g.fillRect(bx, by - h * 0.22, w * 0.05, h * 0.24);
          disc(g, bx + w * 0.025, by - h * 0.16, h * 0.025, rgba('#f4d890', 0.25 + 0.5 * s.work));
          glow(g, bx + w * 0.025, by - h * 0.16, h * 0.1, '#f4d890', 0.2 * (0.25 + 0.5 * s.work));
        }
        var drift = (t * 0.02 * (k + 1)) % 1;
        for (var j = -1; j < 3; j++) {
          var fx = (j + drift) * w * 0.5;
          g.fillStyle = rgba('#dbe4d6', 0.22 * fog);
          g.beginPath(); g.ellipse(fx, y0 + h * 0.04, w * 0.3, h * 0.05 * (0.6 + fog), 0, 0, 2 * Math.PI); g.fill();
        }
      }
    },
    eq: function (g, w, h, t, s, v) {
      sky(g, w, h, '#1a140c', '#2c2216');
      var rnd = seeded(9), peb = seeded(21);
      var top = h * (v.hcon ? 0.22 : 0.1), foot = h * (v.lcon ? 0.78 : 0.96);
      if (v.lcon) {
        g.fillStyle = '#1f3540';
        g.fillRect(0, foot, w, h - foot);
        g.strokeStyle = rgba('#9cc4d4', 0.4);
        g.beginPath(); g.moveTo(0, foot + (h - foot) / 2 + Math.sin(t) * 2); g.lineTo(w, foot + (h - foot) / 2 - Math.sin(t) * 2); g.stroke();
      }
      var bands = EQ_BANDS;
      var thick = bands.map(function (b) { return b[0] ? Math.max(0.05, 1 + num(v[b[0]]) / 18) : 1.15; });
      var sum = thick.reduce(function (a, b) { return a + b; }, 0), y = top;
      bands.forEach(function (b, k) {
        var th = (foot - top) * thick[k] / sum;
        g.fillStyle = b[1];
        g.beginPath();
        g.moveTo(0, y);
        for (var i = 0; i <= 10; i++) g.lineTo(w * i / 10, y + (rnd() - 0.5) * h * 0.02);
        g.lineTo(w, y + th); g.lineTo(0, y + th); g.closePath(); g.fill();
        var lift = b[0] ? Math.max(0, num(v[b[0]])) / 15 : 0;
        g.strokeStyle = rgba('#ffe2a0', eqSeam(s.lvl, b[0] ? v[b[0]] : 0));
        g.lineWidth = 1 + 2 * lift;
        g.beginPath(); g.moveTo(0, y + th / 2); g.lineTo(w, y + th / 2); g.stroke();
        for (var p = 0; p < 5; p++) disc(g, peb() * w, y + peb() * th, h * 0.008, rgba('#2a2014', 0.5));
        y += th;
      });
    },
    comp: function (g, w, h, t, s) {
      var rnd = seeded(3);
      sky(g, w, h, '#0b1620', '#1a2c3a');
      var surf = h * (0.32 + 0.12 * s.work);
      ridge(g, w, h, h * 0.3, h * 0.14, seeded(13), '#dfeaf0', 7);
      for (var k = 0; k < 9; k++) {
        var y0 = surf + (h - surf) * k / 9;
        g.fillStyle = mixHex(mixHex('#d8e6ee', '#5d9cc4', k / 9), '#2a78b4', s.work * 0.8);
        g.fillRect(0, y0, w, (h - surf) / 9 + 1);
      }
      var n = Math.round(14 + 70 * s.lvl);
      for (var i = 0; i < n; i++) {
        var x = rnd() * w, sp = 0.05 + 0.08 * rnd(), y = ((rnd() + t * sp) % 1) * surf;
        disc(g, x + Math.sin(t + i) * 2, y, 0.6 + rnd() * 1.2, rgba('#ffffff', 0.7));
      }
    },
    deess: function (g, w, h, t, s) {
      var rnd = seeded(17);
      sky(g, w, h, '#0e1512', '#223026');
      disc(g, w * 0.78, h * 0.22, h * 0.09, '#eef2dc');
      glow(g, w * 0.78, h * 0.22, h * 0.3, '#eef2dc', 0.18);
      g.fillStyle = '#1a2418';
      g.fillRect(0, h * 0.82, w, h);
      var wind = s.lvl * (1 - 0.75 * s.work);
      g.lineCap = 'round';
      for (var i = 0; i < 26; i++) {
        var x = rnd() * w, tall = h * (0.35 + 0.35 * rnd()), ph = rnd() * 6.28;
        var bend = (0.05 + wind * (0.6 + 0.4 * Math.sin(t * 2.2 + ph))) * tall;
        g.strokeStyle = mixHex('#5e7a46', '#bcd89e', rnd());
        g.lineWidth = 1 + rnd();
        g.beginPath(); g.moveTo(x, h * 0.85); g.quadraticCurveTo(x, h * 0.85 - tall * 0.6, x + bend, h * 0.85 - tall); g.stroke();
      }
    },
    sat: function (g, w, h, t, s, v) {
      var rnd = seeded(11);
      var heat = Math.min(1, 0.25 * num(v.drive) / 36 + 0.75 * s.work * (0.5 + 0.5 * s.lvl) + 0.1);
      sky(g, w, h, '#120806', mixHex('#2a0e06', '#5a2208', heat));
      g.fillStyle = '#2b1a14';
      g.beginPath(); g.moveTo(w * 0.05, h); g.lineTo(w * 0.4, h * 0.38); g.lineTo(w * 0.6, h * 0.38); g.lineTo(w * 0.95, h); g.fill();
      g.strokeStyle = rgba('#ff7a2a', 0.25 + 0.6 * heat); g.lineWidth = 1.5;
      for (var k = 0; k < 4; k++) {
        g.beginPath(); g.moveTo(w * (0.45 + 0.03 * k), h * 0.42);
        g.lineTo(w * (0.3 + 0.12 * k + 0.05 * rnd()), h * (0.7 + 0.25 * rnd())); g.stroke();
      }
      var metal = heat < 0.5 ? mixHex('#5a1808', '#ff5a1a', heat * 2) : mixHex('#ff5a1a', '#ffd070', heat * 2 - 1);
      glow(g, w / 2, h * 0.38, h * 0.45, '#ff8a30', 0.2 + 0.5 * heat);
      g.fillStyle = '#1b120e'; g.fillRect(w * 0.38, h * 0.36, w * 0.24, h * 0.08);
      g.fillStyle = metal;
      g.beginPath(); g.moveTo(w * 0.4, h * 0.37);
      for (var i = 0; i <= 20; i++) g.lineTo(w * (0.4 + 0.2 * i / 20), h * 0.37 - Math.sin(t * 5 + i * 0.9) * h * 0.03 * s.lvl * heat);
      g.lineTo(w * 0.6, h * 0.41); g.lineTo(w * 0.4, h * 0.41); g.fill();
      var n = Math.round(6 + 34 * s.lvl * heat);
      for (var e = 0; e < n; e++) {
        var x = w * (0.42 + 0.16 * rnd()), sp = 0.1 + 0.2 * rnd(), up = (rnd() + t * sp) % 1;
        disc(g, x + Math.sin(t * 2 + e) * w * 0.03 * up, h * 0.36 - up * h * 0.34, 1 + rnd(), rgba('#ffc060', 0.9 * (1 - up)));
      }
    },
    tape: function (g, w, h, t, s, v) {
      var rnd = seeded(4);
      sky(g, w, h, '#2a241a', '#1a1610');
      g.fillStyle = '#cdbb90'; g.fillRect(0, 0, w, h * 0.22); g.fillRect(0, h * 0.8, w, h * 0.2);
      var reels = [w * 0.18, w * 0.82], rr = h * 0.2;
      reels.forEach(function (x, k) {
        disc(g, x, h / 2, rr, '#6e6860'); disc(g, x, h / 2, rr * 0.3, '#3a3630');
        g.strokeStyle = '#4a4640'; g.lineWidth = 2;
        for (var a = 0; a < 3; a++) {
          var ang = t * (k ? 1.3 : 1.1) + a * 2.094;
          g.beginPath(); g.moveTo(x, h / 2); g.lineTo(x + Math.cos(ang) * rr * 0.9, h / 2 + Math.sin(ang) * rr * 0.9); g.stroke();
        }
      });
      var mean = 0.7 * num(v.age) / 400 + 0.6 * s.work;
      g.strokeStyle = '#c8d0d8'; g.lineWidth = h * 0.06;
      g.beginPath();
      for (var i = 0; i <= 30; i++) {
        var x = mix(reels[0], reels[1], i / 30), y = h / 2 + Math.sin(i / 30 * 9 + t * 0.8) * h * 0.12 * mean;
        if (i) g.lineTo(x, y); else g.moveTo(x, y);
      }
      g.stroke();
      for (var k = 0; k < 8; k++) {
        var u = (k / 8 + t * (0.1 + 0.3 * s.lvl)) % 1, sx = mix(reels[0], reels[1], u);
        disc(g, sx, h / 2 + Math.sin(u * 9 + t * 0.8) * h * 0.12 * mean, h * 0.015, rgba('#ffffff', 0.2 + 0.6 * s.lvl));
      }
      var spray = lim((num(s.r.hiss, -90) + 90) / 50, 0, 1) * (0.4 + s.lvl);
      for (var d = 0; d < 30; d++) {
        var px = mix(reels[0], reels[1], rnd()), up = (rnd() + t * 0.3) % 1;
        disc(g, px, h / 2 - up * h * 0.25, 0.8, rgba('#eef4fa', 0.8 * spray * (1 - up)));
      }
    },
    afilter: function (g, w, h, t, s, v) {
      sky(g, w, h, '#060c18', '#14243a');
      var moon = s.r.lfoL !== undefined ? num(s.r.lfoL) : Math.sin(t * 0.3);
      disc(g, w * (0.5 + 0.35 * lim(moon, -1, 1)), h * 0.2, h * 0.07, '#f0f4ff');
      glow(g, w * (0.5 + 0.35 * lim(moon, -1, 1)), h * 0.2, h * 0.25, '#c8dcff', 0.2);
      var gx = w * 0.3, gw = w * 0.4, top = h * 0.35, foot = h * 0.92;
      var level = foot - s.work * (foot - top), wob = (0.5 + 2.5 * num(v.res) / 100) * h * 0.01 * (1 + s.lvl);
      g.fillStyle = '#2a5a80';
      g.beginPath(); g.moveTo(gx, foot);
      for (var i = 0; i <= 16; i++) g.lineTo(gx + gw * i / 16, level + Math.sin(t * 3 + i) * wob);
      g.lineTo(gx + gw, foot); g.fill();
      g.fillStyle = '#1c1a18';
      g.fillRect(gx - w * 0.05, top - h * 0.05, w * 0.05, foot - top + h * 0.1);
      g.fillRect(gx + gw, top - h * 0.05, w * 0.05, foot - top + h * 0.1);
      g.fillRect(gx - w * 0.05, top - h * 0.08, gw + w * 0.1, h * 0.05);
      var wx = w * 0.86, wy = h * 0.6, wr = h * 0.2, ph = s.r.lfoPh !== undefined ? num(s.r.lfoPh) * 2 * Math.PI : t * 0.5;
      g.strokeStyle = '#5a4a3a'; g.lineWidth = 2;
      g.beginPath(); g.arc(wx, wy, wr, 0, 2 * Math.PI); g.stroke();
      for (var k = 0; k < 8; k++) {
        var a = ph + k * Math.PI / 4;
        g.beginPath(); g.moveTo(wx, wy); g.lineTo(wx + Math.cos(a) * wr, wy + Math.sin(a) * wr); g.stroke();
      }
    },
    fxboard: function (g, w, h, t, s, v) {
      sky(g, w, h, '#140e1c', '#2a1f36');
      g.fillStyle = '#1e2a18'; g.fillRect(0, h * 0.85, w, h);
      var fl = [['chOn', 'chMix', 'chPh', '#d8b8f4'], ['phOn', 'phMix', 'phPh', '#f4b8d8'], ['trOn', 'trDepth', 'trPh', '#b8d0f4']];
      fl.forEach(function (f, k) {
        var open = v[f[0]] ? (0.25 + 0.75 * num(v[f[1]]) / 100) * (0.55 + 0.45 * s.lvl) : 0.12;
        var ph = s.r[f[2]] !== undefined ? num(s.r[f[2]]) * 2 * Math.PI : t * (0.7 + 0.3 * k);
        var x = w * (0.2 + 0.3 * k), sway = Math.sin(ph) * w * 0.03, y = h * 0.42;
        g.strokeStyle = '#4a6a38'; g.lineWidth = 2;
        g.beginPath(); g.moveTo(x, h * 0.86); g.quadraticCurveTo(x, h * 0.6, x + sway, y); g.stroke();
        var pr = h * 0.05 + h * 0.16 * open;
        for (var p = 0; p < 6; p++) {
          var a = p * Math.PI / 3 + ph * 0.1;
          g.fillStyle = rgba(f[3], 0.35 + 0.6 * open);
          g.beginPath(); g.ellipse(x + sway + Math.cos(a) * pr * 0.6, y + Math.sin(a) * pr * 0.6, pr * 0.55, pr * 0.22 + pr * 0.2 * open, a, 0, 2 * Math.PI); g.fill();
        }
        var heart = k === 2 && s.r.trL !== undefined ? 0.6 + 0.4 * num(s.r.trL) : 1;
        disc(g, x + sway, y, h * 0.03 * heart, '#ffe6a0');
      });
    },
    delay: function (g, w, h, t, s, v) {
      sky(g, w, h, '#161208', '#2a2418');
      var pool = h * 0.78;
      g.fillStyle = '#1c2a30'; g.fillRect(0, pool, w, h - pool);
      var tint = mixHex('#6a7a70', '#cfe4ea', Math.log(num(v.highcut, 7000) / 500) / Math.log(40));
      var period = Math.max(60, num(s.r.tL) > 0 ? s.r.tL : noteMs(v.div)) / 1000;
      var fb = Math.min(0.98, num(v.feedback) / 100 + 0.1), aw = w / 5, phase = (t / period) % 1;
      for (var k = 0; k < 5; k++) {
        var strength = s.work * Math.pow(fb, k);
        g.strokeStyle = rgba(tint, strength);
        g.lineWidth = 1.5;
        g.beginPath(); g.ellipse(aw * (k + 0.5), pool + h * 0.08, aw * 0.45 * (0.3 + 0.7 * phase), h * 0.04 * (0.3 + 0.7 * phase), 0, 0, 2 * Math.PI); g.stroke();
      }
      g.fillStyle = '#8a7a5a';
      g.fillRect(0, h * 0.2, w, h * 0.12);
      for (var a = 0; a < 5; a++) {
        g.fillRect(aw * a, h * 0.32, aw * 0.12, pool - h * 0.32);
        g.beginPath(); g.moveTo(aw * (a + 0.12), h * 0.32); g.quadraticCurveTo(aw * (a + 0.56), h * 0.62, aw * (a + 1), h * 0.32); g.lineTo(aw * (a + 1), h * 0.32); g.fill();
      }
      g.fillStyle = rgba('#9fd8f0', 0.15 + 0.7 * s.lvl);
      g.fillRect(0, h * 0.2, w, h * 0.025);
    },
    verb: function (g, w, h, t, s, v) {
      var rnd = seeded(8);
      sky(g, w, h, '#0e0c16', '#201c30');
      g.fillStyle = '#3a344a'; g.fillRect(0, h * 0.15, w, h);
      var mw = w * (0.2 + 0.45 * num(v.size) / 100), mx = (w - mw) / 2, top = h * 0.3;
      var steps = 2 + Math.round(6 * Math.log(num(v.decay, 2.2) / 0.2) / Math.log(100));
      for (var k = 0; k < steps; k++) {
        var f = k / steps, ww = mw * (1 - 0.7 * f), hh = (h - top) * (1 - 0.6 * f);
        g.fillStyle = mixHex('#17141f', '#020104', f);
        g.fillRect(w / 2 - ww / 2, h - hh, ww, hh);
      }
      var amount = s.work * (0.4 + 0.6 * num(v.mix) / 100), speed = 0.15 / (1 + 0.3 * num(v.decay));
      for (var i = 0; i < 18; i++) {
        var x0 = mx + rnd() * mw, up = (rnd() + t * speed) % 1;
        disc(g, x0 + Math.sin(t + i) * w * 0.05 * up, h * 0.75 - up * h * 0.6, h * (0.04 + 0.08 * up), rgba('#d8d0f8', 0.25 * amount * (1 - up)));
      }
    },
    limit: function (g, w, h, t, s, v) {
      sky(g, w, h, '#120e12', '#2c2430');
      var cl = seeded(2);
      for (var c = 0; c < 6; c++) disc(g, cl() * w, h * 0.1 * cl(), h * (0.12 + 0.1 * cl()), rgba('#4a4050', 0.7));
      ridge(g, w, h, h * 0.78, h * 0.3, seeded(2), '#2a2228', 9);
      ridge(g, w, h, h * 0.9, h * 0.2, seeded(12), '#1a1418', 7);
      var rodY = h * (0.3 + 0.35 * (-num(v.ceiling) / 12));
      if (s.lvl > 0.15) {
        var bolt = seeded(Math.floor(6 * t)), n = 1 + Math.round(2 * s.lvl);
        g.strokeStyle = rgba('#f8f0ff', 0.9); g.lineWidth = 1.5;
        for (var b = 0; b < n; b++) {
          var x = w * (0.15 + 0.7 * bolt()), y = h, stop = Math.max(rodY, h - s.lvl * h);
          g.beginPath(); g.moveTo(x, y);
          while (y > stop) { y = Math.max(stop, y - h * 0.08); x += (bolt() - 0.5) * w * 0.06; g.lineTo(x, y); }
          g.stroke();
        }
      }
      glow(g, w / 2, rodY, h * 0.2, '#ffb060', 0.1 + 0.6 * s.work);
      g.strokeStyle = '#b87333'; g.lineWidth = 3;
      g.beginPath(); g.moveTo(w * 0.08, rodY); g.lineTo(w * 0.92, rodY); g.stroke();
    },
  };

  // How fast a scene's fastest moving part travels, in CSS pixels per second of its world's time,
  // with the inputs it has now (each bound is read off its painter above, taking the largest
  // value of every sine and every random draw; one thing's sideways and upward speeds add up as
  // a vector, several things' speeds are summed or the larger taken). A scene whose inputs stand
  // still is redrawn once its world time has moved it by STILL_PX device pixels: a part that has
  // moved by less than a whole pixel since its last picture has not visibly moved. Parts too faint
  // to be seen (alpha below half a level) do not count.
  var STILL_PX = 1;
  function seen(alpha) { return alpha * 255 >= 0.5; }
  var MOTION = {
    gate: function (w, h, s) { return seen(0.16 * s.work * (0.35 + 0.65 * s.lvl)) ? 0.139 * w : 0; },
    denoise: function (w) { return 0.04 * w; },
    eq: function (w, h, s, v) { return v.lcon ? 2 : 0; },
    comp: function (w, h) { return Math.hypot(0.0572 * h, 2); },
    deess: function (w, h, s) { return 0.62 * h * s.lvl * (1 - 0.75 * s.work); },
    sat: function (w, h, s, v) {
      var heat = Math.min(1, 0.25 * num(v.drive) / 36 + 0.75 * s.work * (0.5 + 0.5 * s.lvl) + 0.1);
      return Math.max(Math.hypot(0.069 * w, 0.102 * h), 0.15 * h * s.lvl * heat);
    },
    tape: function (w, h, s, v) {
      var mean = Math.abs(0.7 * num(v.age) / 400 + 0.6 * s.work);
      return 0.234 * h + 0.096 * h * mean + (0.1 + 0.3 * s.lvl) * (0.64 * w + 1.08 * h * mean) + 0.075 * h;
    },
    afilter: function (w, h, s, v) {
      var wob = (0.5 + 2.5 * Math.abs(num(v.res)) / 100) * h * 0.01 * (1 + s.lvl);
      return 0.105 * w + 3 * wob + 0.1 * h;
    },
    fxboard: function (w, h) { return 0.039 * w + 0.031 * h; },
    delay: function (w, h, s, v) {
      if (!seen(s.work)) return 0;
      return 0.063 * w / (Math.max(60, num(s.r.tL) > 0 ? s.r.tL : noteMs(v.div)) / 1000);
    },
    verb: function (w, h, s, v) {
      if (!seen(0.25 * s.work * (0.4 + 0.6 * Math.abs(num(v.mix)) / 100))) return 0;
      var up = 0.15 / (1 + 0.3 * Math.abs(num(v.decay)));
      return (0.68 * h + 0.05 * w) * up + 0.05 * w;
    },
    limit: function () { return 0; },
  };
  // What else a scene's picture depends on besides its smooth motion: the limiter's lightning
  // jumps six times a world second while the storm is up.
  function sceneStep(id, t, s) { return id === 'limit' && s.lvl > 0.15 ? Math.floor(6 * t) : 0; }
  // The report fields each painter reads. The rest of a report (its span, the engine's load...)
  // changes with every report and never shows in a scene.
  var SCENE_READS = { tape: ['hiss'], afilter: ['lfoL', 'lfoPh'], fxboard: ['chPh', 'phPh', 'trPh', 'trL'], delay: ['tL'] };
  // The levels each painter reads from its scene state; one it does not read never shows.
  var SCENE_LEVELS = {
    gate: ['lvl', 'work'], denoise: ['inL', 'work'], comp: ['lvl', 'work'], deess: ['lvl', 'work'],
    sat: ['lvl', 'work'], tape: ['lvl', 'work'], afilter: ['lvl', 'work'], fxboard: ['lvl'],
    delay: ['lvl', 'work'], verb: ['work'], limit: ['lvl', 'work'],
  };
  // The EQ's level shows only in its seams' alphas, which the canvas takes to three decimals.
  var SCENE_LOOKS = {
    eq: function (s, v) { return EQ_BANDS.map(function (b) { return lim(eqSeam(s.lvl, b[0] ? v[b[0]] : 0), 0, 1).toFixed(3); }).join(','); },
  };
  function q(x) { return Math.round(x * 1e5); }
  // Everything a scene's picture is made of but its world time: canvas size, the levels it reads,
  // the report fields it reads and the module's values.
  function sceneKey(id, f, k, s) {
    var parts = [f.w, f.h, k, mvStamp[id] || 0, sceneStep(id, s.t, s)];
    (SCENE_LEVELS[id] || []).forEach(function (name) { parts.push(q(s[name])); });
    if (SCENE_LOOKS[id]) parts.push(SCENE_LOOKS[id](s, MV[id]));
    (SCENE_READS[id] || []).forEach(function (name) { parts.push(JSON.stringify(s.r[name])); });
    return parts.join('|');
  }
  var drawn = {};
  // How far a case's scene is from its last painted picture: Infinity when its inputs changed,
  // else how many device pixels its world time has moved it.
  function sceneDrift(id, f, s) {
    var d = drawn[id];
    if (!d || d.canvas !== f.c || d.key !== sceneKey(id, f, f.k, s)) return Infinity;
    return MOTION[id](f.w, f.h, s, MV[id]) * f.k * Math.abs(s.t - d.t);
  }
  // Paints the cases' scenes ([id, fitted canvas] pairs) that would not look the same as their
  // last pictures. Each painted frame has a price of its own whatever it holds, so once one scene
  // is due, the others that have drifted half as far are painted in the same frame, before they
  // would be due on a frame of their own.
  function paintScenes(cases) {
    var drift = cases.map(function (c) { return sceneDrift(c[0], c[1], SC[c[0]]); });
    var due = drift.some(function (x) { return x >= STILL_PX; }) ? STILL_PX / 2 : STILL_PX;
    cases.forEach(function (c, i) {
      if (drift[i] < due) return;
      var id = c[0], f = c[1], s = SC[id];
      SCENE[id](f.g, f.w, f.h, s.t, s, MV[id]);
      drawn[id] = { key: sceneKey(id, f, f.k, s), t: s.t, canvas: f.c };
    });
  }

  // A medallion shows its world at rest, drawn wider and shifted so the round window frames it.
  var REST = { lvl: 0.5, inL: 0.5, work: 0.45, t: 2.5, r: {}, fresh: false, grShow: 0 };
  var medalZoom = 0;
  // What the layout says of an element (its box's width and height as `rectW` / `rectH`, or any
  // of its offset and client sizes by name), read once and kept until something that could move
  // the layout happens: a change anywhere in the document (the face's own writes count at once),
  // a resize or zoom, fonts arriving, the pointer crossing an element (hover styles), focus
  // moving, or a transition or animation running. A frame in which nothing has changed reads no
  // layout at all.
  var layoutGen = 0, layoutKept = typeof MutationObserver === 'function', layoutRunning = 0;
  function layoutMoved() { layoutGen++; }
  if (layoutKept) {
    new MutationObserver(layoutMoved).observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
    ['resize', 'ovwindow'].forEach(function (e) { window.addEventListener(e, layoutMoved); });
    ['pointerover', 'pointerout', 'focusin', 'focusout'].forEach(function (e) { document.addEventListener(e, layoutMoved, true); });
    ['transitionrun', 'animationstart'].forEach(function (e) { document.addEventListener(e, function () { layoutRunning++; }, true); });
    ['transitionend', 'transitioncancel', 'animationend', 'animationcancel'].forEach(function (e) {
      document.addEventListener(e, function () { layoutRunning = Math.max(0, layoutRunning - 1); layoutMoved(); }, true);
    });
    if (document.fonts && document.fonts.addEventListener) document.fonts.addEventListener('loadingdone', layoutMoved);
  }
  function layout(el, key) {
    var m = el.__layout;
    if (!m || m.gen !== layoutGen) m = el.__layout = { gen: layoutGen };
    if (!(key in m)) {
      if (key === 'rectW' || key === 'rectH') { var r = el.getBoundingClientRect(); m.rectW = r.width; m.rectH = r.height; }
      else m[key] = el[key];
    }
    return m[key];
  }

  function fitCanvas(c, cap, zoom) {
    var z = zoom || faceZoom(), k = Math.min(cap, (window.devicePixelRatio || 1) * z);
    var cw = layout(c, 'rectW') / z, ch = layout(c, 'rectH') / z;
    if (!(cw > 0 && ch > 0)) return null;
    var bw = Math.round(cw * k), bh = Math.round(ch * k);
    var fresh = c.width !== bw || c.height !== bh;
    if (fresh) { c.width = bw; c.height = bh; layoutMoved(); }
    var g = c.getContext('2d');
    if (!g) return null;
    g.setTransform(bw / cw, 0, 0, bh / ch, 0, 0);
    return { g: g, w: cw, h: ch, c: c, k: k, fresh: fresh };
  }
  function drawMedals() {
    medalZoom = faceZoom();
    CATALOG.forEach(function (m) {
      var md = medals[m.id], f = md && SCENE[m.id] ? fitCanvas(md.canvas, 3, medalZoom) : null;
      if (!f) return;
      f.g.save();
      f.g.translate(-0.35 * f.w, 0);
      SCENE[m.id](f.g, 1.7 * f.w, f.h, REST.t, REST, MV[m.id]);
      f.g.restore();
    });
  }

  // ---- the view state: expanded cases and the flavour shown ------------------------------

  var UI = { exp: {}, flavour: -1, edited: false };
  var UI_KEY = 'verdane-brelm.ui';

  function uiText() {
    return JSON.stringify({ exp: Object.keys(UI.exp), flavour: UI.flavour, edited: UI.edited });
  }

  function saveUi() {
    var text = uiText();
    if (hosted) { HOST.saveUi(text); return; }
    try { window.localStorage.setItem(UI_KEY, text); } catch (err) { /* no storage here */ }
  }

  // The status line's temporary messages; the frame loop writes the rest of the time.
  var statusEl = document.getElementById('status');
  var stUntil = 0;
  var PAPER = {}; // what each element shows, so that nothing is written twice
  function status(text, hold) {
    if (statusEl) statusEl.textContent = text;
    PAPER.st = text;
    stUntil = performance.now() + (hold === undefined ? 2600 : hold);
  }

  // ---- the chain: the Vault, the Cabinet and their drags ------------------------------------

  var MODS = {};
  CATALOG.forEach(function (m) { MODS[m.id] = m; });
  function known(id) { return Object.prototype.hasOwnProperty.call(MODS, id); }

  var ORDER = ['eq', 'comp', 'sat', 'verb', 'limit'].filter(known);
  var orderSentAt = -Infinity;
  var units = {};
  var medals = {};
  var drag = null;

  var rackList = document.getElementById('rackList');
  var rackPane = document.getElementById('rackPane');
  var emptyNote = document.getElementById('empty');

  function now() { return performance.now(); }
  function sameOrder(a, b) {
    if (a.length !== b.length) return false;
    for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }
  function setText(id, text) { var e = document.getElementById(id); if (e) e.textContent = text; }
  function setColour(e, id) { var c = world(id).c; if (c) e.style.setProperty('--wc', c); }

  function sendOrder() {
    orderSentAt = now();
    if (hosted) HOST.msg({ cmd: 'order', order: ORDER.slice() });
    renderRack();
    rewirePreview();
  }

  // A new module goes last, but stays in front of a limiter that closes the chain.
  function toggleModule(id) {
    if (!known(id)) return;
    var k = ORDER.indexOf(id);
    if (k >= 0) ORDER.splice(k, 1);
    else if (ORDER.length && ORDER[ORDER.length - 1] === 'limit' && id !== 'limit') ORDER.splice(ORDER.length - 1, 0, id);
    else ORDER.push(id);
    sendOrder();
  }

  function paintMedals() {
    CATALOG.forEach(function (m) {
      var md = medals[m.id];
      if (!md) return;
      var k = ORDER.indexOf(m.id);
      md.el.classList.toggle('in', k >= 0);
      md.el.classList.toggle('sleep', k >= 0 && !!V[m.id + '_bypass']);
      md.badge.textContent = k >= 0 ? ROMAN[k] : '';
      md.el.setAttribute('aria-pressed', k >= 0 ? 'true' : 'false');
    });
    setText('vaultCount', ORDER.length + ' in use');
  }

  function buildVault() {
    var vault = document.getElementById('vault');
    if (!vault) return;
    CATALOG.forEach(function (m) {
      var w = world(m.id);
      var md = el('div', 'medal');
      md.tabIndex = 0;
      md.setAttribute('role', 'button');
      md.dataset.id = m.id;
      md.title = [m.name, m.world, w.hist].filter(Boolean).join(' · ');
      setColour(md, m.id);
      var bezel = md.appendChild(el('div', 'bezel'));
      var canvas = bezel.appendChild(el('canvas'));
      var badge = bezel.appendChild(el('span', 'badge'));
      md.appendChild(el('span', 'mname', m.name));
      md.appendChild(el('span', 'mworld', m.world));
      md.addEventListener('keydown', function (e) {
        if (e.key !== 'Enter' && e.key !== ' ') return;
        e.preventDefault();
        toggleModule(m.id);
      });
      md.addEventListener('pointerdown', function (e) { startDrag('vault', m.id, md, e); });
      medals[m.id] = { el: md, badge: badge, canvas: canvas };
      vault.appendChild(md);
    });
  }

  function control(id, cls) { return SPEC[id].kind === 'toggle' ? stud(id) : knob(id, cls); }

  function miniButton(cls, title, label, glyph) {
    var b = el('button', 'mini ' + cls, glyph);
    b.type = 'button';
    b.title = title;
    b.setAttribute('aria-label', label);
    return b;
  }

  function paintExpand(id) {
    var u = units[id];
    if (!u) return;
    u.el.classList.toggle('open', !!UI.exp[id]);
    u.expand.setAttribute('aria-expanded', UI.exp[id] ? 'true' : 'false');
  }

  function buildUnit(id) {
    var m = MODS[id], w = world(id);
    var box = el('div', 'unit');
    box.dataset.id = id;
    setColour(box, id);

    var grip = box.appendChild(el('div', 'grip'));
    grip.title = 'Drag to move this case';
    grip.setAttribute('aria-label', 'Move ' + m.name);
    grip.addEventListener('pointerdown', function (e) { startDrag('unit', id, box, e); });

    var glass = box.appendChild(el('div', 'glass'));
    var canvas = glass.appendChild(el('canvas'));

    var plate = box.appendChild(el('div', 'plate'));
    var numeral = plate.appendChild(el('span', 'numeral'));
    plate.appendChild(el('span', 'pworld', m.world)).title = m.world;
    plate.appendChild(el('span', 'pname', m.name)).title = m.name;
    var readout = plate.appendChild(el('span', 'readout'));
    // The text sits in a box of its own, out of the plate's flow, so that a new read-out is laid
    // out there alone instead of laying out the cabinet's grids again every frame.
    var readText = readout.appendChild(el('span', 'rtext'));
    var buttons = plate.appendChild(el('div', 'pbtns'));

    var bypassId = id + '_bypass';
    var pw = buttons.appendChild(el('button', 'stud pw'));
    pw.type = 'button';
    pw.title = m.name + ' on or off';
    pw.addEventListener('click', function () { setParam(bypassId, V[bypassId] ? 0 : 1, 'ui'); });
    var expand = buttons.appendChild(miniButton('expand', 'Show every control', 'Expand ' + m.name, '\u2304'));
    expand.addEventListener('click', function () {
      if (UI.exp[id]) delete UI.exp[id]; else UI.exp[id] = true;
      paintExpand(id);
      saveUi();
    });
    var remove = buttons.appendChild(miniButton('remove', 'Take this Lite out of the cabinet', 'Remove ' + m.name, '\u00d7'));
    remove.addEventListener('click', function () {
      ORDER = ORDER.filter(function (x) { return x !== id; });
      sendOrder();
    });

    var params = (m.params || []).map(function (p) { return id + '_' + p.id; }).filter(function (pid) { return SPEC[pid]; });
    var main = w.main.map(function (p) { return id + '_' + p; }).filter(function (pid) { return SPEC[pid]; });
    var controls = box.appendChild(el('div', 'controls'));
    main.forEach(function (pid) { controls.appendChild(control(pid)); });

    var drawer = box.appendChild(el('div', 'drawer'));
    var more = drawer.appendChild(el('div', 'controls'));
    var rest = params.filter(function (pid) { return pid !== bypassId && main.indexOf(pid) < 0; });
    rest.forEach(function (pid) { more.appendChild(control(pid, 'small')); });
    if (!rest.length) box.classList.add('noteOnly');
    var note = drawer.appendChild(el('div', 'note'));
    note.appendChild(el('h4', '', w.hist));
    note.appendChild(el('span', 'nel', w.el));
    note.appendChild(el('p', '', w.idea));

    units[id] = { el: box, numeral: numeral, readout: readout, readText: readText, canvas: canvas, expand: expand };
    if (SPEC[bypassId]) {
      addPainter(bypassId, function (v) {
        pw.setAttribute('aria-pressed', v ? 'false' : 'true');
        pw.setAttribute('aria-label', m.name + (v ? ' off' : ' on'));
        box.classList.toggle('off', !!v);
        paintMedals();
      });
    }
    paintExpand(id);
    return units[id];
  }

  function renderRack() {
    if (rackList) {
      Object.keys(units).forEach(function (id) {
        var e = units[id].el;
        if (ORDER.indexOf(id) < 0 && e.parentNode === rackList) rackList.removeChild(e);
      });
      ORDER.forEach(function (id, k) {
        var u = units[id] || buildUnit(id);
        u.numeral.textContent = ROMAN[k];
        rackList.appendChild(u.el);
      });
    }
    if (emptyNote) emptyNote.style.display = ORDER.length ? 'none' : '';
    paintMedals();
    setText('modCount', ORDER.length + ' / ' + CATALOG.length);
    setText('chainText', ORDER.length ? ORDER.map(function (id) { return MODS[id].name; }).join(' · ') : 'empty');
  }

  // Medallions and cases are dragged with the window listening, so the pointer may leave them.
  function startDrag(kind, id, src, e) {
    if (e.button !== 0 || drag) return;
    e.preventDefault();
    drag = { kind: kind, id: id, src: src, x: e.clientX, y: e.clientY, moved: false, ghost: null, pos: -1, pointer: e.pointerId };
    window.addEventListener('pointermove', dragMove);
    window.addEventListener('pointerup', dragEnd);
    window.addEventListener('pointercancel', dragEnd);
  }

  function clearMarkers() {
    Object.keys(units).forEach(function (id) { units[id].el.classList.remove('dropBefore'); });
    if (rackList) rackList.classList.remove('dropEnd');
  }

  function dragMove(e) {
    if (!drag || e.pointerId !== drag.pointer) return;
    if (!drag.moved) {
      if (Math.hypot(e.clientX - drag.x, e.clientY - drag.y) < 5) return;
      drag.moved = true;
      var m = MODS[drag.id];
      var g = el('div', 'dragGhost');
      setColour(g, drag.id);
      g.appendChild(el('span', 'gname', m.name));
      g.appendChild(el('span', 'gworld', m.world));
      app.appendChild(g);
      drag.ghost = g;
      drag.src.classList.add('lifted');
      app.classList.add('dragging');
    }
    var z = faceZoom();
    drag.ghost.style.left = (e.clientX / z + 12) + 'px';
    drag.ghost.style.top = (e.clientY / z - 14) + 'px';

    clearMarkers();
    var r = rackPane ? rackPane.getBoundingClientRect() : null;
    var over = r && e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top && e.clientY <= r.bottom;
    // Near an edge, inside the pane, the pane scrolls toward it.
    if (over) {
      if (e.clientY - r.top < 30) rackPane.scrollTop -= 8;
      else if (r.bottom - e.clientY < 30) rackPane.scrollTop += 8;
    }
    if (!over) {
      drag.pos = -1;
      drag.ghost.classList.toggle('out', drag.kind === 'unit');
      return;
    }
    drag.ghost.classList.remove('out');
    var rest = ORDER.filter(function (x) { return x !== drag.id; });
    var pos = rest.length;
    for (var i = 0; i < rest.length; i++) {
      var b = units[rest[i]].el.getBoundingClientRect();
      if (b.top + b.height / 2 > e.clientY) { pos = i; break; }
    }
    drag.pos = pos;
    if (pos < rest.length) units[rest[pos]].el.classList.add('dropBefore');
    else if (rackList) rackList.classList.add('dropEnd');
  }

  function dragEnd(e) {
    if (!drag || e.pointerId !== drag.pointer) return;
    var d = drag;
    drag = null;
    window.removeEventListener('pointermove', dragMove);
    window.removeEventListener('pointerup', dragEnd);
    window.removeEventListener('pointercancel', dragEnd);
    clearMarkers();
    if (d.ghost) d.ghost.remove();
    d.src.classList.remove('lifted');
    app.classList.remove('dragging');
    // A cancel (touch or pen taken over, focus lost) puts everything back as it was.
    if (e.type === 'pointercancel') return;
    if (!d.moved) {
      if (d.kind === 'vault') toggleModule(d.id);
      return;
    }
    var rest = ORDER.filter(function (x) { return x !== d.id; });
    if (d.pos >= 0) {
      rest.splice(d.pos, 0, d.id);
      if (sameOrder(rest, ORDER)) return;
      ORDER = rest;
      sendOrder();
    } else if (d.kind === 'unit') {
      ORDER = rest;
      sendOrder();
    }
  }

  // ---- flavours: instant chains --------------------------------------------------------------

  function flavour(name, chain, blend, values) { return { name: name, chain: chain.split(' '), blend: blend, values: values }; }
  var FLAVOURS = [
    flavour('Vocal', 'eq comp deess sat delay verb limit', 100, {
      eq_lcon: 1, eq_lcfreq: 90, eq_lmgain: -2, eq_lmfreq: 320, eq_hmgain: 1.5, eq_hmfreq: 3500, eq_hsgain: 3, eq_hsfreq: 10000,
      comp_thr: -22, comp_ratio: 3.5, comp_att: 6, comp_rel: 90, deess_freq: 6800, deess_thr: -20, deess_range: 7,
      sat_drive: 6, sat_mix: 60, delay_div: 1, delay_feedback: 28, delay_highcut: 5000, delay_mix: 12,
      verb_decay: 1.6, verb_size: 45, verb_damping: 55, verb_mix: 16, limit_gain: 3, limit_ceiling: -1 }),
    flavour('Podcast Voice', 'gate denoise eq comp deess limit', 100, {
      gate_threshold: -48, gate_range: 18, gate_release: 220, denoise_reduction: 10, denoise_threshold: 4,
      eq_lcon: 1, eq_lcfreq: 80, eq_lmgain: -3, eq_lmfreq: 250, eq_lmq: 1.2, eq_hmgain: 2, eq_hmfreq: 3000, eq_hsgain: 1.5,
      comp_thr: -24, comp_ratio: 4, comp_att: 8, comp_rel: 140, deess_freq: 6000, deess_thr: -22, deess_range: 8,
      limit_gain: 6, limit_ceiling: -1 }),
    flavour('Drums', 'eq comp sat verb limit', 75, {
      eq_lsgain: 3, eq_lsfreq: 80, eq_lmgain: -3, eq_lmfreq: 400, eq_hsgain: 2.5, eq_hsfreq: 9000,
      comp_thr: -26, comp_ratio: 5, comp_att: 15, comp_rel: 80, comp_out: 2, sat_drive: 12, sat_tone: 10, sat_mix: 70,
      verb_decay: 0.9, verb_size: 30, verb_damping: 45, verb_mix: 12, limit_gain: 4, limit_ceiling: -0.8 }),
    flavour('Bass', 'eq comp sat limit', 100, {
      eq_lcon: 1, eq_lcfreq: 32, eq_lsgain: 2, eq_lsfreq: 90, eq_lmgain: -2.5, eq_lmfreq: 250, eq_hmgain: 2, eq_hmfreq: 900,
      eq_hcon: 1, eq_hcfreq: 9000, comp_thr: -24, comp_ratio: 4, comp_att: 20, comp_rel: 160,
      sat_drive: 9, sat_tone: -20, sat_mix: 80, limit_gain: 2, limit_ceiling: -1 }),
    flavour('Electric Guitar', 'eq comp sat fxboard delay verb', 100, {
      eq_lcon: 1, eq_lcfreq: 100, eq_lmgain: -2, eq_lmfreq: 500, eq_hmgain: 2, eq_hmfreq: 2500, eq_hcon: 1, eq_hcfreq: 11000,
      comp_thr: -20, comp_ratio: 3, comp_att: 12, comp_rel: 120, sat_drive: 8, sat_tone: 15, sat_mix: 60,
      fxboard_chOn: 1, fxboard_chMix: 30, delay_div: 3, delay_feedback: 35, delay_mix: 18, verb_decay: 1.8, verb_mix: 18 }),
    flavour('Keys & Synth', 'eq comp fxboard delay verb', 100, {
      eq_lcon: 1, eq_lcfreq: 60, eq_lmgain: -1.5, eq_lmfreq: 350, eq_hsgain: 2, eq_hsfreq: 11000,
      comp_thr: -18, comp_ratio: 2.5, comp_att: 20, comp_rel: 200, fxboard_chOn: 1, fxboard_chMix: 40,
      delay_div: 1, delay_feedback: 30, delay_mix: 15, verb_decay: 2.6, verb_size: 60, verb_mix: 22 }),
    flavour('Mix Bus Glue', 'eq comp tape limit', 100, {
      eq_lsgain: 1, eq_lsfreq: 60, eq_hsgain: 1.5, eq_hsfreq: 12000, comp_thr: -14, comp_ratio: 2, comp_att: 30, comp_rel: 300,
      tape_input: 0, tape_sat: 30, tape_age: 40, limit_gain: 2, limit_ceiling: -0.5 }),
    flavour('Master', 'eq comp sat limit', 100, {
      eq_lcon: 1, eq_lcfreq: 25, eq_lmgain: -0.8, eq_lmfreq: 300, eq_lmq: 0.7, eq_hsgain: 1.2, eq_hsfreq: 14000,
      comp_thr: -12, comp_ratio: 1.6, comp_att: 30, comp_rel: 250, sat_drive: 3, sat_mix: 40, limit_gain: 5, limit_ceiling: -1 }),
    flavour('Lo-fi Tape', 'eq sat tape verb', 100, {
      eq_lcon: 1, eq_lcfreq: 200, eq_lmgain: 2, eq_lmfreq: 900, eq_hcon: 1, eq_hcfreq: 5000, sat_drive: 16, sat_tone: -30, sat_mix: 80,
      tape_input: 8, tape_sat: 75, tape_age: 260, verb_decay: 1.2, verb_size: 35, verb_damping: 70, verb_mix: 14 }),
    flavour('Dream Space', 'eq fxboard delay verb limit', 100, {
      eq_lcon: 1, eq_lcfreq: 150, eq_hsgain: 2, eq_hsfreq: 10000, fxboard_chOn: 1, fxboard_chMix: 55,
      delay_div: 1, delay_feedback: 58, delay_highcut: 4000, delay_mix: 32, verb_decay: 7.5, verb_size: 90, verb_damping: 55, verb_mix: 45,
      limit_gain: 1, limit_ceiling: -1 }),
    flavour('Wide & Moving', 'eq afilter fxboard delay verb', 100, {
      eq_lcon: 1, eq_lcfreq: 70, afilter_freq: 1800, afilter_res: 30, afilter_depth: 2.5, afilter_div: 2, afilter_mix: 70,
      fxboard_chOn: 1, fxboard_chMix: 50, fxboard_phOn: 1, fxboard_phMix: 40, delay_div: 4, delay_feedback: 30, delay_mix: 18,
      verb_decay: 2.2, verb_mix: 18 }),
  ];

  var flSelect = document.getElementById('flavour');

  function buildFlavours() {
    if (!flSelect) return;
    flSelect.appendChild(new Option('Your own chain', '-1'));
    FLAVOURS.forEach(function (f, i) { flSelect.appendChild(new Option(f.name, String(i))); });
    flSelect.addEventListener('change', function () {
      var i = parseInt(flSelect.value, 10);
      if (i >= 0 && i < FLAVOURS.length) { applyFlavour(i); return; }
      UI.flavour = -1;
      UI.edited = false;
      paintFlavour();
      saveUi();
    });
    var n = FLAVOURS.length;
    var prev = document.getElementById('flPrev'), next = document.getElementById('flNext');
    if (prev) prev.addEventListener('click', function () { applyFlavour(UI.flavour <= 0 ? n - 1 : UI.flavour - 1); });
    if (next) next.addEventListener('click', function () { applyFlavour(UI.flavour < 0 ? 0 : (UI.flavour + 1) % n); });
    paintFlavour();
  }

  function paintFlavour() {
    if (!flSelect) return;
    flSelect.value = String(UI.flavour);
    for (var k = 1; k < flSelect.options.length; k++) {
      var i = k - 1;
      flSelect.options[k].textContent = FLAVOURS[i].name + (i === UI.flavour && UI.edited ? ' \u00b7 edited' : '');
    }
  }

  // Every module of the chain is switched on and every value the flavour does not name goes
  // back to its default; modules outside it and the rack's own controls are left alone.
  function applyFlavour(i) {
    var f = FLAVOURS[i];
    if (!f) return;
    UI.flavour = i;
    UI.edited = false;
    ORDER = f.chain.filter(known);
    ORDER.forEach(function (id) {
      (MODS[id].params || []).forEach(function (p) {
        var pid = id + '_' + p.id;
        if (SPEC[pid]) setParam(pid, own(f.values, pid) ? f.values[pid] : SPEC[pid].def, 'flavour');
      });
    });
    setParam('blend', f.blend, 'flavour');
    sendOrder();
    paintFlavour();
    saveUi();
    status('Flavour \u00b7 ' + f.name + ' \u00b7 ' + ORDER.map(function (id) { return MODS[id].name; }).join(' \u2192 '), 2600);
  }

  // A stored view state is only trusted as far as it checks out: known cases, a flavour index
  // in range. Showing a flavour applies nothing.
  function restoreUi(text) {
    var o;
    try { o = JSON.parse(String(text)); } catch (err) { return; }
    if (!isObj(o)) return;
    var exp = {};
    if (Array.isArray(o.exp)) o.exp.forEach(function (id) { if (typeof id === 'string' && known(id)) exp[id] = true; });
    UI.exp = exp;
    var f = o.flavour;
    UI.flavour = typeof f === 'number' && Math.floor(f) === f && f >= -1 && f < FLAVOURS.length ? f : -1;
    UI.edited = !!o.edited;
    Object.keys(units).forEach(paintExpand);
    paintFlavour();
  }

  // ---- what the plug-in sends back: values, the engine's order and its reports ---------------

  var rack = { inPk: 0, outPk: 0, lat: 0, sr: 48000 };
  var hostLast = 0;
  var LIVE = {};
  var MX = ['reduction', 'red', 'heat', 'wet', 'wetL', 'wetR', 'clip', 'key', 'det'];

  function isObj(x) { return !!x && typeof x === 'object' && !Array.isArray(x); }
  function own(o, k) { return Object.prototype.hasOwnProperty.call(o, k); }

  // An order from outside: known modules only, each once, as many as the rack holds.
  function cleanOrder(list) {
    var out = [];
    for (var i = 0; i < list.length && out.length < ROMAN.length; i++) {
      var id = typeof list[i] === 'string' ? list[i] : String(list[i]);
      if (known(id) && out.indexOf(id) < 0) out.push(id);
    }
    return out;
  }

  function liveEntry(id) {
    return LIVE[id] || (LIVE[id] = { out: 0, inp: 0, gr: 0, r: Object.create(null), mx: Object.create(null), at: 0 });
  }

  function ingest(id, rep, inner) {
    if (!isObj(rep) || !known(id)) return;
    if (Array.isArray(rep.post)) {
      if (!inner) rep.post.forEach(function (p) { ingest(id, p, true); });
      return;
    }
    if ((own(rep, 'type') && rep.type !== 'meter') || rep.live === false) return;
    var L = liveEntry(id);
    L.out = Math.max(L.out, num(rep.outPk));
    L.inp = Math.max(L.inp, num(rep.inPk));
    if (typeof rep.gr === 'number' && isFinite(rep.gr)) {
      var g = Math.abs(rep.gr);
      if (id === 'limit' && num(rep.clip) > 0) g += rep.clip;
      L.gr = Math.max(L.gr, g);
    }
    Object.keys(rep).forEach(function (k) {
      var v = rep[k];
      if (typeof v === 'number' && isFinite(v)) {
        L.r[k] = v;
        if (MX.indexOf(k) >= 0) L.mx[k] = Math.max(L.mx[k] || 0, Math.abs(v));
      } else if (Array.isArray(v) && v.length < 600) {
        L.r[k] = v;
      }
    });
    L.at = now();
  }

  // The Out meter shows what leaves the strip: the plug-in's own output peak, which the strip's
  // bypass reaches too, when the state carries one; else the rack's output.
  function takeX(x, stripPeak) {
    if (!isObj(x)) return;
    if (Array.isArray(x.order) && now() - orderSentAt > 600 && !drag) {
      var next = cleanOrder(x.order);
      if (!sameOrder(next, ORDER)) { ORDER = next; renderRack(); }
    }
    if (typeof x.lat === 'number') rack.lat = x.lat;
    rack.inPk = Math.max(rack.inPk, num(x.inPk));
    rack.outPk = Math.max(rack.outPk, num(typeof stripPeak === 'number' ? stripPeak : x.outPk));
    if (isObj(x.mods)) {
      Object.keys(x.mods).forEach(function (id) {
        var rep = x.mods[id];
        if (id !== 'eq') { ingest(id, rep); return; }
        if (!isObj(rep) || !Array.isArray(rep.spec) || !rep.spec.length) return;
        var top = -120;
        rep.spec.forEach(function (v) { top = Math.max(top, num(v, -120)); });
        var L = liveEntry('eq');
        L.out = Math.max(L.out, Math.pow(10, (top + 6) / 20));
        L.at = now();
      });
    }
    hostLast = now();
  }

  // Values adopted from the plug-in: only those the face has let go of.
  function onState(d) {
    var p = d && isObj(d.p) ? d.p : {};
    Object.keys(SPEC).forEach(function (id) {
      if (!own(p, id)) return;
      var x = p[id];
      if (typeof x !== 'number' && typeof x !== 'boolean') return;
      if (!HOST.fresh(id) || grabbing[id] || +x === V[id]) return;
      setParam(id, +x, 'host');
    });
    if (HOST.sr) rack.sr = HOST.sr;
    takeX(d && d.x, d && d.peak);
  }

  // ---- the frame loop: meters, the Delay read-out, the worlds, the ley line, the status ------

  var meterShow = { inp: -120, out: -120, inpHold: -120, outHold: -120 };
  var meterCanvas = document.getElementById('meterGlass');
  var meterBars = { inp: document.getElementById('mIn'), out: document.getElementById('mOut') };
  var meterNums = { inp: document.getElementById('nIn'), out: document.getElementById('nOut') };
  var latEl = document.getElementById('latMs');
  var leyCanvas = document.getElementById('ley');
  var lastFrame = -1, medalsDrawn = false, beadRun = 0;

  function show(e, key, text) {
    if (!e || PAPER[key] === text) return;
    PAPER[key] = text;
    e.textContent = text;
    layoutMoved();
  }
  function place(e, key, prop, value) {
    if (!e || PAPER[key] === value) return;
    PAPER[key] = value;
    e.style[prop] = value;
    layoutMoved();
  }

  // Up at once to a new peak, down 26 dB a second; the hold follows at 8 dB a second.
  function meter(k, peak, dt) {
    var shown = meterShow[k] = Math.max(toDb(peak), meterShow[k] - 26 * dt);
    var hold = meterShow[k + 'Hold'] = Math.max(shown, meterShow[k + 'Hold'] - 8 * dt);
    show(meterNums[k], k + 'n', hold <= -59.5 ? '\u2014' : minus(hold.toFixed(1)));
  }

  // What the meters' canvas shows, per bar in device pixels: the fill's height, the hold mark's
  // row (-1 when hidden). The bars' frames are the page's own; their fills (a gradient from
  // bronze at the foot to pale gold at the fill's top, inside the bars' rounded insides) and
  // hold marks (a pale gold row) are drawn here, both bars in the one canvas, so a frame that
  // moves them repaints that one rectangle, and only when a drawn pixel changes.
  var meterDrawn = '', meterPicture = {};
  function meterBar(k, kz) {
    var shown = dbT(meterShow[k]), hold = meterShow[k + 'Hold'];
    var b = meterBars[k], ih = b ? layout(b, 'clientHeight') : 0;
    return { fill: Math.round(shown * ih * kz), hold: hold > -59 ? Math.round(dbT(hold) * ih * kz) : -1 };
  }
  function drawMeters(zoom) {
    if (!meterCanvas || !meterBars.inp || !meterBars.out) return false;
    // The canvas spans the two bars and no more (a canvas redrawn costs its every pixel).
    var a = meterBars.inp, z = meterBars.out;
    var ax = layout(a, 'offsetLeft'), ay = layout(a, 'offsetTop');
    place(meterCanvas, 'mgx', 'left', ax + 'px');
    place(meterCanvas, 'mgy', 'top', ay + 'px');
    place(meterCanvas, 'mgw', 'width', (layout(z, 'offsetLeft') + layout(z, 'offsetWidth') - ax) + 'px');
    place(meterCanvas, 'mgh', 'height', layout(a, 'offsetHeight') + 'px');
    var f = fitCanvas(meterCanvas, 2.5, zoom);
    if (!f) return false;
    var bars = { inp: meterBar('inp', f.k), out: meterBar('out', f.k) };
    var key = [f.w, f.h, f.k, bars.inp.fill, bars.inp.hold, bars.out.fill, bars.out.hold].join('|');
    meterPicture = bars;
    if (!f.fresh && key === meterDrawn) return false;
    meterDrawn = key;
    var g = f.g, k = f.k;
    g.clearRect(0, 0, f.w, f.h);
    ['inp', 'out'].forEach(function (id) {
      var b = meterBars[id], m = bars[id];
      if (!b) return;
      // The bar's inside, in the canvas's device pixels (its border is 1 px, its corners 3 px).
      var x = (b.offsetLeft - a.offsetLeft + b.clientLeft) * k, y = (b.offsetTop - a.offsetTop + b.clientTop) * k;
      var w = b.clientWidth * k, h = b.clientHeight * k, r = Math.max(0, 3 - b.clientLeft) * k;
      var x0 = Math.round(x), x1 = Math.round(x + w), bottom = Math.round(y + h);
      g.save();
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.beginPath();
      g.moveTo(x0, y);
      g.lineTo(x1, y);
      g.arcTo(x1, bottom, x1 - r, bottom, r);
      g.arcTo(x0, bottom, x0, bottom - r, r);
      g.closePath();
      g.clip();
      if (m.fill > 0) {
        var gr = g.createLinearGradient(0, bottom, 0, bottom - m.fill);
        gr.addColorStop(0, '#8f7240');
        gr.addColorStop(1, '#f1d9a0');
        g.fillStyle = gr;
        g.fillRect(x0, bottom - m.fill, x1 - x0, m.fill);
      }
      if (m.hold >= 0) {
        g.fillStyle = '#f1d9a0';
        g.fillRect(x0, bottom - m.hold - Math.max(1, Math.round(k)), x1 - x0, Math.max(1, Math.round(k)));
      }
      g.restore();
    });
    return true;
  }

  function latencyMs() { return hosted ? rack.lat / (rack.sr || 48000) * 1000 : previewLatencyMs(); }

  function stepWorld(id, dt, t, zoom) {
    var L = LIVE[id] || null, s = SC[id];
    var fresh = !!L && t - L.at < 450, on = !V[id + '_bypass'];
    var lv = fresh ? dbT(toDb(L.out)) : 0;
    s.lvl = lv > s.lvl ? s.lvl + (lv - s.lvl) * Math.min(1, 18 * dt) : Math.max(lv, s.lvl - 0.9 * dt);
    s.inL = fresh ? Math.max(dbT(toDb(L.inp)), s.inL - dt) : Math.max(0, s.inL - dt);
    var target = fresh && on ? workOf(id, L) : id === 'afilter' ? freqPos(MV.afilter.freq) : 0;
    s.work += (target - s.work) * Math.min(1, dt * (target > s.work ? 14 : 4));
    s.grShow = fresh ? Math.max(num(L.gr), s.grShow - 20 * dt) : 0;
    s.r = fresh ? L.r : {};
    s.fresh = fresh;
    if (on) s.t += dt * (0.35 + 0.65 * Math.max(s.lvl, 0.05) + 0.4 * s.lvl);
    if (L) { L.out = 0; L.inp = 0; L.gr = 0; L.mx = Object.create(null); }
    var u = units[id], f = u ? fitCanvas(u.canvas, 2.5, zoom) : null;
    if (!f) return null;
    if (f.fresh) delete drawn[id];
    var text = readout(id);
    if (PAPER[id + 'r'] !== text) u.readout.title = text;
    show(u.readText, id + 'r', text);
    return [id, f];
  }

  // The glow of a vertical line, as the canvas's own shadow would draw it (blur in device pixels,
  // whatever the scale), made once per colour, width, blur and scale into a small canvas: a top
  // end, the one row every point of a long line has, and a bottom end, each `e` rows tall.
  var glowSprites = {}, glowCount = 0;
  function lineGlow(colour, lw, blur, k, x) {
    var fx = x * k - Math.floor(x * k);
    var key = colour + '|' + lw.toFixed(3) + '|' + blur.toFixed(2) + '|' + k + '|' + fx.toFixed(3);
    var sp = glowSprites[key];
    if (sp) return sp;
    if (glowCount > 600) { glowSprites = {}; glowCount = 0; }
    var e = Math.ceil(1.5 * blur + lw * k / 2) + 3, pad = e;
    var c = document.createElement('canvas');
    c.width = 2 * pad + 1;
    c.height = 4 * e;
    var g = c.getContext('2d');
    // The line itself lies left of the canvas; only its shadow lands inside.
    var away = c.width + 4 * e;
    g.shadowColor = colour;
    g.shadowBlur = blur;
    g.shadowOffsetX = away;
    g.strokeStyle = '#fff';
    g.lineWidth = lw * k;
    g.beginPath(); g.moveTo(pad + fx - away, e); g.lineTo(pad + fx - away, 3 * e); g.stroke();
    sp = glowSprites[key] = { c: c, e: e, pad: pad };
    glowCount++;
    return sp;
  }
  // Draws the glow of the line from (x, y0) to (x, y1), CSS pixels at scale k, with the alpha of
  // the line; false when the line is too short for the pieces.
  function drawGlow(g, colour, lw, blur, k, x, y0, y1, alpha) {
    var sp = lineGlow(colour, lw, blur, k, x), e = sp.e, top = y0 * k, bottom = y1 * k;
    if (bottom - top < 2 * e) return false;
    var dx = Math.floor(x * k) - sp.pad, w = sp.c.width;
    g.save();
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.globalAlpha = alpha;
    g.drawImage(sp.c, 0, 0, w, 2 * e, dx, top - e, w, 2 * e);
    g.drawImage(sp.c, 0, 2 * e, w, 1, dx, top + e, w, bottom - top - 2 * e);
    g.drawImage(sp.c, 0, 2 * e, w, 2 * e, dx, bottom - e, w, 2 * e);
    g.restore();
    return true;
  }

  // What the ley line's picture is made of; the same key draws the same picture.
  var leyDrawn = '';
  function leyKey(f, pts, off, moving) {
    var parts = [f.w, f.h, f.k, off ? 1 : 0, moving ? beadRun : -1];
    pts.forEach(function (p) { parts.push(p.y, p.c, p.lv.toFixed(5), p.on ? 1 : 0); });
    return parts.join('|');
  }

  // A thread of light down the cabinet's spine, in chain order, as bright as the sound it carries.
  function drawLey(dt, zoom) {
    var f = leyCanvas ? fitCanvas(leyCanvas, 2.5, zoom) : null;
    if (!f) return false;
    var g = f.g, x = f.w / 2, off = !!V.bypass;
    var pts = [{ y: 4, c: '#e8d3a0', lv: dbT(meterShow.inp), on: true, stone: false }];
    ORDER.forEach(function (id) {
      var u = units[id];
      if (!u || !layout(u.el, 'offsetHeight')) return;
      pts.push({ y: layout(u.el, 'offsetTop') + 52, c: world(id).c || '#e8d3a0', lv: SC[id].lvl, on: !V[id + '_bypass'], stone: true });
    });
    pts.push({ y: f.h - 4, c: '#e8d3a0', lv: dbT(meterShow.out), on: true, stone: false });

    // The beads only run on a segment bright enough to carry them.
    var moving = false;
    for (var m = 0; m + 1 < pts.length; m++) if (!off && lim(pts[m].lv, 0, 1) > 0.03 && pts[m + 1].y > pts[m].y) moving = true;
    if (moving) beadRun += dt;
    var key = leyKey(f, pts, off, moving);
    if (!f.fresh && key === leyDrawn) return false;
    leyDrawn = key;

    g.clearRect(0, 0, f.w, f.h);
    g.fillStyle = '#000';
    g.fillRect(x - 2, 4, 4, f.h - 8);
    g.fillStyle = 'rgba(203,163,94,.18)';
    g.fillRect(x + 2, 4, 1, f.h - 8);

    for (var k = 0; k + 1 < pts.length; k++) {
      var a = pts[k], b = pts[k + 1], lv = off ? 0.05 : lim(a.lv, 0, 1), len = b.y - a.y;
      if (len <= 0) continue;
      // The glow's own level in steps of 1/40 (a quarter pixel of blur), so a few sprites serve.
      var alpha = 0.22 + 0.78 * lv, lw = 1 + 1.2 * lv, blur = 3 + 10 * lv, gl = Math.round(lv * 40) / 40;
      var gr = g.createLinearGradient(0, a.y, 0, b.y);
      gr.addColorStop(0, rgba(a.c, alpha));
      gr.addColorStop(1, rgba(b.c, alpha));
      g.save();
      g.strokeStyle = gr;
      g.lineWidth = lw;
      if (!drawGlow(g, a.c, 1 + 1.2 * gl, 3 + 10 * gl, f.k, x, a.y, b.y, alpha)) {
        g.shadowColor = a.c;
        g.shadowBlur = blur;
      }
      g.beginPath(); g.moveTo(x, a.y); g.lineTo(x, b.y); g.stroke();
      g.restore();
      if (lv <= 0.03) continue;
      var run = (beadRun * (40 + 160 * lv)) % 26;
      for (var y = a.y + run; y < b.y; y += 26) {
        var fade = Math.min(1, (y - a.y) / 10, (b.y - y) / 10);
        var bead = g.createLinearGradient(0, y - 7, 0, y + 7);
        bead.addColorStop(0, 'rgba(255,240,214,0)');
        bead.addColorStop(1, 'rgba(255,240,214,' + (0.85 * lv * fade).toFixed(3) + ')');
        g.fillStyle = bead;
        g.fillRect(x - 1.3, y - 7, 2.6, 14);
      }
    }
    pts.forEach(function (p) {
      if (!p.stone) { disc(g, x, p.y, 2.5, '#cba35e'); return; }
      disc(g, x, p.y, 7, '#17130d');
      g.strokeStyle = '#8f7240'; g.lineWidth = 1;
      g.beginPath(); g.arc(x, p.y, 7, 0, 2 * Math.PI); g.stroke();
      var lv = off ? 0 : lim(p.lv, 0, 1), j = g.createRadialGradient(x - 1.5, p.y - 1.5, 0, x, p.y, 5);
      if (p.on) {
        j.addColorStop(0, 'rgba(255,244,220,' + (0.35 + 0.65 * lv).toFixed(3) + ')');
        j.addColorStop(0.45, rgba(p.c, 0.5 + 0.5 * lv));
        j.addColorStop(1, rgba(p.c, 0.15));
      } else {
        j.addColorStop(0, '#6d6a64');
        j.addColorStop(1, '#2c2a27');
      }
      disc(g, x, p.y, 5, j);
    });
    return true;
  }

  // The face's grain as a picture: the stylesheet's rings (white at half alpha for 1 px in every
  // 3 px, round a point at 30 % / 20 %, the layer at 6 %), worked out once per pixel ratio into an
  // image, which costs far less to paint under every change than the gradient itself. Left to the
  // stylesheet where the image would be very large.
  var grainEl = app.querySelector('.grain'), grainK = 0;
  function bakeGrain(k) {
    if (!grainEl || k === grainK) return;
    grainK = k;
    var bw = Math.round(W * k), bh = Math.round(H * k);
    if (bw * bh > 4 * W * H || !window.ImageData) { grainEl.classList.remove('baked'); grainEl.style.backgroundImage = ''; return; }
    var c = document.createElement('canvas');
    c.width = bw; c.height = bh;
    var g = c.getContext('2d');
    if (!g || typeof c.toDataURL !== 'function') return;
    var img = g.createImageData(bw, bh), d = img.data, cx = 0.3 * W, cy = 0.2 * H;
    var a = Math.round(255 * 0.5 * 0.06);
    for (var j = 0; j < bh; j++) {
      var dy = (j + 0.5) / k - cy, dy2 = dy * dy, row = j * bw * 4;
      for (var i = 0; i < bw; i++) {
        var dx = (i + 0.5) / k - cx;
        if (Math.sqrt(dx * dx + dy2) % 3 < 1) { var o = row + i * 4; d[o] = d[o + 1] = d[o + 2] = 255; d[o + 3] = a; }
      }
    }
    g.putImageData(img, 0, 0);
    grainEl.style.backgroundImage = 'url(' + c.toDataURL('image/png') + ')';
    grainEl.classList.add('baked');
  }

  function statusText(t, lat) {
    if (!hosted) return previewStatus();
    var text = ORDER.length
      ? 'Chain \u00b7 ' + ORDER.map(function (id) { return MODS[id].name; }).join(' \u2192 ') + ' \u00b7 ' + lat.toFixed(1) + ' ms'
      : 'The cabinet is empty \u00b7 click a Lite in the Vault';
    return t - hostLast > 1500 ? text + ' \u00b7 waiting for the plugin' : text;
  }

  var frameZoom = 0, frameRatio = 0;
  function frame(t) {
    var dt = lastFrame < 0 ? 0 : lim((t - lastFrame) / 1000, 0, 0.1);
    lastFrame = t;
    if (!hosted) previewFrame();
    var zoom = faceZoom(), ratio = window.devicePixelRatio || 1;
    if (!layoutKept || layoutRunning > 0 || zoom !== frameZoom || ratio !== frameRatio) layoutMoved();
    frameZoom = zoom;
    frameRatio = ratio;
    if (!medalsDrawn || zoom !== medalZoom) { drawMedals(); medalsDrawn = true; }
    bakeGrain((window.devicePixelRatio || 1) * zoom);
    var inPk = rack.inPk, outPk = rack.outPk;
    rack.inPk = 0;
    rack.outPk = 0;
    meter('inp', inPk, dt);
    meter('out', outPk, dt);
    drawMeters(zoom);
    var lat = latencyMs();
    show(latEl, 'lat', lat.toFixed(1) + ' ms');
    paintScenes(ORDER.map(function (id) { return stepWorld(id, dt, now(), zoom); }).filter(Boolean));
    drawLey(dt, zoom);
    if (now() >= stUntil) {
      var text = statusText(now(), lat);
      if (text !== null) show(statusEl, 'st', text);
    }
    window.requestAnimationFrame(frame);
  }

  // ---- the browser preview: the chain as AudioWorklet processors ---------------------------

  // Opened in a plain browser, the face plays a sound through every module's own web DSP in chain
  // order, with the rack's input gain, blend against a latency-aligned dry path, output gain and
  // bypass around it. Inside the plug-in none of this runs.
  var PREVIEW_BPM = 104;
  var PV = {
    ctx: null, nodes: {}, lat: {}, src: null, playing: false, loading: null, file: null, fileName: '',
    t0: 0, failed: {}, label: '', latNow: 0, inGain: null, wet: null, dry: null, sum: null, outGain: null,
    mon: null, dryDelay: null, inAn: null, outAn: null, buf: new Float32Array(1024), sounds: {},
  };

  function pick(words, v) { return words[lim(Math.round(num(v)), 0, words.length - 1)]; }
  function on(v) { return !!v; }
  function withFixed(fixed, own) {
    var s = {}, k;
    for (k in fixed) s[k] = fixed[k];
    for (k in own) s[k] = own[k];
    return s;
  }

  // The frame and a module's maths and worklet functions, as the text of one worklet module.
  function framed(math, worklet) {
    var B = window.verdaneWorkletBase, M = window[math], W = window[worklet];
    if (typeof B !== 'function' || typeof M !== 'function' || typeof W !== 'function') return null;
    return 'const B=(' + B + ')();const M=(' + M + ')();(' + W + ')(B,M);';
  }
  function dspEntry(file, name, stem, code, state) {
    return { file: file, name: name, code: function () { return code('verdane' + stem + 'Math', 'verdane' + stem + 'Worklet'); }, state: state };
  }

  var DSP = {
    gate: dspEntry('gate-dsp.js', 'verdane-gate', 'Gate', framed, function (v) {
      return withFixed({ attack: 0.1, hold: 60, hyst: 4, mix: 100, out: 0, ratio: 2, knee: 6, look: 2, keyhp: 20, keylp: 20000,
        link: 100, mode: 'gate', ext: false, listen: false },
      { threshold: v.threshold, range: v.range, release: v.release, bypass: on(v.bypass) });
    }),
    denoise: dspEntry('denoise-dsp.js', 'verdane-denoise', 'Denoise', framed, function (v) {
      return withFixed({ mode: 'adaptive', quality: 'balanced', smoothing: 50, release: 120, tilt: 0, mix: 100, out: 0,
        learn: false, listen: false },
      { reduction: v.reduction, threshold: v.threshold, bypass: on(v.bypass) });
    }),
    eq: { file: null, name: 'brm-quarl', code: function () { return '(' + EQ_WORKLET + ')();'; }, state: function (v) {
      var s = withFixed(v, {});
      s.bypass = on(v.bypass);
      return s;
    } },
    comp: dspEntry('comp-dsp.js', 'verdane-comp', 'Comp', framed, function (v) {
      var makeup = 0;
      try {
        var M = window.verdaneCompMath();
        makeup = num(M.autoMakeup('clean', v.thr, v.ratio, 8, 60));
      } catch (err) { makeup = 0; }
      return withFixed({ model: 'clean', knee: 8, range: 60, look: 0, scf: 20, link: 100, mix: 100, autoGain: true,
        autoRel: false, listen: false, makeup: makeup },
      { thr: v.thr, ratio: v.ratio, att: v.att, rel: v.rel, out: v.out, bypass: on(v.bypass) });
    }),
    deess: dspEntry('deess-dsp.js', 'verdane-deess', 'Deess', framed, function (v) {
      return withFixed({ mode: 'split', detect: 'relative', listen: 'off', width: 1.2, rel: 60, look: 2, link: 100, mix: 100, out: 0 },
        { freq: v.freq, thr: v.thr, range: v.range, bypass: on(v.bypass) });
    }),
    sat: dspEntry('sat-dsp.js', 'verdane-sat', 'Sat', framed, function (v) {
      return withFixed({ model: 'tape', bias: 0, lowcut: 20, highcut: 20000, auto: true },
        { drive: v.drive, tone: v.tone, mix: v.mix, out: v.out, bypass: on(v.bypass) });
    }),
    tape: dspEntry('tape-dsp.js', 'verdane-tape', 'Tape', framed, function (v) {
      return withFixed({ speed: 'ips15', machine: 'studio', eq: 'nab', bias: 100, width: 20, hiss: 0, hum: -100, noise: true,
        bump: 100, high: 100, xtalk: -50, drop: 0, print: -70, stop: false, stoptime: 0.8, auto: true, mix: 100 },
      { input: v.input, sat: v.sat, wow: v.age, flutter: v.age, out: v.out, bypass: on(v.bypass) });
    }),
    afilter: dspEntry('afilter-dsp.js', 'verdane-afilter', 'Afilter', framed, function (v) {
      return withFixed({ drive: 0, type: 'lp', slope: 's24', circuit: 'clean', rate: 0.25, sync: true, tempo: PREVIEW_BPM,
        shape: 'sine', phase: 30, amount: 0, attack: 5, release: 150, sens: 0, key: false, out: -3 },
      { freq: v.freq, res: v.res, depth: v.depth, div: pick(['b4', 'b2', 'b1', 'n2', 'n4', 'n8', 'n8t', 'n16'], v.div),
        mix: v.mix, bypass: on(v.bypass) });
    }),
    fxboard: dspEntry('fxboard-dsp.js', 'verdane-fxboard', 'Fxboard', framed, function (v) {
      return withFixed({ ocSub1: 70, ocSub2: 0, ocUp: 0, ocDry: 100, phRate: 0.5, phDepth: 60, phCentre: 700, phFeedback: 30,
        flRate: 0.25, flDepth: 70, flManual: 2, flFeedback: 50, flMix: 50, chRate: 0.5, chDepth: 45, chTone: 9000,
        vbRate: 5.5, vbDepth: 30, vbRise: 0, trRate: 5, trShape: 0, roDrive: 20, roBalance: 0, roDist: 40, tempo: 120,
        out: 0, phStages: 's4', chMode: 'two', trType: 'amp', roSpeed: 'slow', ocOn: false, flOn: false, vbOn: false,
        roOn: false, sync: false },
      { chOn: on(v.chOn), chMix: v.chMix, phOn: on(v.phOn), phMix: v.phMix, trOn: on(v.trOn), trDepth: v.trDepth,
        mix: v.mix, bypass: on(v.bypass) });
    }),
    delay: dspEntry('delay-dsp.js', 'verdane-delay', 'Delay', framed, function (v) {
      return withFixed({ time: 380, sync: true, tempo: PREVIEW_BPM, lowcut: 120, mode: 'stereo', spread: 50, flavour: 'tape',
        moddepth: 0, modrate: 0.6, duck: 0, hold: false, width: 100, out: 0 },
      { div: pick(['n2', 'n4', 'n8', 'n8d', 'n8t', 'n16'], v.div), feedback: v.feedback, highcut: v.highcut, mix: v.mix,
        bypass: on(v.bypass) });
    }),
    verb: dspEntry('verb-dsp.js', 'verdane-verb', 'Verb', framed, function (v) {
      return withFixed({ flavour: 'hall', predelay: 20, bass: 1.2, diffusion: 80, mod: 30, width: 100, lowcut: 80,
        highcut: 12000, hold: false, out: 0 },
      { size: v.size, decay: Math.log2(lim(num(v.decay, 2), 0.2, 20)), damping: v.damping, mix: v.mix, bypass: on(v.bypass) });
    }),
    limit: dspEntry('limit-dsp.js', 'verdane-limit', 'Limit', framed, function (v) {
      return withFixed({ look: 1.5, attack: 100, release: 150, link: 100, out: 0, style: 'transparent', auto: true, tp: true,
        match: false, mix: 100 },
      { gain: v.gain, ceiling: v.ceiling, bypass: on(v.bypass) });
    }),
  };
  function previewable(id) { return own(DSP, id) && known(id); }
  function stateOf(id) { return DSP[id].state(MV[id] || {}); }

  function loadScript(file) {
    return new Promise(function (resolve, reject) {
      var s = document.createElement('script');
      s.src = file;
      s.onload = function () { resolve(); };
      s.onerror = function () { reject(new Error(file + ' could not be loaded')); };
      document.head.appendChild(s);
    });
  }

  function ensure() {
    if (hosted) return Promise.reject(new Error('the plug-in plays the sound'));
    if (PV.loading) return PV.loading;
    status('Opening the cabinet: loading twelve Lites\u2026', 8000);
    var ids = Object.keys(DSP).filter(previewable);
    PV.loading = Promise.all(ids.map(function (id) {
      return DSP[id].file ? loadScript(DSP[id].file).catch(function () { PV.failed[id] = true; }) : null;
    })).then(function () {
      var ctx = PV.ctx = new AudioContext({ latencyHint: 'interactive' });
      return Promise.all(ids.map(function (id) {
        if (PV.failed[id]) return null;
        var code = null;
        try { code = DSP[id].code(); } catch (err) { code = null; }
        if (!code) { PV.failed[id] = true; return null; }
        return ctx.audioWorklet.addModule('data:application/javascript;charset=utf-8,' + encodeURIComponent(code))
          .catch(function () { PV.failed[id] = true; });
      }));
    }).then(function () {
      var ctx = PV.ctx;
      function gain(v) { var g = ctx.createGain(); g.gain.value = v; return g; }
      PV.inGain = gain(1); PV.wet = gain(1); PV.dry = gain(0); PV.sum = gain(1); PV.outGain = gain(1); PV.mon = gain(0.9);
      PV.dryDelay = ctx.createDelay(4);
      PV.inAn = ctx.createAnalyser(); PV.inAn.fftSize = 1024;
      PV.outAn = ctx.createAnalyser(); PV.outAn.fftSize = 1024;
      PV.dryDelay.connect(PV.dry); PV.dry.connect(PV.sum);
      PV.wet.connect(PV.sum);
      PV.sum.connect(PV.outGain);
      PV.outGain.connect(PV.outAn); PV.outGain.connect(PV.mon);
      PV.mon.connect(ctx.destination);
      rewirePreview();
      rackDirty = true;
      return ctx;
    });
    return PV.loading;
  }

  function hostMsg(playing) {
    var ppq = playing && PV.ctx ? Math.max(0, (PV.ctx.currentTime - PV.t0) * PREVIEW_BPM / 60) : 0;
    return { type: 'host', bpm: PREVIEW_BPM, playing: playing, ppq: ppq };
  }

  function node(id) {
    if (PV.nodes[id]) return PV.nodes[id];
    if (PV.failed[id] || !PV.ctx || !previewable(id)) return null;
    try {
      var n = new AudioWorkletNode(PV.ctx, DSP[id].name, { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
        channelCount: 2, channelCountMode: 'explicit' });
      n.port.onmessage = function (e) {
        var d = e.data;
        if (!isObj(d) || d.type !== 'meter') return;
        if (PV.nodes[id] !== n) return;
        // The module's latency, for the dry path's alignment, even from a report of silence.
        if (typeof d.latency === 'number' && isFinite(d.latency)) PV.lat[id] = Math.max(0, d.latency);
        ingest(id, d);
      };
      n.port.postMessage({ type: 'state', state: stateOf(id) });
      n.port.postMessage(hostMsg(PV.playing));
      PV.nodes[id] = n;
      PV.lat[id] = 0;
      return n;
    } catch (err) {
      PV.failed[id] = true;
      return null;
    }
  }

  function chainNodes() {
    return ORDER.filter(function (id) { return !PV.failed[id] && !!PV.nodes[id]; });
  }

  function rewirePreview() {
    if (hosted || !PV.inGain) return;
    PV.inGain.disconnect();
    PV.inGain.connect(PV.inAn);
    PV.inGain.connect(PV.dryDelay);
    Object.keys(PV.nodes).forEach(function (id) {
      PV.nodes[id].disconnect();
      if (ORDER.indexOf(id) < 0) {
        // A node that leaves the chain is stopped, so its processor ends instead of running on.
        PV.nodes[id].port.onmessage = null;
        PV.nodes[id].port.postMessage({ type: 'stop' });
        delete PV.nodes[id];
        delete PV.lat[id];
      }
    });
    var at = PV.inGain;
    ORDER.forEach(function (id) {
      var n = node(id);
      if (!n) return;
      at.connect(n);
      at = n;
    });
    at.connect(PV.wet);
    align();
  }

  function align() {
    if (!PV.ctx) return;
    var sum = 0;
    chainNodes().forEach(function (id) { sum += num(PV.lat[id]); });
    PV.latNow = sum;
    PV.dryDelay.delayTime.setTargetAtTime(Math.min(3.9, sum / PV.ctx.sampleRate), PV.ctx.currentTime, 0.01);
  }

  function push() {
    Object.keys(dirty).forEach(function (id) {
      if (PV.nodes[id]) PV.nodes[id].port.postMessage({ type: 'state', state: stateOf(id) });
      delete dirty[id];
    });
    if (!rackDirty) return;
    rackDirty = false;
    var b = V.bypass ? 0 : V.blend / 100, t = PV.ctx.currentTime, inG = Math.pow(10, V['in'] / 20);
    PV.inGain.gain.setTargetAtTime(inG, t, 0.02);
    PV.outGain.gain.setTargetAtTime(V.bypass ? 1 : Math.pow(10, V.out / 20), t, 0.02);
    PV.wet.gain.setTargetAtTime(b, t, 0.02);
    // The dry path runs behind the input gain for the blend; bypassed, that gain is taken off
    // again, so the bypassed strip plays the untouched input, as the plug-in does.
    PV.dry.gain.setTargetAtTime(V.bypass ? 1 / inG : 1 - b, t, 0.02);
  }

  var playBtn = document.getElementById('play');
  var sourceSel = document.getElementById('source');
  var fileIn = document.getElementById('audioFile');

  function soundFor(kind) {
    if (kind === 'file') return PV.file;
    if (!PV.sounds[kind]) PV.sounds[kind] = kind === 'pink' ? Verdane.sounds.pinkNoise(PV.ctx) : Verdane.sounds.drumLoop(PV.ctx);
    return PV.sounds[kind];
  }

  function stop() {
    if (PV.src) {
      try { PV.src.stop(); } catch (err) { /* never started */ }
      PV.src.disconnect();
      PV.src = null;
    }
    PV.playing = false;
    Object.keys(PV.nodes).forEach(function (id) { PV.nodes[id].port.postMessage({ type: 'host', playing: false }); });
    if (playBtn) { playBtn.textContent = 'Play'; playBtn.classList.remove('on'); }
  }

  function start() {
    return ensure().then(function (ctx) {
      return ctx.resume().then(function () {
        stop();
        var kind = sourceSel ? sourceSel.value : 'loop';
        if (kind === 'file' && !PV.file) { if (fileIn) fileIn.click(); return; }
        var src = ctx.createBufferSource();
        src.buffer = soundFor(kind);
        src.loop = true;
        src.connect(PV.inGain);
        PV.t0 = ctx.currentTime + 0.05;
        src.start(PV.t0);
        PV.src = src;
        PV.playing = true;
        Object.keys(PV.nodes).forEach(function (id) {
          PV.nodes[id].port.postMessage({ type: 'host', playing: true, ppq: 0, bpm: PREVIEW_BPM });
        });
        if (playBtn) { playBtn.textContent = 'Stop'; playBtn.classList.add('on'); }
        PV.label = kind === 'file' ? PV.fileName : kind === 'pink' ? 'Pink noise' : 'Drum loop at ' + PREVIEW_BPM + ' BPM';
        stUntil = 0;
      });
    }).catch(function (err) {
      stop();
      status('Audio could not start: ' + (err && err.message ? err.message : String(err)), 6000);
    });
  }

  function previewWiring() {
    if (hosted) return;
    if (playBtn) playBtn.addEventListener('click', function () {
      if (PV.playing) { stop(); stUntil = 0; } else start();
    });
    if (sourceSel) sourceSel.addEventListener('change', function () {
      if (sourceSel.value === 'file') { if (fileIn) fileIn.click(); } else if (PV.playing) start();
    });
    if (fileIn) fileIn.addEventListener('change', function () {
      var f = fileIn.files && fileIn.files[0];
      if (!f) return;
      ensure().then(function (ctx) { return f.arrayBuffer().then(function (a) { return ctx.decodeAudioData(a); }); })
        .then(function (buf) {
          PV.file = buf;
          PV.fileName = f.name;
          if (sourceSel) sourceSel.value = 'file';
          return start();
        })
        .catch(function () { status('That file could not be read as audio', 4000); });
    });
    if (/[?&]play/.test(window.location.search)) window.setTimeout(start, 60);
  }

  function peakOf(an) {
    an.getFloatTimeDomainData(PV.buf);
    var p = 0;
    for (var i = 0; i < PV.buf.length; i++) p = Math.max(p, Math.abs(PV.buf[i]));
    return p;
  }

  // The browser preview's share of the frame: pending changes, the dry path's alignment, the
  // analysers' peaks for the meters.
  function previewFrame() {
    if (!PV.ctx || !PV.inGain) return;
    push();
    align();
    if (!PV.playing) return;
    rack.inPk = Math.max(rack.inPk, peakOf(PV.inAn));
    rack.outPk = Math.max(rack.outPk, peakOf(PV.outAn));
  }
  function previewLatencyMs() { return PV.ctx ? PV.latNow / PV.ctx.sampleRate * 1000 : 0; }
  function previewStatus() {
    if (!PV.playing) {
      return 'Preview \u00b7 press Play: the drum loop runs through the chain, every Lite on its own full plugin\u2019s web DSP (EQ: Verdane Quarl\u2019s filters)';
    }
    var working = ORDER.filter(function (id) { return !PV.failed[id]; });
    var failed = ORDER.filter(function (id) { return PV.failed[id]; });
    var text = PV.label + ' \u2192 ' + (working.length ? working.map(function (id) { return MODS[id].name; }).join(' \u2192 ') : 'nothing (the cabinet is empty)');
    if (failed.length) text += ' \u00b7 not in the preview: ' + failed.map(function (id) { return MODS[id].name; }).join(', ');
    return text + ' \u00b7 ' + (PV.ctx.sampleRate / 1000).toFixed(1) + ' kHz';
  }

  // ---- the EQ's preview worklet -------------------------------------------------------------

  // The browser preview's EQ: the plug-in's filter chain as an AudioWorklet processor, loaded by
  // turning this function into text, so it uses nothing but the worklet scope and the built-ins.
  // New settings take effect at once; flat middle sections are left out of the chain.
  function brmQuarlWorklet() {
    'use strict';
    var B12 = 0.70710678118654752, B24A = 0.54119610014619698, B24B = 1.30656296487637652;
    function qDb(q) { return 20 * Math.log10(q); }

    // [b0, b1, b2, a1, a2], the plug-in's section design: cuts take their Q in decibels.
    function design(type, frequency, fs, q, gainDb) {
      var f = frequency < 1 ? 1 : Math.min(frequency, 0.495 * fs);
      var w = 2 * Math.PI * f / fs, c = Math.cos(w), s = Math.sin(w), A = Math.pow(10, gainDb / 40);
      var b0, b1, b2, a0, a1, a2, alpha;
      if (type === 'lowpass' || type === 'highpass') {
        alpha = s / (2 * Math.pow(10, q / 20));
        if (type === 'lowpass') { b0 = b2 = (1 - c) / 2; b1 = 1 - c; } else { b0 = b2 = (1 + c) / 2; b1 = -(1 + c); }
        a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha;
      } else if (type === 'lowshelf' || type === 'highshelf') {
        alpha = s / 2 * Math.sqrt(2);
        var r = 2 * Math.sqrt(A) * alpha, sg = type === 'lowshelf' ? 1 : -1;
        b0 = A * ((A + 1) - sg * (A - 1) * c + r);
        b1 = 2 * sg * A * ((A - 1) - sg * (A + 1) * c);
        b2 = A * ((A + 1) - sg * (A - 1) * c - r);
        a0 = (A + 1) + sg * (A - 1) * c + r;
        a1 = -2 * sg * ((A - 1) + sg * (A + 1) * c);
        a2 = (A + 1) + sg * (A - 1) * c - r;
      } else {
        alpha = s / (2 * Math.max(q, 0.0001));
        a1 = b1 = -2 * c;
        b0 = 1 + alpha * A; b2 = 1 - alpha * A;
        a0 = 1 + alpha / A; a2 = 1 - alpha / A;
      }
      return [b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0];
    }

    // The settings as the plug-in's EQ takes them: a value that is missing or not a number falls
    // back to its default, the rest is held to its range.
    var RANGES = {
      lcfreq: [20, 1000, 40], lcslope: [0, 1, 0], lsgain: [-15, 15, 0], lsfreq: [30, 600, 100], lmgain: [-15, 15, 0],
      lmfreq: [80, 2500, 350], lmq: [0.3, 8, 1], hmgain: [-15, 15, 0], hmfreq: [600, 12000, 2800], hmq: [0.3, 8, 1],
      hsgain: [-15, 15, 0], hsfreq: [1500, 18000, 9000], hcfreq: [1500, 22000, 18000], output: [-18, 18, 0],
    };
    function sane(raw) {
      var s = { lcon: !!raw.lcon && raw.lcon === raw.lcon, hcon: !!raw.hcon && raw.hcon === raw.hcon, bypass: !!raw.bypass };
      for (var key in RANGES) {
        var r = RANGES[key], v = raw[key];
        s[key] = typeof v === 'number' && isFinite(v) ? Math.min(r[1], Math.max(r[0], v)) : r[2];
      }
      return s;
    }
    function finite(z) {
      for (var i = 0; i < z.length; i++) if (!isFinite(z[i])) return false;
      return true;
    }

    class BrmQuarl extends AudioWorkletProcessor {
      constructor() {
        super();
        this.fs = sampleRate;
        this.k = 1 - Math.exp(-1 / (0.02 * sampleRate));
        this.s = null;
        this.list = [];
        this.mem = [];
        this.g = 1;
        this.byp = 0;
        this.peak = [0, 0];
        this.count = 0;
        this.stopped = false;
        var self = this;
        this.port.onmessage = function (e) {
          var d = e.data;
          if (d && d.type === 'state' && d.state && typeof d.state === 'object') { self.s = sane(d.state); self.design(); }
          else if (d && d.type === 'stop') self.stopped = true;
        };
      }

      design() {
        var s = this.s, fs = this.fs, list = [];
        if (s.lcon) {
          var steep = s.lcslope > 0.5;
          list.push(design('highpass', s.lcfreq, fs, qDb(steep ? B24A : B12), 0));
          if (steep) list.push(design('highpass', s.lcfreq, fs, qDb(B24B), 0));
        }
        if (Math.abs(s.lsgain) > 1e-4) list.push(design('lowshelf', s.lsfreq, fs, 1, s.lsgain));
        if (Math.abs(s.lmgain) > 1e-4) list.push(design('peak', s.lmfreq, fs, s.lmq, s.lmgain));
        if (Math.abs(s.hmgain) > 1e-4) list.push(design('peak', s.hmfreq, fs, s.hmq, s.hmgain));
        if (Math.abs(s.hsgain) > 1e-4) list.push(design('highshelf', s.hsfreq, fs, 1, s.hsgain));
        if (s.hcon && s.hcfreq < 0.45 * fs) {
          list.push(design('lowpass', s.hcfreq, fs, qDb(B24A), 0));
          list.push(design('lowpass', s.hcfreq, fs, qDb(B24B), 0));
        }
        while (this.mem.length < list.length) this.mem.push(new Float64Array(8));
        this.list = list;
      }

      process(inputs, outputs) {
        if (this.stopped) return false;
        var out = outputs && outputs[0];
        if (!out || !out[0]) return true;
        var n = out[0].length, inp = inputs && inputs[0];
        var a = inp && inp[0], b = inp && inp.length > 1 ? inp[1] : a;
        var list = this.list, mem = this.mem, s = this.s, k = this.k;
        var gWant = s ? Math.pow(10, s.output / 20) : 1, bWant = s && s.bypass ? 1 : 0;
        var oL = out[0], oR = out.length > 1 ? out[1] : null, inPk = this.peak[0], outPk = this.peak[1];
        // A gain or bypass amount broken by a bad sample starts again from where it is heading.
        if (!isFinite(this.g)) this.g = gWant;
        if (!isFinite(this.byp)) this.byp = bWant;
        for (var i = 0; i < n; i++) {
          var xl = a && i < a.length ? a[i] : 0, xr = b && i < b.length ? b[i] : 0;
          // As in the plug-in, a sample that is not a number or beyond +-1000 is silence.
          if (!(xl >= -1000 && xl <= 1000)) xl = 0;
          if (!(xr >= -1000 && xr <= 1000)) xr = 0;
          var l = xl, r = xr;
          for (var j = 0; j < list.length; j++) {
            var c = list[j], z = mem[j], y;
            y = c[0] * l + c[1] * z[0] + c[2] * z[1] - c[3] * z[2] - c[4] * z[3];
            z[1] = z[0]; z[0] = l; z[3] = z[2]; z[2] = y; l = y;
            y = c[0] * r + c[1] * z[4] + c[2] * z[5] - c[3] * z[6] - c[4] * z[7];
            z[5] = z[4]; z[4] = r; z[7] = z[6]; z[6] = y; r = y;
          }
          this.g += (gWant - this.g) * k;
          this.byp += (bWant - this.byp) * k;
          l = l * this.g * (1 - this.byp) + xl * this.byp;
          r = r * this.g * (1 - this.byp) + xr * this.byp;
          if (!(l > -1e9 && l < 1e9)) l = 0;
          if (!(r > -1e9 && r < 1e9)) r = 0;
          oL[i] = l;
          if (oR) oR[i] = r;
          inPk = Math.max(inPk, Math.abs(xl), Math.abs(xr));
          outPk = Math.max(outPk, Math.abs(l), Math.abs(r));
        }
        // Filter memories that went non-finite are cleared, so one bad block does not silence the EQ.
        for (var m = 0; m < list.length; m++) if (!finite(mem[m])) mem[m].fill(0);
        this.peak[0] = inPk; this.peak[1] = outPk;
        this.count += n;
        if (this.count >= 512 && s) {
          this.port.postMessage({ type: 'meter', inPk: inPk, outPk: outPk, latency: 0 });
          this.peak[0] = this.peak[1] = 0;
          this.count = 0;
        }
        return true;
      }
    }

    registerProcessor('brm-quarl', BrmQuarl);
  }
  var EQ_WORKLET = brmQuarlWorklet;

  // ---- start-up -----------------------------------------------------------------------------

  master();
  buildVault();
  renderRack();

  buildFlavours();
  if (!hosted) {
    try { var stored = window.localStorage.getItem(UI_KEY); if (stored !== null) restoreUi(stored); } catch (err) { /* no storage here */ }
  }

  // The one public door: engine reports shaped like the plug-in's. The page tests look inside
  // through a hook of their own, defined before the page loads; nothing else sets it.
  window.BRM = { feed: function (x) { takeX(x); } };
  if (typeof window.__brmProbe === 'function') {
    window.__brmProbe({
      SPEC: SPEC, V: V, MV: MV, fmt: fmt, toN: toN, fromN: fromN, setParam: setParam, knob: knob, stud: stud,
      LIVE: LIVE, rack: rack, UI: UI, SC: SC, SCENE: SCENE, WORLD: WORLD, readout: readout, work: workOf,
      meterShow: meterShow, meters: function () { return meterPicture; }, FLAVOURS: FLAVOURS, applyFlavour: applyFlavour, restoreUi: restoreUi,
      order: function () { return ORDER.slice(); }, preview: PV, lastReport: function () { return hostLast; },
      drawGlow: drawGlow, SCENE_READS: SCENE_READS,
    });
  }

  window.addEventListener('ovwindow', function () { medalsDrawn = false; });
  // Hidden, the page gets no frames; shown again, it goes on from where it stood.
  document.addEventListener('visibilitychange', function () { if (document.visibilityState === 'hidden') lastFrame = -1; });
  if (window.OVWindow) window.OVWindow.init(app, W, H, 'verdane-brelm');
  if (hosted) HOST.attach({ app: app, width: W, height: H, hide: ['.pvCtl'], onUi: restoreUi, onState: onState });
  previewWiring();
  window.requestAnimationFrame(frame);
})();
