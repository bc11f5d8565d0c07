// Just enough of a browser window for the page's bridge and sizing scripts to run in node:
// elements with classes, attributes, styles and children, window events, local storage,
// and a fake window.__JUCE__ backend that records what the page emits.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

class Style {
  constructor() { this.props = {}; }
  setProperty(k, v) { this.props[k] = String(v); }
  removeProperty(k) { delete this.props[k]; delete this[k]; }
  getPropertyValue(k) { return this.props[k] ?? ''; }
}

class Element {
  constructor(doc, tag) {
    this.ownerDocument = doc;
    this.tagName = tag.toUpperCase();
    this.nodeType = 1;
    this.children = [];
    this.attributes = {};
    this.style = new Style();
    this.listeners = {};
    this._classes = new Set();
    const self = this;
    this.classList = {
      add: (...c) => c.forEach((x) => self._classes.add(x)),
      remove: (...c) => c.forEach((x) => self._classes.delete(x)),
      contains: (c) => self._classes.has(c),
    };
    this.textContent = '';
    this.value = '';
    this.id = '';
  }
  get className() { return [...this._classes].join(' '); }
  setAttribute(k, v) { this.attributes[k] = String(v); if (k === 'id') this.id = String(v); }
  getAttribute(k) { return k in this.attributes ? this.attributes[k] : null; }
  hasAttribute(k) { return k in this.attributes; }
  appendChild(c) { this.children.push(c); c.parentNode = this; return c; }
  set innerHTML(v) { if (v === '') this.children = []; }
  addEventListener(t, f) { (this.listeners[t] ||= []).push(f); }
  dispatch(t) { (this.listeners[t] || []).forEach((f) => f({ type: t, target: this })); }
  *walk() { yield this; for (const c of this.children) if (c.walk) yield* c.walk(); }
}

export function makeWindow({ hosted = false, width = 1280, height = 800, storage = true } = {}) {
  const doc = {
    readyState: 'complete',
    createElement: (t) => new Element(doc, t),
    getElementById: (id) => {
      for (const el of doc.documentElement.walk()) if (el.id === id) return el;
      return null;
    },
    querySelectorAll: (sel) => {
      const out = [];
      for (const el of doc.documentElement.walk()) {
        if (sel.startsWith('.') && el.classList.contains(sel.slice(1))) out.push(el);
        else if (sel.startsWith('#') && el.id === sel.slice(1)) out.push(el);
      }
      return out;
    },
    addEventListener() {},
  };
  doc.documentElement = new Element(doc, 'html');
  doc.head = doc.documentElement.appendChild(new Element(doc, 'head'));
  doc.body = doc.documentElement.appendChild(new Element(doc, 'body'));

  const win = {
    document: doc,
    innerWidth: width,
    innerHeight: height,
    console,
    Math, Number, String, Object, Array, JSON, isNaN, isFinite, ArrayBuffer, DataView, Proxy,
    Float32Array, Float64Array, Int16Array, Uint8Array,
    Event: class { constructor(type) { this.type = type; } },
    performance: { now: () => win.__now },
    __now: 1000,
    setTimeout: (f, ms) => setTimeout(f, ms),
    clearTimeout: (t) => clearTimeout(t),
    listeners: {},
    events: [],
    addEventListener(t, f) { (win.listeners[t] ||= []).push(f); },
    dispatchEvent(e) { win.events.push(e.type); (win.listeners[e.type] || []).forEach((f) => f(e)); return true; },
    getComputedStyle: (el) => ({ zoom: el.style.zoom ?? '1', getPropertyValue: (k) => el.style.getPropertyValue(k) }),
  };
  win.window = win;
  const store = {};
  win.localStorage = storage
    ? { getItem: (k) => (k in store ? store[k] : null), setItem: (k, v) => { store[k] = String(v); } }
    : { getItem: () => { throw new Error('storage off'); }, setItem: () => { throw new Error('storage off'); } };
  win.store = store;

  if (hosted) {
    const handlers = new Map();
    win.sent = [];
    win.__JUCE__ = {
      backend: {
        emitEvent: (id, o) => win.sent.push([id, JSON.parse(JSON.stringify(o))]),
        addEventListener: (id, f) => { handlers.set(id, [...(handlers.get(id) || []), f]); return [id, 1]; },
        removeEventListener() {},
      },
    };
    win.deliver = (id, d) => (handlers.get(id) || []).forEach((f) => f(d));
  }
  vm.createContext(win);
  return win;
}

export function load(win, file) {
  const text = fs.readFileSync(path.join(root, file), 'utf8');
  vm.runInContext(text, win, { filename: file });
}

export function addElement(win, tag, id, parent) {
  const el = win.document.createElement(tag);
  if (id) el.setAttribute('id', id);
  (parent || win.document.body).appendChild(el);
  return el;
}
