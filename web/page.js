// The orbit programs on a page.
//
// orbits.js (made by the build) is a factory of WebAssembly instances, each
// holding all eight programs (web/page_main.cpp); every run gets a fresh
// one, as every native run is a fresh process. The browser owns the loop:
// each animation frame runs the passes that the page's clock owes at the
// program's pace (a pass every 1 or 3 ms, which no browser timer keeps),
// times the chosen speed, then copies the changed rectangles to the canvas.
// While the page is hidden, or the run paused, no time is owed, and the run
// takes up again where it was, with no burst of passes.
//
// The programs' own rule stands beside the player: a key (on the page, not
// in a control) ends the run after its pass, and the picture at pass N is
// exact. The player pauses, steps one pass, speeds up (10x, 100x, as fast as
// the machine goes), runs to pass N and pauses there; the address names the
// program, the zoom and, when paused, the pass, and opening it shows that
// picture; the picture is saved as a PNG of the surface's own pixels.
//
// window.orbitsPage offers the run's state to tests (and the curious):
// start(name, {stopAt, goal}) (no pass beyond stopAt until resume(); goal:
// run to it and pause), passes(), state(), ended(), paused(), collide(),
// report(), useClock(fn) (the clock the pace is measured by).
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const ui = { form: $('chooser'), program: $('program'), zoom: $('zoom'), zoomIn: $('zoom-in'),
               zoomOut: $('zoom-out'), fit: $('fit'), status: $('status'),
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
  let clock = () => performance.now();  // what the pace is measured by
  // Going to a pass (or at full speed) a frame runs passes for this long.
  const kFullSpeedMsPerFrame = 12;
  // A goal that takes longer than this shows its progress.
  const kShowProgressAfterMs = 500;
  Object.assign(ui, { pause: $('pause'), step: $('step'), speed: $('speed'), gotoForm: $('goto'), goal: $('goal'),
                      save: $('save'), record: $('record'), every: $('every'), share: $('share'),
                      counter: $('counter') });

  // The canvas that the program's surface is drawn on (graph/backend_canvas.cpp):
  // its backing store is the surface, pixel for pixel; the view sizes and
  // places it.
  function canvasHooks(onOpen) {
    let canvas = null, context = null;
    return {
      open(width, height) {
        canvas = document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        canvas.setAttribute('role', 'img');
        canvas.setAttribute('aria-label', 'The orbits of ' + ui.program.value);
        ui.surface.replaceChildren(canvas);
        context = canvas.getContext('2d', { alpha: false });
        onOpen(canvas);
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

  // --- the view: where the surface shows in the area, and how large ----------
  // k is device pixels per surface pixel: a whole number wherever it is one
  // or more, so every surface pixel is a crisp block; below one the picture
  // is shrunk to fit. The fit makes the scene as large as the area allows and
  // centres it; zoom is a factor of the fit, and (x, y) the surface's origin
  // in the area, in CSS pixels on whole device pixels.
  const kZooms = [1 / 8, 1 / 4, 1 / 3, 1 / 2, 1, 2, 3, 4, 6, 8, 12, 16];

  function ratio() { return window.devicePixelRatio || 1; }

  function areaSize() {
    const box = ui.surface.getBoundingClientRect();
    return { width: box.width, height: box.height };
  }

  // Device pixels per surface pixel that show the scene whole, as large as
  // the area allows.
  function fitK(scene, area) {
    const k = Math.min(area.width * ratio() / scene.width, area.height * ratio() / scene.height);
    return k >= 1 ? Math.floor(k) : k;
  }

  function viewK(view) {
    const k = view.fitK * view.zoom;
    return k >= 1 ? Math.max(1, Math.round(k)) : k;
  }

  function onDevicePixels(v) { return Math.round(v * ratio()) / ratio(); }

  function applyView(r) {
    const v = r && r.view;
    if (!v || !r.canvas) return;
    const css = viewK(v) / ratio();
    r.canvas.style.width = r.width * css + 'px';
    r.canvas.style.height = r.height * css + 'px';
    r.canvas.style.left = onDevicePixels(v.x) + 'px';
    r.canvas.style.top = onDevicePixels(v.y) + 'px';
    ui.zoom.textContent = Math.round(v.zoom * 100) + '%';
  }

  // The scene whole and centred, at `zoom` times the fit.
  function fitView(r, zoom = 1) {
    const area = areaSize();
    const v = r.view;
    v.fitK = fitK(r.scene, area);
    v.zoom = zoom;
    const css = viewK(v) / ratio();
    v.x = area.width / 2 - (r.scene.x0 + r.scene.width / 2) * css;
    v.y = area.height / 2 - (r.scene.y0 + r.scene.height / 2) * css;
    v.moved = false;
    applyView(r);
  }

  // Zooms one step in (+1) or out (-1), the surface point under (px, py)
  // staying where it is.
  function zoomAbout(r, step, px, py) {
    const v = r && r.view;
    if (!v) return;
    const at = kZooms.findIndex((z) => z >= v.zoom - 1e-9);
    const next = kZooms[Math.max(0, Math.min(kZooms.length - 1, (at < 0 ? kZooms.length - 1 : at) + step))];
    const before = viewK(v) / ratio();
    const ux = (px - v.x) / before, uy = (py - v.y) / before;
    v.zoom = next;
    const after = viewK(v) / ratio();
    v.x = px - ux * after;
    v.y = py - uy * after;
    v.moved = true;
    applyView(r);
    showAddress(r);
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
    // The area is measured once the last run's report and status are gone:
    // they take room from it.
    showReport([]);
    ui.surface.replaceChildren();
    say('Starting ' + shown(name) + '…');
    const output = [];
    const r = { name, width: 1, height: 1, stopped: false, ended: false, exitCode: null, passes: 0, output,
                stopAt: options.stopAt ?? null, goal: options.goal ?? null, goalSince: null, paused: false,
                hidden: false, credit: 0, lastTick: 0, canvas: null, view: null, scene: null, delayMs: 0,
                keyWaiting: false };
    run = r;
    r.module = await OrbitsModule({
      print: (line) => output.push(line),
      printErr: (line) => output.push(line),
      orbitsCanvas: canvasHooks((canvas) => { r.canvas = canvas; applyView(r); }),
      onExit: (code) => { r.exitCode = code; },
    });
    if (r.stopped) return;
    // The surface: the scene, and all of the area around it at the fit.
    const box = r.module.UTF8ToString(r.module.ccall('orbits_scene', 'number', ['string'], [name])).split(' ').map(Number);
    if (box.length === 4) {
      r.scene = { x0: box[0], y0: box[1], width: box[2] - box[0] + 1, height: box[3] - box[1] + 1 };
      const area = areaSize(), k = fitK(r.scene, area);
      const centreX = r.scene.x0 + r.scene.width / 2, centreY = r.scene.y0 + r.scene.height / 2;
      r.width = Math.max(box[2] + 1, Math.ceil(centreX + area.width * ratio() / k / 2));
      r.height = Math.max(box[3] + 1, Math.ceil(centreY + area.height * ratio() / k / 2));
      r.view = { fitK: k, zoom: 1, x: 0, y: 0, moved: false };
      fitView(r, options.zoom ?? 1);
    }
    r.delayMs = r.module.ccall('orbits_start', 'number', ['string', 'number', 'number'], [name, r.width, r.height]);
    if (r.delayMs === 0) {
      say('There is no program called ' + shown(name) + '.');
      r.ended = true;
      return;
    }
    if (r.keyWaiting) r.module._crt_key_pressed();
    r.lastTick = clock();
    r.goalSince = r.lastTick;
    // Started while hidden (a link opened in a background tab): it waits
    // until the page is seen.
    r.hidden = document.hidden;
    showAddress(r);
    say(name + (r.goal !== null ? ' is going to pass ' + r.goal.toLocaleString('en') + '.' : ' is running.') + notice);
    notice = '';
    running(true);
    showPlayer(r, true);
    requestAnimationFrame(() => frame(r));
  }

  // The address names the program, the zoom and, when paused, the pass.
  function showAddress(r) {
    const address = new URL(location.href);
    address.searchParams.set('program', r.name);
    const zoom = r.view ? r.view.zoom : 1;
    if (zoom !== 1) address.searchParams.set('zoom', Number(zoom.toFixed(4))); else address.searchParams.delete('zoom');
    if (r.paused && !r.ended) address.searchParams.set('pass', r.passes); else address.searchParams.delete('pass');
    address.searchParams.delete('start');
    history.replaceState(null, '', address);
    ui.share.href = address.href;
  }

  // The controls as the run stands, and the pass count. Called every frame:
  // only what changed is touched, and the count is redrawn a few times a
  // second (each redraw costs the page a layout).
  let counterShownAt = -Infinity;
  function set(element, property, value) {
    if (element[property] !== value) element[property] = value;
  }
  function showPlayer(r, everyFrame = false) {
    const live = Boolean(r && r.module && !r.ended && !r.stopped);
    set(ui.pause, 'disabled', !live);
    set(ui.pause, 'textContent', r && r.paused ? 'Resume' : 'Pause');
    set(ui.step, 'disabled', !(live && r.paused));
    set(ui.save, 'disabled', !(r && r.module && r.delayMs > 0 && r.exitCode === null));
    set(ui.record, 'disabled', ui.save.disabled || r.passes === 0);
    const now = performance.now();
    if (everyFrame && now - counterShownAt < 250) return;
    counterShownAt = now;
    set(ui.counter, 'textContent', r && r.module ? 'pass ' + r.passes.toLocaleString('en') : '');
  }

  function pause(r, paused) {
    if (!r || r.ended || r.stopped) return;
    r.paused = paused;
    r.credit = 0;
    r.lastTick = clock();
    say(r.name + (paused ? ' is paused at pass ' + r.passes.toLocaleString('en') + '.' : ' is running.'));
    showAddress(r);
    showPlayer(r);
  }

  // Runs up to `count` passes (fewer when a key ends the program): the count
  // that ran.
  function runPasses(r, count) {
    const ran = count > 0 ? r.module._orbits_run(count) : 0;
    r.passes += ran;
    return ran;
  }

  function frame(r) {
    if (r.stopped || r.ended) return;
    const now = clock();
    const elapsed = Math.max(0, now - r.lastTick);
    r.lastTick = now;
    const speed = ui.speed.value === 'max' ? Infinity : Number(ui.speed.value);
    let owed = 0;
    const fullSpeed = !r.paused && !r.hidden && (r.goal !== null || speed === Infinity);
    if (!r.paused && !r.hidden) {
      if (fullSpeed) {
        owed = Infinity;
      } else {
        r.credit += elapsed * speed;
        owed = Math.floor(r.credit / r.delayMs);
        // A machine that cannot keep the pace falls behind rather than
        // freezing the page to catch up.
        const most = kMaxPassesPerFrame * speed;
        if (owed > most) owed = most, r.credit = most * r.delayMs;
        r.credit -= owed * r.delayMs;
      }
    }
    if (r.stopAt !== null) owed = Math.min(owed, r.stopAt - r.passes);
    if (r.goal !== null) owed = Math.min(owed, r.goal - r.passes);
    try {
      if (fullSpeed) {
        const until = performance.now() + kFullSpeedMsPerFrame;
        do owed -= runPasses(r, Math.min(owed, 2000));
        while (owed > 0 && performance.now() < until && !r.module._orbits_ended());
      } else {
        runPasses(r, owed);
      }
      r.module._orbits_present();
      if (r.module._orbits_ended()) {
        r.ended = true;
        say(r.name + ' ended after ' + r.passes + (r.passes === 1 ? ' pass.' : ' passes.'));
        running(false);
        showAddress(r);
        showPlayer(r);
        return;
      }
    } catch (e) {
      r.ended = true;
      if (r.exitCode === null) r.output.push(String(e));  // not the program's own way out
      showReport(r.output);
      say(r.name + ' stopped with a run-time error after ' + r.passes + ' passes.');
      running(false);
      showPlayer(r);
      return;
    }
    if (r.goal !== null && r.passes >= r.goal) {
      r.goal = null;
      pause(r, true);
    } else if (r.goal !== null && now - r.goalSince > kShowProgressAfterMs) {
      say(r.name + ' is going to pass ' + r.goal.toLocaleString('en') + ': ' +
          Math.floor(100 * r.passes / Math.max(1, r.goal)) + '%.');
    }
    showPlayer(r, true);
    requestAnimationFrame(() => frame(r));
  }

  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // The run so far as an animated GIF, the bytes orbits record makes of the
  // same program, passes, frame interval and size: made in an instance of its
  // own, which runs the program again from its start.
  async function saveRecording(r) {
    const every = Number(ui.every.value);
    if (!r || !r.module || r.passes === 0) return;
    if (!Number.isSafeInteger(every) || every < 1) {
      say('A frame every N passes takes a whole number, 1 or more.');
      return;
    }
    const module = await OrbitsModule({ orbitsCanvas: { open() {}, put() {}, close() {} }, print() {}, printErr() {} });
    const refusal = module.UTF8ToString(module.ccall('orbits_record_refusal', 'number', ['string', 'number', 'number'],
                                                     [r.name, r.passes, every]));
    if (refusal !== '') {
      say('The recording cannot be made: ' + refusal + '.');
      return;
    }
    let made = 0;
    try {
      made = module.ccall('orbits_record_start', 'number', ['string', 'number', 'number', 'number', 'number'],
                          [r.name, r.width, r.height, r.passes, every]);
      let done = 0;
      while (made && done >= 0 && done < r.passes) done = module._orbits_record_advance(100000);
      made = made && done === r.passes && module._orbits_record_finish();
    } catch {
      made = 0;
    }
    if (!made) {
      say('The recording could not be made.');
      return;
    }
    const at = module._orbits_recording();
    const bytes = module.HEAPU8.slice(at, at + module._orbits_recording_size());
    download(new Blob([bytes], { type: 'image/gif' }), `${r.name}-${r.width}x${r.height}-${r.passes}-every-${every}.gif`);
  }

  // The picture as the program's surface has it, as a PNG file to keep.
  function savePicture(r) {
    if (!r || !r.module) return;
    const pointer = r.module._orbits_picture();
    const rgba = new Uint8ClampedArray(r.module.HEAPU8.buffer, pointer, r.width * r.height * 4).slice();
    const canvas = document.createElement('canvas');
    canvas.width = r.width;
    canvas.height = r.height;
    canvas.getContext('2d').putImageData(new ImageData(rgba, r.width, r.height), 0, 0);
    canvas.toBlob((blob) => download(blob, `${r.name}-${r.width}x${r.height}-pass-${r.passes}.png`), 'image/png');
  }

  // A key pressed while the program is still loading waits for it, as a key
  // typed before a program reads the keyboard waits in the terminal.
  function keyPressed() {
    if (!run || run.ended || run.stopped) return;
    if (run.delayMs > 0) run.module._crt_key_pressed(); else run.keyWaiting = true;  // started, or still loading
  }

  window.addEventListener('keydown', (e) => {
    if (lockAndModifierKeys.has(e.key) || e.key === 'Tab') return;
    if (e.target instanceof Element && controls.has(e.target.tagName)) return;  // the control's own key
    keyPressed();
  });
  // On the picture: a tap (or click) that does not move is a key; a drag
  // pans; two fingers pinch to zoom; the wheel zooms about the pointer.
  const pointers = new Map();
  let gesture = { moved: false, pinch: 0 };
  const local = (e) => {
    const box = ui.surface.getBoundingClientRect();
    return { x: e.clientX - box.left, y: e.clientY - box.top };
  };
  ui.surface.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    ui.surface.setPointerCapture?.(e.pointerId);
    if (pointers.size === 0) gesture = { moved: false, pinch: 0 };
    pointers.set(e.pointerId, { ...local(e), startX: e.clientX, startY: e.clientY });
    if (pointers.size === 2) {
      const [a, b] = [...pointers.values()];
      gesture.pinch = Math.hypot(a.x - b.x, a.y - b.y);
      gesture.moved = true;
    }
  });
  ui.surface.addEventListener('pointermove', (e) => {
    const p = pointers.get(e.pointerId);
    if (!p || !run || !run.view) return;
    const now = local(e);
    if (pointers.size === 1) {
      if (!gesture.moved && Math.hypot(e.clientX - p.startX, e.clientY - p.startY) < 6) return;
      gesture.moved = true;
      run.view.x += now.x - p.x;
      run.view.y += now.y - p.y;
      run.view.moved = true;
      applyView(run);
    }
    p.x = now.x, p.y = now.y;
    if (pointers.size === 2 && gesture.pinch > 0) {
      const [a, b] = [...pointers.values()];
      const distance = Math.hypot(a.x - b.x, a.y - b.y);
      if (distance > gesture.pinch * 1.25 || distance < gesture.pinch / 1.25) {
        zoomAbout(run, distance > gesture.pinch ? 1 : -1, (a.x + b.x) / 2, (a.y + b.y) / 2);
        gesture.pinch = distance;
      }
    }
  });
  const lift = (e) => {
    if (!pointers.delete(e.pointerId)) return;
    if (pointers.size === 0 && !gesture.moved && e.type === 'pointerup') keyPressed();
    if (pointers.size === 0 && run) showAddress(run);
  };
  ui.surface.addEventListener('pointerup', lift);
  ui.surface.addEventListener('pointercancel', lift);
  let wheel = 0;
  ui.surface.addEventListener('wheel', (e) => {
    e.preventDefault();
    wheel += e.deltaY;
    if (Math.abs(wheel) < 50) return;
    const at = local(e);
    zoomAbout(run, wheel < 0 ? 1 : -1, at.x, at.y);
    wheel = 0;
  }, { passive: false });
  const centre = () => { const a = areaSize(); return [a.width / 2, a.height / 2]; };
  ui.zoomIn.addEventListener('click', () => zoomAbout(run, 1, ...centre()));
  ui.zoomOut.addEventListener('click', () => zoomAbout(run, -1, ...centre()));
  ui.fit.addEventListener('click', () => { if (run && run.view) { fitView(run); showAddress(run); } });
  window.addEventListener('resize', () => { if (run && run.view && !run.view.moved) fitView(run, run.view.zoom); });
  document.addEventListener('visibilitychange', () => {
    if (!run) return;
    run.hidden = document.hidden;
    run.lastTick = clock();  // no time owed for the hidden while
  });
  ui.pause.addEventListener('click', () => pause(run, !(run && run.paused)));
  ui.step.addEventListener('click', () => {
    if (!run || !run.paused || run.ended) return;
    runPasses(run, 1);
    run.module._orbits_present();
    say(run.name + ' is paused at pass ' + run.passes.toLocaleString('en') + '.');
    showAddress(run);
    showPlayer(run);
  });
  ui.gotoForm.addEventListener('submit', (e) => {
    e.preventDefault();
    const goal = Number(ui.goal.value);
    if (!Number.isSafeInteger(goal) || goal < 0) {
      say('Go to pass takes a whole number, 0 or more.');
      return;
    }
    if (!run || run.ended || run.stopped || goal < run.passes) {
      start(ui.program.value, { goal });  // a pass behind this one: from the start
      return;
    }
    run.goal = goal;
    run.goalSince = clock();
    run.paused = false;
    say(run.name + ' is going to pass ' + goal.toLocaleString('en') + '.');
    showPlayer(run);
  });
  ui.save.addEventListener('click', () => savePicture(run));
  ui.record.addEventListener('click', () => saveRecording(run));
  ui.form.addEventListener('submit', (e) => {
    e.preventDefault();
    start(ui.program.value);
  });

  window.orbitsPage = {
    start,
    passes: () => (run ? run.passes : 0),
    ended: () => Boolean(run && run.ended),
    paused: () => Boolean(run && run.paused),
    useClock: (now) => { clock = now; if (run) run.lastTick = clock(); },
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
    const module = await OrbitsModule({ orbitsCanvas: canvasHooks(() => {}) });
    const catalogue = module.UTF8ToString(module._orbits_catalogue()).trim().split('\n');
    for (const line of catalogue) {
      const [name, model] = line.split(' ');
      ui.program.add(new Option(name + ' (' + model + ')', name));
    }
    const params = new URLSearchParams(location.search);
    const zoomText = params.get('zoom');
    const zoom = zoomText === null ? 1 : kZooms.find((z) => Math.abs(z - Number(zoomText)) < 1e-3);
    if (zoom === undefined)
      notice = ' Zoom ' + shown(zoomText) + ' is not offered (1/8 to 16 times the fit): it is shown fitted.';
    const wanted = params.get('program');
    if (wanted && !catalogue.some((line) => line.startsWith(wanted + ' '))) {
      say('There is no program called ' + shown(wanted) + '; choose one.' + notice);
      return;
    }
    if (wanted) ui.program.value = wanted;
    const pass = params.get('pass');
    const goal = pass !== null && /^[0-9]{1,15}$/.test(pass) ? Number(pass) : null;
    if (pass !== null && goal === null) notice += ' Pass ' + shown(pass) + ' is no whole number: from the start.';
    if (params.get('start') !== 'no') start(ui.program.value, { goal, zoom: zoom ?? 1 });
    else say('Choose a program.' + notice);
  })();
})();
