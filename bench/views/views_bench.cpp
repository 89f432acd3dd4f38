// The result grid at the result bound (1000 rows, 20 columns), on the offscreen platform.
//   figure frame_grid_1000x20: one full paint of the workspace (1280x800) showing that result
//   figure grid_paint_1000x20: one paint of the grid alone, where the workspace puts it
//   figure grid_sort_1000: one sort of 1000 rows on a text column
//   figure grid_reset_1000x20: the widths and order for a new result
//   ratio grid_paint_1000_vs_30_rows: a paint of a 1000-row result ÷ one of 30 rows
//     (about 1 when painting touches only the visible rows)
//   ratio grid_paint_scrolled_vs_top: a paint scrolled to row 900 ÷ one at the top
// Times are medians of thread CPU time, so other processes on the machine do not count.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "actions/register_actions.h"
#include "kesu_ui/app.h"
#include "kesu_ui/offscreen.h"
#include "kesu_ui/scene.h"
#include "mergedoc/document.h"
#include "shell/db_client_app.h"
#include "shell/launch.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"
#include "views/result_grid.h"

namespace {

using dbc::CellValue;
using dbc::QueryResult;

double thread_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median_ms(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = thread_ms();
        work();
        times.push_back(thread_ms() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A mix like a real table: ids, names, amounts, dates, the odd NULL.
QueryResult sample_result(std::size_t rows, std::size_t columns) {
    QueryResult r;
    r.returns_rows = true;
    for (std::size_t c = 0; c < columns; ++c) r.columns.push_back(fmt::format("column_{}", c));
    for (std::size_t i = 0; i < rows; ++i) {
        dbc::Row row;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::size_t k = (i * 7919 + c * 104729) % 100000;
            switch (c % 5) {
                case 0: row.emplace_back(std::int64_t(k)); break;
                case 1: row.emplace_back(fmt::format("Customer {} of region {}", k, c)); break;
                case 2: row.emplace_back(double(k) / 100.0); break;
                case 3: row.emplace_back(fmt::format("2024-{:02}-{:02} 12:{:02}:00", k % 12 + 1, k % 28 + 1, k % 60)); break;
                default: row.emplace_back(k % 9 == 0 ? CellValue{dbc::NullCell{}} : CellValue{fmt::format("note {}", k)});
            }
        }
        r.rows.push_back(std::move(row));
    }
    return r;
}

struct Bench {
    kesu_ui::TextRenderer text;
    kesu_ui::Theme theme = kesu_ui::Theme::dark();
    QImage image{1280, 800, QImage::Format_ARGB32_Premultiplied};

    dbc::ResultGrid placed_grid(const QueryResult& result) {
        dbc::ResultGrid grid;
        grid.rect = {276, 340, 1272, 792};  // where the workspace puts the query grid at 1280x800
        grid.reset_for(result, text);
        return grid;
    }

    void paint(dbc::ResultGrid& grid, const QueryResult& result) {
        QPainter painter(&image);
        kesu_ui::Scene scene(painter);
        grid.refresh_metrics(text);
        grid.draw(scene, text, theme, result);
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_GridPaint1000x20(benchmark::State& state) {
    const QueryResult result = sample_result(1000, 20);
    dbc::ResultGrid grid = bench().placed_grid(result);
    for (auto _ : state) bench().paint(grid, result);
}
BENCHMARK(BM_GridPaint1000x20)->Unit(benchmark::kMicrosecond);

void BM_GridSort1000(benchmark::State& state) {
    const QueryResult result = sample_result(1000, 20);
    dbc::ResultGrid grid = bench().placed_grid(result);
    for (auto _ : state) grid.toggle_sort(1, result);
}
BENCHMARK(BM_GridSort1000)->Unit(benchmark::kMicrosecond);

void BM_GridReset1000x20(benchmark::State& state) {
    const QueryResult result = sample_result(1000, 20);
    dbc::ResultGrid grid = bench().placed_grid(result);
    for (auto _ : state) grid.reset_for(result, bench().text);
}
BENCHMARK(BM_GridReset1000x20)->Unit(benchmark::kMicrosecond);

// The demonstration workspace with the big result put in place of the sample one.
double frame_with_big_result_ms(const QueryResult& big) {
    mergedoc::Document doc;
    kesu_ui::App app(doc);
    dbc::register_actions(app.dispatcher());
    std::unique_ptr<dbc::DbClientApp> workspace =
        dbc::build_demo_workspace(app, [](const char*) { return std::optional<std::string>(); });
    dbc::DbClientApp& window = *workspace;
    app.set_root(std::move(workspace));
    window.session().query_result = big;
    window.session().result_generation += 1;
    const kesu_ui::Size size{1280, 800};
    kesu_ui::render_frame(app, size);
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    auto frame = [&] {
        QPainter painter(&image);
        kesu_ui::Scene scene(painter);
        kesu_ui::PaintContext cx{scene, app.text(), app.theme(), kesu_ui::Clock::now(), 1};
        app.root()->draw(cx);
    };
    for (int i = 0; i < 10; ++i) frame();
    return median_ms(61, frame);
}

void print_figures() {
    Bench& b = bench();
    const QueryResult big = sample_result(1000, 20);
    const QueryResult small = sample_result(30, 20);
    dbc::ResultGrid grid = b.placed_grid(big);
    dbc::ResultGrid small_grid = b.placed_grid(small);
    for (int i = 0; i < 20; ++i) b.paint(grid, big);  // warm the text caches
    const double paint_top = median_ms(101, [&] { b.paint(grid, big); });
    const double paint_small = median_ms(101, [&] { b.paint(small_grid, small); });
    grid.scroll_rows(900, big.rows.size());
    for (int i = 0; i < 20; ++i) b.paint(grid, big);
    const double paint_scrolled = median_ms(101, [&] { b.paint(grid, big); });
    const double sort = median_ms(101, [&] { grid.toggle_sort(1, big); });
    const double reset = median_ms(51, [&] { grid.reset_for(big, b.text); });

    const double frame = frame_with_big_result_ms(big);

    std::printf("figure frame_grid_1000x20: %.3f ms\n", frame);
    std::printf("figure grid_paint_1000x20: %.3f ms\n", paint_top);
    std::printf("figure grid_sort_1000: %.3f ms\n", sort);
    std::printf("figure grid_reset_1000x20: %.3f ms\n", reset);
    std::printf("ratio grid_paint_1000_vs_30_rows: %.2f\n", paint_top / paint_small);
    std::printf("ratio grid_paint_scrolled_vs_top: %.2f\n", paint_scrolled / paint_top);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The workspace's document folder is a throwaway one.
    const std::string home = fmt::format("/tmp/dbc-bench-views-{}", getpid());
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_figures();
    return 0;
}
