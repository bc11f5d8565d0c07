// The Ostrel Series toolkit shared by the product pages: number formats and two generic
// controls, a rotary knob and a segmented switch. Defines window.Verdane; needs nothing else.
(function () {
  'use strict';

  const SVG = 'http://www.w3.org/2000/svg';
  const GOLD = '#d6b66d';
  const SWEEP = 276, FROM = -138; // degrees, 0 at the top, clockwise

  const clamp = (v, a, b) => Math.min(b, Math.max(a, v));

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  }

  function fmtHz(f) {
    if (f >= 1000) return (f / 1000).toFixed(f < 10000 ? 2 : 1) + ' kHz';
    return (f < 100 ? f.toFixed(1) : String(Math.round(f))) + ' Hz';
  }

  function fmtDb(v, d = 1) {
    return (v >= 0 ? '+' : '') + v.toFixed(d) + ' dB';
  }

  // A leading signed decimal number, times 1000 when a "k" follows the digits directly.
  function parseNum(text) {
    const m = /^([+-]?(?:\d+\.?\d*|\.\d+))(k?)/.exec(String(text).trim().toLowerCase());
    if (!m) return NaN;
    return parseFloat(m[1]) * (m[2] ? 1000 : 1);
  }

  // Units a typed value may carry: what each measures and its size in that measure. A lone "k"
  // is a thousand of the value's own unit.
  const UNITS = { hz: ['freq', 1], khz: ['freq', 1000], ms: ['time', 0.001], s: ['time', 1], db: ['level', 1],
    '%': ['share', 1], k: [null, 1000] };

  // A typed value: a leading signed decimal number (a minus sign counts as "-"), then a "k" or a
  // unit, directly or after a blank. Other text after the number is left unread, as parseNum
  // leaves it.
  function readTyped(text) {
    const t = String(text).trim().toLowerCase().replace(/^\u2212/, '-');
    const n = parseNum(t);
    if (!Number.isFinite(n)) return null;
    const m = /^[+-]?(?:\d+\.?\d*|\.\d+)\s*(khz|hz|ms|s|db|%|k)(?![a-z])/.exec(t);
    if (!m) return { n, measure: null, size: 1 };
    const [measure, size] = UNITS[m[1]];
    return { n: parseFloat(t) * (measure ? 1 : size), measure, size: measure ? size : 1 };
  }

  // The unit a knob's values are in, read off its own texts: what they measure and its size.
  function ownUnit(format, values) {
    for (const v of values) {
      const r = readTyped(format(v));
      if (!r) continue;
      if (!r.measure) return null;
      if (v === 0 || r.n === 0) continue;
      const size = r.n * r.size / v;
      let best = null;
      for (const [measure, sz] of Object.values(UNITS)) {
        if (measure !== r.measure) continue;
        if (best === null || Math.abs(Math.log(sz / size)) < Math.abs(Math.log(best / size))) best = sz;
      }
      return { measure: r.measure, size: best };
    }
    return null;
  }

  // A typed text as a value in the knob's own unit: NaN when it holds no number or a unit of
  // another measure.
  function typedValue(text, unit) {
    const r = readTyped(text);
    if (!r) return NaN;
    if (!r.measure || !unit) return r.n;
    return r.measure === unit.measure ? r.n * r.size / unit.size : NaN;
  }

  function svg(tag, attrs) {
    const e = document.createElementNS(SVG, tag);
    for (const k of Object.keys(attrs)) e.setAttribute(k, attrs[k]);
    return e;
  }

  const point = (deg, r) => {
    const a = deg * Math.PI / 180;
    return [61 + r * Math.sin(a), 61 - r * Math.cos(a)];
  };

  function arc(p0, p1, r) {
    const a0 = FROM + SWEEP * Math.min(p0, p1), a1 = FROM + SWEEP * Math.max(p0, p1);
    const [x0, y0] = point(a0, r), [x1, y1] = point(a1, r);
    if (a1 - a0 < 1e-6) return `M ${x0.toFixed(2)} ${y0.toFixed(2)}`;
    return `M ${x0.toFixed(2)} ${y0.toFixed(2)} A ${r} ${r} 0 ${a1 - a0 > 180 ? 1 : 0} 1 ${x1.toFixed(2)} ${y1.toFixed(2)}`;
  }

  function knob(o) {
    const min = o.min, max = o.max, log = o.skew === 'log';
    const format = o.format || ((v) => String(Math.round(v * 100) / 100));
    const toP = (v) => clamp(log ? Math.log(v / min) / Math.log(max / min) : (v - min) / (max - min), 0, 1);
    const fromP = (p) => log ? min * Math.pow(max / min, p) : min + p * (max - min);
    const origin = o.origin !== undefined ? o.origin : min;
    let value = clamp(typeof o.value === 'number' && o.value === o.value ? o.value : min, min, max);
    const home = o.def !== undefined ? o.def : value;

    const box = el('div', 'vknob');
    box.tabIndex = 0;
    box.setAttribute('role', 'slider');
    box.setAttribute('aria-label', o.label || '');
    const face = svg('svg', { viewBox: '0 0 122 122', width: '122', height: '122', class: 'vkFace' });
    for (let k = 0; k <= 20; k++) {
      const a = FROM + SWEEP * k / 20, [x0, y0] = point(a, k % 2 === 0 ? 54 : 56), [x1, y1] = point(a, 60);
      face.appendChild(svg('line', { x1: x0.toFixed(2), y1: y0.toFixed(2), x2: x1.toFixed(2), y2: y1.toFixed(2),
        class: k % 2 === 0 ? 'vkTick long' : 'vkTick', stroke: GOLD, 'stroke-width': '1' }));
    }
    const track = svg('path', { d: arc(0, 1, 50), fill: 'none', stroke: GOLD + '30', 'stroke-width': '1.5',
      'stroke-linecap': 'round', class: 'vkTrack' });
    const fill = svg('path', { fill: 'none', stroke: GOLD, 'stroke-width': '2.5', 'stroke-linecap': 'round', class: 'vkArc' });
    const mark = svg('line', { x1: '61', y1: '19', x2: '61', y2: '31', stroke: GOLD, 'stroke-width': '2.5',
      'stroke-linecap': 'round', class: 'vkMark' });
    face.appendChild(track);
    face.appendChild(fill);
    face.appendChild(mark);
    const num = el('div', 'vkVal');
    box.appendChild(face);
    box.appendChild(num);
    if (o.label) box.appendChild(el('div', 'vkLab', o.label));

    function paint() {
      const p = toP(value);
      fill.setAttribute('d', arc(toP(origin), p, 50));
      mark.setAttribute('transform', `rotate(${(FROM + SWEEP * p).toFixed(3)} 61 61)`);
      const text = format(value);
      if (!editing) num.textContent = text;
      box.setAttribute('aria-valuetext', text);
    }

    function set(v, fire) {
      if (typeof v !== 'number' || v !== v) return;
      v = clamp(v, min, max);
      const moved = v !== value;
      value = v;
      paint();
      if (fire && moved && o.onInput) o.onInput(value);
    }

    const nudge = (dp) => set(fromP(clamp(toP(value) + dp, 0, 1)), true);

    let dragY = null, dragP = 0;
    face.addEventListener('pointerdown', (e) => {
      if (box.classList.contains('disabled')) return;
      dragY = e.clientY;
      dragP = toP(value);
      if (face.setPointerCapture && e.pointerId !== undefined) face.setPointerCapture(e.pointerId);
      e.preventDefault();
    });
    face.addEventListener('pointermove', (e) => {
      if (dragY === null) return;
      dragP = clamp(dragP + (dragY - e.clientY) / 190 * (e.shiftKey ? 0.15 : 1), 0, 1);
      dragY = e.clientY;
      set(fromP(dragP), true);
    });
    const release = () => { dragY = null; };
    face.addEventListener('pointerup', release);
    face.addEventListener('pointercancel', release);
    face.addEventListener('dblclick', () => set(home, true));
    box.addEventListener('wheel', (e) => {
      e.preventDefault();
      nudge((e.deltaY < 0 ? 1 : -1) * (e.shiftKey ? 0.002 : 0.012));
    }, { passive: false });
    box.addEventListener('keydown', (e) => {
      const up = e.key === 'ArrowUp' || e.key === 'ArrowRight', down = e.key === 'ArrowDown' || e.key === 'ArrowLeft';
      if (!up && !down) return;
      e.preventDefault();
      nudge((up ? 1 : -1) * (e.shiftKey ? 0.001 : 0.01));
    });

    // Typing a value over the number, in the knob's unit or another of the same measure ("1.2 s"
    // on a knob in milliseconds); a field left as it was shown changes nothing.
    let editing = null;
    num.addEventListener('click', () => {
      if (editing) return;
      const field = el('input', 'vkEdit');
      const shown = field.value = format(value);
      editing = field;
      num.textContent = '';
      num.appendChild(field);
      let done = false;
      const finish = (commit) => {
        if (done) return;
        done = true;
        const edited = field.value !== shown;
        const v = edited ? typedValue(field.value, ownUnit(format, [value, max, min])) : NaN;
        editing = null;
        if (field.parentNode) field.parentNode.removeChild(field);
        if (commit && Number.isFinite(v)) set(v, true);
        paint();
      };
      field.addEventListener('keydown', (e) => {
        e.stopPropagation();
        if (e.key === 'Enter') finish(true);
        else if (e.key === 'Escape') finish(false);
      });
      field.addEventListener('blur', () => finish(true));
      field.focus();
      field.select();
    });

    paint();
    return {
      el: box,
      set,
      get: () => value,
      setEnabled: (on) => box.classList.toggle('disabled', !on),
    };
  }

  function seg(o) {
    const box = el('div', 'vseg');
    if (o.label) box.appendChild(el('div', 'vsegLab', o.label));
    let value = o.value;
    const buttons = (o.options || []).map(([v, text]) => {
      const b = el('button', 'vsegBtn', text);
      b.type = 'button';
      b.addEventListener('click', () => {
        if (v === value || box.classList.contains('disabled')) return;
        set(v);
        if (o.onChange) o.onChange(v);
      });
      box.appendChild(b);
      return [v, b];
    });
    function set(v) {
      value = v;
      for (const [bv, b] of buttons) b.classList.toggle('on', bv === v);
    }
    set(value);
    return {
      el: box,
      set,
      get: () => value,
      setEnabled: (on) => {
        box.classList.toggle('disabled', !on);
        for (const [, b] of buttons) b.disabled = !on;
      },
    };
  }

  window.Verdane = Object.assign(window.Verdane || {}, { clamp, el, fmtHz, fmtDb, parseNum, knob, seg });
})();
