/*
 * The host window's translation functions: positions come back scaled by the caller's factor, and
 * Qt keys without a toolkit name yield no named key.
 */
#pragma once
// Qt input events translated into toolkit events.

#include <optional>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "kesu_ui/events.h"

namespace kesu_ui::qt_events {

Modifiers modifiers(Qt::KeyboardModifiers mods);
std::optional<NamedKey> named_key(int qt_key);
KeyEvent key(const QKeyEvent& event, bool released);
PointerButton button(const QMouseEvent& event, bool pressed, int click_count, double scale);
PointerMoved move(const QMouseEvent& event, double scale);
Wheel wheel(const QWheelEvent& event, double scale);
Qt::CursorShape cursor(CursorShape shape);

}  // namespace kesu_ui::qt_events
