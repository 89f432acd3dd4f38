/*
 * Turns accessibility data into the names and bindings that automation sees: role and state names,
 * control-action names and their key-action ids, and the semantic actions a widget tree offers.
 * Control-action names map both ways through one table, so a name produced here parses back to the
 * same action. `semantic_action_bindings` walks the node tree through `collect`, then appends each
 * available control binding under its key-action id.
 */
#include "kesu_ui/access.h"

#include <array>

namespace kesu_ui {

std::string_view role_name(Role role) {
    switch (role) {
        case Role::Window: return "window";
        case Role::Group: return "group";
        case Role::Toolbar: return "toolbar";
        case Role::Button: return "button";
        case Role::Tab: return "tab";
        case Role::TabList: return "tab-list";
        case Role::TabPanel: return "tab-panel";
        case Role::List: return "list";
        case Role::ListItem: return "list-item";
        case Role::Tree: return "tree";
        case Role::TreeItem: return "tree-item";
        case Role::TextEditor: return "text-editor";
        case Role::TextInput: return "text-input";
        case Role::PasswordInput: return "password-input";
        case Role::Label: return "label";
        case Role::Status: return "status";
        case Role::Dialog: return "dialog";
        case Role::Menu: return "menu";
        case Role::MenuItem: return "menu-item";
        case Role::Separator: return "separator";
        case Role::Splitter: return "splitter";
        case Role::Table: return "table";
        case Role::RadioButton: return "radio-button";
        case Role::Image: return "image";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer;
    // it then reads as a plain group.
    return "group";
}

// Names follow the fixed order of the calls below; a state with nothing set gives an empty vector.
std::vector<std::string> state_names(const AccessStates& s) {
    std::vector<std::string> out;
    auto add = [&](bool on, const char* name) {
        if (on) out.emplace_back(name);
    };
    add(s.disabled, "disabled");
    add(s.selected, "selected");
    add(s.expanded, "expanded");
    add(s.expandable, "expandable");
    add(s.focused, "focused");
    add(s.focusable, "focusable");
    add(s.checked, "checked");
    add(s.busy, "busy");
    add(s.connected, "connected");
    add(s.multiline, "multiline");
    add(s.read_only, "read-only");
    add(s.protected_text, "protected");
    return out;
}

// Depth-first search that checks the node before its children, so when ids repeat, the first match
// in that order wins.
const AccessNode* AccessNode::find(std::string_view node_id) const {
    if (id == node_id) return this;
    for (const AccessNode& child : children)
        if (const AccessNode* hit = child.find(node_id)) return hit;
    return nullptr;
}

namespace {
// One table serves both directions of the name mapping; the declared size of 12 must equal the
// number of entries.
constexpr std::array<std::pair<ControlAction, std::string_view>, 12> action_names{{
    {ControlAction::Activate, "activate"},
    {ControlAction::Increment, "increment"},
    {ControlAction::Decrement, "decrement"},
    {ControlAction::Focus, "focus"},
    {ControlAction::Open, "open"},
    {ControlAction::Close, "close"},
    {ControlAction::SelectAll, "select-all"},
    {ControlAction::Undo, "undo"},
    {ControlAction::Redo, "redo"},
    {ControlAction::Copy, "copy"},
    {ControlAction::Cut, "cut"},
    {ControlAction::Paste, "paste"},
}};

// Roles whose node gets a binding with the flag unset in `collect`.
bool activatable(Role role) {
    switch (role) {
        case Role::Button:
        case Role::Tab:
        case Role::ListItem:
        case Role::TreeItem:
        case Role::MenuItem:
        case Role::RadioButton:
        case Role::TextEditor:
        case Role::TextInput:
        case Role::PasswordInput:
        case Role::Splitter: return true;
        default: return false;
    }
}

bool editable(Role role) {
    return role == Role::TextEditor || role == Role::TextInput || role == Role::PasswordInput;
}

void collect(const AccessNode& node, std::vector<SemanticBinding>& out) {
    // A node with no id, or a disabled one, gets no binding, but its children are still visited.
    if (!node.id.empty() && !node.states.disabled) {
        if (activatable(node.role)) out.push_back({node.id, node.id, false});
        // A text role gets two bindings under the same id, the second with its flag set; a
        // read-only one keeps only the first.
        if (editable(node.role) && !node.states.read_only) out.push_back({node.id, node.id, true});
    }
    for (const AccessNode& child : node.children) collect(child, out);
}
}  // namespace

std::string_view control_action_name(ControlAction action) {
    for (const auto& [a, name] : action_names)
        if (a == action) return name;
    // Fallback for an action that is not in the table.
    return "activate";
}

std::optional<ControlAction> control_action_from_name(std::string_view name) {
    for (const auto& [a, n] : action_names)
        if (n == name) return a;
    // Names must match exactly, including case; an unknown name gives nullopt.
    return std::nullopt;
}

std::string key_action_id(ControlAction action) {
    return std::string(key_action_prefix) + std::string(control_action_name(action));
}

std::optional<ControlAction> parse_key_action_id(std::string_view id) {
    // `substr` clamps to the id's length, so an id shorter than the prefix fails the comparison
    // instead of throwing.
    if (id.substr(0, key_action_prefix.size()) != key_action_prefix) return std::nullopt;
    // The rest after the prefix, such as "copy", maps through the table; an empty or unknown rest
    // gives nullopt.
    return control_action_from_name(id.substr(key_action_prefix.size()));
}

std::vector<SemanticBinding> semantic_action_bindings(const AccessNode& root, const std::vector<ControlBinding>& controls) {
    std::vector<SemanticBinding> out;
    collect(root, out);
    for (const ControlBinding& c : controls)
        if (c.available) out.push_back({c.node_id, key_action_id(c.action), false});
    return out;
}

}  // namespace kesu_ui
