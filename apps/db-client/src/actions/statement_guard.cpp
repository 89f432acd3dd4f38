/*
 * Classifies SQL as fit to run at once or needing confirmation. Quoted runs and comments are first
 * replaced by single spaces. The remaining text must then hold exactly one non-blank statement,
 * contain at least one word, not begin with WITH, and contain none of the destructive keywords
 * anywhere.
 */
#include "actions/statement_guard.h"

#include <array>

#include "model/utf8.h"

namespace dbc {

namespace {

// Each keyword is matched as a whole upper-cased word anywhere in the stripped text, not only in
// first position.
constexpr std::array<std::string_view, 11> kDestructiveKeywords{
    "ALTER", "CREATE", "DELETE", "DROP", "INSERT", "REPLACE", "TRUNCATE", "UPDATE", "MERGE", "GRANT", "REVOKE"};

bool is_quote(char c) { return c == '\'' || c == '"' || c == '`'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A piece between semicolons that holds only white space is no statement.
bool is_blank_piece(std::string_view piece) { return trim_white_space(piece).empty(); }

// Splits the text on semicolons and counts the non-blank pieces. "SELECT 1;" gives "SELECT 1" and
// "", so the count is 1; "SELECT 1; DROP t" counts 2; empty text counts 0.
std::size_t count_statements(std::string_view stripped) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t semicolon = stripped.find(';', start);
        std::string_view piece = stripped.substr(start, semicolon == std::string_view::npos ? semicolon : semicolon - start);
        if (!is_blank_piece(piece)) ++count;
        if (semicolon == std::string_view::npos) return count;
        start = semicolon + 1;
    }
}

struct WordScan {
    bool any_word = false;
    bool first_is_with = false;
    bool destructive = false;
};

// Only ASCII letters form words; digits, underscores and other characters end them. So user_id
// scans as USER and ID, and a column named "update_at" contains the word UPDATE.
WordScan scan_words(std::string_view stripped) {
    WordScan scan;
    std::string word;
    auto finish_word = [&] {
        if (word.empty()) return;
        if (!scan.any_word) scan.first_is_with = word == "WITH";
        scan.any_word = true;
        for (std::string_view keyword : kDestructiveKeywords) {
            if (word == keyword) scan.destructive = true;
        }
        word.clear();
    };
    for (char c : stripped) {
        if (is_ascii_letter(c)) {
            // Upper-case letters are all below 'a', so this test upper-cases only lower-case
            // letters.
            word.push_back(c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c);
        } else {
            finish_word();
        }
    }
    finish_word();
    return scan;
}

}  // namespace

// Every character the walk looks for is ASCII, and no byte of a multi-byte UTF-8 sequence
// is ASCII, so walking bytes visits the same characters as walking scalar values.
std::string strip_quotes_and_comments(std::string_view sql) {
    // An unclosed quote or block comment, or a line comment without a newline, ends the output at
    // that point. Everything after it is dropped, with a single space standing for an unclosed
    // quote.
    std::string out;
    out.reserve(sql.size());
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n) {
        char c = sql[i];
        if (is_quote(c)) {
            std::size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                if (sql[j] != c) {
                    ++j;
                } else if (j + 1 < n && sql[j + 1] == c) {
                    j += 2;  // a doubled quote stays inside the run
                } else {
                    closed = true;
                    break;
                }
            }
            out.push_back(' ');
            if (!closed) break;
            i = j + 1;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            std::size_t newline = sql.find('\n', i + 2);
            if (newline == std::string_view::npos) break;
            out.push_back(' ');
            i = newline + 1;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            std::size_t close = sql.find("*/", i + 2);
            if (close == std::string_view::npos) break;
            out.push_back(' ');
            i = close + 2;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

// Blank is judged with trim_white_space, the same test count_statements uses for each piece.
bool is_blank_text(std::string_view text) { return is_blank_piece(text); }

// For example, "select * from t -- drop" runs at once because the comment is stripped, and so does
// "SELECT 'DROP'" because the quoted text becomes a space. An empty text counts as zero statements
// and needs confirmation.
GuardVerdict classify_statement(std::string_view sql) {
    std::string stripped = strip_quotes_and_comments(sql);
    if (count_statements(stripped) != 1) return GuardVerdict::NeedsConfirmation;
    WordScan words = scan_words(stripped);
    if (!words.any_word || words.first_is_with || words.destructive) return GuardVerdict::NeedsConfirmation;
    return GuardVerdict::RunNow;
}

}  // namespace dbc
