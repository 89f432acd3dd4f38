/*
 * Turns identifiers into labels. split_words breaks the text at separators and at case changes.
 * humanize_identifier then lowercases every word that is not an acronym, capitalizes the first
 * word and joins them with single spaces.
 */
#include <cctype>

#include "kesu_actions/action_definition.h"

namespace kesu_actions {
namespace {

// Plain ASCII range checks, so no locale setting can move a word boundary.
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_separator(char c) { return c == '_' || c == '-' || c == ' ' || c == '.'; }

// Splits "HTTPServerName2" into HTTP, Server, Name2; separators end words too.
std::vector<std::string> split_words(std::string_view id) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
    };
    for (std::size_t i = 0; i < id.size(); ++i) {
        char c = id[i];
        if (is_separator(c)) {
            flush();
            continue;
        }
        // Tracing "Query2Name": the 'N' follows the digit '2', so "Query2" is flushed and "Name"
        // starts a new word.
        if (is_upper(c) && !word.empty()) {
            char prev = word.back();
            bool next_lower = i + 1 < id.size() && is_lower(id[i + 1]);
            // A new word starts at "aB" and at the last capital of an acronym ("HTTPServer").
            if (is_lower(prev) || is_digit(prev) || (is_upper(prev) && next_lower)) flush();
        }
        word += c;
    }
    flush();
    return words;
}

bool is_acronym(const std::string& word) {
    // A single capital such as "X" is not an acronym; it is lowercased and then recapitalized only
    // when it comes first.
    if (word.size() < 2) return false;
    for (char c : word)
        if (is_lower(c)) return false;
    return true;
}

}  // namespace

std::string humanize_identifier(std::string_view identifier) {
    std::string out;
    auto words = split_words(identifier);
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        if (!is_acronym(word)) {
            for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Words are never empty because flush skips empty ones, so word[0] exists.
        if (i == 0) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        if (i > 0) out += ' ';
        out += word;
    }
    return out;
}

}  // namespace kesu_actions
