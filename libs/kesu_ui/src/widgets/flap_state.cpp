#include "kesu_ui/widgets/flap_state.h"

#include <algorithm>

namespace kesu_ui {
namespace {
// Ease-out cubic: quick to start, gentle to settle.
double ease(double t) {
    const double u = 1 - t;
    return 1 - u * u * u;
}
double snapped(double v) {
    if (v < FlapState::snap) return 0;
    if (v > 1 - FlapState::snap) return 1;
    return v;
}
}  // namespace

double FlapState::reveal(double window_width, double panel_width, double breakpoint) const {
    if (panel_width <= 0 || window_width <= 0) return 0;
    (void)breakpoint;  // docked or floating, the panel shows the same fraction of itself
    return snapped(ease(std::clamp(progress, 0.0, 1.0)));
}

double FlapState::slide() const { return snapped(ease(std::clamp(progress, 0.0, 1.0))); }

}  // namespace kesu_ui
