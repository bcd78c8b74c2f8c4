// The orbit programs on a page.
//
// orbits.js (made by the build) is a factory of WebAssembly instances, each
// holding all eight programs (web/page_main.cpp); every run gets a fresh
// one, as every native run is a fresh process. The browser owns the loop:
// each animation frame runs the passes that the time since the start owes
// at the program's pace (a pass every 1 or 3 ms, which no browser timer
// keeps), then copies the changed rectangles to the canvas. While the page
// is hidden the run pauses, and it takes up again where it was, with no
// burst of owed passes.
//
// window.orbitsPage offers the run's state to tests (and the curious):
// start(name, {stopAt}) (no pass beyond stopAt until resume()), passes(),
// state(), ended(), collide(), report().
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const ui = { form: $('chooser'), program: $('program'), zoom: $('zoom'), status: $('status'),
               surface: $('surface'), report: $('report'), hint: $('hint'), startButton: $('chooser').querySelector('button') };
  const kRunningHint = 'Any key, or a tap on the picture, ends the program.';
  const kEndedHint = 'The program has ended. Start runs it again from its beginning.';
  // Keys that a focused control takes for itself (Tab moves the focus; Enter
  // and Space press a button; the arrows choose): they are no key for the
  // program.
  const controls = new Set(['SELECT', 'BUTTON', 'INPUT', 'TEXTAREA', 'SUMMARY', 'A']);
  // Keys that alone are no key, as on a console.
  const lockAndModifierKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper',
                                       'Fn', 'FnLock', 'CapsLock', 'NumLock', 'ScrollLock', 'Symbol', 'SymbolLock']);
  // The most passes one frame may run: a machine that cannot keep the pace
  // falls behind rather than freezing the page to catch up.
  const kMaxPassesPerFrame = 2000;

  let run = null;  // the run under way, or the last one

  // The canvas that the program's surface is drawn on (graph/backend_canvas.cpp).
  function canvasHooks(zoom, scale) {
    let canvas = null, context = null;
    return {
      open(width, height) {
        canvas = document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        canvas.style.width = (width / scale * zoom) + 'px';
        canvas.style.height = (height / scale * zoom) + 'px';
        canvas.setAttribute('role', 'img');
        canvas.setAttribute('aria-label', 'The orbits of ' + ui.program.value);
        ui.surface.replaceChildren(canvas);
        context = canvas.getContext('2d', { alpha: false });
      },
      put(pixels, width, height, x, y, w, h) {
        const module = run.module;
        const all = new ImageData(new Uint8ClampedArray(module.HEAPU8.buffer, pixels, width * height * 4), width, height);
        context.putImageData(all, 0, 0, x, y, w, h);
      },
      close() {
        if (canvas) canvas.remove();
        canvas = context = null;
      },
    };
  }

  function say(text) { ui.status.textContent = text; }

  // A name as the page repeats it: a long one cut short.
  function shown(name) { return name.length > 40 ? name.slice(0, 40) + '…' : name; }

  // What the page says beside a run: set when the address asks for what is
  // not offered, said with the next run's status.
  let notice = '';

  function running(isRunning) {
    ui.startButton.textContent = isRunning ? 'Restart' : 'Start';
    ui.hint.textContent = isRunning ? kRunningHint : kEndedHint;
  }

  function showReport(lines) {
    const text = lines.join('\n');
    ui.report.textContent = text;
    ui.report.hidden = text === '';
    if (text !== '') console.log(text);
  }

  // Starts `name` afresh; resolves once it runs (or has failed to start).
  async function start(name, options = {}) {
    if (run) run.stopped = true;
    const zoom = Math.max(1, Math.min(8, Math.floor(Number(ui.zoom.value)) || 1));
    const scale = Math.max(1, Math.round(zoom * (window.devicePixelRatio || 1)));
    // The area is measured once the last run's report and status are gone:
    // they take room from it.
    showReport([]);
    ui.surface.replaceChildren();
    say('Starting ' + shown(name) + '…');
    const area = ui.surface.getBoundingClientRect();
    const width = Math.max(1, Math.floor(area.width / zoom));
    const height = Math.max(1, Math.floor(area.height / zoom));
    const output = [];
    const r = { name, stopped: false, ended: false, exitCode: null, passes: 0, output,
                stopAt: options.stopAt ?? null, pausedFor: 0, hiddenAt: null };
    run = r;
    r.module = await OrbitsModule({
      print: (line) => output.push(line),
      printErr: (line) => output.push(line),
      orbitsCanvas: canvasHooks(zoom, scale),
      onExit: (code) => { r.exitCode = code; },
    });
    if (r.stopped) return;
    r.delayMs = r.module.ccall('orbits_start', 'number', ['string', 'number', 'number', 'number'],
                               [name, width, height, scale]);
    if (r.delayMs === 0) {
      say('There is no program called ' + shown(name) + '.');
      r.ended = true;
      return;
    }
    r.startedAt = performance.now();
    // Started while hidden (a link opened in a background tab): paused
    // until the page is seen.
    if (document.hidden) r.hiddenAt = r.startedAt;
    const address = new URL(location.href);
    address.searchParams.set('program', name);
    if (zoom > 1) address.searchParams.set('zoom', zoom); else address.searchParams.delete('zoom');
    history.replaceState(null, '', address);
    say(name + ' is running.' + notice);
    notice = '';
    running(true);
    requestAnimationFrame((now) => frame(r, now));
  }

  function frame(r, now) {
    if (r.stopped || r.ended) return;
    if (r.hiddenAt !== null) {  // hidden: no pass until the page is seen again
      requestAnimationFrame((t) => frame(r, t));
      return;
    }
    let owed = Math.floor((now - r.startedAt - r.pausedFor) / r.delayMs) - r.passes;
    if (owed > kMaxPassesPerFrame) {
      r.pausedFor += (owed - kMaxPassesPerFrame) * r.delayMs;
      owed = kMaxPassesPerFrame;
    }
    if (r.stopAt !== null) owed = Math.min(owed, r.stopAt - r.passes);
    try {
      if (owed > 0) r.passes += r.module._orbits_run(owed);
      r.module._orbits_present();
      if (r.module._orbits_ended()) {
        r.ended = true;
        say(r.name + ' ended after ' + r.passes + (r.passes === 1 ? ' pass.' : ' passes.'));
        running(false);
        return;
      }
    } catch (e) {
      r.ended = true;
      if (r.exitCode === null) r.output.push(String(e));  // not the program's own way out
      showReport(r.output);
      say(r.name + ' stopped with a run-time error after ' + r.passes + ' passes.');
      running(false);
      return;
    }
    requestAnimationFrame((t) => frame(r, t));
  }

  function keyPressed() {
    if (run && run.module && !run.ended && !run.stopped) run.module._crt_key_pressed();
  }

  window.addEventListener('keydown', (e) => {
    if (lockAndModifierKeys.has(e.key) || e.key === 'Tab') return;
    if (e.target instanceof Element && controls.has(e.target.tagName)) return;  // the control's own key
    keyPressed();
  });
  ui.surface.addEventListener('pointerdown', (e) => { e.preventDefault(); keyPressed(); });
  document.addEventListener('visibilitychange', () => {
    if (!run || !run.startedAt) return;
    if (document.hidden) run.hiddenAt = performance.now();
    else if (run.hiddenAt !== null) run.pausedFor += performance.now() - run.hiddenAt, run.hiddenAt = null;
  });
  ui.form.addEventListener('submit', (e) => {
    e.preventDefault();
    start(ui.program.value);
  });

  window.orbitsPage = {
    start,
    passes: () => (run ? run.passes : 0),
    ended: () => Boolean(run && run.ended),
    state: () => (run && run.module ? run.module.UTF8ToString(run.module._orbits_state()) : ''),
    collide: () => run && run.module && run.module._orbits_collide(),
    resume: () => { if (run) run.stopAt = null; },
    report: () => ui.report.textContent,
  };

  // The chooser, from the programs' own list; then the program the address
  // names, or the first.
  (async function load() {
    if (location.protocol === 'file:') {
      say('This page has to be served, not opened as a file: run scripts/web.sh and open the address it prints.');
      return;
    }
    const module = await OrbitsModule({ orbitsCanvas: canvasHooks(1, 1) });
    const catalogue = module.UTF8ToString(module._orbits_catalogue()).trim().split('\n');
    for (const line of catalogue) {
      const [name, model] = line.split(' ');
      ui.program.add(new Option(name + ' (' + model + ')', name));
    }
    const params = new URLSearchParams(location.search);
    const zoom = params.get('zoom');
    if (zoom && [...ui.zoom.options].some((o) => o.value === zoom)) ui.zoom.value = zoom;
    else if (zoom) notice = ' Zoom ' + shown(zoom) + ' is not offered (1 to 4): it is shown at 1x.';
    const wanted = params.get('program');
    if (wanted && !catalogue.some((line) => line.startsWith(wanted + ' '))) {
      say('There is no program called ' + shown(wanted) + '; choose one.' + notice);
      return;
    }
    if (wanted) ui.program.value = wanted;
    if (params.get('start') !== 'no') start(ui.program.value);
    else say('Choose a program.' + notice);
  })();
})();
