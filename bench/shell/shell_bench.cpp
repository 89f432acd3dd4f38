// The workspace window, measured beside an empty Qt window started the same way:
//   figure startup_to_idle_ms: process start to the first idle frame of the demonstration
//     workspace (offscreen; median of 5), next to figure empty_qt_window_startup_ms; the
//     *_cpu_ms figures give the CPU time used by then, which a busy machine does not inflate
//   figure frame_demo: one full paint of the demonstration workspace at 1280x800 (median
//     thread CPU time once warm)
//   figure rss_demo: resident memory at idle, next to figure empty_qt_window_rss
//   figure idle_cpu_ms_per_s: CPU the idle program spends per second with the pill pinned
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "../support/process_memory.h"
#include "actions/register_actions.h"
#include "kesu_ui/app.h"
#include "kesu_ui/offscreen.h"
#include "kesu_ui/scene.h"
#include "mergedoc/document.h"
#include "shell/launch.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A child process with its standard input and output on pipes.
class Child {
public:
    explicit Child(std::vector<std::string> argv) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_child_ = in[1];
        from_child_ = out[0];
    }
    ~Child() {
        if (to_child_ >= 0) close(to_child_);
        if (from_child_ >= 0) close(from_child_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    void write_line(const std::string& line) {
        const std::string text = line + "\n";
        if (::write(to_child_, text.data(), text.size()) < 0) std::perror("write");
    }
    // One line of output, or nothing after `timeout_ms`.
    std::optional<std::string> read_line(int timeout_ms = 30000) {
        std::string line;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            pollfd p{from_child_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) return std::nullopt;
            char c;
            if (::read(from_child_, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line += c;
        }
    }

private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
};

double cpu_ns(pid_t pid);

// From spawning to the program saying it is idle: wall-clock milliseconds, and the CPU
// milliseconds the program used by then (which a busy machine does not inflate).
struct Startup {
    double wall_ms = -1;
    double cpu_ms = -1;
};

Startup startup(const std::vector<std::string>& argv, bool automation) {
    const auto start = Clock::now();
    Child child(argv);
    if (automation) child.write_line(R"({"cmd":"wait_idle","timeout_ms":20000})");
    if (!child.read_line()) return {};
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), cpu_ns(child.pid()) / 1e6};
}

double rss_mib(pid_t pid) { return bench_support::rss_mib(fmt::format("/proc/{}/status", pid)); }

// Nanoseconds the process has run on a CPU, all threads together.
double cpu_ns(pid_t pid) {
    double total = 0;
    for (const auto& task : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid))) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns) total += ns;
    }
    return total;
}

double thread_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double frame_demo_ms() {
    mergedoc::Document doc;
    kesu_ui::App app(doc);
    dbc::register_actions(app.dispatcher());
    app.set_root(dbc::build_demo_workspace(app, [](const char*) { return std::optional<std::string>(); }));
    const kesu_ui::Size size{1280, 800};
    kesu_ui::render_frame(app, size);
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < 60; ++i) {
        QPainter painter(&image);
        kesu_ui::Scene scene(painter);
        kesu_ui::PaintContext cx{scene, app.text(), app.theme(), kesu_ui::Clock::now(), 1};
        const double t0 = thread_ms();
        app.root()->draw(cx);
        if (i >= 10) times.push_back(thread_ms() - t0);
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path home = std::filesystem::temp_directory_path() / fmt::format("dbc-bench-shell-{}", getpid());
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    for (const char* name : {"DB_CLIENT_TABLE", "DB_CLIENT_TAB", "DB_CLIENT_MODAL", "DB_CLIENT_ERROR", "DB_CLIENT_CONFIRM"}) unsetenv(name);

    const std::vector<std::string> client{DBC_CLIENT_BINARY, "--automation", "--size", "1280x800"};
    const std::vector<std::string> empty{EMPTY_QT_WINDOW_BINARY};

    std::vector<double> ours, baseline, ours_cpu, baseline_cpu;
    for (int i = 0; i < 5; ++i) {
        const Startup a = startup(client, true), b = startup(empty, false);
        ours.push_back(a.wall_ms);
        ours_cpu.push_back(a.cpu_ms);
        baseline.push_back(b.wall_ms);
        baseline_cpu.push_back(b.cpu_ms);
    }

    double rss = 0, rss_empty = 0;
    {
        Child c(client);
        c.write_line(R"({"cmd":"wait_idle","timeout_ms":20000})");
        if (c.read_line()) rss = rss_mib(c.pid());
        Child e(empty);
        if (e.read_line()) rss_empty = rss_mib(e.pid());
    }

    double idle_cpu = -1;
    {
        std::vector<std::string> pinned = client;
        pinned.push_back("--status");
        Child c(pinned);
        c.write_line(R"({"cmd":"wait_idle","timeout_ms":20000})");
        if (c.read_line()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const double before = cpu_ns(c.pid());
            std::this_thread::sleep_for(std::chrono::seconds(3));
            idle_cpu = (cpu_ns(c.pid()) - before) / 1e6 / 3.0;
        }
    }

    QApplication qapp(argc, argv);
    const double frame = frame_demo_ms();
    std::filesystem::remove_all(home);

    fmt::print("figure startup_to_idle_ms: {:.1f}\n", median(ours));
    fmt::print("figure empty_qt_window_startup_ms: {:.1f}\n", median(baseline));
    fmt::print("ratio startup_vs_empty_qt_window: {:.2f}\n", median(ours) / median(baseline));
    fmt::print("figure startup_to_idle_cpu_ms: {:.1f}\n", median(ours_cpu));
    fmt::print("figure empty_qt_window_startup_cpu_ms: {:.1f}\n", median(baseline_cpu));
    fmt::print("figure frame_demo: {:.3f} ms\n", frame);
    fmt::print("figure rss_demo: {:.1f} MiB\n", rss);
    fmt::print("figure empty_qt_window_rss: {:.1f} MiB\n", rss_empty);
    fmt::print("figure idle_cpu_ms_per_s: {:.3f}\n", idle_cpu);
    return 0;
}
