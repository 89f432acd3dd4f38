/*
 * Starts one process-wide QApplication on the offscreen platform, paints through a kesu_ui::Scene
 * into a QImage pre-filled with the dark theme's background, and reads pixels back for tolerant
 * colour checks. The file also has small builders for key and pointer events. paint_offscreen
 * calls ensure_qt_app itself, so the application exists before any QPainter work.
 */
#pragma once
// Painting a dialog on the real Qt renderer without a window, and reading pixels back.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <functional>

#include "kesu_ui/color.h"
#include "kesu_ui/events.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"

namespace dbc::test {

inline void ensure_qt_app() {
    static int argc = 1;
    static char name[] = "dbc_dialogs_test";
    static char* argv[] = {name, nullptr};
    // The platform is set only when the environment has none, so a value already given is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The static pointer creates the QApplication once per process and never deletes it. argc and
    // argv are static because QApplication keeps referring to them for its whole lifetime.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// A window-sized image over the theme's background with whatever `paint` draws.
inline QImage paint_offscreen(int width, int height, const std::function<void(kesu_ui::Scene&)>& paint) {
    ensure_qt_app();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const kesu_ui::Color ground = kesu_ui::Theme::dark().colors.background;
    image.fill(QColor(ground.r, ground.g, ground.b));
    QPainter painter(&image);
    kesu_ui::Scene scene(painter);
    paint(scene);
    return image;
}

inline kesu_ui::Color pixel(const QImage& image, double x, double y) {
    // Coordinates are truncated toward zero, so (3.9, 2.5) reads pixel (3, 2). Alpha is dropped.
    QColor c = image.pixelColor(static_cast<int>(x), static_cast<int>(y));
    return kesu_ui::Color::rgb(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                               static_cast<std::uint8_t>(c.blue()));
}

// Each channel is compared on its own. With the default tolerance, channels 100 and 106 match but
// 100 and 107 do not.
inline bool near(kesu_ui::Color a, kesu_ui::Color b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline kesu_ui::KeyEvent key(kesu_ui::NamedKey named, kesu_ui::Modifiers modifiers = {}) {
    kesu_ui::KeyEvent k;
    k.key = named;
    k.modifiers = modifiers;
    return k;
}

inline kesu_ui::KeyEvent typed(std::string text) {
    kesu_ui::KeyEvent k;
    k.text = std::move(text);
    return k;
}

inline kesu_ui::PointerButton primary_press(kesu_ui::Point at) { return {at, 1, 0, true, 1, {}}; }

}  // namespace dbc::test
