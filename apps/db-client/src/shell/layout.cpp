// Metrics, placement of every region, and the sidebar's animation.
#include <algorithm>
#include <cmath>

#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"
#include "shell/db_client_app.h"

namespace dbc {

using namespace kesu_ui;

namespace {

constexpr double kSidebarSpeed = 14;       // per second, exponential approach
constexpr double kMaxFrameStep = 0.1;      // seconds; a stalled frame does not jump the animation
constexpr double kSnap = 0.001;
constexpr double kDividerHeight = 10;
constexpr double kResultsMinimum = 56;     // room kept below the status line for the results

// The sidebar from the header down: header, rows, the empty text, the button and a gap.
double schema_tree_top(double sidebar_y0, std::size_t connections) {
    // E.g. two connections: y0 + 32 header + 88 rows + 30 button + 16 gap gives y0 + 166. With
    // none, the 52 of empty text takes the place of the rows.
    const double rows = 44.0 * double(connections);
    const double empty_text = connections == 0 ? 52.0 : 0.0;
    return sidebar_y0 + 32 + rows + empty_text + 30 + 16;
}

}  // namespace

ShellMetrics DbClientApp::compute_metrics(TextRenderer& text, const Theme& theme) const {
    // The text heights at sizes 13 and 12 scale the bars with the font, and each bar has a floor.
    const double h13 = text.measure(13, "Ag").height;
    const double h12 = text.measure(12, "Ag").height;
    const double p = theme.sizes.space_sm;
    ShellMetrics m;
    // E.g. space_sm 8 and a text height of 16 give 2 * 8 + 16 + 12 = 44, which is above the floor
    // of 38.
    m.tab_bar_height = std::max(2 * p + h13 + 12, 38.0);
    m.band_height = std::max(h12 + 22, 40.0);
    m.status_height = std::max(h12 + 10, 26.0);
    // Controls sit 6 inside the tab bar at the top and the bottom, matching control_inset.
    m.control_height = std::max(m.tab_bar_height - 12, 26.0);
    m.control_inset = 6;
    return m;
}

// ---- sidebar ----

double DbClientApp::sidebar_target() const {
    switch (sidebar.choice) {
        case SidebarChoice::Shown: return 1;
        case SidebarChoice::Hidden: return 0;
        case SidebarChoice::None: break;
    }
    // With no explicit choice, the sidebar shows only in a wide window with the preference set.
    return is_wide() && sidebar.preference ? 1 : 0;
}

double DbClientApp::sidebar_reveal() const {
    return sidebar.flap.reveal(regions.bounds.width(), std::min(regions.bounds.width(), kSidebarWidth), kWideWindow);
}

// The sidebar counts as animating until its progress is within kSnap of the target.
bool DbClientApp::sidebar_animating() const { return std::abs(sidebar_target() - sidebar.progress()) >= kSnap; }

bool DbClientApp::sidebar_interactive() const {
    // A wide sidebar takes input once it is more than half revealed. A narrow one takes input only
    // on an explicit Shown choice, whatever the animation.
    if (is_wide()) return sidebar_reveal() > 0.5;
    return sidebar.choice == SidebarChoice::Shown;
}

// In a wide window the toggle hides only once the sidebar is almost fully revealed.
bool DbClientApp::sidebar_toggle_shown() const { return !is_wide() || sidebar_reveal() < 0.999; }

void DbClientApp::apply_start_sidebar(double window_width) {
    const bool wide = window_width >= kWideWindow;
    // Sets an explicit choice and puts progress at its end, so the first frame does not animate.
    sidebar.choice = wide ? SidebarChoice::Shown : SidebarChoice::Hidden;
    sidebar.flap.progress = wide ? 1 : 0;
}

namespace {

// The first placement jumps to the target; later ones approach it over time.
void animate_sidebar(SidebarState& sidebar, WidthClass seen, double target, TimePoint now) {
    // An Unknown width class marks the first placement.
    if (sidebar.width_class == WidthClass::Unknown) {
        sidebar.width_class = seen;
        sidebar.flap.progress = target;
        sidebar.last_frame = now;
        return;
    }
    // Frame time is clamped to between 0 and 0.1 s; with no previous frame, no time passes.
    const double dt = sidebar.last_frame ? std::clamp(seconds_between(*sidebar.last_frame, now), 0.0, kMaxFrameStep) : 0;
    sidebar.last_frame = now;
    double& progress = sidebar.flap.progress;
    // Exponential approach: at 60 frames a second dt is about 0.0167 and 1 - exp(-14 * 0.0167) is
    // about 0.21, so each frame closes about a fifth of the gap.
    progress += (target - progress) * (1 - std::exp(-kSidebarSpeed * dt));
    // Snapping ends the approach, which on its own would never reach the target.
    if (std::abs(target - progress) < kSnap) progress = target;
}

}  // namespace

// ---- placement ----

void DbClientApp::place_regions(LayoutContext& cx) {
    const Rect& b = regions.bounds;
    const bool wide = is_wide();
    const WidthClass seen = wide ? WidthClass::Wide : WidthClass::Narrow;
    if (sidebar.width_class != WidthClass::Unknown && sidebar.width_class != seen) {
        // Crossing the threshold forgets the user's choice: each width has its own default.
        sidebar.width_class = seen;
        sidebar.choice = SidebarChoice::None;
    }
    animate_sidebar(sidebar, seen, sidebar_target(), cx.now);

    const double s_width = std::min(b.width(), kSidebarWidth);
    const double reveal = sidebar_reveal();
    if (wide) {
        // Wide: the sidebar pushes the main area right by its revealed width; e.g. a sidebar width
        // of 260 at reveal 0.5 starts the main area 130 in.
        regions.sidebar = {b.x0, b.y0, b.x0 + s_width * reveal, b.y1};
        regions.main = {b.x0 + s_width * reveal, b.y0, b.x1, b.y1};
        regions.scrim = {};
    } else {
        // Narrow: the sidebar slides in from the left over the main area, which keeps the full
        // bounds. The scrim covers the window while any part of the sidebar shows.
        const double x0 = b.x0 - s_width * (1 - sidebar.flap.slide());
        regions.sidebar = {x0, b.y0, x0 + s_width, b.y1};
        regions.main = b;
        regions.scrim = reveal > kSnap ? b : Rect{};
    }
    // The tree's top is measured from the window's top below the connection list, whatever the
    // sidebar's position.
    regions.schema_tree = {regions.sidebar.x0, schema_tree_top(b.y0, workspace.session.connections.size()),
                           regions.sidebar.x1, b.y1};

    const Rect& m = regions.main;
    const double t = m.y0 + metrics.tab_bar_height + metrics.band_height;
    regions.tab_body = {m.x0, m.y0 + metrics.tab_bar_height, m.x1, m.y1};
    regions.data_band = {m.x0, m.y0 + metrics.tab_bar_height, m.x1, t};
    regions.table_grid = {m.x0 + 8, t, m.x1 - 8, m.y1 - 8};
    regions.structure = regions.tab_body.inset(8);
    regions.query_toolbar = {m.x0, m.y0 + metrics.tab_bar_height, m.x1, t};

    const CodeEditor& code = editor.editor();
    const double line = code.line_height();
    // The editor's room is what lies below the toolbar after the divider's 10, the status line,
    // the results minimum and the bottom margin of 8. It is never negative.
    const double available = std::max(m.y1 - t - 10 - metrics.status_height - kResultsMinimum - 8, 0.0);
    const double width_before = regions.editor.width();
    const double x0 = m.x0 + 8, x1 = m.x1 - 8;
    // The manual height if one is stored, otherwise the content height at the editor's width plus
    // two spare lines.
    const double wanted = height.manual_height ? *height.manual_height : code.content_height(std::max(x1 - x0, 1.0)) + 2 * line;
    const double e = std::clamp(wanted, std::min(3 * line, available), available);
    // The placed height is kept so that drags and steps start from it.
    height.used_height = e;
    regions.editor = {x0, t, x1, t + e};
    regions.divider = {x0, t + e, x1, t + e + kDividerHeight};
    regions.status = {x0, regions.divider.y1, x1, regions.divider.y1 + metrics.status_height};
    regions.results = {x0, regions.status.y1, x1, m.y1 - 8};

    editor.editor().set_rect(regions.editor);
    divider.set_rect(regions.divider);
    divider.editor_height = e;
    // The divider shows automatic mode whenever no manual height is stored.
    divider.automatic = !height.manual_height;
    resize_menu.reanchor(regions.divider, regions.main);
    if (!has_connections()) empty_state.apply_layout(regions.tab_body, cx);
    // A width change rewraps the editor's content, so it marks layout dirty; changes of up to half
    // a unit are ignored.
    if (std::abs(width_before - regions.editor.width()) > 0.5) layout_dirty = true;
}

}  // namespace dbc
