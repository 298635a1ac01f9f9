// murmelo-paste-target: the application the end-to-end tests paste into. One focused text entry (a password entry with
// --password), titled by --title; with --copy-image it puts an image, and nothing else, on the clipboard; with
// --no-wm-pid it removes the _NET_WM_PID that GTK sets, as clients that never set it look; with --hold-clipboard TEXT
// it owns the clipboard with TEXT but keeps the first reader of it waiting until a line arrives on its standard input.
// Prints "TARGET {...}" lines: its window id once shown ("wayland" under GDK_BACKEND=wayland), then its whole text
// after every change, every key press with the modifiers held ("keys": "ctrl+shift+V"), and {"clipboardAsked": true}
// when a reader is kept waiting.
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string json_string(const char* text) {
  std::string out = "\"";
  for (const char* c = text; *c; ++c) {
    auto byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += *c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += *c;
    }
  }
  return out + "\"";
}

void report_text(GtkEditable* entry, gpointer) {
  std::printf("TARGET {\"text\":%s}\n", json_string(gtk_entry_get_text(GTK_ENTRY(entry))).c_str());
  std::fflush(stdout);
}

gboolean report_shown(GtkWidget* window, GdkEvent*, gpointer drop_pid) {
  GdkWindow* native = gtk_widget_get_window(window);
  if (drop_pid != nullptr) {
    gdk_property_delete(native, gdk_atom_intern_static_string("_NET_WM_PID"));
    gdk_display_sync(gdk_window_get_display(native));
  }
  if (GDK_IS_X11_WINDOW(native)) {
    std::printf("TARGET {\"window\":%lu}\n", gdk_x11_window_get_xid(native));
  } else {
    std::printf("TARGET {\"window\":\"wayland\"}\n");  // a native Wayland window has no id to give
  }
  std::fflush(stdout);
  return FALSE;
}

gboolean report_key(GtkWidget*, GdkEventKey* key, gpointer) {
  std::string keys;
  if (key->state & GDK_CONTROL_MASK) keys += "ctrl+";
  if (key->state & GDK_SHIFT_MASK) keys += "shift+";
  if (key->state & GDK_MOD1_MASK) keys += "alt+";
  const char* name = gdk_keyval_name(key->keyval);
  keys += name != nullptr ? name : "?";
  std::printf("TARGET {\"keys\":%s}\n", json_string(keys.c_str()).c_str());
  std::fflush(stdout);
  return FALSE;
}

struct HeldClipboard {
  std::string text;
  bool released = false;
};

gboolean on_release_line(int fd, GIOCondition, gpointer data) {
  char buffer[256];
  if (::read(fd, buffer, sizeof buffer) <= 0) return G_SOURCE_REMOVE;
  static_cast<HeldClipboard*>(data)->released = true;
  return G_SOURCE_CONTINUE;
}

// The reader waits inside this answer while the target goes on dispatching its own events.
void answer_when_released(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  auto* held = static_cast<HeldClipboard*>(data);
  if (!held->released) {
    std::printf("TARGET {\"clipboardAsked\":true}\n");
    std::fflush(stdout);
    while (!held->released) g_main_context_iteration(nullptr, TRUE);
  }
  gtk_selection_data_set_text(selection, held->text.c_str(), -1);
}

void hold_clipboard(HeldClipboard* held) {
  const GtkTargetEntry targets[] = {{const_cast<gchar*>("UTF8_STRING"), 0, 0}, {const_cast<gchar*>("TEXT"), 0, 0},
                                    {const_cast<gchar*>("STRING"), 0, 0}};
  gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets, G_N_ELEMENTS(targets),
                              answer_when_released, nullptr, held);
  g_unix_fd_add(STDIN_FILENO, G_IO_IN, on_release_line, held);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* title = "Paste target";
  bool password = false;
  bool copy_image = false;
  bool no_wm_pid = false;
  static HeldClipboard held_clipboard;
  bool hold = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--password") == 0) password = true;
    if (std::strcmp(argv[i], "--copy-image") == 0) copy_image = true;
    if (std::strcmp(argv[i], "--no-wm-pid") == 0) no_wm_pid = true;
    if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc) title = argv[++i];
    if (std::strcmp(argv[i], "--hold-clipboard") == 0 && i + 1 < argc) {
      hold = true;
      held_clipboard.text = argv[++i];
    }
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 80);
  GtkWidget* entry = gtk_entry_new();
  if (password) gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
  gtk_container_add(GTK_CONTAINER(window), entry);
  g_signal_connect(entry, "changed", G_CALLBACK(report_text), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(report_shown), no_wm_pid ? window : nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(report_key), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (copy_image) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 2);
    gdk_pixbuf_fill(image, 0x3366ccff);
    gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), image);
    g_object_unref(image);
  }
  if (hold) hold_clipboard(&held_clipboard);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(entry);
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  return 0;
}
