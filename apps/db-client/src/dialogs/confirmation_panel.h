#pragma once
// The panel that holds back a destructive statement until the user confirms it. The
// workspace keeps the statement; the panel is handed it to paint and records its buttons
// so that clicks can be matched against the last paint.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesu_ui/access.h"
#include "kesu_ui/geometry.h"
#include "model/connection_profile.h"

namespace kesu_ui {
class Scene;
class TextRenderer;
struct Theme;
}  // namespace kesu_ui

namespace dbc {

enum class ConfirmChoice { Run, Cancel };

inline constexpr std::size_t kConfirmationPreviewChars = 220;

// The first 220 characters (not bytes) of the statement: what the panel shows of it.
std::string_view confirmation_preview(std::string_view sql);
// "Connection: {name} · {location}", or "No active connection".
std::string confirmation_connection_line(const ConnectionProfile* active);

// The choice a semantic action id names ("db.confirmation.run", "db.confirmation.cancel").
std::optional<ConfirmChoice> confirmation_action(std::string_view id);

class ConfirmationPanel {
public:
    // Covers `window` with the scrim and draws the panel; `pointer` is for hover.
    void paint(kesu_ui::Scene& scene, kesu_ui::TextRenderer& text, const kesu_ui::Theme& theme,
               const kesu_ui::Rect& window, std::string_view sql, std::string_view connection_line,
               kesu_ui::Point pointer);
    // The button under `point` at the last paint.
    std::optional<ConfirmChoice> hit(kesu_ui::Point point) const;
    // Drops the recorded rectangles, so nothing matches once the panel is gone.
    void forget();
    kesu_ui::AccessNode accessibility(std::string_view sql, std::string_view connection_line) const;

    const kesu_ui::Rect& panel_rect() const { return panel_; }
    const kesu_ui::Rect& run_rect() const { return run_; }
    const kesu_ui::Rect& cancel_rect() const { return cancel_; }

private:
    kesu_ui::Rect panel_;
    kesu_ui::Rect run_;
    kesu_ui::Rect cancel_;
};

}  // namespace dbc
