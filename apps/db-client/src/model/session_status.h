#pragma once
// What the status line and the status pill show.
#include <string>
#include <variant>

namespace dbc {

struct StatusIdle {
    bool operator==(const StatusIdle&) const = default;
};
struct StatusWorking {
    std::string message;
    bool operator==(const StatusWorking&) const = default;
};
struct StatusInfo {
    std::string message;
    bool operator==(const StatusInfo&) const = default;
};
struct StatusError {
    std::string message;
    bool operator==(const StatusError&) const = default;
};

using SessionStatus = std::variant<StatusIdle, StatusWorking, StatusInfo, StatusError>;

// The message of Working, Info and Error; empty for Idle.
const std::string& status_message(const SessionStatus& status);
// The right part of the status line: "ready", "working…", the info message, "error".
std::string status_word(const SessionStatus& status);

}  // namespace dbc
