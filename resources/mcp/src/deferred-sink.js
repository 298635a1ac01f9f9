// A sink for standard input whose real sink is still being loaded: the bytes that arrive meanwhile are kept, in
// order, and handed over as soon as it is there, so that nothing the client sent first is lost.
import { log } from './log.js';

/**
 * @param {Promise<{ write(chunk: Buffer): void, end(): void }>} loading
 * @returns {{ write(chunk: Buffer): void, end(): void }}
 */
export function deferredSink(loading) {
  let sink = null;
  let waiting = [];
  let ended = false;
  loading.then((loaded) => {
    sink = loaded;
    for (const chunk of waiting) sink.write(chunk);
    waiting = null;
    if (ended) sink.end();
  }, (error) => {
    log(`could not start: ${error.message}`);
    process.exit(1);
  });
  return {
    write(chunk) {
      if (sink) sink.write(chunk);
      else waiting.push(chunk);
    },
    end() {
      if (sink) sink.end();
      else ended = true;
    },
  };
}
