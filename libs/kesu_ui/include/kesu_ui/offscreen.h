#pragma once
// Runs frames of an App without a window: update, layout, draw into an image. For tests of
// widgets and workspaces that check pixels, recorded rectangles and the accessibility tree
// after real frames.

#include <QImage>

#include "kesu_ui/app.h"

namespace kesu_ui {

// One frame of the App's root and overlays at `size` (logical pixels) and `scale`, drawn
// into a new image; the document's open transaction is committed as the window would.
QImage render_frame(App& app, Size size, TimePoint now = Clock::now(), double scale = 1);

}  // namespace kesu_ui
