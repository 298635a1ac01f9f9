// Cuts a byte stream into lines at LF. A line may arrive over several chunks, and a chunk may end inside a
// multi-byte UTF-8 character, so lines are kept as bytes until their LF arrives.
const LF = 0x0a;

export class LineSplitter {
  #pending = [];

  /** @returns {Buffer[]} the lines completed by this chunk, without their LF */
  push(chunk) {
    const lines = [];
    let start = 0;
    for (let end = chunk.indexOf(LF); end !== -1; end = chunk.indexOf(LF, start)) {
      this.#pending.push(chunk.subarray(start, end));
      lines.push(Buffer.concat(this.#pending));
      this.#pending = [];
      start = end + 1;
    }
    if (start < chunk.length) this.#pending.push(chunk.subarray(start));
    return lines;
  }

  /** @returns {Buffer | null} what came after the last LF, once the input has ended */
  finish() {
    const rest = this.#pending.length > 0 ? Buffer.concat(this.#pending) : null;
    this.#pending = [];
    return rest;
  }
}
