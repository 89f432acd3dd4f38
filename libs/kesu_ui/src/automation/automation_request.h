#pragma once
// Reading the automation protocol from standard input: bytes into lines, a line into a
// request. No Qt here, so that the fuzzer reaches it alone.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace kesu_ui {

// Splits arriving bytes into lines at "\n". A line that grows past the limit without a
// newline is dropped, and the drop is reported once, so memory stays bounded.
class AutomationLineReader {
public:
    static constexpr std::size_t kMaxLine = std::size_t{16} << 20;

    // Adds bytes; complete lines become available from `lines`. True when a runaway
    // line was dropped by this call.
    bool feed(std::string_view bytes);
    // At end of input: whatever was left without a newline becomes the last line.
    void finish();
    std::deque<std::string>& lines() { return lines_; }

private:
    std::string partial_;
    std::deque<std::string> lines_;
};

struct AutomationRequest {
    nlohmann::json body;  // the whole object, for the command's own fields
    std::string cmd;
};
struct BlankLine {};
struct BadRequest {
    std::string message;
    nlohmann::json body;  // the object when there was one, so that its "id" is answered
};

using ReadRequest = std::variant<AutomationRequest, BlankLine, BadRequest>;

// One line: a JSON object with a "cmd" text; a blank line is skipped.
ReadRequest read_automation_request(std::string_view line);

}  // namespace kesu_ui
