// Frame cost and idle behaviour of the toolkit on the offscreen platform.
//   figure ui_frame_2000_texts: drawing 2,000 text runs and 500 rounded rectangles at 1280x800
//     (median thread CPU time of a frame, once the caches are warm)
//   ratio ui_text_vs_bare_qpainter: our text drawing ÷ QPainter::drawText on the same strings
//   figure ui_idle_frames_per_s: frames an idle window runs per second (must be 0)
//   figure ui_idle_cpu_ms_per_s: CPU time the idle process uses per second

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <fmt/format.h>

#include "kesu_ui/app.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"
#include "launch/host_window.h"
#include "mergedoc/document.h"

using namespace kesu_ui;

namespace {

struct Workload {
    std::vector<std::string> texts;
    std::vector<Point> text_at;
    std::vector<Rect> rects;
};

// A grid-like frame: 500 cells with rounded backgrounds and 2,000 short runs of text.
Workload make_workload() {
    Workload w;
    for (int i = 0; i < 2000; ++i) {
        w.texts.push_back(fmt::format("{} · row {} — value {}", i % 7 == 0 ? "▶" : "cell", i / 8, (i * 7919) % 100000));
        w.text_at.push_back({double((i % 8) * 158 + 6), double((i / 8) * 3.2 + 4)});
    }
    for (int i = 0; i < 500; ++i) {
        const double x = (i % 20) * 64.0, y = (i / 20) * 32.0;
        w.rects.push_back({x + 2, y + 2, x + 62, y + 30});
    }
    return w;
}

// Time on this thread's CPU, so that other processes sharing the machine do not count.
double thread_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double frame_ms(TextRenderer& text, const Workload& w, QImage& image, int frames) {
    const Theme theme = Theme::dark();
    std::vector<double> times;
    for (int f = 0; f < frames; ++f) {
        const double start = thread_ms();
        {
            QPainter painter(&image);
            painter.fillRect(image.rect(), QColor(22, 24, 29));
            Scene scene(painter);
            for (const Rect& r : w.rects) scene.fill_rounded_rect(r, 6, theme.colors.surface);
            for (std::size_t i = 0; i < w.texts.size(); ++i)
                text.draw_text(scene, w.texts[i], theme.colors.text, w.text_at[i], 150.0, 12.5);
        }
        times.push_back(thread_ms() - start);
    }
    return median(times);
}

double bare_text_ms(const Workload& w, QImage& image, int frames) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    std::vector<QString> strings;
    for (const std::string& s : w.texts) strings.push_back(QString::fromStdString(s));
    std::vector<double> times;
    for (int f = 0; f < frames; ++f) {
        const double start = thread_ms();
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillRect(image.rect(), QColor(22, 24, 29));
            painter.setFont(font);
            painter.setPen(QColor(230, 232, 238));
            for (std::size_t i = 0; i < strings.size(); ++i)
                painter.drawText(QPointF(w.text_at[i].x, w.text_at[i].y + 12), strings[i]);
        }
        times.push_back(thread_ms() - start);
    }
    return median(times);
}

double text_only_ms(TextRenderer& text, const Workload& w, QImage& image, int frames) {
    Workload texts_only = w;
    texts_only.rects.clear();
    return frame_ms(text, texts_only, image, frames);
}

// A still widget: draws once per frame and never animates.
class StillWidget : public Widget {
public:
    std::string_view type_name() const override { return "StillWidget"; }
    void draw(PaintContext& cx) override {
        cx.scene.fill_rounded_rect(bounds_.inset(20), 8, cx.theme.colors.surface);
        cx.text.draw_text(cx.scene, "Nothing moves here", cx.theme.colors.text, {40, 40}, std::nullopt, 14);
    }
};

double cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qapp(argc, argv);

    const Workload w = make_workload();
    TextRenderer text;
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    frame_ms(text, w, image, 5);  // warm the caches, as every frame after the first finds them
    const double frame = frame_ms(text, w, image, 60);
    const double ours = text_only_ms(text, w, image, 40);
    const double bare = bare_text_ms(w, image, 40);

    // Idle: one settled window, then count frames and CPU over two seconds.
    mergedoc::Document doc;
    App app(doc);
    HostWindow window(app, {});
    app.set_root(std::make_unique<StillWidget>());
    window.resize(1280, 800);
    window.show();
    window.schedule_frame();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const std::size_t frames_before = window.frames_run();
    const double cpu_before = cpu_ms();
    QTimer::singleShot(2000, &qapp, [] { QCoreApplication::quit(); });
    QApplication::exec();
    const double idle_frames = double(window.frames_run() - frames_before) / 2.0;
    const double idle_cpu = (cpu_ms() - cpu_before) / 2.0;

    fmt::print("figure ui_frame_2000_texts: {:.2f} ms\n", frame);
    fmt::print("ratio ui_text_vs_bare_qpainter: {:.2f}\n", ours / bare);
    fmt::print("figure ui_idle_frames_per_s: {}\n", idle_frames);
    fmt::print("figure ui_idle_cpu_ms_per_s: {:.2f} ms\n", idle_cpu);
    return 0;
}
