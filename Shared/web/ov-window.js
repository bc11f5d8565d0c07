// A face designed at one fixed size, in a window that never reflows: laid out at its design
// size and scaled as a whole by a size menu (75 % to 150 %, or Fit). In a browser the scale is
// CSS zoom and the choice is kept in local storage; inside the plug-in the host bridge does the
// scaling and the menu only asks the plug-in for another window size (the "ovwindow" event).
(function () {
  'use strict';

  var SIZES = [
    ['0.75', '75 %'], ['0.9', '90 %'], ['1', '100 %'], ['1.1', '110 %'],
    ['1.25', '125 %'], ['1.5', '150 %'], ['fit', 'Fit']
  ];

  var CSS = [
    'html:has(body.win),body.win{height:100%}',
    'body.win{margin:0!important;padding:0!important;overflow:hidden;display:grid;place-items:center}',
    '.app.win{width:var(--w)!important;height:var(--h)!important;max-width:none!important;flex:none;overflow:hidden;margin:0!important}',
    '.ovWinSize{font:inherit;font-size:11px}'
  ].join('\n');

  function addStyle() {
    if (document.getElementById('ovWinCss')) return;
    var s = document.createElement('style');
    s.id = 'ovWinCss';
    s.textContent = CSS;
    document.head.appendChild(s);
  }

  function known(v) {
    return SIZES.some(function (e) { return e[0] === v; });
  }

  function init(app, w, h, key, sel) {
    addStyle();
    document.body.classList.add('win');
    app.classList.add('win');
    app.style.setProperty('--w', w + 'px');
    app.style.setProperty('--h', h + 'px');

    var storeKey = 'ovwin2.' + key;
    var mode = null;
    try { mode = window.localStorage.getItem(storeKey); } catch (e) { mode = null; }
    if (!known(mode)) mode = '1';

    var busy = false;
    function apply() {
      var fit = Math.min(innerWidth / (w + 16), innerHeight / (h + 16));
      fit = Math.min(2, Math.max(0.5, fit));
      var z = mode === 'fit' ? fit : mode === '1' ? Math.min(1, fit) : Number(mode);
      app.style.zoom = z;
      busy = true;
      try {
        window.dispatchEvent(new Event('ovwindow'));
        window.dispatchEvent(new Event('resize'));
      } finally {
        busy = false;
      }
    }

    var menu = sel === undefined ? document.getElementById('winSize') : sel;
    if (menu) {
      menu.innerHTML = '';
      menu.classList.add('ovWinSize');
      SIZES.forEach(function (e) {
        var opt = document.createElement('option');
        opt.value = e[0];
        opt.textContent = e[1];
        menu.appendChild(opt);
      });
      menu.value = mode;
      menu.title = 'Window size — designed at ' + w + ' × ' + h;
      menu.addEventListener('change', function () {
        mode = known(menu.value) ? menu.value : '1';
        try { window.localStorage.setItem(storeKey, mode); } catch (e) { /* no storage */ }
        apply();
      });
    }

    var timer = null;
    window.addEventListener('resize', function () {
      if (busy || (mode !== 'fit' && mode !== '1')) return;
      clearTimeout(timer);
      timer = setTimeout(apply, 80);
    });

    apply();
  }

  function auto(key, w, h, palette) {
    function go() {
      var app = document.getElementById('app');
      if (!app || app.classList.contains('win')) return;
      if (palette && window.OVFinish) window.OVFinish.init(key, palette, document.getElementById('finish'));
      init(app, w, h, key);
    }
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', go);
    else go();
  }

  window.OVWindow = { init: init, auto: auto, SIZES: SIZES };

  var me = document.currentScript;
  if (me && me.hasAttribute('data-auto')) {
    auto(me.getAttribute('data-auto'), Number(me.getAttribute('data-w')) || 1180,
         Number(me.getAttribute('data-h')) || 760, me.getAttribute('data-palette'));
  }
})();
