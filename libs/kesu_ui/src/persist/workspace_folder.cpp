/*
 * Chooses the per-application data folder under the user's data directory, following the XDG base
 * directory rule.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "kesu_ui/persist.h"

namespace kesu_ui::persist {

std::filesystem::path default_workspace_folder(std::string_view application_id) {
    // XDG: a relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / application_id;
    // HOME is tried first, then the password database, then /tmp. For example, HOME=/home/u with
    // id "app" gives /home/u/.local/share/app.
    std::filesystem::path home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    } else {
        home = "/tmp";
    }
    return home / ".local" / "share" / application_id;
}

}  // namespace kesu_ui::persist
