#include "platform/save_dialog.h"

#include <gtk/gtk.h>

#include "platform/linux/glib_ptr.h"

namespace murmelo::platform {
namespace {

// XDG's download folder when the user has one, else ~/Downloads when it exists, else the home folder.
std::filesystem::path downloads_folder() {
  if (const char* named = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return named;
  const std::filesystem::path home = g_get_home_dir();
  std::error_code error;
  if (std::filesystem::is_directory(home / "Downloads", error)) return home / "Downloads";
  return home;
}

}  // namespace

Result<std::optional<std::filesystem::path>> choose_save_path(const std::string& title,
                                                               const std::string& suggested_name) {
  // The native chooser uses the desktop portal where there is one and GTK's own dialog otherwise.
  GObjectPtr<GtkFileChooserNative> dialog(
      gtk_file_chooser_native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
  if (!dialog) return fail("the save dialog could not be created");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, downloads_folder().c_str());
  gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) {
    return std::optional<std::filesystem::path>{};
  }
  GCharPtr chosen(gtk_file_chooser_get_filename(chooser));
  if (!chosen) return fail("the chosen place is not a local file");
  return std::optional<std::filesystem::path>{std::filesystem::path(chosen.get())};
}

}  // namespace murmelo::platform
