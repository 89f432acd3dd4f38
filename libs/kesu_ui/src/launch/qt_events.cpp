/*
 * Converts Qt key, mouse and wheel events into the toolkit's event types, and maps toolkit cursor
 * shapes back to Qt cursors. Pointer positions are multiplied by the scale the caller passes, and
 * that factor travels with the event.
 */
#include "qt_events.h"

namespace kesu_ui::qt_events {

Modifiers modifiers(Qt::KeyboardModifiers mods) {
    Modifiers m;
    // Qt's Meta modifier becomes super.
    m.shift = mods & Qt::ShiftModifier;
    m.control = mods & Qt::ControlModifier;
    m.alt = mods & Qt::AltModifier;
    m.super = mods & Qt::MetaModifier;
    return m;
}

std::optional<NamedKey> named_key(int qt_key) {
    switch (qt_key) {
        // Return and Enter map to one key, as do Tab and Backtab; any difference between them can
        // only come from the modifiers.
        case Qt::Key_Return:
        case Qt::Key_Enter: return NamedKey::Enter;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return NamedKey::Tab;
        case Qt::Key_Escape: return NamedKey::Escape;
        case Qt::Key_Backspace: return NamedKey::Backspace;
        case Qt::Key_Delete: return NamedKey::Delete;
        case Qt::Key_Home: return NamedKey::Home;
        case Qt::Key_End: return NamedKey::End;
        case Qt::Key_PageUp: return NamedKey::PageUp;
        case Qt::Key_PageDown: return NamedKey::PageDown;
        case Qt::Key_Left: return NamedKey::ArrowLeft;
        case Qt::Key_Right: return NamedKey::ArrowRight;
        case Qt::Key_Up: return NamedKey::ArrowUp;
        case Qt::Key_Down: return NamedKey::ArrowDown;
        case Qt::Key_Space: return NamedKey::Space;
        case Qt::Key_Menu: return NamedKey::ContextMenu;
        case Qt::Key_Insert: return NamedKey::Insert;
        default: break;
    }
    // Qt's F1 to F12 codes are consecutive, so for example Key_F5 maps to F1 plus 4; F13 and above
    // give no named key.
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12)
        return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (qt_key - Qt::Key_F1));
    return std::nullopt;
}

KeyEvent key(const QKeyEvent& event, bool released) {
    KeyEvent k;
    k.key = named_key(event.key());
    k.modifiers = modifiers(event.modifiers());
    k.released = released;
    // True for releases and auto-repeats alike.
    k.repeat_or_release = released || event.isAutoRepeat();
    const int code = event.key();
    if ((k.modifiers.control || k.modifiers.super) && code >= Qt::Key_A && code <= Qt::Key_Z) {
        // With Control the typed text is a control character; shortcuts want the letter.
        k.text = std::string(1, char('a' + (code - Qt::Key_A)));
    } else if ((k.modifiers.control || k.modifiers.super) && code >= Qt::Key_0 && code <= Qt::Key_9) {
        // Digits with Control or Super likewise carry the plain digit.
        k.text = std::string(1, char('0' + (code - Qt::Key_0)));
    } else if (k.key == NamedKey::Space) {
        // Space is a named key but also carries its text, so text input still receives it.
        k.text.assign(1, ' ');
    } else if (!k.key) {
        // Other named keys get no text; unnamed keys take Qt's text, which may be empty or longer
        // than one character.
        k.text = event.text().toStdString();
    }
    return k;
}

PointerButton button(const QMouseEvent& event, bool pressed, int click_count, double scale) {
    PointerButton b;
    const QPointF p = event.position();
    // Qt reports logical coordinates; multiplying by the scale gives device pixels.
    b.position = {p.x() * scale, p.y() * scale};
    b.scale_factor = scale;
    b.pressed = pressed;
    b.click_count = click_count;
    b.modifiers = modifiers(event.modifiers());
    // Right maps to 1 and middle to 2; left and every other button map to 0.
    switch (event.button()) {
        case Qt::RightButton: b.button = 1; break;
        case Qt::MiddleButton: b.button = 2; break;
        default: b.button = 0; break;
    }
    return b;
}

PointerMoved move(const QMouseEvent& event, double scale) {
    const QPointF p = event.position();
    return {{p.x() * scale, p.y() * scale}, scale};
}

Wheel wheel(const QWheelEvent& event, double scale) {
    Wheel w;
    const QPointF p = event.position();
    w.position = {p.x() * scale, p.y() * scale};
    w.scale_factor = scale;
    w.modifiers = modifiers(event.modifiers());
    const QPoint pixels = event.pixelDelta();
    // Precise devices report pixel deltas, which are used directly; wheels without them fall back
    // to line steps.
    if (!pixels.isNull()) {
        w.delta = PixelDelta{double(pixels.x()), double(pixels.y())};
    } else {
        // angleDelta is in eighths of a degree; one notch is 15 degrees, one line.
        const QPoint angle = event.angleDelta();
        // For example, an angleDelta y of -240 gives -2 lines.
        w.delta = LineDelta{angle.x() / 120.0, angle.y() / 120.0};
    }
    return w;
}

Qt::CursorShape cursor(CursorShape shape) {
    switch (shape) {
        case CursorShape::Default: return Qt::ArrowCursor;
        case CursorShape::Pointer: return Qt::PointingHandCursor;
        case CursorShape::Text: return Qt::IBeamCursor;
        case CursorShape::RowResize: return Qt::SizeVerCursor;
        case CursorShape::ColumnResize: return Qt::SizeHorCursor;
        case CursorShape::Move: return Qt::SizeAllCursor;
        case CursorShape::NotAllowed: return Qt::ForbiddenCursor;
        case CursorShape::Wait: return Qt::WaitCursor;
    }
    // Reached only for values outside the listed enumerators.
    return Qt::ArrowCursor;
}

}  // namespace kesu_ui::qt_events
