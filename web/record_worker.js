// The web page (web/): a saved recording made off the page's thread, in a
// WebAssembly instance of this worker's own, which runs the program again
// from its start (web/page_main.cpp's orbits_record_*: the bytes orbits
// record makes of the same arguments). The page makes one worker a
// recording and ends it to cancel.
//
// The page sends { name, width, height, passes, every, sample }; the worker
// answers
//   { sample: { frames, first, bytes } }
//                       with `sample`: the recording's start only (at most
//                       kSamplePasses, and the first frame), for an
//                       estimate of its size: the bytes up to the first
//                       frame, and up to `frames` frames
//   { refused: text }   orbits record would not make it: its own words
//   { failed: true }    it could not be made (no memory, a fault)
//   { recorded: n }     n of the passes recorded so far (after each slice)
//   { bytes }           the GIF, a Uint8Array (its buffer transferred)
'use strict';

importScripts('orbits.js');

// Passes a slice: a progress report every few tenths of a second even at a
// frame a pass.
const kSlicePasses = 20000;
// A sample of the recording runs at most this many passes past its first
// frame.
const kSamplePasses = 20000;

onmessage = async ({ data }) => {
  let answer;
  try {
    answer = await record(data);
  } catch {
    answer = { failed: true };
  }
  postMessage(answer, answer.bytes ? [answer.bytes.buffer] : []);
};

// The recording's answer: refused, or its bytes; throws when it fails.
async function record({ name, width, height, passes, every, sample = false }) {
  const module = await OrbitsModule({ orbitsCanvas: { open() {}, put() {}, close() {} }, print() {}, printErr() {} });
  const refusal = module.UTF8ToString(module.ccall('orbits_record_refusal', 'number', ['string', 'number', 'number'],
                                                   [name, passes, every]));
  if (refusal !== '') return { refused: refusal };
  if (!module.ccall('orbits_record_start', 'number', ['string', 'number', 'number', 'number', 'number'],
                    [name, width, height, passes, every])) throw new Error('not started');
  if (sample) {
    let recorded = 0;
    const advance = (most) => {
      const before = recorded;
      recorded = module._orbits_record_advance(most);
      if (!(recorded > before)) throw new Error('failed');
    };
    while (module._orbits_record_frames() === 0) advance(every);
    const first = module._orbits_record_bytes();
    for (const end = Math.min(passes, recorded + kSamplePasses); recorded < end;) advance(end - recorded);
    return { sample: { frames: module._orbits_record_frames(), first, bytes: module._orbits_record_bytes() } };
  }
  for (let recorded = 0; recorded < passes;) {
    const before = recorded;
    recorded = module._orbits_record_advance(kSlicePasses);
    if (!(recorded > before)) throw new Error('failed');  // -1, or no pass recorded
    postMessage({ recorded });
  }
  if (!module._orbits_record_finish()) throw new Error('not whole');
  const at = module._orbits_recording();
  return { bytes: module.HEAPU8.slice(at, at + module._orbits_recording_size()) };
}
