// Audio worklet that hands the microphone's samples (mono, the context's rate) to the page in blocks. A "flush"
// message sends what is left and answers "done", so that a recording ends with every sample it heard.
const BLOCK = 4096;

class PcmCapture extends AudioWorkletProcessor {
  constructor() {
    super();
    this.block = new Float32Array(BLOCK);
    this.filled = 0;
    this.finished = false;
    this.port.onmessage = (event) => {
      if (event.data !== 'flush') return;
      this.send();
      this.finished = true;
      this.port.postMessage({ done: true });
    };
  }

  send() {
    if (this.filled === 0) return;
    const samples = this.block.slice(0, this.filled);
    this.port.postMessage({ samples }, [samples.buffer]);
    this.filled = 0;
  }

  process(inputs) {
    if (this.finished) return false;
    const channels = inputs[0];
    if (!channels || channels.length === 0) return true;
    const [left, right] = channels;
    for (let i = 0; i < left.length; i += 1) {
      this.block[this.filled] = right ? (left[i] + right[i]) / 2 : left[i];
      this.filled += 1;
      if (this.filled === BLOCK) this.send();
    }
    return true;
  }
}

registerProcessor('pcm-capture', PcmCapture);
