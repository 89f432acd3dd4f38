// The texts of the confirmation panel: the statement's preview and the connection line.
#include <fmt/format.h>

#include "actions/resource_index.h"
#include "dialogs/confirmation_panel.h"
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
std::size_t fitting_prefix(std::string_view text, double width, double size, kesu_ui::TextRenderer& renderer) {
    const std::vector<std::size_t> ends = char_boundaries(text);
    std::size_t low = 0, high = ends.size();  // ends[low - 1] fits; ends[high] does not
    while (low < high) {
        std::size_t mid = (low + high + 1) / 2;
        if (renderer.measure(size, text.substr(0, ends[mid - 1])).width <= width) low = mid;
        else high = mid - 1;
    }
    return ends[std::max<std::size_t>(low, 1) - 1];
}

void wrap_paragraph(std::string_view paragraph, double width, double size, kesu_ui::TextRenderer& renderer,
                    std::vector<std::string>& lines) {
    if (paragraph.empty()) {
        lines.emplace_back();
        return;
    }
    while (!paragraph.empty()) {
        if (renderer.measure(size, paragraph).width <= width) {
            lines.emplace_back(paragraph);
            return;
        }
        std::size_t cut = fitting_prefix(paragraph, width, size, renderer);
        // Prefer to break after a space; a word wider than the box breaks where it must.
        std::size_t space = paragraph.substr(0, cut + 1).rfind(' ');
        if (space != std::string_view::npos && space > 0) cut = space;
        lines.emplace_back(paragraph.substr(0, cut));
        paragraph.remove_prefix(cut);
        while (!paragraph.empty() && paragraph.front() == ' ') paragraph.remove_prefix(1);
    }
}

}  // namespace

std::string_view confirmation_preview(std::string_view sql) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < sql.size() && count < kConfirmationPreviewChars; ++count) i += char_length(sql, i);
    return sql.substr(0, i);
}

std::string confirmation_connection_line(const ConnectionProfile* active) {
    if (!active) return "No active connection";
    return fmt::format("Connection: {} \u00B7 {}", active->name, location_text(*active));
}

std::vector<std::string> wrap_preview(std::string_view preview, double width, std::size_t max_lines, double size,
                                      kesu_ui::TextRenderer& text) {
    // Tabs read as spaces; "\r\n" and a lone "\r" end a line like "\n".
    std::string flat;
    for (std::size_t i = 0; i < preview.size(); ++i) {
        char c = preview[i];
        if (c == '\r' && i + 1 < preview.size() && preview[i + 1] == '\n') continue;
        flat += c == '\t' ? ' ' : c == '\r' ? '\n' : c;
    }
    std::vector<std::string> lines;
    std::string_view rest = flat;
    while (true) {
        std::size_t newline = rest.find('\n');
        wrap_paragraph(rest.substr(0, newline), width, size, text, lines);
        if (newline == std::string_view::npos) break;
        rest.remove_prefix(newline + 1);
    }
    while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    if (lines.size() <= max_lines || max_lines == 0) return lines;
    // More text follows the last line on show: it ends in an ellipsis.
    std::string last = lines[max_lines - 1] + " " + lines[max_lines];
    lines.resize(max_lines);
    lines.back() = text.elide_to_width(last, width, size);
    return lines;
}

std::optional<ConfirmChoice> confirmation_action(std::string_view id) {
    if (id == "db.confirmation.run") return ConfirmChoice::Run;
    if (id == "db.confirmation.cancel") return ConfirmChoice::Cancel;
    return std::nullopt;
}

}  // namespace dbc
