#pragma once

#include <optional>

#include "kesu_ui/pick/pick_request.h"

namespace kesu_ui {
// Runs the save dialog on the GUI thread (waiting there from any other thread). Nothing when
// the GUI thread dropped the request unanswered; Failed when no QApplication runs.
std::optional<PickAnswer> answer_on_gui_thread(const PickRequest& request);
}  // namespace kesu_ui
