#pragma once
// A side panel that docks in wide windows and slides over the content in narrow ones.
// The owner animates `progress` (0 hidden .. 1 shown); this turns it into the eased
// fractions used for placement, snapping near the ends so that layouts settle exactly.

namespace kesu_ui {

struct FlapState {
    double progress = 1;

    static constexpr double snap = 0.001;

    // Whether a window of `window_width` docks the panel.
    static bool docked(double window_width, double breakpoint) { return window_width >= breakpoint; }

    // The visible fraction of a panel `panel_width` wide: progress eased, 0 below `snap`,
    // 1 above 1 − `snap`. A panel that cannot fit at all (zero width) counts as hidden.
    double reveal(double window_width, double panel_width, double breakpoint) const;
    // The slide offset fraction for a floating panel (0 off-screen, 1 fully in).
    double slide() const;
};

}  // namespace kesu_ui
