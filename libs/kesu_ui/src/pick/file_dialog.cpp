// The QFileDialog side of save requests. Qt widgets live on the GUI thread only, so the
// request's own thread hands the dialog over and waits for it.

#include <QApplication>
#include <QFileDialog>
#include <QStringList>
#include <QThread>

#include <mutex>

#include "file_dialog.h"

namespace kesu_ui {
namespace {

QString name_filter(const FileFilter& filter) {
    QStringList patterns;
    for (const auto& pattern : filter.patterns) patterns << QString::fromStdString(pattern);
    return QString::fromStdString(filter.name) + " (" + patterns.join(' ') + ")";
}

PickAnswer run_dialog(const PickRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title()));
    dialog.setObjectName("kesu.pick.save");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The Qt dialog behaves the same everywhere, which tests and automation rely on.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.button_label()));
    QStringList filters;
    for (const auto& filter : request.filters()) filters << name_filter(filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!request.suggested_name().empty()) dialog.selectFile(QString::fromStdString(request.suggested_name()));
    if (dialog.exec() != QDialog::Accepted) return pick::Cancelled{};
    QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return pick::Cancelled{};
    return pick::Picked{chosen.front().toStdString()};
}

}  // namespace

std::optional<PickAnswer> answer_on_gui_thread(const PickRequest& request) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return pick::Failed{"no application window is running to show the save dialog"};
    if (QThread::currentThread() == app->thread()) return run_dialog(request);
    // The blocking call orders the two threads, but inside Qt, where ThreadSanitizer cannot
    // see it; the request and the answer change hands under a mutex of ours as well.
    std::mutex handover;
    std::optional<PickAnswer> result;
    { std::lock_guard sent(handover); }
    // Blocks this thread until the GUI thread ran the dialog; if the application goes away
    // first, the call is dropped and `result` stays empty.
    QMetaObject::invokeMethod(
        app,
        [&] {
            std::lock_guard on_gui_thread(handover);
            result = run_dialog(request);
        },
        Qt::BlockingQueuedConnection);
    std::lock_guard answered(handover);
    return result;
}

}  // namespace kesu_ui
