// The recording check of the capture proof, run inside the page in either web view. It records `durationMs` of
// the microphone with the page's own recorder (MediaRecorder, or the audio worklet where that cannot record WebM
// or Ogg), decodes the result and checks that it holds the known tone sequence without a hole: every tone
// follows its predecessor, every tone and gap has its length, and the decoded audio is as long as the recording.
// Self-contained (the drivers send its source text), with no line comments inside the function.

export const SAMPLE = Object.freeze({
  rate: 48000, leadMs: 300, tailMs: 300, toneMs: 150, gapMs: 50, amplitude: 0.5,
  frequencies: [600, 900, 1200, 1500, 1800, 2100],
});

export async function recordAndCheck({ durationMs, sample }) {
  const { chooseRecorderType, createRecorder, microphoneConstraints } = await import('/pipeline/recorders.js');
  const stream = await navigator.mediaDevices.getUserMedia(microphoneConstraints());
  const recorder = await createRecorder(stream, chooseRecorderType());
  const stopped = new Promise((resolve) => { recorder.onstop = resolve; });
  recorder.start();
  const began = performance.now();
  await new Promise((resolve) => { setTimeout(resolve, durationMs); });
  recorder.stop();
  const wallMs = performance.now() - began;
  const chunks = await stopped;
  stream.getTracks().forEach((track) => track.stop());
  const blob = new Blob(chunks, { type: recorder.mimeType });
  const result = { type: recorder.mimeType, bytes: blob.size, wallMs: Math.round(wallMs), problems: [] };
  if (blob.size === 0) {
    result.problems.push('empty recording');
    return result;
  }
  const context = new AudioContext();
  let audio;
  try {
    audio = await context.decodeAudioData(await blob.arrayBuffer());
  } finally {
    context.close().catch(() => {});
  }
  const samples = audio.getChannelData(0);
  const rate = audio.sampleRate;
  result.decodedMs = Math.round((samples.length / rate) * 1000);
  const frame = Math.round(rate / 100);
  const labels = [];
  for (let start = 0; start + frame <= samples.length; start += frame) {
    const amplitudes = sample.frequencies.map((f) => {
      const w = (2 * Math.PI * f) / rate;
      const coeff = 2 * Math.cos(w);
      let s1 = 0;
      let s2 = 0;
      for (let i = start; i < start + frame; i += 1) {
        const s0 = samples[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
      }
      return (2 * Math.sqrt(Math.max(0, s1 * s1 + s2 * s2 - coeff * s1 * s2))) / frame;
    });
    const best = amplitudes.indexOf(Math.max(...amplitudes));
    const others = amplitudes.filter((_, i) => i !== best);
    const clear = amplitudes[best] > sample.amplitude / 5 && amplitudes[best] > 2 * Math.max(...others);
    labels.push(clear ? best : -1);
  }
  const runs = [];
  for (const label of labels) {
    const last = runs[runs.length - 1];
    if (last && last.label === label) last.frames += 1;
    else runs.push({ label, frames: 1 });
  }
  const merged = [];
  for (const run of runs) {
    const last = merged[merged.length - 1];
    if (run.frames < 3 && last) last.frames += run.frames;
    else if (last && last.label === run.label) last.frames += run.frames;
    else merged.push({ ...run });
  }
  const n = sample.frequencies.length;
  const cycleGapMs = sample.tailMs + sample.leadMs;
  const tones = [];
  merged.forEach((run, index) => {
    if (run.label >= 0) tones.push({ ...run, index });
  });
  for (let k = 0; k < tones.length; k += 1) {
    const tone = tones[k];
    const inner = tone.index > 0 && tone.index < merged.length - 1;
    if (inner && Math.abs(tone.frames * 10 - sample.toneMs) > 40) {
      result.problems.push(`tone ${tone.label} lasts ${tone.frames * 10} ms`);
    }
    if (k === 0) continue;
    const previous = tones[k - 1];
    if (tone.label !== (previous.label + 1) % n) result.problems.push(`tone ${previous.label} → ${tone.label}`);
    const gapMs = merged.slice(previous.index + 1, tone.index).reduce((sum, run) => sum + run.frames * 10, 0);
    const wantedGap = tone.label === 0 ? cycleGapMs : sample.gapMs;
    if (Math.abs(gapMs - wantedGap) > 40) result.problems.push(`gap ${previous.label} → ${tone.label}: ${gapMs} ms`);
  }
  result.tones = tones.length;
  if (tones.length < n) result.problems.push(`only ${tones.length} tones`);
  if (result.decodedMs < wallMs - 200) result.problems.push(`decoded ${result.decodedMs} ms of ${result.wallMs} ms`);
  return result;
}
