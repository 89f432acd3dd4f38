#pragma once
// Small facts about a statement's text that the engine needs before sending it.
#include <string_view>

namespace dbc {

// The statement's first word, after white space, comments and opening parentheses.
std::string_view pg_first_keyword(std::string_view statement);

// True when the statement starts (after comments and opening parentheses) with SELECT,
// VALUES or TABLE: a statement whose remaining rows can be cancelled without undoing
// anything the user asked for. A WITH may hold a data-modifying statement, so it is not one.
bool pg_statement_is_plain_read(std::string_view statement);

}  // namespace dbc
