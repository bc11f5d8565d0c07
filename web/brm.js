// The face script's start-up: window sizing and, inside the plug-in, the hookup to the host
// bridge. The face's controls, cabinet and scenes build on this.
(function () {
  'use strict';

  var W = 1240, H = 820;
  var app = document.getElementById('app');
  if (!app) return;

  var uiText = '';
  function restoreUi(text) { uiText = text; }
  function onState() { /* the face adopts the values and reports it is sent here */ }

  if (window.OVWindow) window.OVWindow.init(app, W, H, 'verdane-brelm');
  if (window.OVHost && window.OVHost.active) {
    window.OVHost.attach({ app: app, width: W, height: H, hide: ['.pvCtl'], onUi: restoreUi, onState: onState });
  }
})();
