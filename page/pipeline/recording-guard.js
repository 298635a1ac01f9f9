// The one rule every start request obeys (hotkey, Space, the record button): one recording at a time, from the
// moment a start begins until the stopped recording has been handed to its run, and none while a run works.
import { state } from '../shared/state.js';

export const mayStartRecording = () => !(state.isRecording || state.starting || state.stopping || state.isProcessing);
