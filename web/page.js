// The web page (web/): the orbit programs on a page, wired to the DOM.
//
// orbits.js (made by the build) is a factory of WebAssembly instances, each
// holding all eight programs (web/page_main.cpp); every run gets a fresh
// one, as every native run is a fresh process. The browser owns the loop:
// each animation frame runs the passes the player owes (player.mjs), then
// copies the changed rectangles to the canvas. The view (view.mjs) places
// the surface in the area; the address (address.mjs) names the program, the
// view and the pass shown. Each program chosen, and each pass the run stops
// at, is an entry of the browser's history: Back returns to it. A saved
// recording is said first (its frames, length and size), then made by a
// worker (record_worker.js) while the page goes on.
//
// The programs' own rule stands beside the player: a key typed to the
// program (input.mjs: on the page, not in a control, not the browser's)
// ends the run after its pass, and the picture at pass N is exact. The page
// holds the ended run's state: Go on takes it up where it ended.
//
// window.orbitsPage offers the run's state to tests (and the curious):
// start(name, {stopAt, goal, zoom}) (no pass beyond stopAt until resume();
// goal: run to it and pause), passes(), scale() (device pixels a surface
// pixel), state(), ended(), paused(),
// collide(), report(), saving() (whether a recording is being made),
// useClock(fn) (the clock the pace and each frame's budget are measured by).
import { addressOf, readAddress, readPass, shown } from './address.mjs';
import { compare, readFingerprints } from './check.mjs';
import { isProgramKey, Press } from './input.mjs';
import { describe, exact, numbersOf } from './numbers.mjs';
import { Player } from './player.mjs';
import { reduceRect, reducedSize } from './reduce.mjs';
import { View } from './view.mjs';
import { count, sayBytes, sayDuration } from './words.mjs';

const $ = (id) => document.getElementById(id);
const ui = { form: $('chooser'), program: $('program'), zoom: $('zoom'), zoomIn: $('zoom-in'), zoomOut: $('zoom-out'),
             fit: $('fit'), status: $('status'), surface: $('surface'), report: $('report'), hint: $('hint'),
             startButton: $('chooser').querySelector('button'), pause: $('pause'), step: $('step'),
             speed: $('speed'), gotoForm: $('goto'), goal: $('goal'), save: $('save'), record: $('record'),
             every: $('every'), share: $('share'), counter: $('counter'), saving: $('saving'),
             savingText: $('saving-text'), cancel: $('cancel'), saveNow: $('save-now'), suggested: $('suggested'),
             numbers: $('numbers'), numbersBody: $('numbers-body'), check: $('check'),
             checkResults: $('check-results'), programAbout: $('program-about'), more: $('more'),
             morePanel: $('more-panel'), fullScreen: $('full-screen') };
const kRunningHint = 'Any key, or a tap on the picture, ends the program.';
const kEndedHint = 'A key ended the program. Go on takes it up where it ended; Start runs it again from its beginning.';
const kChooseHint = 'Choose a program, then Start.';
const kStoppedHint = 'The program has stopped. Start runs it again from its beginning.';
// Keys that a focused control takes for itself (Tab moves the focus; Enter
// and Space press a button; the arrows choose): they are no key for the
// program.
const controls = new Set(['SELECT', 'BUTTON', 'INPUT', 'TEXTAREA', 'SUMMARY', 'A']);

let run = null;  // the run under way, or the last one
let clock = () => performance.now();  // what the pace and each frame's budget are measured by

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
      const reduced = run.reduced;
      if (reduced) {
        const changed = reduceRect(all, reduced.image, reduced.k, x, y, w, h);
        reduced.context.putImageData(reduced.image, 0, 0, changed.x, changed.y, changed.w, changed.h);
      }
    },
    close() {
      if (canvas) canvas.remove();
      canvas = context = null;
      run.reduced?.canvas.remove();
      run.reduced = null;
    },
  };
}

// --- the view on the page -----------------------------------------------------------

function ratio() { return window.devicePixelRatio || 1; }

function areaSize() {
  const box = ui.surface.getBoundingClientRect();
  return { width: box.width, height: box.height };
}

// Below one device pixel a surface pixel the browser would drop pixels as
// it shrinks the canvas: a canvas of the device's own pixels is shown over
// it instead, each pixel the brightest of the surface pixels in it
// (reduce.mjs), so no lit pixel is lost. The surface's canvas stays in its
// place beneath, unseen.
function showReduced(r, k) {
  if (r.reduced && r.reduced.k === k) return;
  r.reduced?.canvas.remove();
  const canvas = document.createElement('canvas');
  canvas.width = reducedSize(r.canvas.width, k);
  canvas.height = reducedSize(r.canvas.height, k);
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', r.canvas.getAttribute('aria-label'));
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(canvas.width, canvas.height);
  const surface = r.canvas.getContext('2d').getImageData(0, 0, r.canvas.width, r.canvas.height);
  reduceRect(surface, image, k, 0, 0, surface.width, surface.height);
  context.putImageData(image, 0, 0);
  r.reduced = { k, canvas, context, image };
  r.canvas.style.visibility = 'hidden';
  r.canvas.after(canvas);
}

function hideReduced(r) {
  if (!r.reduced) return;
  r.reduced.canvas.remove();
  r.reduced = null;
  r.canvas.style.visibility = '';
}

function applyView(r) {
  if (!r || !r.view || !r.canvas) return;
  const place = r.view.placement(ratio());
  r.canvas.style.width = place.width + 'px';
  r.canvas.style.height = place.height + 'px';
  r.canvas.style.left = place.left + 'px';
  r.canvas.style.top = place.top + 'px';
  const k = r.view.k();
  if (k < 1) {
    showReduced(r, k);
    Object.assign(r.reduced.canvas.style, { width: r.reduced.canvas.width / ratio() + 'px',
                                            height: r.reduced.canvas.height / ratio() + 'px',
                                            left: place.left + 'px', top: place.top + 'px' });
  } else hideReduced(r);
  ui.zoom.textContent = Math.round(r.view.zoom * 100) + '%';
  ui.zoomIn.disabled = !r.view.canStep(1);
  ui.zoomOut.disabled = !r.view.canStep(-1);
}

function fitView(r, zoom = 1) {
  r.view.fit(areaSize(), ratio(), zoom);
  applyView(r);
}

function zoomAbout(r, step, px, py) {
  if (!r || !r.view) return;
  r.view.zoomAbout(step, px, py, ratio());
  applyView(r);
  showAddress(r);
}

function zoomTo(r, zoom, px, py) {
  if (!r || !r.view) return;
  r.view.zoomTo(zoom, px, py, ratio());
  applyView(r);
}

// --- the run ------------------------------------------------------------------------

function say(text) { ui.status.textContent = text; }

// What the page says beside a run: set when the address asks for what is
// not offered, said with the next run's status.
let notice = '';

function running(isRunning, hint = kEndedHint) {
  ui.startButton.textContent = isRunning ? 'Restart' : 'Start';
  ui.hint.textContent = isRunning ? kRunningHint : hint;
}

function showReport(lines) {
  const text = lines.join('\n');
  ui.report.textContent = text;
  ui.report.hidden = text === '';
  if (text !== '') console.log(text);
}

// Starts `name` afresh; resolves once it runs (or has failed to start).
// options: { stopAt, goal, zoom, centre }.
async function start(name, options = {}) {
  if (run) run.stopped = true;
  // The area is measured once the last run's report and status are gone:
  // they take room from it.
  showReport([]);
  ui.surface.replaceChildren();
  say('Starting ' + shown(name) + '…');
  const output = [];
  const r = { name, width: 1, height: 1, stopped: false, ended: false, exitCode: null, output, canvas: null,
              reduced: null, view: null, player: null, delayMs: 0, keyWaiting: false };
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
    r.view = new View({ x0: box[0], y0: box[1], x1: box[2], y1: box[3] }, areaSize(), ratio(), options.zoom ?? 1);
    if (options.centre) r.view.centreOn(options.centre, areaSize(), ratio());
    r.width = r.view.width;
    r.height = r.view.height;
  }
  r.delayMs = r.module.ccall('orbits_start', 'number', ['string', 'number', 'number'], [name, r.width, r.height]);
  if (r.delayMs === 0) {
    say('There is no program called ' + shown(name) + '.');
    r.ended = true;
    running(false, kChooseHint);
    return;
  }
  if (r.keyWaiting) r.module._crt_key_pressed();
  r.atStart = numbersOf(values(r), 0);
  // Started while hidden (a link opened in a background tab): it waits
  // until the page is seen.
  r.player = new Player(r.delayMs, () => clock(), { goal: options.goal ?? null, stopAt: options.stopAt ?? null,
                                                    hidden: document.hidden });
  r.runPasses = (count) => r.module._orbits_run(count);  // up to count passes: how many ran
  showAddress(r);
  say(name + (r.player.goal !== null ? ' is going to pass ' + count(r.player.goal) + '.' : ' is running.') +
      notice);
  notice = '';
  running(true);
  showPlayer(r, true);
  requestAnimationFrame(() => frame(r));
}

// Whether the run can be paused, stepped or resumed.
const live = (r) => Boolean(r && r.player && !r.ended && !r.stopped);
// Whether a key ended the run, which can go on from there.
const canGoOn = (r) => Boolean(r && r.player && r.ended && r.keyEnded && !r.stopped);

// The pass the picture stays at (paused, or ended by a key), or null.
const passShown = (r) => (r.player && ((r.player.paused && !r.ended) || canGoOn(r)) ? r.player.passes : null);

// The address names the program, the view and the pass shown. Another
// program, or a run that stops or goes on, is a new entry of the history;
// a step or a new view changes the entry. While the page follows the
// history (Back, Forward) it only changes the entry.
let followingHistory = false;
function showAddress(r) {
  const moved = r.view && r.view.moved;
  const address = addressOf(location.href, { program: r.name, zoom: r.view ? r.view.zoom : 1,
                                             centre: moved ? r.view.centre(areaSize(), ratio()) : null,
                                             pass: passShown(r) });
  ui.share.href = address;
  const now = readAddress(location.search), next = readAddress(new URL(address).search);
  const anotherEntry = now.program !== null && (now.program !== next.program || (now.goal === null) !== (next.goal === null));
  if (anotherEntry && !followingHistory && !r.followsHistory) history.pushState(null, '', address);
  else history.replaceState(null, '', address);
}

// The controls as the run stands, and the pass count. Called every frame:
// only what changed is touched, and the count is redrawn a few times a
// second (each redraw costs the page a layout).
let counterShownAt = -Infinity;
function set(element, property, value) {
  if (element[property] !== value) element[property] = value;
}
function showPlayer(r, everyFrame = false) {
  const p = r && r.player;
  set(ui.pause, 'disabled', !live(r) && !canGoOn(r));
  set(ui.pause, 'textContent', canGoOn(r) ? 'Go on' : p && p.paused ? 'Resume' : 'Pause');
  set(ui.pause.dataset, 'icon', ui.pause.textContent === 'Pause' ? 'pause' : 'play');
  set(ui.step, 'disabled', !(live(r) && p.paused));
  set(ui.save, 'disabled', !(p && r.exitCode === null));
  set(ui.record, 'disabled', ui.save.disabled || p.passes === 0 || recording !== null || planned !== null);
  const now = performance.now();
  if (everyFrame && now - counterShownAt < 250) return;
  counterShownAt = now;
  set(ui.counter, 'textContent', p ? 'pass ' + count(p.passes) : '');
  showNumbers(r);
}

// --- the numbers behind the picture -------------------------------------------------

// The values orbits_values reads out of the run's state (numbers.mjs).
function values(r) {
  const at = r.module._orbits_values();
  const n = new Float64Array(r.module.HEAPU8.buffer, at, 1)[0];
  return Array.from(new Float64Array(r.module.HEAPU8.buffer, at, 5 + n));
}

// The panel, while it is open: the pass, the time, each body's position and
// velocity, the distances, and the energy and angular momentum where they
// are kept, with their drift since pass 0. Each value is written exactly
// (numbers.mjs) and carries its name (the trace's column) for the tests.
function showNumbers(r) {
  if (!ui.numbers.open || !r || !r.player || !r.atStart) return;
  const v = numbersOf(values(r), r.player.passes), start = r.atStart;
  const cell = (name, value) => `<td data-name="${name}">${exact(value)}</td>`;
  const axes = v.bodies[0].position.length === 2 ? ['x', 'y'] : ['x', 'y', 'z'];
  let html = `<table><tr><th>pass</th><td data-name="pass">${count(v.passes)}</td></tr>` +
             `<tr><th>time</th>${cell('time', v.time)}</tr></table><table><tr><td></td>` +
             axes.map((a) => `<th>${a}</th>`).join('') + '</tr>';
  v.bodies.forEach((b, i) => {
    html += `<tr><th>body ${i + 1} position</th>` + axes.map((a, j) => cell(`${a}${i + 1}`, b.position[j])).join('') +
            `</tr><tr><th>body ${i + 1} velocity</th>` +
            axes.map((a, j) => cell(`v${a}${i + 1}`, b.velocity[j])).join('') + '</tr>';
  });
  html += '</table><table>' +
          `<tr><th>body 1 to the centre</th>${cell('r1', v.r1)}</tr>` +
          `<tr><th>body 2 to the centre</th>${cell('r2', v.r2)}</tr>` +
          `<tr><th>between the bodies</th>${cell('d', v.d)}</tr>`;
  if (v.equal) {
    const drift = (now, then) => (Array.isArray(now) ? now.map((c, i) => c - then[i]) : now - then);
    const written = (x, name) => (Array.isArray(x) ? x.map((c, i) => cell(`${name}${axes[i]}`, c)).join('')
      : cell(name, x));
    html += `<tr><th>energy</th>${written(v.energy, 'E')}</tr>` +
            `<tr><th>its drift since pass 0</th>${written(drift(v.energy, start.energy), 'dE')}</tr>` +
            `<tr><th>angular momentum about the centre</th>${written(v.momentum, 'L')}</tr>` +
            `<tr><th>its drift since pass 0</th>${written(drift(v.momentum, start.momentum), 'dL')}</tr></table>`;
  } else {
    html += '</table><p>The forces between the bodies are unequal (a coupling of ' + exact(v.couplings[0]) +
            ' on body 1, ' + exact(v.couplings[1]) + ' on body 2): energy is not conserved, and neither is the ' +
            'angular momentum about the centre.</p>';
  }
  ui.numbersBody.innerHTML = html;
}

function sayPaused(r) {
  say(r.name + ' is paused at pass ' + count(r.player.passes) + '.');
  showAddress(r);
  showPlayer(r);
}

function pause(r, paused) {
  if (!live(r)) return;
  r.player.pause(paused);
  r.followsHistory = false;
  if (paused) sayPaused(r);
  else {
    say(r.name + ' is running.');
    showAddress(r);
    showPlayer(r);
  }
}

// The run a key ended, taken up where it ended (the player running).
function goOn(r) {
  if (!canGoOn(r)) return;
  r.module._orbits_go_on();
  r.ended = r.keyEnded = false;
  r.followsHistory = false;
  r.player.pause(false);
  say(r.name + ' goes on from pass ' + count(r.player.passes) + '.');
  running(true);
  showAddress(r);
  showPlayer(r);
  requestAnimationFrame(() => frame(r));
}

function frame(r) {
  if (r.stopped || r.ended) return;
  const p = r.player;
  p.speed = ui.speed.value === 'max' ? Infinity : Number(ui.speed.value);
  try {
    const { atGoal } = p.frame(r.runPasses);
    r.module._orbits_present();
    if (r.module._orbits_ended()) {
      r.ended = r.keyEnded = true;
      say(r.name + ' ended after ' + count(p.passes) + (p.passes === 1 ? ' pass.' : ' passes.'));
      running(false);
      showAddress(r);
      showPlayer(r);
      return;
    }
    if (atGoal) {
      sayPaused(r);
      r.followsHistory = false;  // there: the entry says this pass
    }
  } catch (e) {
    r.ended = true;
    if (r.exitCode === null) r.output.push(String(e));  // not the program's own way out
    showReport(r.output);
    say(r.name + ' stopped with a run-time error after ' + count(p.passes) + ' passes.');
    running(false, kStoppedHint);
    showPlayer(r);
    return;
  }
  const progress = p.progress();
  if (progress !== null)
    say(r.name + ' is going to pass ' + count(p.goal) + ': ' + progress.percent + '%' +
        (progress.leftMs === null ? '.' : ', about ' + sayDuration(progress.leftMs) + ' left.'));
  showPlayer(r, true);
  requestAnimationFrame(() => frame(r));
}

// --- the saved files ----------------------------------------------------------------

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// The worker making a recording or its sample (record_worker.js), or
// null: one at a time.
let recording = null;
// The recording said before it is made: { r, passes, every, suggested },
// or null.
let planned = null;

// The bar's line about a recording: its text and which of Save, the
// suggested interval and Cancel it offers (null: no line).
function showSaving(text, { save = false, suggested = null } = {}) {
  ui.saving.hidden = text === null;
  if (text === null) return;
  ui.savingText.textContent = text;
  ui.saveNow.hidden = !save;
  ui.suggested.hidden = suggested === null;
  if (suggested !== null) ui.suggested.textContent = suggested;
}

function endRecording() {
  recording?.terminate();
  recording = null;
  planned = null;
  showSaving(null);
  showPlayer(run);
}

// A worker of record_worker.js given `job`; its answers go to `answer`
// while it is the one at work, a failure ends it with the words said.
function startWorker(job, answer) {
  const worker = new Worker('record_worker.js');
  recording = worker;
  worker.onmessage = ({ data }) => {
    if (recording === worker) answer(data);
  };
  worker.onerror = (e) => {
    e.preventDefault();
    if (recording !== worker) return;
    endRecording();
    say('The recording could not be made.');
  };
  worker.postMessage(job);
  showPlayer(run);
}

const call = (r, name, args) => r.module.UTF8ToString(r.module.ccall(name, 'number', args.map((a) => typeof a),
                                                                     args));

// Before a recording is made, what it will be: its frames, how long it
// plays and about how large it is (from a sample of its start, made by a
// worker), and an interval that makes about a thousand frames when the one
// asked for makes many more or fewer. Save makes it; the interval stays
// the user's choice.
function planRecording(r) {
  if (!r || !r.player || r.player.passes === 0 || recording !== null) return;
  const every = Number(ui.every.value);
  if (!Number.isSafeInteger(every) || every < 1) {
    say('A frame every N passes takes a whole number, 1 or more.');
    return;
  }
  const passes = r.player.passes;
  const refusal = call(r, 'orbits_record_refusal', [r.name, passes, every]);
  if (refusal !== '') {
    say(refusal);
    return;
  }
  const [frames, centiseconds, suggested] = call(r, 'orbits_record_plan', [r.name, passes, every]).split(' ').map(Number);
  const what = `${count(passes)} passes, a frame every ${count(every)}: ${count(frames)} frames, playing ` +
               sayDuration(centiseconds * 10);
  startWorker({ name: r.name, width: r.width, height: r.height, passes, every, sample: true }, ({ sample }) => {
    recording.terminate();
    recording = null;
    if (!sample) {
      endRecording();
      say('The recording could not be made.');
      return;
    }
    // The first frame is the whole picture; each after it, what changed.
    const later = sample.frames > 1 ? (sample.bytes - sample.first) / (sample.frames - 1) : 0;
    planned = { r, passes, every, suggested };
    const other = suggested === every ? null
      : `A frame every ${count(suggested)}: ${count(Number(call(r, 'orbits_record_plan', [r.name, passes, suggested])
                                                            .split(' ')[0]))} frames`;
    showSaving(`${what}, about ${sayBytes(sample.first + later * (frames - 1))}.`, { save: true, suggested: other });
    showPlayer(r);
  });
  showSaving(`${what}: working out its size…`);
}

// The run so far as an animated GIF, the bytes orbits record makes of the
// same program, passes, frame interval and size: made by a worker with an
// instance of its own, which runs the program again from its start. The
// page goes on meanwhile, showing how far it has come; Cancel ends it.
function saveRecording({ r, passes, every }) {
  planned = null;
  const file = `${r.name}-${r.width}x${r.height}-${passes}-every-${every}.gif`;
  startWorker({ name: r.name, width: r.width, height: r.height, passes, every }, (data) => {
    if (data.recorded !== undefined) {
      showSaving(`Saving the recording: ${Math.floor(100 * data.recorded / passes)}%…`);
      return;
    }
    endRecording();
    if (data.bytes) download(new Blob([data.bytes], { type: 'image/gif' }), file);
    else say(data.refused ?? 'The recording could not be made.');
  });
  showSaving('Saving the recording: 0%…');
}

function cancelRecording() {
  if (recording === null && planned === null) return;
  const making = recording !== null && planned === null;
  endRecording();
  if (making) say('The recording was cancelled.');
}

// The picture as the program's surface has it, as a PNG file to keep.
function savePicture(r) {
  if (!r || !r.player) return;
  const pointer = r.module._orbits_picture();
  const rgba = new Uint8ClampedArray(r.module.HEAPU8.buffer, pointer, r.width * r.height * 4).slice();
  const canvas = document.createElement('canvas');
  canvas.width = r.width;
  canvas.height = r.height;
  canvas.getContext('2d').putImageData(new ImageData(rgba, r.width, r.height), 0, 0);
  canvas.toBlob((blob) => download(blob, `${r.name}-${r.width}x${r.height}-pass-${r.player.passes}.png`), 'image/png');
}

// --- the check of this browser -----------------------------------------------------

// Each program's trajectory run in this browser, in an instance of its own,
// against the native build's fingerprints shipped with the site (check.mjs):
// one line a program, identical or where it first differs.
async function checkBrowser() {
  const said = (text) => ui.checkResults.append(Object.assign(document.createElement('li'), { textContent: text }));
  ui.check.disabled = true;
  ui.checkResults.replaceChildren();
  try {
    const response = await fetch('check.txt');
    if (!response.ok) {
      said('This build of the page was made without a native build to check against.');
      return;
    }
    const native = readFingerprints(await response.text(), [...ui.program.options].map((o) => o.value));
    if (!native) {
      said('The native build\'s fingerprints shipped with this page are not whole.');
      return;
    }
    const module = await OrbitsModule({ orbitsCanvas: { open() {}, put() {}, close() {} }, print() {}, printErr() {} });
    for (const [program, fingerprints] of native) {
      const last = fingerprints[fingerprints.length - 1][0], every = fingerprints[1][0] - fingerprints[0][0];
      const v = compare(fingerprints, module.UTF8ToString(module.ccall('orbits_check', 'number',
                                                                      ['string', 'number', 'number'],
                                                                      [program, last, every])));
      said(v.same ? `${program}: identical to the native build, every state to pass ${count(v.passes)}.`
        : `${program}: differs from the native build, ` +
          (v.after === null ? 'from its start.' : `first after pass ${count(v.after)}, by pass ${count(v.at)}.`));
      await new Promise((resolve) => setTimeout(resolve));  // each line shown as it comes
    }
  } catch {
    said('The check could not be made.');
  } finally {
    ui.check.disabled = false;
  }
}

// --- keys and gestures ------------------------------------------------------------

// A key pressed while the program is still loading waits for it, as a key
// typed before a program reads the keyboard waits in the terminal.
function keyPressed() {
  if (!run || run.ended || run.stopped) return;
  if (run.delayMs > 0) run.module._crt_key_pressed(); else run.keyWaiting = true;  // started, or still loading
}

window.addEventListener('keydown', (e) => {
  if (!isProgramKey(e)) return;  // the browser's
  if (e.target instanceof Element && controls.has(e.target.tagName)) return;  // the control's own key
  keyPressed();
});
// On the picture: a tap (or click) is a key; a drag pans; two fingers
// pinch to zoom; the wheel zooms about the pointer.
const pointers = new Map();
let gesture = { press: null, moved: false, pinch: 0 };
const local = (e) => {
  const box = ui.surface.getBoundingClientRect();
  return { x: e.clientX - box.left, y: e.clientY - box.top };
};
ui.surface.addEventListener('pointerdown', (e) => {
  e.preventDefault();
  try {
    ui.surface.setPointerCapture(e.pointerId);  // its moves followed off the picture too
  } catch {
    // a pointer the browser no longer knows: its moves stay on the picture
  }
  if (pointers.size === 0) gesture = { press: new Press(e.clientX, e.clientY, e.timeStamp), moved: false, pinch: 0 };
  pointers.set(e.pointerId, local(e));
  if (pointers.size === 2 && run && run.view) {
    const [a, b] = [...pointers.values()];
    gesture.pinch = Math.hypot(a.x - b.x, a.y - b.y);
    gesture.zoom = run.view.zoom;
    gesture.moved = true;
  }
});
ui.surface.addEventListener('pointermove', (e) => {
  const p = pointers.get(e.pointerId);
  if (!p || !run || !run.view) return;
  const now = local(e);
  if (pointers.size === 1) {
    if (!gesture.moved && !gesture.press.move(e.clientX, e.clientY)) return;
    gesture.moved = true;
    run.view.pan(now.x - p.x, now.y - p.y);
    applyView(run);
  }
  p.x = now.x, p.y = now.y;
  // The zoom follows the fingers: twice as far apart, twice the zoom.
  if (pointers.size === 2 && gesture.pinch > 0) {
    const [a, b] = [...pointers.values()];
    zoomTo(run, gesture.zoom * Math.hypot(a.x - b.x, a.y - b.y) / gesture.pinch, (a.x + b.x) / 2, (a.y + b.y) / 2);
  }
});
const lift = (e) => {
  if (!pointers.delete(e.pointerId)) return;
  if (pointers.size === 0 && !gesture.moved && e.type === 'pointerup' && gesture.press.isTap(e.timeStamp)) keyPressed();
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

// --- the controls -------------------------------------------------------------------

const centre = () => { const a = areaSize(); return [a.width / 2, a.height / 2]; };
ui.zoomIn.addEventListener('click', () => zoomAbout(run, 1, ...centre()));
ui.zoomOut.addEventListener('click', () => zoomAbout(run, -1, ...centre()));
ui.fit.addEventListener('click', () => { if (run && run.view) { fitView(run); showAddress(run); } });
// The area changes with the window and with the bar above it (a line such
// as the recording's progress comes and goes, a button's words change): a
// view the user has not moved fits it again, in the next animation frame.
// Until then the area is not observed: a second change within the frame
// that the first was delivered in would be a notification the observer
// could not deliver, which the browser reports as an error. Observed again,
// the area's size is delivered at once, and fitted again only if it changed
// meanwhile.
let areaSeen = null;
const areaObserver = new ResizeObserver(([entry]) => {
  const { width, height } = entry.contentRect;
  if (areaSeen && areaSeen.width === width && areaSeen.height === height) return;
  areaSeen = { width, height };
  areaObserver.unobserve(ui.surface);
  requestAnimationFrame(() => {
    if (run && run.view && !run.view.moved) fitView(run, run.view.zoom);
    areaObserver.observe(ui.surface);
  });
});
areaObserver.observe(ui.surface);
// More (on small screens): the panel with the rest of the controls and the
// explanations, over the picture.
ui.more.addEventListener('click', () => {
  const open = ui.more.getAttribute('aria-expanded') !== 'true';
  ui.more.setAttribute('aria-expanded', String(open));
  ui.morePanel.classList.toggle('open', open);
});
// Full screen, where the browser offers it (a phone's browser may not).
ui.fullScreen.hidden = !document.fullscreenEnabled;
ui.fullScreen.addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else document.documentElement.requestFullscreen().catch(() => {});
});
document.addEventListener('fullscreenchange', () => {
  const on = Boolean(document.fullscreenElement);
  ui.fullScreen.setAttribute('aria-pressed', String(on));
  ui.fullScreen.dataset.icon = on ? 'leave-full-screen' : 'full-screen';
});
document.addEventListener('visibilitychange', () => {
  if (run && run.player) run.player.setHidden(document.hidden);  // no time owed for the hidden while
});
ui.pause.addEventListener('click', () => {
  if (canGoOn(run)) goOn(run);
  else pause(run, !(run && run.player && run.player.paused));
});
ui.step.addEventListener('click', () => {
  if (!live(run) || !run.player.step(run.runPasses)) return;
  run.module._orbits_present();
  sayPaused(run);
});
// Going further than this takes is said first; Go again goes.
const kLongGoMs = 10 * 60 * 1000;
let goalSaid = null;  // the long goal said, the program it was for
ui.gotoForm.addEventListener('submit', (e) => {
  e.preventDefault();
  const read = readPass(ui.goal.value);
  if (read.why === 'empty') {
    say('Go to pass needs the pass to go to: type it, then Go.');
    return;
  }
  if (read.why) {
    say('Pass ' + shown(ui.goal.value.trim()) + ' is ' + read.why + ': Go to pass takes a whole number, 0 or more.');
    return;
  }
  const goal = read.pass;
  const here = live(run) && run.name === ui.program.value && goal >= run.player.passes;
  const speed = run && run.player ? run.player.passesASecond() : null;
  const ms = speed === null ? 0 : 1000 * (here ? goal - run.player.passes : goal) / speed;
  const said = ui.program.value + ' ' + goal;
  if (ms > kLongGoMs && goalSaid !== said) {
    goalSaid = said;
    say('Going to pass ' + count(goal) + (here ? '' : ' from the start') + ' takes about ' +
        sayDuration(ms) + ' at this machine\'s speed (' + count(Math.round(speed)) +
        ' passes a second). Go again to go; Pause stops it on the way.');
    return;
  }
  goalSaid = null;
  if (!here) {
    start(ui.program.value, { goal });  // another program, or a pass behind this one: from the start
    return;
  }
  run.player.goTo(goal);
  run.followsHistory = false;
  say(run.name + ' is going to pass ' + count(goal) + '.');
  showAddress(run);
  showPlayer(run);
});
ui.save.addEventListener('click', () => savePicture(run));
ui.numbers.addEventListener('toggle', () => showNumbers(run));
ui.check.addEventListener('click', checkBrowser);
ui.record.addEventListener('click', () => planRecording(run));
ui.saveNow.addEventListener('click', () => { if (planned) saveRecording(planned); });
ui.suggested.addEventListener('click', () => {
  if (!planned) return;
  const { r, suggested } = planned;
  ui.every.value = suggested;
  endRecording();
  planRecording(r);
});
ui.every.addEventListener('input', () => { if (planned) endRecording(); });  // the plan said is not this one
ui.cancel.addEventListener('click', cancelRecording);
ui.form.addEventListener('submit', (e) => {
  e.preventDefault();
  start(ui.program.value);
});

// Back and Forward: the entry's program and pass, as its address says.
window.addEventListener('popstate', async () => {
  const wanted = readAddress(location.search);
  if (!wanted.program || !wanted.start) return;
  followingHistory = true;
  try {
    const r = run;
    const same = r && r.player && r.name === wanted.program && !r.stopped && (live(r) || canGoOn(r));
    if (same && wanted.goal === null) {  // the run going on
      if (canGoOn(r)) goOn(r);
      else if (r.player.paused) pause(r, false);
    } else if (same && wanted.goal === r.player.passes) {
      if (live(r) && !r.player.paused) pause(r, true);
    } else if (same && live(r) && wanted.goal > r.player.passes) {
      r.player.goTo(wanted.goal);
      r.followsHistory = true;
      say(r.name + ' is going to pass ' + count(wanted.goal) + '.');
      showPlayer(r);
    } else {
      ui.program.value = wanted.program;
      showProgramAbout();
      await start(wanted.program, { goal: wanted.goal, zoom: wanted.zoom, centre: wanted.centre });
      if (run.player && wanted.goal !== null) run.followsHistory = true;
    }
  } finally {
    followingHistory = false;
  }
});

window.orbitsPage = {
  start,
  passes: () => (run && run.player ? run.player.passes : 0),
  scale: () => (run && run.view ? run.view.k() : null),
  ended: () => Boolean(run && run.ended),
  paused: () => Boolean(run && run.player && run.player.paused),
  useClock: (now) => { clock = now; if (run && run.player) run.player.sinceNow(); },
  state: () => (run && run.module ? run.module.UTF8ToString(run.module._orbits_state()) : ''),
  collide: () => run && run.module && run.module._orbits_collide(),
  resume: () => { if (run && run.player) run.player.stopAt = null; },
  report: () => ui.report.textContent,
  saving: () => recording !== null,
};

// The instance the chooser's list came from: the words beside it are read
// from its catalogue rows.
let catalogueModule = null;
function showProgramAbout() {
  const module = catalogueModule, at = module && module.ccall('orbits_row', 'number', ['string'], [ui.program.value]);
  if (!at) return;
  const n = new Float64Array(module.HEAPU8.buffer, at, 1)[0];
  ui.programAbout.textContent = describe(Array.from(new Float64Array(module.HEAPU8.buffer, at, 5 + n)));
}
ui.program.addEventListener('change', showProgramAbout);

// The chooser, from the programs' own list; then the program the address
// names, or the first.
(async function load() {
  // Opened from a file (where a browser loads the modules at all), the page
  // has said that it has to be served (index.html).
  if (location.protocol === 'file:') return;
  // The whole site kept for offline use (service_worker.js), where the
  // browser offers it; without it the page works as ever, online.
  navigator.serviceWorker?.register('service_worker.js').catch(() => {});
  const module = await OrbitsModule({ orbitsCanvas: canvasHooks(() => {}) });
  catalogueModule = module;
  const catalogue = module.UTF8ToString(module._orbits_catalogue()).trim().split('\n');
  for (const line of catalogue) {
    const [name, model] = line.split(' ');
    ui.program.add(new Option(name + ' (' + model + ')', name));
  }
  const wanted = readAddress(location.search);
  notice = wanted.notice;
  if (wanted.program && !catalogue.some((line) => line.startsWith(wanted.program + ' '))) {
    say('There is no program called ' + shown(wanted.program) + '; choose one.' + notice);
    running(false, kChooseHint);
    return;
  }
  if (wanted.program) ui.program.value = wanted.program;
  showProgramAbout();
  if (wanted.start) {
    followingHistory = true;  // the address as it is: no entry of its own
    try {
      await start(ui.program.value, { goal: wanted.goal, zoom: wanted.zoom, centre: wanted.centre });
      if (run.player && wanted.goal !== null) run.followsHistory = true;
    } finally {
      followingHistory = false;
    }
  }
  else {
    say((wanted.program ? 'Start runs ' + wanted.program + '.' : 'Choose a program, then Start.') + notice);
    running(false, '');
  }
})();
