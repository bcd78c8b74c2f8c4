// The web page (web/): what the page's address says. It names the program,
// the zoom (a factor of the fit, when not 1), the surface point at the
// middle of the view (when the view was moved) and, when the run is paused
// or a key has ended it, the pass; opening it shows that picture.
// `start=no` waits for Start.
import { kZooms, kLeastZoom, kMostZoom } from './view.mjs';

// The most digits a pass is written with.
const kPassDigits = 15;

// A pass as the user writes it (the address's, the Go to field's): { pass }
// or { why }, why it is not one, in words that follow "Pass TEXT is".
export function readPass(text) {
  let t = (text ?? '').trim();
  if (/^[0-9]{1,3}(,[0-9]{3})+$/.test(t)) t = t.replaceAll(',', '');  // 4,248: as the page writes it
  if (t === '') return { why: 'empty' };
  if (/^-[0-9]+$/.test(t)) return { why: 'negative' };
  if (/^[0-9]+$/.test(t)) {
    const digits = t.replace(/^0+(?=.)/, '');
    return digits.length <= kPassDigits ? { pass: Number(digits) } : { why: `more than ${kPassDigits} digits long` };
  }
  return { why: 'no whole number' };
}

// A zoom as the address writes it, a factor of the fit from kLeastZoom to
// kMostZoom (one of the steps when within a thousandth of it); null for
// none.
export function readZoom(text) {
  const z = Number(text);
  if (text.trim() === '' || !Number.isFinite(z) || z < kLeastZoom - 1e-3 || z > kMostZoom + 1e-3) return null;
  return kZooms.find((step) => Math.abs(step - z) < 1e-3) ?? Math.min(kMostZoom, Math.max(kLeastZoom, z));
}

// A name as the page repeats it: a long one cut short.
export function shown(name) { return name.length > 40 ? name.slice(0, 40) + '…' : name; }

// The address's query read: { program (null for none), zoom, centre ({ x,
// y } in surface pixels, or null), goal (the pass, or null), start, notice }.
// What it asks for and the page does not offer is left at its default and
// said in `notice` (words to follow the status, each with a space before
// it).
export function readAddress(search) {
  const params = new URLSearchParams(search);
  let notice = '';
  const zoomText = params.get('zoom');
  let zoom = zoomText === null ? 1 : readZoom(zoomText);
  if (zoom === null) {
    notice += ' Zoom ' + shown(zoomText) + ' is not offered (1/8 to 16 times the fit): it is shown fitted.';
    zoom = 1;
  }
  const centreText = params.get('centre');
  const xy = centreText === null ? null : centreText.split(',').map((v) => (v.trim() === '' ? NaN : Number(v)));
  let centre = null;
  if (xy !== null && xy.length === 2 && xy.every(Number.isFinite)) centre = { x: xy[0], y: xy[1] };
  else if (xy !== null) notice += ' Centre ' + shown(centreText) + ' is no point x,y: the picture is centred.';
  const passText = params.get('pass');
  const pass = passText === null ? {} : readPass(passText);
  if (pass.why) notice += ' Pass ' + shown(passText) + ' is ' + pass.why + ': from the start.';
  return { program: params.get('program') || null, zoom, centre, goal: pass.pass ?? null,
           start: params.get('start') !== 'no', notice };
}

// `href` with its query naming the program, the zoom, the centre (null for
// a view not moved) and the pass (null while the run goes on); `start` is
// dropped, as the link starts.
export function addressOf(href, { program, zoom, centre = null, pass }) {
  const address = new URL(href);
  address.searchParams.set('program', program);
  if (zoom !== 1) address.searchParams.set('zoom', Number(zoom.toFixed(4)));
  else address.searchParams.delete('zoom');
  if (centre !== null) address.searchParams.set('centre', `${Number(centre.x.toFixed(1))},${Number(centre.y.toFixed(1))}`);
  else address.searchParams.delete('centre');
  if (pass !== null) address.searchParams.set('pass', pass);
  else address.searchParams.delete('pass');
  address.searchParams.delete('start');
  return address.href;
}
