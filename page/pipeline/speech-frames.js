// The energy detector shared by the trimming and the cutting of long recordings into pieces: RMS over frames, a
// fixed speech threshold and the shortest run that counts as speech. No DOM here.

export const THRESHOLD = 0.015;
export const MIN_RUN = 3;

/** RMS of every whole frame; a trailing part shorter than a frame is not analysed. */
export function frameLevels(samples, frameSize) {
  const frames = frameSize > 0 ? Math.floor(samples.length / frameSize) : 0;
  const levels = new Float64Array(frames);
  for (let f = 0; f < frames; f += 1) {
    let sum = 0;
    for (let i = f * frameSize, end = i + frameSize; i < end; i += 1) sum += samples[i] * samples[i];
    levels[f] = Math.sqrt(sum / frameSize);
  }
  return levels;
}

/**
 * First and last frame of the runs of at least MIN_RUN speech frames; shorter runs (a click) are ignored.
 * Answers null when there is no such run.
 */
export function speechFrameSpan(levels) {
  let first = -1;
  let last = -1;
  let runStart = -1;
  for (let f = 0; f <= levels.length; f += 1) {
    const speech = f < levels.length && levels[f] > THRESHOLD;
    if (speech && runStart < 0) runStart = f;
    if (!speech && runStart >= 0) {
      if (f - runStart >= MIN_RUN) {
        if (first < 0) first = runStart;
        last = f - 1;
      }
      runStart = -1;
    }
  }
  return first < 0 ? null : { first, last };
}
