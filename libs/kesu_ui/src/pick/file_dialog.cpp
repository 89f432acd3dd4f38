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

// The request and its answer change hands through this process-wide slot. The blocking
// call below orders the two threads too, but inside Qt, where ThreadSanitizer cannot see
// it; the slot's mutex is ours and outlives both threads, and the call carries nothing.
struct DialogJob {
    const PickRequest* request;
    std::optional<PickAnswer> answer;
};
std::mutex dialog_turn;
std::mutex job_mutex;
DialogJob* current_job = nullptr;

void run_current_job() {
    const PickRequest* request = nullptr;
    {
        std::lock_guard taken(job_mutex);
        if (!current_job) return;
        request = current_job->request;
    }
    PickAnswer answer = run_dialog(*request);  // the asking thread waits, so the request stays
    std::lock_guard answered(job_mutex);
    if (current_job) current_job->answer = std::move(answer);
}

}  // namespace

std::optional<PickAnswer> answer_on_gui_thread(const PickRequest& request) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return pick::Failed{"no application window is running to show the save dialog"};
    if (QThread::currentThread() == app->thread()) return run_dialog(request);
    // One dialog at a time: a second request waits for the first to be answered.
    std::lock_guard one_dialog(dialog_turn);
    DialogJob job{&request, std::nullopt};
    {
        std::lock_guard sent(job_mutex);
        current_job = &job;
    }
    // Blocks this thread until the GUI thread ran the dialog; if the application goes away
    // first, the call is dropped and the answer stays empty.
    QMetaObject::invokeMethod(app, [] { run_current_job(); }, Qt::BlockingQueuedConnection);
    std::lock_guard answered(job_mutex);
    current_job = nullptr;
    return std::move(job.answer);
}

}  // namespace kesu_ui
