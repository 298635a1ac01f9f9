// Audio worklet that hands the microphone's samples (its first channel, at the context's rate) to the page in blocks, counting
// what it rendered so that the page can tell a block that never came. A quantum in which the source gave no input
// is recorded as silence and counted: the recording keeps its length, and such a gap is told from a quiet room.
// A "flush" message names how many frames the recording should hold (its wall-clock length): the worklet goes on
// until its render has caught up with that, sends what is left and answers "done" with its counts.
const BLOCK = 4096;

class PcmCapture extends AudioWorkletProcessor {
  constructor() {
    super();
    this.block = new Float32Array(BLOCK);
    this.filled = 0;
    this.frames = 0;
    this.missing = 0;
    this.heard = false;
    this.until = null;
    this.finished = false;
    this.port.onmessage = ({ data }) => {
      if (data?.flush) this.until = data.frames;
    };
  }

  send() {
    if (this.filled === 0) return;
    const samples = this.block.slice(0, this.filled);
    this.port.postMessage({ samples }, [samples.buffer]);
    this.filled = 0;
  }

  process(inputs, outputs) {
    if (this.finished) return false;
    // The first channel alone: WebKit queues each channel of the microphone apart, and under load one falls a few
    // milliseconds behind the other; a mix of the two then cancels whole frequencies (a tone heard at a sixth of
    // its level for as long as the skew lasts).
    const [first] = inputs[0] ?? [];
    const length = first?.length ?? outputs[0]?.[0]?.length ?? 128;
    // Before the source's first input the recording has not begun; after it, a quantum without input is a gap.
    if (first) this.heard = true;
    else if (!this.heard) return true;
    else this.missing += length;
    for (let i = 0; i < length; i += 1) {
      this.block[this.filled] = first ? first[i] : 0;
      this.filled += 1;
      if (this.filled === BLOCK) this.send();
    }
    this.frames += length;
    if (this.until !== null && this.frames >= this.until) {
      this.send();
      this.finished = true;
      this.port.postMessage({ done: true, frames: this.frames, missing: this.missing });
    }
    return true;
  }
}

registerProcessor('pcm-capture', PcmCapture);
