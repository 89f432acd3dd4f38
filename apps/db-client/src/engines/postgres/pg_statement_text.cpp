/*
 * Finds a statement's first word by skipping white space, line and block comments and opening
 * parentheses. The plain-read test compares that word with three keywords, ignoring ASCII case.
 */
#include "engines/postgres/pg_statement_text.h"

#include "model/catalog.h"

namespace dbc {

std::string_view pg_first_keyword(std::string_view statement) {
    std::size_t i = 0;
    while (i < statement.size()) {
        char c = statement[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '(') {
            ++i;
        } else if (statement.substr(i, 2) == "--") {
            std::size_t end = statement.find('\n', i);
            i = end == std::string_view::npos ? statement.size() : end + 1;
        } else if (statement.substr(i, 2) == "/*") {
            std::size_t end = statement.find("*/", i + 2);
            // An unclosed block comment yields an empty word, which matches no keyword.
            if (end == std::string_view::npos) return {};
            i = end + 2;
        } else {
            break;
        }
    }
    std::size_t word_end = i;
    // OR with 0x20 folds ASCII capitals to lower case, so the word is the run of letters and a
    // digit or underscore ends it: "select1" gives "select".
    while (word_end < statement.size() && ((statement[word_end] | 0x20) >= 'a' && (statement[word_end] | 0x20) <= 'z'))
        ++word_end;
    return statement.substr(i, word_end - i);
}

bool pg_statement_is_plain_read(std::string_view statement) {
    std::string_view word = pg_first_keyword(statement);
    return equals_ignore_ascii_case(word, "select") || equals_ignore_ascii_case(word, "values") ||
           equals_ignore_ascii_case(word, "table");
}

}  // namespace dbc
