/*
 * Orders a result's rows for a sorted grid column without moving the rows themselves. Row indices
 * are stable-sorted by keys computed once per row. Missing cells come first, then nulls; two
 * numbers compare by value, and anything else compares by lower-cased text. lower_case lowers
 * ASCII directly and hands any other text to Qt.
 */
#include "views/grid_sort.h"

#include <algorithm>
#include <numeric>
#include <string>

#include <QString>

namespace dbc {

namespace {

// Everything the comparison needs of one cell, computed once per sort rather than once
// per comparison.
struct SortKey {
    enum class Kind { Missing, Null, Number, Other };
    Kind kind = Kind::Missing;
    double number = 0;
    std::string lowered;
};

SortKey key_of(const Row& row, std::size_t column) {
    if (column >= row.size()) return {};
    const CellValue& cell = row[column];
    SortKey key;
    if (std::holds_alternative<NullCell>(cell)) {
        key.kind = SortKey::Kind::Null;
        return key;
    }
    if (const auto* i = std::get_if<std::int64_t>(&cell)) {
        key.kind = SortKey::Kind::Number;
        key.number = static_cast<double>(*i);
    } else if (const auto* r = std::get_if<double>(&cell)) {
        key.kind = SortKey::Kind::Number;
        key.number = *r;
    } else {
        key.kind = SortKey::Kind::Other;
    }
    if (const auto* text = std::get_if<std::string>(&cell)) {
        key.lowered = lower_case(*text);
    } else {
        key.lowered = lower_case(display_text(cell));
    }
    return key;
}

int compare_keys(const SortKey& a, const SortKey& b) {
    using Kind = SortKey::Kind;
    // Missing ranks below Null, which ranks below everything else. A Missing against a Null
    // returns -1 in the first pass, and two Nulls compare equal.
    for (Kind first : {Kind::Missing, Kind::Null}) {
        if (a.kind == first || b.kind == first) {
            if (a.kind == b.kind) return 0;
            return a.kind == first ? -1 : 1;
        }
    }
    // A number against a non-number falls through to comparing their lowered display texts
    // bytewise, so a mixed column is not ordered numerically.
    if (a.kind == Kind::Number && b.kind == Kind::Number) {
        if (a.number < b.number) return -1;
        if (a.number > b.number) return 1;
        return 0;  // equal, or unordered (NaN)
    }
    int c = a.lowered.compare(b.lowered);  // char_traits<char> compares as unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::string lower_case(std::string_view text) {
    // Text holding any byte of 0x80 or above goes through QString so that non-ASCII letters are
    // lowered too; pure ASCII skips that conversion.
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
    }
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::vector<std::size_t> grid_row_order(const QueryResult& result, const std::optional<GridSort>& sort) {
    std::vector<std::size_t> order(result.rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (!sort) return order;

    std::vector<SortKey> keys;
    keys.reserve(result.rows.size());
    for (const Row& row : result.rows) keys.push_back(key_of(row, sort->column));
    // Descending negates every comparison, so missing and null cells move to the end. stable_sort
    // keeps equal rows in their original order in both directions.
    const int direction = sort->ascending ? 1 : -1;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return direction * compare_keys(keys[a], keys[b]) < 0;
    });
    return order;
}

}  // namespace dbc
