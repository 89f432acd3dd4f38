#include "dialogs/text_lines.h"

#include <algorithm>

#include "kesu_ui/text_renderer.h"
#include "model/utf8.h"

namespace dbc {

namespace {

// Byte length of the character at `i`; a broken byte counts as one character.
std::size_t char_length(std::string_view text, std::size_t i) {
    std::size_t length = utf8_sequence_length(text, i);
    return length == 0 ? 1 : length;
}

std::vector<std::size_t> char_boundaries(std::string_view text) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size(); i += char_length(text, i)) ends.push_back(i + char_length(text, i));
    return ends;
}

// The longest prefix of `text` (in bytes) that fits `width`, at least one character.
std::size_t fitting_prefix(std::string_view text, double width, const kesu_ui::TextStyle& style, kesu_ui::TextRenderer& renderer) {
    const std::vector<std::size_t> ends = char_boundaries(text);
    std::size_t low = 0, high = ends.size();  // ends[low - 1] fits; ends[high] does not
    while (low < high) {
        std::size_t mid = (low + high + 1) / 2;
        if (renderer.measure(style, text.substr(0, ends[mid - 1])).width <= width) low = mid;
        else high = mid - 1;
    }
    return ends[std::max<std::size_t>(low, 1) - 1];
}

void wrap_paragraph(std::string_view paragraph, double width, const kesu_ui::TextStyle& style, kesu_ui::TextRenderer& renderer,
                    std::vector<std::string>& lines) {
    if (paragraph.empty()) {
        lines.emplace_back();
        return;
    }
    while (!paragraph.empty()) {
        if (renderer.measure(style, paragraph).width <= width) {
            lines.emplace_back(paragraph);
            return;
        }
        std::size_t cut = fitting_prefix(paragraph, width, style, renderer);
        // Prefer to break after a space; a word wider than the box breaks where it must.
        std::size_t space = paragraph.substr(0, cut + 1).rfind(' ');
        if (space != std::string_view::npos && space > 0) cut = space;
        lines.emplace_back(paragraph.substr(0, cut));
        paragraph.remove_prefix(cut);
        while (!paragraph.empty() && paragraph.front() == ' ') paragraph.remove_prefix(1);
    }
}

}  // namespace

std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t n = 0; end < text.size() && n < count; ++n) end += char_length(text, end);
    return text.substr(0, end);
}

std::vector<std::string> wrap_lines(std::string_view text, double width, std::size_t max_lines,
                                    const kesu_ui::TextStyle& style, kesu_ui::TextRenderer& renderer) {
    // Tabs read as spaces; "\r\n" and a lone "\r" end a line like "\n".
    std::string flat;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        flat += c == '\t' ? ' ' : c == '\r' ? '\n' : c;
    }
    std::vector<std::string> lines;
    std::string_view rest = flat;
    while (true) {
        std::size_t newline = rest.find('\n');
        wrap_paragraph(rest.substr(0, newline), width, style, renderer, lines);
        if (newline == std::string_view::npos) break;
        rest.remove_prefix(newline + 1);
    }
    while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    if (lines.size() <= max_lines || max_lines == 0) return lines;
    // More text follows the last line on show: it ends in an ellipsis.
    std::string last = lines[max_lines - 1] + " " + lines[max_lines];
    lines.resize(max_lines);
    lines.back() = renderer.elide_to_width(last, width, style);
    return lines;
}

}  // namespace dbc
