// The program on a real X server (Xvfb): the window opens, titled, and draws the workspace;
// without any display it says how to get a picture instead of crashing.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <set>

#include "client_process.h"

namespace dbc::test {
namespace {

// An Xvfb server on a free display number whose screen is written to a file we can read.
class VirtualDisplay {
public:
    // Starts Xvfb on a free display and waits for it to come up; if Xvfb is not found or no number
    // is free, ready_ stays false and no server is started.
    VirtualDisplay() {
        ensure_qt_core();
        const QString server = QStandardPaths::findExecutable("Xvfb");
        if (server.isEmpty()) return;
        for (int n = 90; n < 120; ++n) {
            // Numbers 90 to 119 are tried in order, and a number is skipped when either its socket
            // or its lock file exists; number_ stays -1 if all 30 are taken.
            if (QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(n)) || QFileInfo::exists(QString("/tmp/.X%1-lock").arg(n))) continue;
            number_ = n;
            break;
        }
        if (number_ < 0) return;
        process_.setProgram(server);
        // Depth 24 is kept by Xvfb as 32 bits per pixel in an XWD file under fb_, which is the
        // format pixels() requires; -nolisten tcp leaves only the local socket.
        process_.setArguments({QString(":%1").arg(number_), "-screen", "0", "1280x800x24", "-fbdir", fb_.path(), "-nolisten", "tcp"});
        process_.start();
        // Polls every 50 ms for up to 10 s, taking the socket file's appearance as the server
        // accepting clients; ready_ comes from one last check afterwards, so a start slower than
        // that reads as not ready.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && !QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(number_))) QThread::msleep(50);
        ready_ = QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(number_));
    }
    ~VirtualDisplay() {
        // Asks the server to stop and kills it if it still runs after 5 s, so no Xvfb outlives the
        // test.
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    bool ready() const { return ready_; }
    // For example ":90"; while number_ is still -1 this would read ":-1", which happens only when
    // ready() is false.
    QString display() const { return QString(":%1").arg(number_); }

    // The screen's pixels (0xRRGGBB) from the XWD file Xvfb keeps up to date.
    std::vector<std::uint32_t> pixels(int& width, int& height) const {
        // The XWD header is big-endian 32-bit words: word 0 is the header size, 1 the version
        // (only 7 accepted), 4 and 5 width and height, 11 bits per pixel, 12 bytes per row and 19
        // the colour-map entries, 12 bytes each, lying between header and pixels. Any failure
        // gives an empty vector.
        QFile file(fb_.filePath("Xvfb_screen0"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray data = file.readAll();
        auto field = [&](int i) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + 4 * i;
            return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
        };
        // The 100-byte minimum covers the 20 header words read here.
        if (data.size() < 100 || field(1) != 7) return {};
        width = int(field(4));
        height = int(field(5));
        const std::uint32_t bits = field(11), line = field(12), colours = field(19);
        const std::size_t start = field(0) + std::size_t(colours) * 12;
        // For 1280×800 at 32 bits, with at least 5120 bytes per row, the file must hold start +
        // 5120 × 800 = start + 4,096,000 bytes; a shorter one returns empty rather than reading
        // past its end.
        if (bits != 32 || start + std::size_t(line) * height > std::size_t(data.size())) return {};
        std::vector<std::uint32_t> out;
        out.reserve(std::size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Rows lie line bytes apart, which may exceed 4 × width when padded, so the offset
                // uses line and not width.
                const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + start + std::size_t(y) * line + 4 * x;
                out.push_back(std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);  // little-endian BGRX
            }
        return out;
    }

private:
    // Temporary folder Xvfb writes Xvfb_screen0 into; it is removed with the object.
    QTemporaryDir fb_;
    QProcess process_;
    int number_ = -1;
    bool ready_ = false;
};

// Number of different pixel values: an empty vector gives 0, a one-colour screen 1.
std::size_t distinct_colours(const std::vector<std::uint32_t>& pixels) {
    return std::set<std::uint32_t>(pixels.begin(), pixels.end()).size();
}

TEST(DesktopWindow, OpensTitledAndDrawnOnARealXServer) {
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb is installed by scripts/install-deps.sh";
    std::map<QString, QString> env{{"DISPLAY", x.display()}, {"QT_QPA_PLATFORM", QString()}};

    // The program runs on the Xvfb display, and the root of its tree must carry the window title.
    Client client({"--automation"}, env);
    ASSERT_TRUE(client.started());
    EXPECT_EQ(client.tree()["label"], "Database Client");
    client.wait_idle();

    int width = 0, height = 0;
    std::vector<std::uint32_t> screen;
    // Polls the screen file every 100 ms for up to 10 s until it holds more than 50 colours; an
    // unreadable file gives an empty vector and so 0 colours.
    QElapsedTimer clock;
    clock.start();
    // The server draws the window once the program has painted it.
    while (clock.elapsed() < 10000) {
        screen = x.pixels(width, height);
        if (distinct_colours(screen) > 50) break;
        QThread::msleep(100);
    }
    // Width and height stay 0 if the file never parsed, so these fail before the colour check.
    ASSERT_EQ(width, 1280);
    ASSERT_EQ(height, 800);
    EXPECT_GT(distinct_colours(screen), 50u) << "the window is there and not blank";
    // The program must end with status 0; its standard error is printed if not.
    EXPECT_EQ(client.finish(), 0) << client.stderr_text();
}

TEST(DesktopWindow, WithoutADisplayItSaysHowToGetAPicture) {
    // Two cases: no DISPLAY at all, and DISPLAY ":87", below the 90 to 119 range VirtualDisplay
    // picks from.
    for (const char* display : {"", ":87"}) {
        ensure_qt_core();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing the platform and Wayland variables leaves DISPLAY as the program's only route
        // to a screen.
        env.remove("QT_QPA_PLATFORM");
        env.remove("WAYLAND_DISPLAY");
        env.remove("DISPLAY");
        if (*display) env.insert("DISPLAY", display);
        process.setProcessEnvironment(env);
        process.start(DBC_CLIENT_BINARY, {});
        // The 20 s bound turns a hang into a failure instead of blocking the suite.
        ASSERT_TRUE(process.waitForFinished(20000)) << "never hangs";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "never crashes";
        EXPECT_EQ(process.exitCode(), 1);
        const QString message = QString::fromUtf8(process.readAllStandardError()).trimmed();
        // After trimming, the message must be a single line and mention the --screenshot option.
        EXPECT_EQ(message.count('\n'), 0) << message.toStdString();
        EXPECT_TRUE(message.contains("--screenshot")) << message.toStdString();
    }
}

}  // namespace
}  // namespace dbc::test
