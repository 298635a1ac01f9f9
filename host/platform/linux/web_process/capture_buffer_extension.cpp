// Loaded by WebKit into its web process, where the microphone is recorded with GStreamer. The source's ring
// buffer holds 200 ms by default; when the thread that empties it waits longer than that for a CPU (a build
// running beside the dictation), the source overwrites audio it has not yet handed on, and the recording loses
// words. Every audio source made in this process gets a ring of several seconds instead: only the slack grows,
// the audio still leaves the source as soon as it is there.
#include <dlfcn.h>
#include <glib-object.h>
#include <webkit2/webkit-web-extension.h>

#include "core/log.h"

namespace {

constexpr gint64 kSourceBufferMicroseconds = 4'000'000;

gboolean on_element_added(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  // The element joins its bin before the bin starts, so the ring is sized before it is allocated.
  if (count < 2 || !G_VALUE_HOLDS_OBJECT(&values[1])) return TRUE;
  GObject* element = G_OBJECT(g_value_get_object(&values[1]));
  const GType audio_source = g_type_from_name("GstAudioBaseSrc");
  if (element != nullptr && audio_source != 0 && G_TYPE_CHECK_INSTANCE_TYPE(element, audio_source)) {
    g_object_set(element, "buffer-time", kSourceBufferMicroseconds, nullptr);
  }
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  // WebKit links GStreamer but starts it only when media is first used; starting it here (WebKit's own start
  // then finds it running) makes its bin type known before the first capture pipeline is built.
  using InitCheck = gboolean (*)(int*, char***, GError**);
  auto* init = reinterpret_cast<InitCheck>(dlsym(RTLD_DEFAULT, "gst_init_check"));
  if (init == nullptr || !init(nullptr, nullptr, nullptr)) {
    murmelo::log_line("[capture]", "GStreamer is not available in the web process; the source keeps its small buffer");
    return;
  }
  const guint element_added = g_signal_lookup("element-added", g_type_from_name("GstBin"));
  if (element_added == 0) {
    murmelo::log_line("[capture]", "GStreamer's bins announce no added elements; the source keeps its small buffer");
    return;
  }
  g_signal_add_emission_hook(element_added, 0, on_element_added, nullptr, nullptr);
}
