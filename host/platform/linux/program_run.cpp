/*
 * Starts a child through GLib and makes the asynchronous communicate call blocking by iterating a
 * private main context until its callback has run. A Run on the caller's stack is the state shared
 * by the completion callback and the timer, so the loop may end only on completion, even after a
 * timeout. Collected output is turned into strings before any result is chosen.
 */
#include "platform/linux/program_run.h"

#include <gio/gio.h>

#include "platform/linux/glib_ptr.h"

namespace murmelo::platform {
namespace {

struct MainContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};

struct Run {
  bool finished = false;
  bool timed_out = false;
  GBytes* output = nullptr;
  GBytes* errors = nullptr;
  GError* error = nullptr;
};

// Takes over the caller's reference and releases it. Null means the stream was not piped; GLib may
// also give a null data pointer for zero bytes, hence the empty literal.
std::string text_of(GBytes* bytes) {
  if (bytes == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

}  // namespace

Result<ProgramOutcome> run_program(const std::vector<std::string>& arguments, const std::string* input,
                                   std::chrono::milliseconds patience, bool read_output) {
  // Holds borrowed pointers, so `arguments` must stay unchanged until the spawn; it must not be
  // empty either, since the failure texts use its first element.
  std::vector<const char*> argv;
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const int flags = (input != nullptr ? G_SUBPROCESS_FLAGS_STDIN_PIPE : G_SUBPROCESS_FLAGS_STDIN_INHERIT) |
                    (read_output ? G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE
                                 : G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  GError* spawn_error = nullptr;
  GObjectPtr<GSubprocess> process(
      g_subprocess_newv(argv.data(), static_cast<GSubprocessFlags>(flags), &spawn_error));
  if (!process) {
    GErrorPtr owned(spawn_error);
    return fail(arguments.front() + ": " + owned->message);
  }

  // A private main context: this runs on whatever thread asks, never on the event loop's own.
  std::unique_ptr<GMainContext, MainContextUnref> context(g_main_context_new());
  // This must come before the asynchronous call: GLib delivers a completion to the context that
  // was the thread's default when the call began. Otherwise the loop below would wait for a
  // callback that goes elsewhere.
  g_main_context_push_thread_default(context.get());
  GObjectPtr<GCancellable> cancel(g_cancellable_new());
  GBytes* stdin_bytes = input != nullptr ? g_bytes_new(input->data(), input->size()) : nullptr;
  Run run;
  g_subprocess_communicate_async(
      process.get(), stdin_bytes, cancel.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<Run*>(data);
        g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &state->output, &state->errors,
                                        &state->error);
        state->finished = true;
      },
      &run);
  if (stdin_bytes != nullptr) g_bytes_unref(stdin_bytes);
  GSource* timer = g_timeout_source_new(static_cast<guint>(patience.count()));
  g_source_set_callback(
      timer,
      +[](gpointer data) -> gboolean {
        static_cast<Run*>(data)->timed_out = true;
        return G_SOURCE_REMOVE;
      },
      &run, nullptr);
  g_source_attach(timer, context.get());
  while (!run.finished) {
    // A timeout only kills and cancels; the loop goes on because the pending callback still points
    // at `run`. With a patience of 2000 ms, the timer ends one iteration, the next turn kills the
    // child, and a later iteration delivers the completion.
    if (run.timed_out) {
      g_subprocess_force_exit(process.get());
      g_cancellable_cancel(cancel.get());
    }
    g_main_context_iteration(context.get(), TRUE);
  }
  g_source_destroy(timer);
  g_source_unref(timer);
  // The process has ended once its output is read to the end; wait for its status (at once, or killed above).
  g_subprocess_wait(process.get(), nullptr, nullptr);
  g_main_context_pop_thread_default(context.get());

  // Converted ahead of the error checks so that both byte buffers are released on the failure
  // paths too.
  ProgramOutcome outcome{-1, text_of(run.output), text_of(run.errors)};
  if (run.error != nullptr) {
    GErrorPtr owned(run.error);
    if (run.timed_out) return fail(arguments.front() + " did not answer in time");
    return fail(arguments.front() + ": " + owned->message);
  }
  // The kill can close the pipes and let the call complete without an error, so the timeout is
  // checked here as well.
  if (run.timed_out) return fail(arguments.front() + " did not answer in time");
  // GLib allows the exit status to be read only after a normal exit; a death by signal keeps the
  // -1.
  if (g_subprocess_get_if_exited(process.get())) outcome.exit_status = g_subprocess_get_exit_status(process.get());
  return outcome;
}

// Only trailing newlines and spaces are cut. With nothing left and a status of 1, "wtype" gives
// "wtype: exit status 1".
std::string program_failure(const std::string& program, const ProgramOutcome& outcome) {
  std::string reason = outcome.errors;
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  if (reason.empty()) reason = "exit status " + std::to_string(outcome.exit_status);
  return program + ": " + reason;
}

}  // namespace murmelo::platform
