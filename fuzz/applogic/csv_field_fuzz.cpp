// Any bytes as a cell text: the encoded field and record read back, by the ordinary CSV
// rules, as exactly that text (with the formula guard's "'" in front where it applies).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "actions/csv_encode.h"

namespace {

// Reads one quoted field from the start of `text`; the rest is left in `text`.
bool read_quoted(std::string_view& text, std::string& field) {
    if (text.empty() || text.front() != '"') return false;
    std::size_t i = 1;
    field.clear();
    for (;;) {
        if (i >= text.size()) return false;
        if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                i += 2;
                continue;
            }
            text.remove_prefix(i + 1);
            return true;
        }
        field.push_back(text[i++]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view cell(reinterpret_cast<const char*>(data), size);
    std::string encoded = dbc::encode_csv_field(cell);
    std::string_view rest = encoded;
    std::string field;
    if (!read_quoted(rest, field) || !rest.empty()) std::abort();
    bool guarded = field.size() == cell.size() + 1 && field.front() == '\'';
    if (field != cell && !(guarded && std::string_view(field).substr(1) == cell)) std::abort();

    // Two copies in a record: split on the comma between them, ended by one line feed.
    std::string record = dbc::encode_csv_record({std::string(cell), std::string(cell)});
    rest = record;
    std::string first, second;
    if (!read_quoted(rest, first) || rest.empty() || rest.front() != ',') std::abort();
    rest.remove_prefix(1);
    if (!read_quoted(rest, second) || rest != "\n" || first != field || second != field) std::abort();
    return 0;
}
