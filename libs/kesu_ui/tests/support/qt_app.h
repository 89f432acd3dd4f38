#pragma once
// One QApplication for a test program (offscreen platform, set by the test runner).

#include <QApplication>
#include <cstdlib>

namespace kesu_ui::test_support {

inline void ensure_qt_app() {
    static int argc = 1;
    static char name[] = "kesu_ui_test";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

}  // namespace kesu_ui::testing
