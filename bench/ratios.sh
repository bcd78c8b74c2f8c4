#!/usr/bin/env bash
# Runs the benchmarks and prints the figures and ratios that the goals are
# stated in: bench/ratios.sh [BUILD_DIR [SOFT_BUILD_DIR [WEB_BUILD_DIR]]]; the
# second, a build with ORBITS_ARITHMETIC=soft, adds the software step against
# the x87 one, in time and in instructions (bench/instructions_per_step.sh),
# and the operations of the step's own type (soft::Fast) beside the software
# Extended's; the third, the web build (scripts/build-web.sh), adds its step
# under node, the page's "Go to pass 1,000,000" in Chromium and how long the
# page keeps anyone waiting while it saves a recording of 3,000,000 passes.
# Window benchmarks and the idle cost of the programs run on a private Xvfb
# started here.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
soft=${2:-}
web=${3:-}
source scripts/xvfb.sh
start_private_display
json() { "$build/bench/$1" --benchmark_format=json "${@:2}" 2>/dev/null | sed -n '/^{/,$p'; }
t=$(mktemp -d)
json step_benchmark --benchmark_repetitions=7 --benchmark_report_aggregates_only=true >"$t/step"
reps="--benchmark_repetitions=5 --benchmark_report_aggregates_only=true"
"$build/bench/graph_benchmark_headless" --benchmark_format=json $reps >"$t/gh.raw" 2>/dev/null
"$build/bench/graph_benchmark_window" --benchmark_format=json $reps >"$t/gw.raw" 2>/dev/null
sed -n '/^{/,$p' "$t/gh.raw" >"$t/gh"; sed -n '/^{/,$p' "$t/gw.raw" >"$t/gw"
json pass_benchmark --benchmark_repetitions=3 --benchmark_report_aggregates_only=true </dev/null >"$t/pass"
json operation_benchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >"$t/ops.x87"
if [ -n "$soft" ]; then
  "$soft/bench/operation_benchmark" --benchmark_format=json --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | sed -n '/^{/,$p' >"$t/ops.soft"
  # The two builds' exact steps, run alternately, three times each.
  for i in 1 2 3; do
    json step_benchmark --benchmark_filter=ExactOverBinary64 >"$t/x87.$i"
    "$soft/bench/step_benchmark" --benchmark_filter=ExactOverBinary64 --benchmark_format=json 2>/dev/null |
      sed -n '/^{/,$p' >"$t/soft.$i"
  done
fi
python3 - "$t" <<'PY'
import json, sys, re, os, statistics
t = sys.argv[1]
def operations(kind):
    # ns per operation, the median of the repetitions; a square root's chain
    # less the addition it needs.
    ns = {b["run_name"]: b["cpu_time"] / 64 for b in json.load(open(f"{t}/ops.{kind}"))["benchmarks"]
          if b.get("aggregate_name") == "median"}
    for prefix in ("", "Fast"):
        if f"{prefix}Chain/sqrt_with_add" in ns:
            ns[f"{prefix}Chain/sqrt"] = ns[f"{prefix}Chain/sqrt_with_add"] - ns[f"{prefix}Chain/sqrt_glue_add"]
    return ns
kinds = [k for k in ("x87", "soft") if os.path.exists(f"{t}/ops.{k}")]
ops = {k: operations(k) for k in kinds}
# The software build's step type (soft::Fast) beside it, as a kind of its own.
if "soft" in ops and "FastChain/add" in ops["soft"]:
    ops["fast"] = {name[len("Fast"):]: v for name, v in ops["soft"].items() if name.startswith("Fast")}
    kinds.append("fast")
# The goals (ns) for the chains of the step's own type (fast). The div chain
# is x <- operand / x (a divisor of 64 significant bits: Fast's general
# quotient); div64's is x <- x / operand, a binary64 divisor, as every
# divisor of a step. Both rows show the same independent figure, whose
# divisors are binary64 values.
goals = {"add": 6.5, "div64": 10, "sqrt": 20}
print("operations (ns), random normal operands: a dependent chain / independent ones" +
      "".join(f"   [{k}]" for k in kinds) + "   (goal for the fast chain)")
for op in ("add", "mul", "div", "div64", "sqrt"):
    chain = "div_by_binary64" if op == "div64" else op
    independent = "div" if op == "div64" else op
    cells = "".join(f"   {ops[k][f'Chain/{chain}']:5.1f} / {ops[k][f'Independent/{independent}']:5.1f}" for k in kinds)
    goal = f"   (<= {goals[op]})" if op in goals else ""
    print(f"  {op:5}{cells}{goal}")
if os.path.exists(f"{t}/soft.1"):
    print("software step against the x87 step (ns), the two builds alternately, median of 3 (goal <= 8x)")
    for m in ("spatial", "planar"):
        side = {k: statistics.median(next(b["a_ns"] for b in json.load(open(f"{t}/{k}.{i}"))["benchmarks"]
                                          if b["name"] == f"ExactOverBinary64/{m}") for i in (1, 2, 3))
                for k in ("x87", "soft")}
        print(f"  {m:8}        {side['soft']:7.1f} / {side['x87']:7.1f}   ratio {side['soft'] / side['x87']:.1f}")
    # What bounds it: the step's operations (counted from the code) at the
    # software type's measured costs, independent and dependent, with no
    # loads, stores, conversions to binary64 or anything else.
    counts = {"spatial": {"add": 168, "mul": 168, "div": 48, "sqrt": 12},
              "planar": {"add": 108, "mul": 116, "div": 32, "sqrt": 12}}
    print("  the step's operations alone at the software costs above, independent / dependent (ns), and as"
          " times the x87 step")
    for m in ("spatial", "planar"):
        x87 = statistics.median(next(b["a_ns"] for b in json.load(open(f"{t}/x87.{i}"))["benchmarks"]
                                     if b["name"] == f"ExactOverBinary64/{m}") for i in (1, 2, 3))
        # The step's own type where its figures are there (its divisions by
        # binary64 values), else the software Extended's.
        step_ops = ops.get("fast", ops["soft"])
        name = {"Chain/div": "Chain/div_by_binary64"} if "fast" in ops else {}
        alone = {kind: sum(n * step_ops[name.get(f"{kind}/{op}", f"{kind}/{op}")] for op, n in counts[m].items())
                 for kind in ("Independent", "Chain")}
        print(f"  {m:8}        {alone['Independent']:7.1f} / {alone['Chain']:7.1f}   "
              f"{alone['Independent'] / x87:.1f}x / {alone['Chain'] / x87:.1f}x the x87 step")
def load(n):
    # Repeated benchmarks: the median of the repetitions.
    out = {}
    for b in json.load(open(f"{t}/{n}"))['benchmarks']:
        if b.get('run_type') == 'aggregate' and b.get('aggregate_name') != 'median':
            continue
        out[b.get('run_name', b['name'])] = b
    return out
step, gh, gw, passes = (load(n) for n in ("step", "gh", "gw", "pass"))
print("step (ns), measured alternately in one run, median of 7: exact / binary64")
for m in ("spatial", "planar"):
    r = step[f"ExactOverBinary64/{m}"]
    print(f"  {m:8}        {r['a_ns']:7.1f} / {r['b_ns']:7.1f}   ratio {r['ratio']:.2f} (goal <= 1.25)")
print("render pass vs the bare exact step (ns), alternately in one run")
for m in ("spatial", "planar"):
    r = step[f"RenderPassOverStep/{m}"]
    print(f"  {m:8}        {r['a_ns']:7.1f} / {r['b_ns']:7.1f}   drawing adds {100 * (r['ratio'] - 1):.0f}% (goal <= 15%)")
print("Graph calls, window up (through the lock) vs headless (no lock, no thread) (ns)")
for n in ("PutPixelThroughTheLock", "DotThroughTheLock"):
    w, h = gw[n]["cpu_time"], gh[n]["cpu_time"]
    print(f"  {n:24} {w:6.1f} / {h:6.1f}   ratio {w / h:.2f} (goal < 1000 ns)")
init = re.search(r"InitGraph took ([0-9.]+) ms", open(f"{t}/gw.raw").read()).group(1)
print(f"InitGraph under the X server: {init} ms (goal < 200 ms)")
print("program pass with the window up")
for m in ("spatial", "planar"):
    o = passes[f"PassOverhead/{m}"]["cpu_time"]
    l = passes[f"LoopWithDelay/{m}/min_time:2.000/real_time"]
    print(f"  {m:8} overhead {o / 1000:.2f} us (goal < 5 us); passes at {100 * l['of_ideal_rate']:.1f}% of the ideal rate (goal >= 90%)")
PY

python3 - "$build" "$t" <<'PY'
# What a running program costs the machine: the CPU time of its threads
# (from the scheduler's own count, not the tick-sampled one) over 10 s, as a
# share of one core; beside it, the same loop with nothing but the pause, which
# no program can go below. And the peak memory of a large render against the
# surface's own bytes.
import os, resource, subprocess, sys, time
build, t = sys.argv[1], sys.argv[2]
def threads(pid):
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        out[tid] = int(open(f"/proc/{pid}/task/{tid}/schedstat").read().split()[0])
    return out
def share(command):
    keys_r, keys_w = os.pipe()
    p = subprocess.Popen(command, stdin=keys_r)
    time.sleep(1.0)  # past the window's opening
    a, w0 = threads(p.pid), time.monotonic()
    time.sleep(10.0)
    b, w1 = threads(p.pid), time.monotonic()
    os.write(keys_w, b"q")
    p.wait()
    os.close(keys_r), os.close(keys_w)
    main = str(p.pid)
    cost = {tid: (b[tid] - a.get(tid, 0)) / 1e9 / (w1 - w0) * 100 for tid in b}
    return sum(cost.values()), cost.get(main, 0), sum(v for k, v in cost.items() if k != main)
# 17 ms: one wake a display frame, which is what a window thread showing a
# running program's changes cannot do with less.
floor = {ms: share([f"{build}/bench/delay_floor", str(ms)])[0] for ms in (1, 3, 17)}
print("a running program's CPU over 10 s, share of one core: all / program thread / window thread,"
      " and all above the pause alone (goal <= +0.3 points)")
print(f"  (a loop that only wakes once a display frame, 17 ms: {floor[17]:.2f}%)")
# The programs and their model, as the tool lists them from the catalogue.
programs = [line.split() for line in subprocess.run([f"{build}/orbits", "list"], capture_output=True, text=True,
                                                    check=True).stdout.splitlines()]
for name, model in programs:
    total, main, window = share([f"{build}/{name}"])
    ms = 1 if model == "spatial" else 3
    print(f"  {name}  {total:5.2f}% / {main:5.2f}% / {window:5.2f}%   the {ms} ms pause alone {floor[ms]:.2f}%:"
          f" {total - floor[ms]:+.2f} points")
# Recording against rendering the same passes (goal: at most 1.5x), the two
# commands run alternately in one run, the median of five each.
print("record --every 100 vs render of the same 20000 passes, 1920x1080 (goal <= 1.5x)")
for name in ("orbit3d-a", "orbit2d-a"):
    times = {"record": [], "render": []}
    for _ in range(5):
        for kind, extra, out in (("record", ["--every", "100"], "r.gif"), ("render", [], "r.png")):
            w0 = time.monotonic()
            subprocess.run([f"{build}/orbits", kind, name, "--passes", "20000", *extra, "--quiet",
                            "--output", f"{t}/{out}"], check=True)
            times[kind].append(time.monotonic() - w0)
    rec, ren = (sorted(times[k])[2] for k in ("record", "render"))
    print(f"  {name}  {1000 * rec:6.1f} ms / {1000 * ren:6.1f} ms   ratio {rec / ren:.2f}")
side = 8000
# In a process of its own, so that its children are the render alone.
peak = int(subprocess.run([sys.executable, "-c", f"""
import resource, subprocess
subprocess.run(["{build}/orbits", "render", "orbit3d-a", "--passes", "100", "--size", "{side}x{side}",
                "--output", "{t}/big.png"], check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024)"""], capture_output=True, text=True,
                          check=True).stdout)
print(f"render {side}x{side}: peak memory {peak / 1e6:.0f} MB, {peak / side / side:.2f}x the surface (goal <= 1.3x)")
PY
if [ -n "$soft" ]; then
  # The software step counted in instructions (cachegrind), beside the x87's.
  if command -v valgrind >/dev/null; then
    bench/instructions_per_step.sh "$build" "$soft"
  else
    echo "(the instructions per step need valgrind)"
  fi
fi
if [ -n "$web" ]; then
  # The web build's step under node: 300000 steps less 1000 (node's start and
  # the module's load), the median of three.
  echo "the web build's step under node (us), median of 3 (goal: planar <= 1.5)"
  for program in orbit3d-a orbit2d-a; do
    per=()
    for i in 1 2 3; do
      a=$( { TIMEFORMAT=%R; time node "$web/orbits.js" trace "$program" --steps 1000 --every 1000 >/dev/null; } 2>&1)
      b=$( { TIMEFORMAT=%R; time node "$web/orbits.js" trace "$program" --steps 300000 --every 300000 >/dev/null; } 2>&1)
      per+=("$(python3 -c "print(($b - $a) / 299000 * 1e6)")")
    done
    printf '  %-10s %s\n' "$program" "$(printf '%s\n' "${per[@]}" | sort -n | sed -n 2p | xargs printf '%.2f')"
  done
  if [ -d tests/web/node_modules/puppeteer-core ] && [ -x /usr/bin/chromium ]; then
    node bench/page_goto.mjs "$web/site"
    node bench/page_record.mjs "$web/site"
  else
    echo "(the page's go-to and recording figures need chromium and npm ci --prefix tests/web)"
  fi
fi
rm -rf "$t"
