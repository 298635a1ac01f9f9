// The page's one test seam. The UI tests replace these three entries: `start` and `stop` with a stand-in
// recorder that drives the interface states without a microphone (tests/ui/helpers/page-hooks.js), `rewarm`
// with a log of the re-warms the sign-in's wake-up asks for (tests/ui/helpers/auth-page.js). The page calls the
// recorder's start, stop and re-warm only through this record; everything else it calls directly.
import { rewarmMicrophone, startRecording, stopRecording } from './capture.js';

export const recorderSeam = {
  /** A start request: `byHotkey` for the push-to-talk hotkey, else Space or the record button. */
  start: ({ byHotkey = false } = {}) => startRecording({ viaHotkey: byHotkey }),
  stop: () => stopRecording(),
  /** Warming the microphone again after the system slept; `reason` goes to the diagnostic log. */
  rewarm: (reason) => rewarmMicrophone(reason),
};
