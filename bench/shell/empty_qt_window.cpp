// The baseline for the window benchmarks: an empty Qt window, shown the same way, that says
// "idle" on standard output once its first paint is done and the event loop has nothing
// left to do. It then waits for standard input to end.
#include <QApplication>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

class EmptyWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(24, 26, 31));
        if (announced_) return;
        announced_ = true;
        QTimer::singleShot(0, [] {
            std::puts("idle");
            std::fflush(stdout);
        });
    }

private:
    bool announced_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    EmptyWindow window;
    window.setWindowTitle("Empty");
    window.resize(1280, 800);
    window.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
    });
    return app.exec();
}
