#pragma once
// Ready-made statements against the sample database, in menu order.
#include <array>
#include <string_view>

namespace dbc {

struct Snippet {
    std::string_view name;
    std::string_view sql;
};

extern const std::array<Snippet, 5> kSnippets;

}  // namespace dbc
