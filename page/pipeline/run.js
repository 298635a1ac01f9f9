// The dictation run. The capture half (processAudio) takes the snapshot that must not change later: the
// application context, the audio and its trimmed form. The network half (runPipeline) can run again and again on
// that pending run; a retry reuses the transcription once it was obtained. Where the run stands is the
// dictation's (dictation.js): a run that fails ends there as failed, and the error bar draws it.
import { pushHistory } from '../personal/history.js';
import { debugLog, isDebug } from '../shared/diagnostics.js';
import { invoke } from '../shared/host.js';
import { t } from '../shared/i18n/index.js';
import { state } from '../shared/state.js';
import { showToast } from '../shared/toast.js';
import { setUIState } from '../shared/ui-state.js';
import { chatInParts } from './chat-parts.js';
import { workerChat, workerTranscribe } from './cloud.js';
import { pasteText } from './delivery.js';
import { moveDictation, setPendingRun } from './dictation.js';
import { looksLikeGarbage } from './guard.js';
import { tellNoLanguageModel, withLanguageModel } from './language-model.js';
import { makeNetError } from './net-error.js';
import { transcribePieces } from './pieces.js';
import { getSystemPrompt, rewritingMessage, translateText } from './prompts.js';
import { trimSilence } from './trim.js';

export const SHORTEST_RECORDING_MS = 350;
export const SMALLEST_AUDIO_BYTES = 1000;
const REWRITING_TEMPERATURE = 0.3;

/** The file name of an untrimmed recording, after its container. */
export function recordingName(mimeType) {
  const match = /^audio\/(webm|ogg|wav|mp4)/.exec(mimeType ?? '');
  return `audio.${match ? match[1] : 'webm'}`;
}

function endIdle(toastKey) {
  if (toastKey) showToast(t(toastKey), 'error');
  setUIState('idle');
  moveDictation('idle');
}

async function applicationContext() {
  let context = 'other';
  try {
    context = (await invoke('get_active_app_context')) || 'other';
  } catch {
    // Unknown context: no tone hint.
  }
  // The override never turns a password field into anything else.
  if (state.forceTechContext && context !== 'password') context = 'code';
  return context;
}

/**
 * Takes a stopped recording's chunks (Blobs, or the host's byte arrays) and runs the dictation on them; the
 * dictation is processing.
 */
export async function processAudio(chunks, durationMs, mimeType) {
  state.perfP0 = performance.now();
  let run;
  try {
    if (!chunks?.length || durationMs < SHORTEST_RECORDING_MS) {
      endIdle();
      return;
    }
    // Asked now, before the capsule could take the focus, and answered while the recording is trimmed; a later
    // Retry keeps this one.
    const contextAsked = applicationContext();
    const type = mimeType || 'audio/webm';
    if (chunks.reduce((sum, chunk) => sum + (chunk.size ?? chunk.length), 0) < SMALLEST_AUDIO_BYTES) {
      endIdle('toast.tooShort');
      return;
    }
    const [appContext, trimmed] = await Promise.all([contextAsked, trimSilence(chunks)]);
    if (trimmed?.empty) {
      endIdle('toast.noSpeech');
      return;
    }
    run = {
      pieces: trimmed?.pieces
        ? trimmed.pieces.map((blob) => ({ blob, name: 'audio.wav' }))
        : [{ blob: new Blob(chunks, { type }), name: recordingName(type) }],
      pieceResults: [],
      appContext,
      durationMs: durationMs || 0,
      rawText: null,
      lang: null,
    };
  } catch (err) {
    console.warn('[pipeline] запись не обработана:', err);
    endIdle();
    return;
  }
  await setPendingRun(run);
  await runPipeline(run);
}

function logTranscription(tr, ms) {
  if (!isDebug()) return;
  console.log(`[diag] транскрипция ${ms.toFixed(0)} мс:`, JSON.stringify(tr?.text), 'lang', tr?.language,
    'duration', tr?.duration);
  for (const s of Array.isArray(tr?.segments) ? tr.segments : []) {
    console.log('[diag] сегмент', JSON.stringify(s?.text), 'no_speech_prob', s?.no_speech_prob,
      'avg_logprob', s?.avg_logprob, 'compression_ratio', s?.compression_ratio);
  }
}

/** 16 kHz mono 16-bit WAV: 32 bytes a millisecond after the 44-byte header. */
const WAV_BYTES_PER_MS = 32;

/**
 * A piece's length, for its time limit: a WAV piece's from its size (at most the whole recording), anything else
 * (an untrimmed recording) as recorded.
 */
function pieceDurationMs(blob, name, recordingMs) {
  if (!name.endsWith('.wav')) return recordingMs;
  return Math.min(recordingMs, Math.max(0, blob.size - 44) / WAV_BYTES_PER_MS);
}

async function sendPiece(blob, name, recordingMs) {
  const t0 = performance.now();
  const tr = await workerTranscribe(blob, name, { durationMs: pieceDurationMs(blob, name, recordingMs) });
  logTranscription(tr, performance.now() - t0);
  return tr;
}

/**
 * Transcribes the pending audio once, piece by piece; a rejected text is not stored, so a retry starts from the
 * audio, and the pieces already transcribed are not sent again.
 */
async function transcribe(pending) {
  const { rawText, language } = await transcribePieces(pending, {
    send: (blob, name) => sendPiece(blob, name, pending.durationMs),
    reject: looksLikeGarbage,
    fail: makeNetError,
    onReject: (reason, text) => debugLog(`[guard] отклонено (${reason}):`, text.slice(0, 80)),
  });
  pending.lang = language || state.language || 'ru';
  pending.rawText = rawText;
}

async function rewrite(rawText, appContext) {
  if (state.aiMode === 'none') return rawText;
  const t0 = performance.now();
  const systemPrompt = getSystemPrompt(appContext);
  const answer = await chatInParts(rawText, (part) => workerChat([
    { role: 'system', content: systemPrompt },
    { role: 'user', content: rewritingMessage(part) },
  ], { temperature: REWRITING_TEMPERATURE }));
  debugLog(`[perf] переписывание ${(performance.now() - t0).toFixed(0)} мс:`, answer);
  return answer;
}

async function translate(text) {
  // In the custom mode the user's own instruction decides about translating.
  if (!state.translate || state.aiMode === 'custom') return text;
  const translated = await translateText(text, state.translateLang);
  debugLog('[diag] перевод:', translated);
  return translated;
}

/**
 * Turns a pending run into text and delivers it; the dictation is processing. A failure keeps the run, with the
 * transcript once obtained, as the failed dictation's.
 */
export async function runPipeline(run) {
  if (!run) {
    endIdle();
    return;
  }
  if (navigator.onLine === false) {
    await moveDictation('failed', { failure: makeNetError('offline') });
    return;
  }
  let delivered;
  try {
    if (run.rawText === null || run.rawText === undefined) await transcribe(run);
    delivered = await withLanguageModel(run.rawText,
      async (spoken) => translate(await rewrite(spoken, run.appContext)));
  } catch (err) {
    console.warn('[pipeline] ошибка:', err);
    await moveDictation('failed', { failure: err });
    return;
  }
  await moveDictation('delivering');
  const { text, tell } = delivered;
  const { rawText, lang } = run;
  // The history and the agent's hand-over wait until the paste is asked for, not for its end.
  const handOver = () => {
    pushHistory({ text, raw_text: rawText, lang, mode: state.aiMode });
    invoke('send_to_mcp', {
      text, rawText, aiMode: state.aiMode, language: lang, durationMs: run.durationMs,
      appContext: run.appContext,
    }).catch((err) => console.warn('[MCP] send_to_mcp:', err));
  };
  if (await pasteText(text, { whenAsked: handOver })) {
    if (tell) tellNoLanguageModel();
    else showToast(t('toast.pastedOk'), 'success');
  }
  debugLog(`[perf] запись → вставка ${(performance.now() - state.perfP0).toFixed(0)} мс`);
  setUIState('idle');
  moveDictation('idle');
}
