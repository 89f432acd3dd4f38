/*
 * Maps each status alternative to the text the status line shows, with one visitor per function.
 * Working, Info and Error carry a message; Idle does not.
 */
#include "model/session_status.h"

#include "model/overloaded.h"

namespace dbc {

const std::string& status_message(const SessionStatus& status) {
    // A static empty string lets the Idle case return a reference that outlives the call.
    static const std::string none;
    return std::visit(Overloaded{
                          [](const StatusIdle&) -> const std::string& { return none; },
                          [](const auto& other) -> const std::string& { return other.message; },
                      },
                      status);
}

std::string status_word(const SessionStatus& status) {
    return std::visit(Overloaded{
                          [](const StatusIdle&) { return std::string("ready"); },
                          [](const StatusWorking&) { return std::string("working\u2026"); },
                          [](const StatusInfo& info) { return info.message; },
                          [](const StatusError&) { return std::string("error"); },
                      },
                      status);
}

}  // namespace dbc
