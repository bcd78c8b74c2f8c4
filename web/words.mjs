// The web page (web/): numbers, times and sizes as the page writes them,
// one way everywhere. No DOM.

// A count: 4,248.
export const count = (n) => n.toLocaleString('en');

// A time: "less than a second", "40 seconds", "12 minutes", "3 hours
// 5 minutes", "39 days".
export function sayDuration(ms) {
  const plural = (n, unit) => `${n} ${unit}${n === 1 ? '' : 's'}`;
  const s = Math.round(ms / 1000);
  if (s < 1) return 'less than a second';
  if (s < 60) return plural(s, 'second');
  const min = Math.round(s / 60);
  if (min < 60) return plural(min, 'minute');
  const h = Math.floor(min / 60);
  if (h < 48) return plural(h, 'hour') + (min % 60 ? ' ' + plural(min % 60, 'minute') : '');
  return plural(Math.round(h / 24), 'day');
}

// A size in bytes, to three figures: "900 bytes", "12.3 kB", "20.9 MB".
export function sayBytes(bytes) {
  if (bytes < 999.5) return `${Math.round(bytes)} bytes`;
  const units = [['kB', 1e3], ['MB', 1e6], ['GB', 1e9]];
  const [unit, size] = units.find(([, size]) => bytes / size < 999.5) ?? units[units.length - 1];
  return `${Number((bytes / size).toPrecision(3))} ${unit}`;
}
