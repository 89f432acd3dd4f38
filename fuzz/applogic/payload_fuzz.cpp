// Any bytes as an operation or action payload: no crash, no hang, and whatever is
// accepted writes back to JSON that reads as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "actions/payload_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto operation = dbc::operation_from_json(text)) {
        auto again = dbc::operation_from_json(dbc::operation_to_json(operation.value()));
        if (!again || !(again.value() == operation.value())) std::abort();
    }
    if (auto action = dbc::action_from_json(text)) {
        auto again = dbc::action_from_json(dbc::action_to_json(action.value()));
        if (!again || !(again.value() == action.value())) std::abort();
    }
    return 0;
}
