// The Ostrel Series preview sounds and a one-processor preview engine, for a product page opened
// in a plain browser: Verdane.sounds (pink noise, a drum loop) and Verdane.preview. Inside the
// plug-in the engine is a placeholder that hands messages to the host bridge.
(function () {
  'use strict';

  const V = window.Verdane || (window.Verdane = {});

  // ---- test sounds ----
  function pinkNoise(ctx) {
    const sr = ctx.sampleRate, n = Math.round(8 * sr), buf = ctx.createBuffer(2, n, sr);
    const target = Math.pow(10, -18 / 20);
    for (let c = 0; c < 2; c++) {
      const d = buf.getChannelData(c);
      let b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, sum = 0;
      for (let i = 0; i < n; i++) {
        const w = Math.random() * 2 - 1;
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.969 * b2 + w * 0.153852;
        b3 = 0.8665 * b3 + w * 0.3104856;
        b4 = 0.55 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.016898;
        const y = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        d[i] = y;
        sum += y * y;
      }
      const scale = sum > 0 ? target / Math.sqrt(sum / n) : 0;
      for (let i = 0; i < n; i++) d[i] *= scale;
    }
    return buf;
  }

  // Two bars at 104 BPM, made the same way every time.
  function drumLoop(ctx) {
    const sr = ctx.sampleRate, beat = 60 / 104, n = Math.round(8 * beat * sr);
    const buf = ctx.createBuffer(2, n, sr), L = buf.getChannelData(0), R = buf.getChannelData(1);
    let seed = 7;
    const rnd = () => {
      seed = (Math.imul(seed, 1103515245) + 12345) & 0x7fffffff;
      return seed / 0x3fffffff - 1;
    };
    // An event of `dur` seconds at `at` beats; it wraps round the loop's end.
    const add = (at, dur, pan, voice) => {
      const s0 = Math.round(at * beat * sr), m = Math.round(dur * sr);
      const gl = Math.min(1, 1 - pan), gr = Math.min(1, 1 + pan);
      for (let i = 0; i < m; i++) {
        const v = voice(i / sr), k = (s0 + i) % n;
        L[k] += v * gl;
        R[k] += v * gr;
      }
    };
    const kick = (t) => Math.sin(2 * Math.PI * (45 * t + 3.6 * (1 - Math.exp(-t / 0.03)))) * Math.exp(-t / 0.2) * 0.95
      + (t < 0.004 ? 0.3 * rnd() : 0);
    const snare = (level) => (t) => level * (0.5 * rnd() * Math.exp(-t / 0.085) + 0.4 * Math.sin(2 * Math.PI * 190 * t) * Math.exp(-t / 0.05));
    for (const b of [0, 1.5, 2, 4, 5.5, 6, 6.75]) add(b, 0.6, 0, kick);
    for (const b of [1, 3, 5, 7]) add(b, 0.4, 0.1, snare(1));
    add(7.5, 0.3, -0.1, snare(0.5));
    for (let k = 0; k < 16; k++) {
      const off = k % 2 === 1;
      let last = 0;
      add(k / 2, 0.15, off ? 0.35 : -0.35, (t) => {
        const r = rnd(), v = r - last;
        last = r;
        return v * Math.exp(-t / 0.028) * (off ? 0.2 : 0.11);
      });
    }
    [55, 55, 65.41, 49].forEach((f, k) => {
      const dur = beat * 2 - 0.02;
      add(k * 2, dur, 0, (t) => {
        const env = Math.min(1, t / 0.006) * (0.45 + 0.55 * Math.exp(-t / 0.25)) * Math.min(1, (dur - t) / 0.02);
        return (Math.sin(2 * Math.PI * f * t) + 0.3 * Math.sin(4 * Math.PI * f * t) + 0.12 * Math.sin(6 * Math.PI * f * t)) * 0.3 * env;
      });
    });
    let peak = 0;
    for (let i = 0; i < n; i++) peak = Math.max(peak, Math.abs(L[i]), Math.abs(R[i]));
    if (peak > 0) {
      const g = 0.7 / peak;
      for (let i = 0; i < n; i++) { L[i] *= g; R[i] *= g; }
    }
    return buf;
  }

  V.sounds = { pinkNoise, drumLoop };

  // ---- the preview engine ----
  const kHz = (sr) => (sr / 1000).toFixed(1) + ' kHz';

  // Inside the plug-in: nothing plays; settings go to the page, other messages to the plug-in.
  function placeholder(o) {
    const post = (m) => {
      if (!m || typeof m !== 'object') return;
      if (m.type === 'state') { if (o.onState) o.onState(m.state); }
      else window.OVHost.msg(m);
    };
    const a = {
      ctx: { sampleRate: 48000, state: 'running', currentTime: 0 },
      node: { port: { postMessage: post } },
      post,
      playing: false,
      feed: (d) => { if (o.onMessage) o.onMessage(d); },
      ensure: () => Promise.resolve(a),
      start: () => Promise.resolve(),
      stop: () => {},
      loadFile: () => Promise.resolve(),
    };
    setTimeout(() => { if (o.onReady) o.onReady(a); }, 0);
    return a;
  }

  V.preview = function (o) {
    o = o || {};
    if (window.OVHost && window.OVHost.active) return placeholder(o);

    const els = o.els || {};
    const setStatus = (text) => { if (els.status) els.status.textContent = text; };
    const monDb = () => {
      const v = els.monitor ? Number(els.monitor.value) : 0;
      return Number.isFinite(v) ? v : 0;
    };
    const monGain = () => monDb() <= -60 ? 0 : Math.pow(10, monDb() / 20);

    const a = { ctx: null, node: null, mon: null, sideIn: null, playing: false, file: null, fileName: '' };
    const built = {};
    let sources = [], stream = null, ensuring = null;

    a.post = (m) => { if (a.node) a.node.port.postMessage(m); };

    a.ensure = () => ensuring || (ensuring = (async () => {
      const rate = Number(new URLSearchParams(location.search).get('rate'));
      const opts = { latencyHint: 'interactive' };
      if (rate >= 8000 && rate <= 192000) opts.sampleRate = rate;
      const ctx = new AudioContext(opts);
      // A data address, so that a page opened from disk can load it too.
      await ctx.audioWorklet.addModule('data:application/javascript;charset=utf-8,' + encodeURIComponent(o.code));
      const inputs = o.inputs === 2 ? 2 : 1;
      const node = new AudioWorkletNode(ctx, o.name, { numberOfInputs: inputs, numberOfOutputs: 1,
        outputChannelCount: [2], channelCount: 2, channelCountMode: 'explicit' });
      node.port.onmessage = (e) => { if (o.onMessage) o.onMessage(e.data); };
      const mon = ctx.createGain();
      mon.gain.value = monGain();
      node.connect(mon);
      mon.connect(ctx.destination);
      if (inputs === 2) {
        a.sideIn = ctx.createGain();
        a.sideIn.connect(node, 0, 1);
      }
      Object.assign(a, { ctx, node, mon });
      if (o.onReady) o.onReady(a);
      return a;
    })());

    function buffers(id) {
      if (o.custom && o.custom[id]) return built[id] || (built[id] = o.custom[id](a.ctx));
      if (id === 'file') return { main: a.file };
      if (id === 'pink') return built.pink || (built.pink = { main: pinkNoise(a.ctx) });
      return built.loop || (built.loop = { main: drumLoop(a.ctx) });
    }

    function label(id) {
      if (id === 'file') return a.fileName;
      const sel = els.source, opt = sel && sel.options && sel.options[sel.selectedIndex];
      return opt ? opt.textContent : id;
    }

    function showPlaying(on) {
      a.playing = on;
      if (!els.play) return;
      els.play.textContent = on ? 'Stop' : 'Play';
      els.play.classList.toggle('on', on);
    }

    function silence() {
      for (const s of sources) {
        try { s.disconnect(); } catch (e) { /* already apart */ }
        try { if (s.stop) s.stop(); } catch (e) { /* never started */ }
      }
      sources = [];
      if (stream) { stream.getTracks().forEach((t) => t.stop()); stream = null; }
    }

    a.start = async () => {
      try {
        await a.ensure();
        await a.ctx.resume();
        silence();
        const id = els.source ? els.source.value : 'loop';
        let text;
        if (id === 'input') {
          if (els.monitor) els.monitor.value = -60;
          a.mon.gain.value = 0;
          stream = await navigator.mediaDevices.getUserMedia({
            audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
          const mic = a.ctx.createMediaStreamSource(stream);
          mic.connect(a.node);
          sources.push(mic);
          text = 'Live input · monitor muted';
        } else {
          if (id === 'file' && !a.file) {
            if (els.file) els.file.click();
            return;
          }
          const { main, side } = buffers(id);
          const when = a.ctx.currentTime + 0.05;
          const src = a.ctx.createBufferSource();
          src.buffer = main;
          src.loop = true;
          src.connect(a.node);
          src.start(when);
          sources.push(src);
          if (side && a.sideIn) {
            const s2 = a.ctx.createBufferSource();
            s2.buffer = side;
            s2.loop = true;
            s2.connect(a.sideIn);
            s2.start(when);
            sources.push(s2);
          }
          text = label(id);
        }
        if (o.tap) o.tap(a);
        a.post({ type: 'host', playing: true, ppq: 0 });
        showPlaying(true);
        setStatus(text + ' · ' + kHz(a.ctx.sampleRate));
      } catch (err) {
        a.stop();
        setStatus('Audio could not start: ' + (err && err.message !== undefined ? err.message : String(err)));
      }
    };

    a.stop = () => {
      silence();
      a.post({ type: 'host', playing: false });
      showPlaying(false);
    };

    a.loadFile = async (file) => {
      setStatus('Reading ' + file.name + '…');
      try {
        await a.ensure();
        a.file = await a.ctx.decodeAudioData(await file.arrayBuffer());
        a.fileName = file.name;
      } catch (err) {
        setStatus('That file could not be read as audio');
        return;
      }
      if (els.source) els.source.value = 'file';
      await a.start();
    };

    if (els.play) {
      els.play.addEventListener('click', () => {
        if (a.playing) { a.stop(); setStatus('Audio idle'); }
        else a.start();
      });
    }
    if (els.source) {
      els.source.addEventListener('change', () => {
        if (els.source.value === 'file') { if (els.file) els.file.click(); }
        else if (a.playing) a.start();
      });
    }
    if (els.file) {
      els.file.addEventListener('change', () => {
        const f = els.file.files && els.file.files[0];
        if (f) a.loadFile(f);
      });
    }
    if (els.monitor) {
      els.monitor.addEventListener('input', () => {
        if (a.mon) a.mon.gain.setTargetAtTime(monGain(), a.ctx.currentTime, 0.02);
      });
    }
    return a;
  };
})();
