// The audio-worklet recorder's own account of what it lost, in Chromium with its fake microphone (a steady tone):
// a whole recording holds as many samples as it lasted and reports no loss; a recording whose audio thread stops
// ends without waiting for ever, and says how much it lost instead of handing over a short file silently.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { useHarness } from './helpers/browser.js';

const harness = useHarness(async () => [{}, {
  args: ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
    '--autoplay-policy=no-user-gesture-required'],
}]);

/**
 * Records `durationMs` through the worklet; with `stallAfterMs` the audio context is suspended that long after
 * the start (the audio thread stops rendering) until after the stop. Resolves to the recording's length in ms,
 * its losses and the warnings the page logged.
 */
function recordThroughWorklet(page, { durationMs, stallAfterMs = null }) {
  return page.evaluate(async ({ durationMs: duration, stallAfterMs: stallAfter }) => {
    const warnings = [];
    const warn = console.warn;
    console.warn = (...parts) => {
      warnings.push(parts.join(' '));
      warn(...parts);
    };
    const { createRecorder, microphoneConstraints, warmPcmContext } = await import('/pipeline/recorders.js');
    const stream = await navigator.mediaDevices.getUserMedia(microphoneConstraints());
    const context = await warmPcmContext();
    const recorder = await createRecorder(stream, null);
    const stopped = new Promise((resolve) => { recorder.onstop = resolve; });
    const began = performance.now();
    recorder.start();
    const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
    if (stallAfter === null) {
      await pause(duration);
    } else {
      await pause(stallAfter);
      await context.suspend();
      await pause(duration - (performance.now() - began));
    }
    recorder.stop();
    const [wav] = await stopped;
    stream.getTracks().forEach((track) => track.stop());
    await context.resume();
    console.warn = warn;
    return {
      recordedMs: Math.round(((wav.size - 44) / 2 / context.sampleRate) * 1000),
      wallMs: Math.round(performance.now() - began),
      losses: recorder.losses,
      warnings,
    };
  }, { durationMs, stallAfterMs });
}

describe('the worklet recorder', () => {
  it('holds every sample of a whole recording and counts no loss', async () => {
    const page = await harness.open();
    const result = await recordThroughWorklet(page, { durationMs: 1500 });
    assert.equal(result.losses.lostMs, 0);
    assert.ok(result.recordedMs >= 1500 - 20, `recorded ${result.recordedMs} ms of 1500`);
    assert.deepEqual(result.warnings, []);
  });

  it('ends a recording whose audio thread stopped, and says how much of it was lost', async () => {
    const page = await harness.open();
    const result = await recordThroughWorklet(page, { durationMs: 1500, stallAfterMs: 500 });
    assert.ok(result.losses.lostMs >= 800, `lost ${result.losses.lostMs} ms`);
    assert.ok(result.recordedMs <= 1500 - 800, `recorded ${result.recordedMs} ms`);
    assert.equal(result.warnings.length, 1);
    assert.match(result.warnings[0], new RegExp(`^\\[capture\\] потеряно ${result.losses.lostMs} мс`));
  });
});
