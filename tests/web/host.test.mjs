// ov-host.js against a fake plug-in backend: what it sends when, and how it scales the face.
import test from 'node:test';
import assert from 'node:assert/strict';
import { makeWindow, load, addElement } from './fake-dom.mjs';

function hostedPage(opts = {}) {
  const win = makeWindow({ hosted: true, ...opts });
  const app = addElement(win, 'div', 'app');
  load(win, 'Shared/web/ov-host.js');
  return { win, app, H: win.OVHost };
}

const types = (win) => win.sent.map(([id, o]) => `${id}:${o.t}`);

test('outside the plug-in the bridge is inert and never throws', () => {
  const win = makeWindow();
  const app = addElement(win, 'div', 'app');
  load(win, 'Shared/web/ov-host.js');
  const H = win.OVHost;
  assert.equal(H.active, false);
  H.attach({ app, width: 1240, height: 820 });
  assert.equal(win.document.body.classList.contains('hosted'), false);
  assert.doesNotThrow(() => { H.set('in', 1); H.grab('in', true); H.saveUi('x'); H.msg({ a: 1 }); });
  assert.equal(H.fresh('in'), true);
});

test('set and saveUi wait for the first state event; grab and msg never wait', () => {
  const { win, app, H } = hostedPage();
  H.attach({ app, width: 1240, height: 820 });
  assert.deepEqual(types(win), ['ov:ready']);

  H.set('in', 3);
  H.saveUi('{"a":1}');
  H.grab('in', 1);
  H.msg({ cmd: 'order', order: ['eq', 'comp'] });
  assert.deepEqual(types(win), ['ov:ready', 'ov:grab', 'ov:msg']);
  assert.deepEqual(win.sent[1][1], { t: 'grab', id: 'in', v: true });
  assert.deepEqual(win.sent[2][1], { t: 'msg', v: { cmd: 'order', order: ['eq', 'comp'] } });
  assert.equal(H.started, false);

  win.deliver('ovState', { p: {}, ui: '', sr: 48000 });
  assert.equal(H.started, true);
  assert.equal(H.sr, 48000);
  H.set('in', 3);
  H.saveUi('u'.repeat(9000));
  assert.deepEqual(win.sent[3][1], { t: 'set', id: 'in', v: 3 });
  assert.equal(win.sent[4][1].t, 'ui');
  assert.equal(win.sent[4][1].v.length, 8000);
});

test('msg turns typed arrays into plain arrays, shallowly', () => {
  const { win, H } = hostedPage();
  H.msg({ cmd: 'profile', lv: new Float32Array([0.5, 0.25]), deep: { keep: 1 } });
  assert.deepEqual(win.sent[0][1], { t: 'msg', v: { cmd: 'profile', lv: [0.5, 0.25], deep: { keep: 1 } } });
});

test('a value is fresh 250 ms after the face last sent it', () => {
  const { win, app, H } = hostedPage();
  H.attach({ app, width: 1240, height: 820 });
  win.deliver('ovState', {});
  win.__now = 5000;
  H.set('out', -6);
  assert.equal(H.fresh('out'), false);
  win.__now = 5250;
  assert.equal(H.fresh('out'), false);
  win.__now = 5251;
  assert.equal(H.fresh('out'), true);
  assert.equal(H.fresh('never'), true);
});

test('the face fills the visible part of the window by a transform', () => {
  const { win, app, H } = hostedPage({ width: 930, height: 615 });
  H.attach({ app, width: 1240, height: 820, hide: ['.pv'] });
  assert.equal(app.style.transform, 'scale(0.75)');
  assert.equal(app.style.transformOrigin, '0 0');
  assert.equal(win.document.body.style.width, '930px');
  assert.equal(app.hasAttribute('data-ovhost'), true);
  // The face reads its zoom and gets the real scale; writing it changes nothing.
  assert.equal(app.style.zoom, '0.75');
  app.style.zoom = 3;
  assert.equal(app.style.zoom, '0.75');
  assert.equal(win.getComputedStyle(app).zoom, '0.75');

  // Clip values outside (0.2, 1] or too close to the last are ignored.
  for (const clip of [0.2, 1.2, 0.998]) {
    win.deliver('ovState', { clip });
    assert.equal(H.clip, 1, `clip ${clip}`);
  }
  win.deliver('ovState', { clip: 0.8 });
  assert.equal(H.clip, 0.8);
  assert.equal(win.document.body.style.width, `${930 * 0.8}px`);
  assert.equal(win.document.body.style.height, `${615 * 0.8}px`);
  assert.equal(app.style.transform, `scale(${Math.min(930 * 0.8 / 1240, 615 * 0.8 / 820)})`);
});

test('only a change of the size menu asks for another window size', () => {
  const { win, app, H } = hostedPage();
  const menu = addElement(win, 'select', 'winSize');
  menu.value = '1';
  H.attach({ app, width: 1240, height: 820 });
  const zooms = () => win.sent.filter(([, o]) => o.t === 'zoom').map(([, o]) => o.v);

  win.dispatchEvent(new win.Event('ovwindow'));
  assert.deepEqual(zooms(), []);
  menu.value = '1.25';
  win.dispatchEvent(new win.Event('ovwindow'));
  win.dispatchEvent(new win.Event('ovwindow'));
  assert.deepEqual(zooms(), [1.25]);
  menu.value = 'fit';
  win.dispatchEvent(new win.Event('ovwindow'));
  assert.deepEqual(zooms(), [1.25, 1]);
  menu.value = '1';
  win.dispatchEvent(new win.Event('ovwindow'));
  assert.deepEqual(zooms(), [1.25, 1]);
});

test('a faulty face never stops the state stream', () => {
  const { win, app, H } = hostedPage();
  const seen = [];
  H.attach({
    app, width: 1240, height: 820,
    onUi: (u) => { seen.push(`ui:${u}`); throw new Error('face bug'); },
    onState: (d) => seen.push(`state:${d.n}`),
  });
  win.deliver('ovState', 'not an object');
  win.deliver('ovState', null);
  assert.equal(H.started, false);
  win.deliver('ovState', { n: 1, ui: 'v' });
  win.deliver('ovState', { n: 2 });
  assert.deepEqual(seen, ['ui:v', 'state:2']);
  assert.equal(H.started, true);
});

test('oneKnob pushes changes once and adopts fresh values from the plug-in', () => {
  const { win, app, H } = hostedPage();
  H.attach({ app, width: 1240, height: 820 });
  win.deliver('ovState', {});
  let painted = 0;
  const S = { slot: 'A', slots: { A: { amt: 0.5, preset: 1 }, B: { amt: 0.1, preset: 0 } }, bypass: false };
  const k = H.oneKnob({ S, count: 4, paint: () => painted++ });
  k.push();
  k.push();
  assert.deepEqual(win.sent.filter(([, o]) => o.t === 'set').map(([, o]) => [o.id, o.v]),
    [['amount', 0.5], ['character', 1], ['bypass', false]]);

  k.onUi(JSON.stringify({ slot: 'B', slots: { A: { amt: 7, preset: 9.6 }, B: { amt: 0.3, preset: 2 } } }));
  assert.equal(S.slot, 'B');
  assert.deepEqual(S.slots.A, { amt: 1, preset: 3 });
  win.__now += 1000;
  k.onState({ p: { amount: 0.9, character: 1.2, bypass: true } });
  assert.deepEqual(S.slots.B, { amt: 0.9, preset: 1 });
  assert.equal(S.bypass, true);
  assert.equal(painted, 1);
});
