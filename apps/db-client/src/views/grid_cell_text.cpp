#include "views/grid_cell_text.h"

#include "model/utf8.h"

namespace dbc {

std::string cut_for_cell(std::string_view text) {
    if (utf8_prefix(text, kCellTextLimit).size() == text.size()) return std::string(text);
    std::string shown(utf8_prefix(text, kCellTextKept));
    shown += "\u2026";
    return shown;
}

std::string grid_cell_text(const CellValue& cell) {
    // Texts may hold 16 KiB; cut them without copying the whole first.
    if (const auto* text = std::get_if<std::string>(&cell)) return cut_for_cell(*text);
    return display_text(cell);
}

}  // namespace dbc
