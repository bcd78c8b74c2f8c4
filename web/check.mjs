// The web page (web/): the check of a browser, as arithmetic. The site
// holds the native build's fingerprints of every program's trajectory
// (check.txt: lines "program pass hash", `orbits trace --format hash`'s,
// made when the site was built); the page computes its own for the same
// passes in this browser. No DOM.

// check.txt read: Map program -> [[pass, hash], ...] in order, or null when
// the file is not whole: a line that is not "program pass hash", or one of
// `programs` missing or with fewer than two passes.
export function readFingerprints(text, programs = []) {
  const all = new Map();
  for (const line of text.split('\n')) {
    if (!line.trim()) continue;
    const [program, pass, hash, more] = line.trim().split(/\s+/);
    if (!/^\d+$/.test(pass ?? '') || !hash || more !== undefined) return null;
    if (!all.has(program)) all.set(program, []);
    all.get(program).push([Number(pass), hash]);
  }
  return programs.every((p) => all.get(p)?.length >= 2) ? all : null;
}

// The browser's lines ("pass hash", as orbits_check gives them) against
// the native build's: { same: true, passes } (the last pass checked), or
// { same: false, after, at }: the fingerprints agree at pass `after` (null
// where they differ from the start) and first differ at pass `at`.
export function compare(native, lines) {
  const here = new Map(lines.trim().split('\n').map((l) => l.split(' ')).map(([p, h]) => [Number(p), h]));
  let after = null;
  for (const [pass, hash] of native) {
    if (here.get(pass) !== hash) return { same: false, after, at: pass };
    after = pass;
  }
  return { same: true, passes: after };
}
