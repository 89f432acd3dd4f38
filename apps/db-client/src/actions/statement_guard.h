#pragma once
// Decides whether the editor's text may run at once or must wait for the user's
// confirmation: only text that looks like one read-only statement runs straight away.
#include <string>
#include <string_view>

namespace dbc {

enum class GuardVerdict { RunNow, NeedsConfirmation };

// Quoted runs and comments each become one space; everything else is copied.
std::string strip_quotes_and_comments(std::string_view sql);

GuardVerdict classify_statement(std::string_view sql);

// True when the text holds nothing but Unicode white space.
bool is_blank_text(std::string_view text);

}  // namespace dbc
