// The page's side of the plug-in bridge. Inside the plug-in it sends parameter changes,
// gestures, the view state and engine messages, hears the plug-in's state, scales the face to
// the visible part of the window and, in the standalone program, renames the plug-in formats.
// In an ordinary browser it stays inert, so the same face runs as a preview.
(function () {
  'use strict';

  var juce = window.__JUCE__;
  var H = {
    active: !!(juce && juce.backend),
    clip: 1,
    touched: {},
    sr: 0,
    started: false
  };

  function send(o) {
    try { window.__JUCE__.backend.emitEvent('ov', o); } catch (e) { /* outside the plug-in */ }
  }

  function now() { return performance.now(); }

  H.set = function (id, v) {
    if (!H.started) return;
    H.touched[id] = now();
    send({ t: 'set', id: id, v: v });
  };

  H.grab = function (id, on) {
    send({ t: 'grab', id: id, v: !!on });
  };

  H.saveUi = function (text) {
    if (!H.started) return;
    send({ t: 'ui', v: String(text).slice(0, 8000) });
  };

  H.msg = function (v) {
    var copy = {};
    if (v && typeof v === 'object') {
      Object.keys(v).forEach(function (k) {
        var m = v[k];
        copy[k] = ArrayBuffer.isView(m) && !(m instanceof DataView) ? Array.prototype.slice.call(m) : m;
      });
    }
    send({ t: 'msg', v: copy });
  };

  H.fresh = function (id) {
    var t = H.touched[id];
    return t === undefined || now() - t > 250;
  };

  var HOSTED_CSS = [
    'body.hosted{background:#050506}',
    'body.hosted.win{display:block!important;position:fixed;left:0;top:0;overflow:hidden;min-height:0;margin:0}',
    'html:has(body.hosted){overflow:hidden;background:#050506}',
    '[data-ovhost]{zoom:1!important;justify-self:start!important;margin:0!important}',
    'body.hosted .std{display:none}',
    '.ovHostHide{visibility:hidden!important}',
    'body.hosted #app{border-radius:0!important}',
    'body.hosted #source,body.hosted #play,body.hosted .mon{display:none!important}'
  ].join('\n');

  var FORMATS = /VST3(?:\s*·\s*(?:Audio Unit|AU))?|Audio Unit\s*·\s*VST3/g;

  function relabelText(node) {
    if (node.data.indexOf('VST3') >= 0) {
      var next = node.data.replace(FORMATS, 'Standalone');
      if (next !== node.data) node.data = next;
    }
  }

  function relabel(node) {
    if (!node) return;
    if (node.nodeType === 3) { relabelText(node); return; }
    if (node.nodeType !== 1) return;
    var walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
    for (var t = walker.nextNode(); t; t = walker.nextNode()) relabelText(t);
  }

  function startRelabelling() {
    relabel(document.body);
    new MutationObserver(function (records) {
      records.forEach(function (r) {
        if (r.type === 'characterData') relabel(r.target);
        else r.addedNodes.forEach(relabel);
      });
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  }

  H.attach = function (o) {
    if (!H.active || !o || !o.app) return;
    var app = o.app, W = o.width, Hh = o.height;

    var style = document.createElement('style');
    style.textContent = HOSTED_CSS;
    document.head.appendChild(style);
    document.body.classList.add('hosted');
    (o.hide || []).forEach(function (sel) {
      document.querySelectorAll(sel).forEach(function (el) { el.classList.add('ovHostHide'); });
    });

    // The face keeps reading its zoom for pointer and canvas arithmetic: give it the real scale.
    var scale = 1;
    app.style.removeProperty('zoom');
    app.setAttribute('data-ovhost', '');
    Object.defineProperty(app.style, 'zoom', {
      configurable: true,
      get: function () { return String(scale); },
      set: function () {}
    });
    var realComputed = window.getComputedStyle;
    window.getComputedStyle = function (el, pseudo) {
      var cs = realComputed.call(window, el, pseudo);
      if (el !== app) return cs;
      return new Proxy(cs, {
        get: function (target, key) {
          if (key === 'zoom') return String(scale);
          var v = target[key];
          return typeof v === 'function' ? v.bind(target) : v;
        }
      });
    };

    function fit() {
      var vw = innerWidth * H.clip, vh = innerHeight * H.clip;
      var z = Math.min(vw / W, vh / Hh);
      document.body.style.width = vw + 'px';
      document.body.style.height = vh + 'px';
      if (isFinite(z) && z > 0.05) {
        scale = z;
        app.style.transformOrigin = '0 0';
        app.style.transform = 'scale(' + z + ')';
      }
    }

    function menuValue() {
      var el = document.getElementById('winSize');
      return el ? el.value : '1';
    }
    function menuZoom() {
      var v = menuValue();
      if (v === 'fit') return 1;
      var n = Number(v);
      return !n || isNaN(n) ? 1 : n;
    }
    var asked = menuZoom(), seen = menuValue();

    // Only a change of the menu asks: an "ovwindow" the window script sends on a resize of its
    // own leaves the window as it is.
    window.addEventListener('ovwindow', function () {
      fit();
      var v = menuValue();
      if (v === seen) return;
      seen = v;
      var z = menuZoom();
      if (z !== asked) {
        asked = z;
        send({ t: 'zoom', v: z });
      }
    });
    window.addEventListener('resize', fit);
    if (typeof ResizeObserver === 'function') new ResizeObserver(fit).observe(document.documentElement);

    window.__JUCE__.backend.addEventListener('ovState', function (d) {
      if (!d || typeof d !== 'object') return;
      if (typeof d.clip === 'number' && d.clip > 0.2 && d.clip <= 1 && Math.abs(d.clip - H.clip) > 0.004) {
        H.clip = d.clip;
        fit();
      }
      if (d.sr !== undefined && d.sr !== 0) H.sr = d.sr;
      if (d.standalone === true && !H.standalone) {
        H.standalone = true;
        startRelabelling();
      }
      try {
        if (typeof d.ui === 'string' && o.onUi) o.onUi(d.ui);
        if (o.onState) o.onState(d);
      } catch (e) { /* a faulty face never stops the stream */ }
      H.started = true;
    });

    // A size menu filled before attaching shows the scale in force: the window keeps the size
    // the plug-in gave it, whatever choice the browser last stored; a scale no entry names
    // shows as "fit". The next choice of another scale asks for it.
    function showScale() {
      var el = document.getElementById('winSize');
      if (!el || !el.options || !el.options.length) return null;
      var pick = 'fit', at = scale;
      for (var i = 0; i < el.options.length; i++) {
        var n = Number(el.options[i].value);
        if (n > 0 && Math.abs(n - scale) <= 0.01 * n) { pick = el.options[i].value; at = n; }
      }
      el.value = pick;
      return at;
    }

    fit();
    var shown = showScale();
    if (shown !== null) { asked = shown; seen = menuValue(); }
    send({ t: 'ready' });
  };

  H.oneKnob = function (o) {
    var S = o.S, last = {};
    function clamp(x, a, b) { return Math.min(b, Math.max(a, x)); }
    function values() {
      var s = S.slots[S.slot];
      var v = { amount: s.amt, character: s.preset, bypass: S.bypass };
      if (o.more) { var m = o.more(); Object.keys(m).forEach(function (k) { v[k] = m[k]; }); }
      return v;
    }
    function push() {
      var v = values();
      Object.keys(v).forEach(function (k) {
        if (last[k] !== v[k]) { last[k] = v[k]; H.set(k, v[k]); }
      });
    }
    function save() {
      var u = { slot: S.slot, slots: S.slots };
      if (o.extra) { var e = o.extra(); Object.keys(e).forEach(function (k) { u[k] = e[k]; }); }
      H.saveUi(JSON.stringify(u));
    }
    function onUi(text) {
      var u;
      try { u = JSON.parse(text); } catch (e) { return; }
      if (!u || typeof u !== 'object') return;
      ['A', 'B'].forEach(function (k) {
        var from = u.slots && u.slots[k], to = S.slots[k];
        if (!from || !to) return;
        if (isFinite(from.amt)) to.amt = clamp(Number(from.amt), 0, 1);
        if (isFinite(from.preset)) to.preset = clamp(Math.round(from.preset), 0, o.count - 1);
      });
      if (u.slot === 'A' || u.slot === 'B') S.slot = u.slot;
      if (o.restore) o.restore(u);
    }
    function onState(d) {
      var p = d.p && typeof d.p === 'object' ? d.p : {};
      var changed = typeof d.ui === 'string';
      var s = S.slots[S.slot];
      if (typeof p.amount === 'number' && isFinite(p.amount) && H.fresh('amount') && Math.abs(p.amount - s.amt) > 0.0001) {
        s.amt = clamp(p.amount, 0, 1); changed = true;
      }
      if (typeof p.character === 'number' && H.fresh('character') && Math.round(p.character) !== s.preset) {
        s.preset = clamp(Math.round(p.character), 0, o.count - 1); changed = true;
      }
      if (typeof p.bypass === 'boolean' && H.fresh('bypass') && p.bypass !== S.bypass) {
        S.bypass = p.bypass; changed = true;
      }
      if (o.take && o.take(p, d) === true) changed = true;
      if (changed) {
        last = values();
        o.paint();
      }
    }
    return { values: values, push: push, save: save, onUi: onUi, onState: onState };
  };

  window.OVHost = H;
})();
