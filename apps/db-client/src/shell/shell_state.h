#pragma once
// The window's visual state as plain records. `DbClientApp` owns one of each; the layout
// fills the regions, every paint rebuilds the hit lists, and input reads what the last
// paint recorded.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kesu_ui/geometry.h"
#include "kesu_ui/time.h"
#include "kesu_ui/widgets/flap_state.h"
#include "kesu_ui/widgets/status_bubble.h"
#include "session/session.h"

namespace dbc {

// The window is wide, and docks the sidebar, from this width on.
inline constexpr double kWideWindow = 820;
inline constexpr double kSidebarWidth = 268;
inline constexpr double kDefaultWidth = 1280;
inline constexpr double kDefaultHeight = 800;

// Heights that follow the font metrics (see compute_metrics).
struct ShellMetrics {
    double tab_bar_height = 38;
    double band_height = 40;
    double status_height = 26;
    double control_height = 26;
    double control_inset = 6;
    bool operator==(const ShellMetrics&) const = default;
};

// Where each region sits, from the last placement. Regions painted by the grids, the
// structure view, the schema tree and the dialogs are kept here too, so that their owners
// only need to read them.
struct ShellRegions {
    kesu_ui::Rect bounds;
    kesu_ui::Rect sidebar;
    kesu_ui::Rect main;
    kesu_ui::Rect scrim;            // empty unless the sidebar floats over the main area
    kesu_ui::Rect schema_tree;      // the sidebar below the connection list
    kesu_ui::Rect tab_body;         // the main area below the tab bar
    // Query tab
    kesu_ui::Rect query_toolbar;
    kesu_ui::Rect editor;
    kesu_ui::Rect divider;
    kesu_ui::Rect status;
    kesu_ui::Rect results;          // the query grid
    // Data tab
    kesu_ui::Rect data_band;
    kesu_ui::Rect table_grid;
    // Structure tab
    kesu_ui::Rect structure;
};

// Rectangles recorded while painting, read by the next events and by tests.
struct HitLists {
    kesu_ui::Rect run_button;
    kesu_ui::Rect snippets_button;
    kesu_ui::Rect snippets_menu;    // empty while the menu is closed
    kesu_ui::Rect new_connection;
    kesu_ui::Rect sidebar_toggle;   // empty while the toggle is hidden
    kesu_ui::Rect status_pill;      // empty while the pill is not drawn
    std::vector<std::pair<ResultsTab, kesu_ui::Rect>> tabs;
    std::vector<std::pair<std::size_t, kesu_ui::Rect>> connections;
    std::vector<std::pair<std::size_t, kesu_ui::Rect>> removes;
};

struct PointerState {
    kesu_ui::Point pointer{-1, -1};
    std::optional<std::size_t> hovered_connection;
    bool run_hovered = false;
};

enum class WidthClass { Unknown, Wide, Narrow };
enum class SidebarChoice { None, Shown, Hidden };

struct SidebarState {
    kesu_ui::FlapState flap;        // flap.progress is the animated position, 0 hidden .. 1 shown
    WidthClass width_class = WidthClass::Unknown;
    SidebarChoice choice = SidebarChoice::None;
    bool preference = true;         // shown in wide windows when no choice was made
    std::optional<kesu_ui::TimePoint> last_frame;

    double progress() const { return flap.progress; }
};

struct StatusPillState {
    std::string text;               // the text last shown
    kesu_ui::StatusBubble bubble;
    bool pinned = false;
};

struct EditorHeightState {
    std::optional<double> manual_height;   // none: automatic; never negative
    bool dragging = false;
    double drag_start_y = 0;
    double drag_start_height = 0;
    double used_height = 0;                // the height the last placement gave the editor
};

// What changes the set of children: a change asks the toolkit for a new layout.
struct ChildSetKey {
    bool has_connections = false;
    bool resize_menu_open = false;
    ResultsTab tab = ResultsTab::Query;
    bool operator==(const ChildSetKey&) const = default;
};

}  // namespace dbc
