// ov-window.js: the size menu and the face's zoom in a browser window.
import test from 'node:test';
import assert from 'node:assert/strict';
import { makeWindow, load, addElement } from './fake-dom.mjs';

function page({ width, height, stored, storage = true }) {
  const win = makeWindow({ width, height, storage });
  if (stored !== undefined) win.store['ovwin2.verdane-brelm'] = stored;
  const app = addElement(win, 'div', 'app');
  app.classList.add('app');
  const menu = addElement(win, 'select', 'winSize');
  load(win, 'Shared/web/ov-window.js');
  win.OVWindow.init(app, 1240, 820, 'verdane-brelm');
  return { win, app, menu };
}

function choose(win, menu, value) {
  menu.value = value;
  menu.dispatch('change');
}

test('the menu lists the sizes and starts at the stored one', () => {
  const { win, app, menu } = page({ width: 2000, height: 1400, stored: '1.1' });
  assert.equal(JSON.stringify(menu.children.map((o) => [o.value, o.textContent])), JSON.stringify(win.OVWindow.SIZES));
  assert.equal(menu.value, '1.1');
  assert.equal(menu.title, 'Window size — designed at 1240 × 820');
  assert.equal(menu.classList.contains('ovWinSize'), true);
  assert.equal(app.style.zoom, 1.1);
  assert.equal(app.style.props['--w'], '1240px');
  assert.equal(win.document.body.classList.contains('win'), true);
  assert.equal(win.document.getElementById('ovWinCss').tagName, 'STYLE');
});

test('zoom by mode and window size', () => {
  const cases = [
    { stored: undefined, width: 1000, height: 700, zoom: Math.min(1000 / 1256, 700 / 836) },
    { stored: '2', width: 1000, height: 700, zoom: Math.min(1000 / 1256, 700 / 836) }, // unknown: "1"
    { stored: '1', width: 2000, height: 1400, zoom: 1 },
    { stored: 'fit', width: 3000, height: 2000, zoom: 2 },
    { stored: 'fit', width: 500, height: 300, zoom: 0.5 },
    { stored: 'fit', width: 1400, height: 1000, zoom: Math.min(1400 / 1256, 1000 / 836) },
    { stored: '0.75', width: 3000, height: 2000, zoom: 0.75 },
    { stored: '1.5', width: 500, height: 300, zoom: 1.5 },
  ];
  for (const c of cases) {
    const { app } = page(c);
    assert.ok(Math.abs(app.style.zoom - c.zoom) < 1e-12, `${c.stored} at ${c.width}x${c.height}: ${app.style.zoom}`);
  }
});

test('every apply sends ovwindow then resize, and its own resize does not apply again', () => {
  const { win, menu } = page({ width: 1000, height: 700 });
  assert.deepEqual(win.events, ['ovwindow', 'resize']);
  choose(win, menu, '1.25');
  assert.deepEqual(win.events, ['ovwindow', 'resize', 'ovwindow', 'resize']);
  assert.equal(win.store['ovwin2.verdane-brelm'], '1.25');
});

test('resizing follows the window 80 ms after the last resize, only in "fit" and "1"', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { win, app, menu } = page({ width: 2000, height: 1400, stored: '1.25' });
  win.innerWidth = 700;
  win.dispatchEvent(new win.Event('resize'));
  t.mock.timers.tick(200);
  assert.equal(app.style.zoom, 1.25);

  choose(win, menu, 'fit');
  assert.equal(app.style.zoom, 700 / 1256);
  win.innerWidth = 1600;
  win.dispatchEvent(new win.Event('resize'));
  t.mock.timers.tick(50);
  win.innerWidth = 1900;
  win.dispatchEvent(new win.Event('resize'));
  t.mock.timers.tick(79);
  assert.equal(app.style.zoom, 700 / 1256);
  t.mock.timers.tick(1);
  assert.equal(app.style.zoom, Math.min(1900 / 1256, 1400 / 836));
});

test('without storage the menu still works and starts at 100 %', () => {
  const { win, app, menu } = page({ width: 2000, height: 1400, storage: false });
  assert.equal(menu.value, '1');
  choose(win, menu, '1.5');
  assert.equal(app.style.zoom, 1.5);
  const again = page({ width: 2000, height: 1400, storage: false });
  assert.equal(again.app.style.zoom, 1);
});
