/*
 * Packs a resource key and an action name into one text and splits it back. Each part is escaped
 * so '%' becomes "%25" and '#' becomes "%23", and the parts are joined by one bare '#'. Decoding
 * requires exactly one '#', splits there and unescapes each side, refusing any other escape.
 */
#include "kesu_actions/action_definition.h"

namespace kesu_actions {
namespace {

// '#' separates the key from the action name; '%' introduces an escape. Escaping both in each
// part leaves exactly one bare '#' in the encoded text.
void append_escaped(std::string& out, std::string_view part) {
    for (char c : part) {
        if (c == '%') out += "%25";
        else if (c == '#') out += "%23";
        else out += c;
    }
}

std::optional<std::string> unescape(std::string_view part) {
    std::string out;
    out.reserve(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '%') {
            out += part[i];
            continue;
        }
        // substr stops at the end of the text, so a trailing "%" or "%2" gives a short code that
        // matches neither escape and fails the whole part.
        std::string_view code = part.substr(i + 1, 2);
        if (code == "25") out += '%';
        else if (code == "23") out += '#';
        else return std::nullopt;
        i += 2;
    }
    return out;
}

}  // namespace

std::string ActionAddress::encode(std::string_view resource_key, std::string_view action_name) {
    std::string out;
    out.reserve(resource_key.size() + action_name.size() + 1);
    append_escaped(out, resource_key);
    out += '#';
    append_escaped(out, action_name);
    return out;
}

std::optional<ActionAddress> ActionAddress::decode(std::string_view text) {
    auto hash = text.find('#');
    // A second bare '#' can never come from encode, so such a text is refused.
    if (hash == std::string_view::npos || text.find('#', hash + 1) != std::string_view::npos) return std::nullopt;
    auto key = unescape(text.substr(0, hash));
    auto name = unescape(text.substr(hash + 1));
    if (!key || !name) return std::nullopt;
    return ActionAddress{std::move(*key), std::move(*name)};
}

}  // namespace kesu_actions
