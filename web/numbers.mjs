// The web page (web/): the numbers behind the picture, from the exact
// state. No DOM: page.js gives the values the WebAssembly side reads out
// (orbits_values: N, the step, the coefficients, the state) and shows what
// this makes of them.
//
// The force model: each body is accelerated by C r / |r|^3 toward the
// centre (C, the central coefficient, is negative: a pull) and by
// G (r_other - r) / d^3 toward the other body (G > 0 a pull, G < 0 a push),
// d the distance between them; the bodies have no mass of their own (the
// coefficients are accelerations). Where both bodies feel the same G the
// forces between them are equal and opposite and the motion keeps
//   E = |v1|^2 / 2 + |v2|^2 / 2 + C / r1 + C / r2 - G / d
// (the acceleration is minus the gradient of the potential: of C / r for
// the centre, d/dr (C / r) = -C / r^2; of -G / d between the bodies) and
// the angular momentum about the centre, L = r1 x v1 + r2 x v2 (the centre's
// pull and the pair's are along the lines through the centre and between
// the bodies: no torque in all). Where the two couplings differ neither is
// kept. The integration keeps them to within its own error: their drift
// since pass 0 is shown beside them.

// The numbers of one state: { passes, time, bodies: [{ position, velocity }]
// (each [x, y] or [x, y, z]), r1, r2, d, equal (whether the couplings are),
// couplings: [G1, G2], energy and momentum (L: a number in the plane, [x,
// y, z] in space), or null where the couplings differ }.
export function numbersOf(values, passes) {
  const [n, step, central, g1, g2] = values;
  const s = values.slice(5, 5 + n);
  const dims = n / 4;
  // Components in the state vector's order: each coordinate, then its velocity.
  const body = (b) => ({ position: Array.from({ length: dims }, (_, i) => s[b * 2 * dims + 2 * i]),
                         velocity: Array.from({ length: dims }, (_, i) => s[b * 2 * dims + 2 * i + 1]) });
  const bodies = [body(0), body(1)];
  const length = (v) => Math.hypot(...v);
  const r1 = length(bodies[0].position), r2 = length(bodies[1].position);
  const d = length(bodies[1].position.map((c, i) => c - bodies[0].position[i]));
  const equal = g1 === g2;
  const square = (v) => v.reduce((sum, c) => sum + c * c, 0);
  const cross = (a, b) => (dims === 2 ? a[0] * b[1] - a[1] * b[0]
    : [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]);
  const plus = (a, b) => (dims === 2 ? a + b : a.map((c, i) => c + b[i]));
  return {
    passes, time: passes * step, bodies, r1, r2, d, equal, couplings: [g1, g2],
    energy: equal ? square(bodies[0].velocity) / 2 + square(bodies[1].velocity) / 2 + central / r1 + central / r2 -
                    g1 / d : null,
    momentum: equal ? plus(cross(bodies[0].position, bodies[0].velocity), cross(bodies[1].position, bodies[1].velocity))
      : null,
  };
}

// A number as exactly as binary64 holds it, in the fewest digits that read
// back to the same bits.
export const exact = (v) => String(v);

// A program in words, from its catalogue row's values (orbits_row): its
// forces and its starting state, as the page says it beside the chooser.
export function describe(values) {
  const [, , central, g1, g2] = values;
  const start = numbersOf(values, 0);
  const point = (v) => '(' + v.map(exact).join(', ') + ')';
  const strength = (g) => exact(Math.abs(g));
  const pull = (g, who, other) => (g > 0 ? `${who} is pulled toward ${other} with ${strength(g)}`
    : g < 0 ? `${who} is pushed away from ${other} with ${strength(g)}` : `${who} feels nothing of ${other}`);
  let forces;
  if (g1 === g2 && g1 === 0) forces = 'The bodies do not feel each other: each moves about the centre alone.';
  else if (g1 === g2) forces = `The bodies ${g1 > 0 ? 'pull each other' : 'push each other away'} with ${strength(g1)}.`;
  else forces = `${pull(g1, 'Body 1', 'body 2')}; ${pull(g2, 'body 2', 'body 1')}.`;
  const [b1, b2] = start.bodies;
  return `The centre pulls each body with ${strength(central)}. ${forces} Body 1 starts at ${point(b1.position)}, ` +
         `moving ${point(b1.velocity)}; body 2 at ${point(b2.position)}, moving ${point(b2.velocity)}.`;
}
