// The web page (web/): what the page's address says. It names the program,
// the zoom (a factor of the fit, when not 1) and, when the run is paused,
// the pass; opening it shows that picture. `start=no` waits for Start.
import { kZooms } from './view.mjs';

// A name as the page repeats it: a long one cut short.
export function shown(name) { return name.length > 40 ? name.slice(0, 40) + '…' : name; }

// The address's query read: { program (null for none), zoom, goal (the pass,
// or null), start, notice }. What it asks for and the page does not offer is
// left at its default and said in `notice` (words to follow the status,
// each with a space before it).
export function readAddress(search) {
  const params = new URLSearchParams(search);
  let notice = '';
  const zoomText = params.get('zoom');
  let zoom = zoomText === null ? 1 : kZooms.find((z) => Math.abs(z - Number(zoomText)) < 1e-3);
  if (zoom === undefined) {
    notice += ' Zoom ' + shown(zoomText) + ' is not offered (1/8 to 16 times the fit): it is shown fitted.';
    zoom = 1;
  }
  const pass = params.get('pass');
  const goal = pass !== null && /^[0-9]{1,15}$/.test(pass) ? Number(pass) : null;
  if (pass !== null && goal === null) notice += ' Pass ' + shown(pass) + ' is no whole number: from the start.';
  return { program: params.get('program') || null, zoom, goal, start: params.get('start') !== 'no', notice };
}

// `href` with its query naming the program, the zoom and the pass (null
// while the run is not paused); `start` is dropped, as the link starts.
export function addressOf(href, { program, zoom, pass }) {
  const address = new URL(href);
  address.searchParams.set('program', program);
  if (zoom !== 1) address.searchParams.set('zoom', Number(zoom.toFixed(4)));
  else address.searchParams.delete('zoom');
  if (pass !== null) address.searchParams.set('pass', pass);
  else address.searchParams.delete('pass');
  address.searchParams.delete('start');
  return address.href;
}
