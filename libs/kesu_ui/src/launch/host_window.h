#pragma once
// The one Qt window: owns the backing image the scene is drawn into, turns Qt events into
// toolkit events and runs the frame loop. Frames run only when something asked for one
// (input, a widget animating, a frame request); an idle window has no timer ticking except
// the cheap poll of the persisted document, which asks for a frame only on a change.

#include <functional>
#include <vector>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "kesu_ui/app.h"

namespace kesu_ui {

struct DocumentHooks {
    std::function<void()> commit;          // after every frame with pending operations
    std::function<bool()> poll_external;   // true when other copies' changes were merged
    std::function<void()> sync;            // on idle and on exit
};

class HostWindow : public QWidget {
public:
    HostWindow(App& app, DocumentHooks document);
    ~HostWindow() override;

    void schedule_frame(int delay_ms = 0);
    void run_frame();
    // No frame scheduled and nothing animating.
    bool idle() const;
    const QImage& image() const { return image_; }
    bool save_png(const std::string& path, std::string& error);
    void handle(const Event& event);
    std::size_t frames_run() const { return frames_; }
    // Called after every frame (automation waiters, the screenshot option).
    void on_frame(std::function<void()> callback) { frame_listeners_.push_back(std::move(callback)); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool animating() const;
    void layout_tree(LayoutContext& cx);
    void draw(PaintContext& cx);
    void update_cursor();

    App& app_;
    DocumentHooks document_;
    QImage image_;
    QTimer frame_timer_;
    QTimer poll_timer_;
    Size laid_out_size_{-1, -1};
    Point pointer_;
    std::size_t frames_ = 0;
    std::vector<std::function<void()>> frame_listeners_;
};

}  // namespace kesu_ui
