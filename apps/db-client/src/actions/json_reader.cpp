/*
 * Parses JSON text into a Node tree by recursive descent, using one Parser per call with a
 * string_view and a cursor. parse_value dispatches on the first non-space character to the object,
 * array, string, number or literal parser. Each of these advances the cursor, and the end offset
 * of every value is recorded. The first failure stores a message with its line and column, then
 * unwinds through false returns. Strings are decoded (escapes, surrogate pairs, checked UTF-8),
 * numbers keep their token text, and describe and position_suffix word what payload errors report.
 */
#include "actions/json_reader.h"

#include "model/utf8.h"

#include <fmt/format.h>

namespace dbc::json {

namespace {

// Only the four JSON white-space characters are skipped; form feed and vertical tab are not.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives the value of one hex digit, or -1 for any other character.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}


// Holds the text, the cursor pos_ and the first error message. A false return from any step means
// error_ is set and parsing must stop.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Expected<Node> parse_document() {
        Node root;
        if (!parse_value(root, 0)) return fail(error_);
        skip_space();
        if (pos_ != text_.size()) return fail(at("trailing characters", pos_));
        return root;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;

    std::string at(std::string_view message, std::size_t offset) const {
        return std::string(message) + position_suffix(text_, offset);
    }
    // Records the message at the cursor and returns false, so callers can return the call
    // directly.
    bool error(std::string_view message) {
        error_ = at(message, pos_);
        return false;
    }
    void skip_space() {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    }
    bool peek_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    // depth counts the enclosing containers, and the check comes before a container is entered. A
    // container at depth 127 is accepted and one at 128 is refused, so at most kMaxDepth levels of
    // nesting are read.
    bool parse_value(Node& node, int depth) {
        skip_space();
        if (pos_ >= text_.size()) return error("EOF while parsing a value");
        char c = text_[pos_];
        bool ok = false;
        if (c == '{' || c == '[') {
            if (depth >= kMaxDepth) return error("recursion limit exceeded");
            ok = c == '{' ? parse_object(node, depth) : parse_array(node, depth);
        } else if (c == '"') {
            node.kind = Node::Kind::String;
            ok = parse_string(node.text);
        } else if (c == '-' || is_digit(c)) {
            ok = parse_number(node);
        } else {
            ok = parse_literal(node);
        }
        // Set on failure as well; after success it is the offset just past the value, which later
        // type errors use as their position.
        node.end = pos_;
        return ok;
    }

    // Matches whole words only, so "nul" or "True" fails with expected value, and a number
    // starting with "+" also ends up here.
    bool parse_literal(Node& node) {
        auto take = [&](std::string_view word) {
            if (text_.substr(pos_, word.size()) != word) return false;
            pos_ += word.size();
            return true;
        };
        if (take("null")) {
            node.kind = Node::Kind::Null;
        } else if (take("true")) {
            node.kind = Node::Kind::Bool, node.boolean = true;
        } else if (take("false")) {
            node.kind = Node::Kind::Bool, node.boolean = false;
        } else {
            return error("expected value");
        }
        return true;
    }

    // Follows the JSON number grammar: an optional minus, then 0 or a digit run, an optional
    // fraction and an optional exponent. Example: "-0.5e+3" is kept as that text. In "01" the
    // number stops after the 0, and the leftover 1 fails in the caller as an unexpected character.
    bool parse_number(Node& node) {
        std::size_t start = pos_;
        if (peek_is('-')) ++pos_;
        if (peek_is('0')) {
            ++pos_;
        } else if (pos_ < text_.size() && is_digit(text_[pos_])) {
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        } else {
            return error("invalid number");
        }
        if (peek_is('.')) {
            ++pos_;
            // A dot must be followed by at least one digit, so "1." is refused.
            if (!(pos_ < text_.size() && is_digit(text_[pos_]))) return error("invalid number");
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        }
        if (peek_is('e') || peek_is('E')) {
            ++pos_;
            if (peek_is('+') || peek_is('-')) ++pos_;
            if (!(pos_ < text_.size() && is_digit(text_[pos_]))) return error("invalid number");
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        }
        node.kind = Node::Kind::Number;
        node.text = std::string(text_.substr(start, pos_ - start));
        return true;
    }

    // Reads exactly four hex digits at the cursor into `out`; the cursor moves only when all four
    // are valid.
    bool parse_hex4(char32_t& out) {
        if (pos_ + 4 > text_.size()) return error("EOF while parsing a string");
        out = 0;
        for (int k = 0; k < 4; ++k) {
            int v = hex_value(text_[pos_ + k]);
            if (v < 0) return error("invalid escape");
            out = out * 16 + static_cast<char32_t>(v);
        }
        pos_ += 4;
        return true;
    }

    bool parse_unicode_escape(std::string& out) {
        char32_t unit = 0;
        if (!parse_hex4(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return error("lone trailing surrogate in hex escape");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") return error("lone leading surrogate in hex escape");
            pos_ += 2;
            char32_t low = 0;
            if (!parse_hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return error("lone leading surrogate in hex escape");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, unit);
        return true;
    }

    bool parse_escape(std::string& out) {
        if (pos_ >= text_.size()) return error("EOF while parsing a string");
        char c = text_[pos_++];
        switch (c) {
            case '"': out.push_back('"'); return true;
            case '\\': out.push_back('\\'); return true;
            case '/': out.push_back('/'); return true;
            case 'b': out.push_back('\b'); return true;
            case 'f': out.push_back('\f'); return true;
            case 'n': out.push_back('\n'); return true;
            case 'r': out.push_back('\r'); return true;
            case 't': out.push_back('\t'); return true;
            case 'u': return parse_unicode_escape(out);
            // Steps back so that the error points at the character after the backslash.
            default: --pos_; return error("invalid escape");
        }
    }

    // Called with the cursor on the opening quote. It appends the decoded content to `out` and
    // leaves the cursor just past the closing quote.
    bool parse_string(std::string& out) {
        ++pos_;  // opening quote
        while (true) {
            if (pos_ >= text_.size()) return error("EOF while parsing a string");
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c == '\\') {
                ++pos_;
                if (!parse_escape(out)) return false;
            } else if (c < 0x20) {
                return error("control character (\\u0000-\\u001F) found while parsing a string");
            } else if (c < 0x80) {
                out.push_back(static_cast<char>(c));
                ++pos_;
            } else {
                // Bytes from 0x80 up are copied as whole sequences, and a length of 0 from
                // utf8_sequence_length is reported as an invalid code point.
                std::size_t length = utf8_sequence_length(text_, pos_);
                if (length == 0) return error("invalid unicode code point");
                out.append(text_.substr(pos_, length));
                pos_ += length;
            }
        }
    }

    // A trailing comma, as in [1,], fails because the next parse_value sees "]" and reports
    // expected value.
    bool parse_array(Node& node, int depth) {
        node.kind = Node::Kind::Array;
        ++pos_;
        skip_space();
        if (peek_is(']')) {
            ++pos_;
            return true;
        }
        while (true) {
            node.items.emplace_back();
            if (!parse_value(node.items.back(), depth + 1)) return false;
            skip_space();
            if (peek_is(',')) {
                ++pos_;
                continue;
            }
            if (peek_is(']')) {
                ++pos_;
                return true;
            }
            return error(pos_ >= text_.size() ? "EOF while parsing a list" : "expected `,` or `]`");
        }
    }

    // Members keep their order and any repeated names, with each name pushed to member_names in
    // step with its value in items. An unquoted key, as in {a:1}, fails with key must be a string.
    bool parse_object(Node& node, int depth) {
        node.kind = Node::Kind::Object;
        ++pos_;
        skip_space();
        if (peek_is('}')) {
            ++pos_;
            return true;
        }
        while (true) {
            skip_space();
            // Also skips the white space that follows a comma.
            if (!peek_is('"')) return error(pos_ >= text_.size() ? "EOF while parsing an object" : "key must be a string");
            std::string name;
            if (!parse_string(name)) return false;
            skip_space();
            if (!peek_is(':')) return error(pos_ >= text_.size() ? "EOF while parsing an object" : "expected `:`");
            ++pos_;
            node.member_names.push_back(std::move(name));
            node.items.emplace_back();
            if (!parse_value(node.items.back(), depth + 1)) return false;
            skip_space();
            if (peek_is(',')) {
                ++pos_;
                continue;
            }
            if (peek_is('}')) {
                ++pos_;
                return true;
            }
            return error(pos_ >= text_.size() ? "EOF while parsing an object" : "expected `,` or `}`");
        }
    }
};

}  // namespace

Expected<Node> parse(std::string_view text) { return Parser(text).parse_document(); }

std::string position_suffix(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line, column = 1;
        } else {
            ++column;
        }
    }
    return fmt::format(" at line {} column {}", line, column);
}

// A token is an integer when it has no fraction and no exponent; "1e3" is not an integer, while
// "-0" is.
bool is_integer_token(std::string_view number) {
    return number.find_first_of(".eE") == std::string_view::npos;
}

std::string describe(const Node& node) {
    switch (node.kind) {
        case Node::Kind::Null: return "null";
        case Node::Kind::Bool: return fmt::format("boolean `{}`", node.boolean);
        case Node::Kind::Number:
            return is_integer_token(node.text) ? fmt::format("integer `{}`", node.text)
                                               : fmt::format("floating point `{}`", node.text);
        // The string is shown decoded, without escaping it again.
        case Node::Kind::String: return fmt::format("string \"{}\"", node.text);
        case Node::Kind::Array: return "sequence";
        case Node::Kind::Object: return "map";
    }
    return "value";
}

}  // namespace dbc::json
