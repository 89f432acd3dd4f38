// Any editor text through the statement guard: no crash, no hang, and stripping never
// makes the text longer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "actions/statement_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (dbc::strip_quotes_and_comments(text).size() > text.size()) std::abort();
    (void)dbc::classify_statement(text);
    (void)dbc::is_blank_text(text);
    return 0;
}
