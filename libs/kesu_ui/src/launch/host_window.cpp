/*
 * Implements the Qt window that hosts an App. It installs hooks so that App requests schedule
 * frames, and it turns Qt input into toolkit events and routes them. Each frame runs in a fixed
 * order: update, document commit, layout when dirty, paint into a backing image, then the cursor,
 * input method state, animation or sync, quit, and listeners. Frames come from a single-shot timer
 * that schedule_frame only moves earlier, so bursts of requests merge into one frame, and
 * paintEvent only blits the image unless it is missing or the wrong size.
 */
#include "host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QPainter>
#include <QResizeEvent>

#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "mergedoc/document.h"
#include "qt_events.h"

namespace kesu_ui {
namespace {
// 16 ms between animation frames, roughly 60 frames per second.
constexpr int animation_interval_ms = 16;
// The interval for the optional poll of outside document changes.
constexpr int document_poll_ms = 250;
}  // namespace

HostWindow::HostWindow(App& app, DocumentHooks document) : app_(app), document_(std::move(document)) {
    // The backing image fills the whole widget, so Qt is told not to clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Delivers move events without a button held, which hover and the cursor shape rely on.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // A single shot, so a frame runs only when scheduled; animation reschedules it after each
    // frame.
    frame_timer_.setSingleShot(true);
    connect(&frame_timer_, &QTimer::timeout, this, [this] { run_frame(); });
    // The poll timer runs only when the document hooks supply a poll; a poll that reports merged
    // changes schedules a frame.
    if (document_.poll_external) {
        poll_timer_.setInterval(document_poll_ms);
        connect(&poll_timer_, &QTimer::timeout, this, [this] {
            if (document_.poll_external()) schedule_frame();
        });
        poll_timer_.start();
    }
    // Routes the App's title changes, wake-ups, screenshots and events through this window.
    HostHooks hooks;
    hooks.title_changed = [this](const std::string& title) { setWindowTitle(QString::fromStdString(title)); };
    hooks.wake = [this] { schedule_frame(); };
    hooks.save_screenshot = [this](const std::string& path, std::string& error) { return save_png(path, error); };
    hooks.dispatch_event = [this](const Event& event) { handle(event); };
    app_.set_host_hooks(std::move(hooks));
}

// Clears the hooks so the App no longer calls into this window once it is gone.
HostWindow::~HostWindow() { app_.set_host_hooks({}); }

void HostWindow::schedule_frame(int delay_ms) {
    // Keeps any earlier deadline. With 5 ms left, schedule_frame(16) returns unchanged, while
    // schedule_frame(0) restarts the timer at 0.
    if (frame_timer_.isActive() && frame_timer_.remainingTime() <= delay_ms) return;
    frame_timer_.start(delay_ms);
}

bool HostWindow::animating() const {
    // App's root() and overlays() are non-const, hence the cast.
    auto& app = const_cast<App&>(app_);
    if (Widget* root = app.root(); root && root->needs_animation_frame()) return true;
    for (Widget* overlay : app.overlays())
        if (overlay->needs_animation_frame()) return true;
    return false;
}

bool HostWindow::idle() const { return !frame_timer_.isActive() && !animating(); }

void HostWindow::layout_tree(LayoutContext& cx) {
    // The window rectangle is in logical units, not device pixels.
    const Rect window{0, 0, double(width()), double(height())};
    LayoutTree tree;
    std::vector<LayoutNodeId> tops;
    if (Widget* root = app_.root()) tops.push_back(root->build_layout(tree));
    for (Widget* overlay : app_.overlays()) tops.push_back(overlay->build_layout(tree));
    // Every top-level widget gets the whole window.
    for (LayoutNodeId id : tops) {
        // Every top widget gets the full window rectangle, so overlays are laid over the root
        // rather than beside it.
        tree.compute(id, window, cx);
        for (auto& [widget, rect] : tree.placements()) widget->apply_layout(rect, cx);
    }
    // Remembered so that run_frame lays out again when the window size changes.
    laid_out_size_ = window.size();
}

void HostWindow::draw(PaintContext& cx) {
    if (Widget* root = app_.root()) root->draw(cx);
    // Overlays are drawn after the root, in push order, so the newest one ends up on top.
    for (Widget* overlay : app_.overlays()) overlay->draw(cx);
}

void HostWindow::run_frame() {
    // Stopping first means any schedule_frame during this frame starts a fresh timer instead of
    // being dropped as redundant.
    frame_timer_.stop();
    const TimePoint now = Clock::now();
    const double scale = devicePixelRatioF();
    const Size size{double(width()), double(height())};
    // Metrics are set before frame_context is built, so the contexts see the current size and
    // scale.
    app_.set_window_metrics(size, scale);

    FrameContext fcx = app_.frame_context(now);
    if (Widget* root = app_.root()) root->update(fcx);
    for (Widget* overlay : app_.overlays()) overlay->update(fcx);
    // A persisted document also writes changes committed elsewhere during the frame (a
    // dispatched action commits its own), not only the edits still pending here.
    if (document_.commit) document_.commit();
    else if (app_.document().pending_ops() > 0) app_.document().commit();

    LayoutContext lcx{app_.text(), app_.theme(), now, scale};
    // Layout runs when the App asked for it, when the size differs from the last layout, or when
    // any top widget reports itself dirty.
    bool dirty = app_.take_layout_request() || size != laid_out_size_;
    // take_layout_dirty comes before the ||, so every widget's flag is cleared even when dirty is
    // already true.
    if (Widget* root = app_.root()) dirty = root->take_layout_dirty() || dirty;
    for (Widget* overlay : app_.overlays()) dirty = overlay->take_layout_dirty() || dirty;
    if (dirty) layout_tree(lcx);

    // Rounded to device pixels and at least 1 on each side; for example, 800x600 at scale 1.25
    // gives 1000x750.
    const QSize pixels(std::max(1, int(std::lround(size.width * scale))), std::max(1, int(std::lround(size.height * scale))));
    // The image is reallocated only when its size changes; otherwise the background fill
    // overwrites the old frame.
    if (image_.size() != pixels) {
        image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(scale);
    }
    {
        // The painter is scoped so that it finishes before update() blits the image.
        QPainter painter(&image_);
        const Color bg = app_.theme().colors.background;
        painter.fillRect(QRectF(0, 0, size.width, size.height), QColor(bg.r, bg.g, bg.b));
        Scene scene(painter);
        PaintContext pcx{scene, app_.text(), app_.theme(), now, scale};
        draw(pcx);
    }
    ++frames_;
    // Any request raised during this frame already restarted the timer through the wake hook, so
    // here the flag is only cleared.
    app_.take_frame_request();
    update();  // blit
    update_cursor();
    // Only the root is consulted about text input; overlays are not.
    setAttribute(Qt::WA_InputMethodEnabled, app_.root() && app_.root()->wants_text_input());

    // Sync runs only on frames with no animation pending, so persistence waits for the window to
    // settle.
    if (animating()) schedule_frame(animation_interval_ms);
    else if (document_.sync) document_.sync();
    // Quit is honoured after the frame has been painted.
    if (auto code = app_.quit_requested()) {
        close();
        QCoreApplication::exit(*code);
    }
    // Listeners may add listeners or run frames; work on a copy.
    auto listeners = frame_listeners_;
    // A listener added during this loop first runs after the next frame.
    for (auto& listener : listeners) listener();
}

bool HostWindow::save_png(const std::string& path, std::string& error) {
    // A screenshot taken before any frame renders one first.
    if (image_.isNull()) run_frame();
    if (!image_.save(QString::fromStdString(path), "PNG")) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

void HostWindow::handle(const Event& event) {
    FrameContext cx = app_.frame_context(Clock::now());
    route_event(app_, event, cx);
    // The last pointer position, which update_cursor uses after the next frame.
    if (auto* move = std::get_if<PointerMoved>(&event)) pointer_ = move->logical();
    // Input may change anything on screen; one frame settles it.
    schedule_frame();
}

void HostWindow::update_cursor() {
    Widget* root = app_.root();
    std::optional<CursorShape> shape;
    // A later overlay overrides an earlier one, so the newest overlay with a shape decides; the
    // root is asked only when no overlay has one.
    for (Widget* overlay : app_.overlays())
        if (auto s = overlay->cursor_shape(pointer_)) shape = s;
    if (!shape && root) shape = root->cursor_shape(pointer_);
    setCursor(qt_events::cursor(shape.value_or(CursorShape::Default)));
}

void HostWindow::paintEvent(QPaintEvent*) {
    // Renders synchronously when the image is missing or does not match the widget's device size,
    // as after a resize before the timer fires.
    if (image_.isNull() || image_.size() != QSize(int(width() * devicePixelRatioF()), int(height() * devicePixelRatioF()))) {
        run_frame();
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), image_);
}

// A resize only schedules a frame; run_frame reads the new size.
void HostWindow::resizeEvent(QResizeEvent*) { schedule_frame(); }

void HostWindow::keyPressEvent(QKeyEvent* event) { handle(qt_events::key(*event, false)); }
void HostWindow::keyReleaseEvent(QKeyEvent* event) { handle(qt_events::key(*event, true)); }

void HostWindow::mousePressEvent(QMouseEvent* event) {
    // Presses report a click count of 1 and double clicks a count of 2; releases always report 1.
    handle(qt_events::button(*event, true, 1, devicePixelRatioF()));
}
void HostWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    handle(qt_events::button(*event, true, 2, devicePixelRatioF()));
}
void HostWindow::mouseReleaseEvent(QMouseEvent* event) {
    handle(qt_events::button(*event, false, 1, devicePixelRatioF()));
}
void HostWindow::mouseMoveEvent(QMouseEvent* event) { handle(qt_events::move(*event, devicePixelRatioF())); }
void HostWindow::wheelEvent(QWheelEvent* event) { handle(qt_events::wheel(*event, devicePixelRatioF())); }
void HostWindow::focusInEvent(QFocusEvent*) { handle(FocusChange{true}); }
void HostWindow::focusOutEvent(QFocusEvent*) { handle(FocusChange{false}); }
void HostWindow::leaveEvent(QEvent*) { handle(PointerLeft{}); }

void HostWindow::inputMethodEvent(QInputMethodEvent* event) {
    ImeEvent ime;
    ime.commit = event->commitString().toStdString();
    ime.preedit = event->preeditString().toStdString();
    handle(ime);
    // Accepted so Qt treats the input method text as consumed.
    event->accept();
}

QVariant HostWindow::inputMethodQuery(Qt::InputMethodQuery query) const {
    auto& app = const_cast<App&>(app_);
    // Cursor and anchor queries both return the root's caret rectangle, or an empty QRect when
    // there is no root or no caret.
    if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
        if (Widget* root = app.root())
            if (auto r = root->ime_cursor_rect()) return QRectF(r->x0, r->y0, r->width(), r->height()).toRect();
        return QRect();
    }
    if (query == Qt::ImEnabled) return app.root() && app.root()->wants_text_input();
    return QWidget::inputMethodQuery(query);
}

bool HostWindow::focusNextPrevChild(bool) { return false; }  // Tab belongs to the widgets

void HostWindow::closeEvent(QCloseEvent* event) {
    // Unsynced document changes are written before the window closes.
    if (document_.sync) document_.sync();
    event->accept();
}

}  // namespace kesu_ui
