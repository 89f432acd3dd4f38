// Any bytes on the automation channel's standard input, in chunks the first bytes choose:
// every complete line is read as a request, and no line is kept past the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "automation/automation_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t chunk = 1 + data[0] % 64;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    kesu_ui::AutomationLineReader reader;
    auto read_lines = [&] {
        for (; !reader.lines().empty(); reader.lines().pop_front()) {
            const auto& line = reader.lines().front();
            if (line.find('\n') != std::string::npos) std::abort();
            auto request = kesu_ui::read_automation_request(line);
            if (auto* ok = std::get_if<kesu_ui::AutomationRequest>(&request))
                if (!ok->body.is_object() || ok->body["cmd"] != ok->cmd) std::abort();
        }
    };
    while (!input.empty()) {
        auto piece = input.substr(0, chunk);
        input.remove_prefix(piece.size());
        reader.feed(piece);
        read_lines();
    }
    reader.finish();
    read_lines();
    return 0;
}
