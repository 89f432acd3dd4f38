/*
 * Turns the session's status variant into the Query tab's status line, with one text and tone per
 * alternative. An error also says that the earlier result stays on screen whenever the session
 * still holds one.
 */
#include "shell/status_texts.h"

#include <fmt/format.h>

#include "model/overloaded.h"

namespace dbc {

StatusLine status_line(const Session& session) {
    return std::visit(
        Overloaded{
            [](const StatusIdle&) { return StatusLine{"Ready", StatusTone::Muted}; },
            [](const StatusWorking& s) { return StatusLine{s.message, StatusTone::Accent}; },
            [](const StatusInfo& s) { return StatusLine{s.message, StatusTone::Success}; },
            [&](const StatusError& s) {
                // A failed statement leaves the last result on screen; say so.
                if (session.query_result)
                    return StatusLine{fmt::format("\u2715 Query failed \u2014 previous result remains visible: {}", s.message),
                                      StatusTone::Danger};
                // With no result kept, only the marked message is shown.
                return StatusLine{fmt::format("\u2715 {}", s.message), StatusTone::Danger};
            },
        },
        session.status);
}

}  // namespace dbc
