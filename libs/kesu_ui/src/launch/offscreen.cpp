/*
 * Renders one App frame into an image without a window, following the host's order: update, commit
 * pending document edits, layout, then draw the root and overlays over a background fill. Unlike
 * the host, it lays out every top widget on each call and clears the layout and frame requests.
 */
#include "kesu_ui/offscreen.h"

#include <QPainter>

#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "mergedoc/document.h"

namespace kesu_ui {

QImage render_frame(App& app, Size size, TimePoint now, double scale) {
    app.set_window_metrics(size, scale);
    std::vector<Widget*> tops;
    if (app.root()) tops.push_back(app.root());
    for (Widget* overlay : app.overlays()) tops.push_back(overlay);

    FrameContext fcx = app.frame_context(now);
    for (Widget* w : tops) w->update(fcx);
    if (app.document().pending_ops() > 0) app.document().commit();

    // Layout every frame: a test frame is cheap and must not depend on what ran before.
    app.take_layout_request();
    LayoutContext lcx{app.text(), app.theme(), now, scale};
    for (Widget* w : tops) {
        w->take_layout_dirty();
        LayoutTree tree;
        const LayoutNodeId id = w->build_layout(tree);
        tree.compute(id, {0, 0, size.width, size.height}, lcx);
        for (auto& [widget, rect] : tree.placements()) widget->apply_layout(rect, lcx);
    }

    // Device size is truncated here, not rounded.
    QImage image(int(size.width * scale), int(size.height * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    const Color bg = app.theme().colors.background;
    image.fill(QColor(bg.r, bg.g, bg.b));
    {
        QPainter painter(&image);
        Scene scene(painter);
        PaintContext pcx{scene, app.text(), app.theme(), now, scale};
        for (Widget* w : tops) w->draw(pcx);
    }
    app.take_frame_request();
    return image;
}

}  // namespace kesu_ui
