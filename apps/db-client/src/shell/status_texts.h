#pragma once
// What the Query tab's status line says, and in which colour role.
#include <string>

#include "session/session.h"

namespace dbc {

enum class StatusTone { Muted, Accent, Success, Danger };

struct StatusLine {
    std::string text;
    StatusTone tone = StatusTone::Muted;
    bool operator==(const StatusLine&) const = default;
};

StatusLine status_line(const Session& session);

}  // namespace dbc
