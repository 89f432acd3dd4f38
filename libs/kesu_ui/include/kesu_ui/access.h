#pragma once
// Accessibility nodes: what a widget tells assistive technology and automation about itself,
// and the semantic actions addressed to node ids.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kesu_ui/geometry.h"

namespace kesu_ui {

enum class Role {
    Window,
    Group,
    Toolbar,
    Button,
    Tab,
    TabList,
    TabPanel,
    List,
    ListItem,
    Tree,
    TreeItem,
    TextEditor,     // multi-line editable text
    TextInput,      // single-line editable text
    PasswordInput,  // never carries a value
    Label,
    Status,
    Dialog,
    Menu,
    MenuItem,
    Separator,
    Splitter,       // an adjustable divider (increment/decrement)
    Table,
    RadioButton,
    Image,
};
std::string_view role_name(Role role);

struct AccessStates {
    bool disabled = false;
    bool selected = false;
    bool expanded = false;
    bool expandable = false;
    bool focused = false;
    bool focusable = false;
    bool checked = false;
    bool busy = false;
    bool connected = false;
    bool multiline = false;
    bool read_only = false;
    bool protected_text = false;  // masked input
    bool operator==(const AccessStates&) const = default;
};
// Names of the set flags ("disabled", "selected", ...) in a fixed order.
std::vector<std::string> state_names(const AccessStates& states);

struct AccessNode {
    std::string id;
    Role role = Role::Group;
    std::string label;
    std::optional<std::string> description;
    std::optional<std::string> value;
    AccessStates states;
    std::optional<Rect> bounds;
    std::vector<AccessNode> children;

    static AccessNode make(Role role, std::string id, std::string label) {
        AccessNode n;
        n.role = role;
        n.id = std::move(id);
        n.label = std::move(label);
        return n;
    }
    AccessNode with_children(std::vector<AccessNode> nodes) && {
        children = std::move(nodes);
        return std::move(*this);
    }
    AccessNode with_description(std::string text) && {
        description = std::move(text);
        return std::move(*this);
    }
    AccessNode with_value(std::string text) && {
        value = std::move(text);
        return std::move(*this);
    }
    AccessNode with_bounds(Rect rect) && {
        bounds = rect;
        return std::move(*this);
    }
    AccessNode with_states(AccessStates s) && {
        states = s;
        return std::move(*this);
    }

    // Depth-first search by id; nullptr when absent.
    const AccessNode* find(std::string_view node_id) const;
};

// Arguments of semantic actions.
struct Activate {
    bool operator==(const Activate&) const = default;
};
struct SetText {
    std::string text;
    bool operator==(const SetText&) const = default;
};
using SemanticArg = std::variant<Activate, SetText>;

struct SemanticAction {
    std::string target_id;
    SemanticArg arg;
};

// A widget's own generic actions, bound to nodes under "kesu.key-action:{}" ids.
enum class ControlAction { Activate, Increment, Decrement, Focus, Open, Close, SelectAll, Undo, Redo, Copy, Cut, Paste };
std::string_view control_action_name(ControlAction action);
std::optional<ControlAction> control_action_from_name(std::string_view name);

inline constexpr std::string_view key_action_prefix = "kesu.key-action:";
// "kesu.key-action:increment" etc.
std::string key_action_id(ControlAction action);
// The action named by a "kesu.key-action:{}" id; nullopt for any other id.
std::optional<ControlAction> parse_key_action_id(std::string_view id);

// One control action a widget offers on one of its nodes.
struct ControlBinding {
    std::string node_id;
    ControlAction action;
    std::string label;   // spoken/listed name, e.g. "Increase query height"
    bool available = true;
};

// A request, raised by the toolkit (screen reader, automation), to run a control action.
struct ControlInvocation {
    std::string node_id;
    ControlAction action;
};

// Every (node id, semantic action id) pair a tree offers: activation for buttons, tabs,
// items and options; text for editable nodes; plus the control bindings given.
struct SemanticBinding {
    std::string node_id;
    std::string action_id;   // node id, or "kesu.key-action:{}" for control bindings
    bool takes_text = false;
};
std::vector<SemanticBinding> semantic_action_bindings(const AccessNode& root,
                                                      const std::vector<ControlBinding>& controls);

}  // namespace kesu_ui
