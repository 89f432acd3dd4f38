/*
 * Turns arriving bytes into lines, and a line into a parsed request or the reason it was rejected.
 */
#include "automation_request.h"

namespace kesu_ui {

bool AutomationLineReader::feed(std::string_view bytes) {
    partial_.append(bytes);
    // Each complete line is taken without its "\n"; a "\r" before it stays in the line.
    for (std::size_t newline; (newline = partial_.find('\n')) != std::string::npos;) {
        lines_.push_back(partial_.substr(0, newline));
        partial_.erase(0, newline + 1);
    }
    // Only the unterminated rest counts against the limit.
    if (partial_.size() <= kMaxLine) return false;
    partial_.clear();
    return true;
}

void AutomationLineReader::finish() {
    if (!partial_.empty()) lines_.push_back(std::exchange(partial_, {}));
}

ReadRequest read_automation_request(std::string_view line) {
    // Whitespace-only lines, including a lone "\r", are skipped without an answer.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return BlankLine{};
    nlohmann::json body = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    // Parsing without exceptions marks bad JSON as discarded. A body that is not an object gets an
    // empty body, so its answer has no id.
    if (body.is_discarded() || !body.is_object()) return BadRequest{"request is not a JSON object", nlohmann::json::object()};
    const auto cmd = body.find("cmd");
    if (cmd == body.end() || !cmd->is_string()) return BadRequest{"request has no \"cmd\" text", std::move(body)};
    std::string name = cmd->get<std::string>();
    return AutomationRequest{std::move(body), std::move(name)};
}

}  // namespace kesu_ui
