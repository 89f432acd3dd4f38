/*
 * Exposes the App's accessibility tree to Qt's accessibility layer. The constructor installs a
 * factory, so Qt asks the bridge for the host window's interface. WindowInterface lists the tree's
 * top-level nodes, and NodeInterface objects, one per string key, answer every query by looking up
 * their node through the bridge. The bridge keeps a snapshot of the tree plus maps from key to
 * node, node to key and key to parent key. Each frame callback marks the snapshot stale, and node,
 * parent_key and root rebuild it on demand. When accessibility is active, each frame also compares
 * the old and new key sets and the focused key, and sends reorder and focus events.
 */
#include "bridge.h"

#include <set>

#include <QAccessibleWidget>
#include <QWidget>
#include <QWindow>

#include "../launch/host_window.h"

namespace kesu_ui {
namespace {

// The factory is a plain function with no context, so it reaches the bridge through this pointer.
// It is set by the constructor and cleared by the destructor only if it still points at that
// bridge, so only the most recently built bridge is served.
AccessibilityBridge* active_bridge = nullptr;

// The three text roles all become EditableText; password inputs are told apart by the passwordEdit
// state instead.
QAccessible::Role qt_role(Role role) {
    switch (role) {
        case Role::Window: return QAccessible::Window;
        case Role::Group: return QAccessible::Grouping;
        case Role::Toolbar: return QAccessible::ToolBar;
        case Role::Button: return QAccessible::Button;
        case Role::Tab: return QAccessible::PageTab;
        case Role::TabList: return QAccessible::PageTabList;
        case Role::TabPanel: return QAccessible::Pane;
        case Role::List: return QAccessible::List;
        case Role::ListItem: return QAccessible::ListItem;
        case Role::Tree: return QAccessible::Tree;
        case Role::TreeItem: return QAccessible::TreeItem;
        case Role::TextEditor:
        case Role::TextInput:
        case Role::PasswordInput: return QAccessible::EditableText;
        case Role::Label: return QAccessible::StaticText;
        case Role::Status: return QAccessible::StatusBar;
        case Role::Dialog: return QAccessible::Dialog;
        case Role::Menu: return QAccessible::PopupMenu;
        case Role::MenuItem: return QAccessible::MenuItem;
        case Role::Separator: return QAccessible::Separator;
        case Role::Splitter: return QAccessible::Splitter;
        case Role::Table: return QAccessible::Table;
        case Role::RadioButton: return QAccessible::RadioButton;
        case Role::Image: return QAccessible::Graphic;
    }
    // Reached only for a value outside the listed enumerators.
    return QAccessible::Grouping;
}

// Child lookups shared by the node and window interfaces.
int index_of_child(const QAccessibleInterface& parent, const QAccessibleInterface* child) {
    // Comparing pointers works because interface_for hands back the same registered interface for
    // a key each time. Returns -1 when the interface is not a child.
    for (int i = 0; i < parent.childCount(); ++i)
        if (parent.child(i) == child) return i;
    return -1;
}

// Later children are drawn on top, so they win a hit test.
QAccessibleInterface* topmost_child_at(const QAccessibleInterface& parent, int x, int y) {
    // A child can be null when its key no longer resolves, and a child without bounds has an empty
    // rect, so neither matches.
    for (int i = parent.childCount() - 1; i >= 0; --i) {
        QAccessibleInterface* c = parent.child(i);
        if (c && c->rect().contains(x, y)) return c;
    }
    return nullptr;
}

// Holds only a key, never a node pointer, so it outlives tree rebuilds; every query looks the node
// up again through the bridge, which refreshes first. No QObject backs a node, hence the null
// object().
class NodeInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    NodeInterface(AccessibilityBridge& bridge, std::string key) : bridge_(bridge), key_(std::move(key)) {}

    // Valid exactly while the key exists in the current snapshot, so a node that disappears turns
    // its interface invalid.
    bool isValid() const override { return bridge_.node(key_) != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bridge_.window().windowHandle(); }

    // An empty parent key marks a top-level node, whose parent is the window's interface.
    QAccessibleInterface* parent() const override {
        const std::string p = bridge_.parent_key(key_);
        return p.empty() ? bridge_.window_interface() : bridge_.interface_for(p);
    }
    int childCount() const override {
        const AccessNode* n = bridge_.node(key_);
        return n ? int(n->children.size()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        const AccessNode* n = bridge_.node(key_);
        if (!n || index < 0 || index >= int(n->children.size())) return nullptr;
        // The child's key is found from its address in the freshly refreshed snapshot, so
        // positional keys such as "#0/2" stay consistent with the maps.
        return bridge_.interface_for(bridge_.key_of(&n->children[std::size_t(index)]));
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return index_of_child(*this, child); }
    QAccessibleInterface* childAt(int x, int y) const override { return topmost_child_at(*this, x, y); }

    QString text(QAccessible::Text t) const override {
        const AccessNode* n = bridge_.node(key_);
        if (!n) return {};
        switch (t) {
            case QAccessible::Name: return QString::fromStdString(n->label);
            case QAccessible::Description: return n->description ? QString::fromStdString(*n->description) : QString();
            case QAccessible::Value:
                // A masked input's text stays inside the widget.
                if (n->role == Role::PasswordInput || n->states.protected_text) return {};
                // A node without a value gives an empty string rather than failing.
                return n->value ? QString::fromStdString(*n->value) : QString();
            case QAccessible::Help:
            case QAccessible::Accelerator: return {};
            default: return {};
        }
    }
    // Only Value writes are forwarded, as a SetText semantic action; other text kinds are ignored.
    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value) bridge_.set_text(key_, text.toStdString());
    }
    // Bounds are window-local; the top-left corner is mapped to screen coordinates and the size
    // kept, with fractional parts cut off by the int conversion (x0 10.7 becomes 10). A node
    // without bounds gives an empty rect.
    QRect rect() const override {
        const AccessNode* n = bridge_.node(key_);
        if (!n || !n->bounds) return {};
        const Rect& b = *n->bounds;
        const QPoint origin = bridge_.window().mapToGlobal(QPoint(int(b.x0), int(b.y0)));
        return QRect(origin, QSize(int(b.width()), int(b.height())));
    }
    QAccessible::Role role() const override {
        const AccessNode* n = bridge_.node(key_);
        return n ? qt_role(n->role) : QAccessible::NoRole;
    }
    // A vanished node reports only invalid. Collapsed is derived: an expandable node that is not
    // expanded.
    QAccessible::State state() const override {
        QAccessible::State s;
        const AccessNode* n = bridge_.node(key_);
        if (!n) {
            s.invalid = true;
            return s;
        }
        s.disabled = n->states.disabled;
        s.selected = n->states.selected;
        s.selectable = n->role == Role::Tab || n->role == Role::TreeItem || n->role == Role::ListItem;
        s.expanded = n->states.expanded;
        s.collapsed = n->states.expandable && !n->states.expanded;
        s.expandable = n->states.expandable;
        s.focused = n->states.focused;
        s.focusable = n->states.focusable;
        s.checked = n->states.checked;
        s.busy = n->states.busy;
        s.multiLine = n->states.multiline;
        s.readOnly = n->states.read_only;
        s.passwordEdit = n->role == Role::PasswordInput || n->states.protected_text;
        s.editable = n->role == Role::TextEditor || n->role == Role::TextInput || n->role == Role::PasswordInput;
        return s;
    }
    // Only the action interface is offered; every other interface type gives null.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // Actions need a stable id because activation goes through a semantic action by id; disabled
    // nodes offer none.
    QStringList actionNames() const override {
        const AccessNode* n = bridge_.node(key_);
        if (!n || n->id.empty() || n->states.disabled) return {};
        return {pressAction(), setFocusAction()};
    }
    void doAction(const QString& name) override {
        // Press and setFocus both end in the same activation.
        if (name == pressAction() || name == setFocusAction()) bridge_.activate(key_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    AccessibilityBridge& bridge_;
    std::string key_;
};

// The window: its children are the tree's top-level nodes.
class WindowInterface : public QAccessibleWidget {
public:
    // QAccessibleWidget supplies the real widget's geometry, state and window; only the children
    // and the name and description come from the tree's root.
    WindowInterface(QWidget* widget, AccessibilityBridge& bridge) : QAccessibleWidget(widget, QAccessible::Window), bridge_(bridge) {}
    int childCount() const override { return int(bridge_.root().children.size()); }
    QAccessibleInterface* child(int index) const override {
        const AccessNode& r = bridge_.root();
        if (index < 0 || index >= int(r.children.size())) return nullptr;
        return bridge_.interface_for(bridge_.key_of(&r.children[std::size_t(index)]));
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return index_of_child(*this, child); }
    QAccessibleInterface* childAt(int x, int y) const override { return topmost_child_at(*this, x, y); }
    QString text(QAccessible::Text t) const override {
        const AccessNode& r = bridge_.root();
        if (t == QAccessible::Name) return QString::fromStdString(r.label);
        if (t == QAccessible::Description && r.description) return QString::fromStdString(*r.description);
        // Other text kinds, and a root without a description, fall back to the widget's own
        // answer.
        return QAccessibleWidget::text(t);
    }

private:
    AccessibilityBridge& bridge_;
};

// Returns a new interface only for the bridge's host window; null lets Qt look elsewhere for any
// other object.
QAccessibleInterface* factory(const QString&, QObject* object) {
    if (active_bridge && object == &active_bridge->window())
        return new WindowInterface(&active_bridge->window(), *active_bridge);
    return nullptr;
}

}  // namespace

// Starts stale, so the first query builds the snapshot.
AccessibilityBridge::AccessibilityBridge(App& app, HostWindow& window) : app_(app), window_(window) {
    active_bridge = this;
    QAccessible::installFactory(factory);
    window_.on_frame([this] { mark_stale(); });
}

AccessibilityBridge::~AccessibilityBridge() {
    // Registered interfaces are deleted through Qt before the factory is removed, so none outlives
    // the bridge it refers to.
    for (auto& [key, id] : interfaces_) QAccessible::deleteAccessibleInterface(id);
    interfaces_.clear();
    QAccessible::removeFactory(factory);
    if (active_bridge == this) active_bridge = nullptr;
}

// Without active assistive technology, nothing is rebuilt until something queries the bridge.
void AccessibilityBridge::mark_stale() {
    stale_ = true;
    if (QAccessible::isActive()) notify();
}

// Example: a node with no id that is the third child of the first top-level node gets "#0/2". A
// node whose id an earlier node already claimed also falls back to its path, so keys stay unique.
// Path keys change when siblings move.
void AccessibilityBridge::index(const AccessNode& node, const std::string& path, const std::string& parent) {
    // Stable ids name nodes; nodes without one are named by their place in the tree.
    std::string key = node.id.empty() || by_key_.count(node.id) ? "#" + path : node.id;
    // These addresses point into tree_ and hold only until refresh replaces it.
    by_key_[key] = &node;
    key_by_node_[&node] = key;
    parent_[key] = parent;
    for (std::size_t i = 0; i < node.children.size(); ++i) index(node.children[i], path + "/" + std::to_string(i), key);
}

// Does nothing unless a frame marked the snapshot stale; each query calls it first.
void AccessibilityBridge::refresh() {
    if (!stale_) return;
    stale_ = false;
    // The maps are cleared and rebuilt wholesale because they hold addresses into the old tree_.
    tree_ = app_.accessibility_tree();
    by_key_.clear();
    key_by_node_.clear();
    parent_.clear();
    // Top-level nodes get paths "0", "1", ... and an empty parent key.
    for (std::size_t i = 0; i < tree_.children.size(); ++i) index(tree_.children[i], std::to_string(i), "");
    // Interfaces of nodes that went away are dropped.
    for (auto it = interfaces_.begin(); it != interfaces_.end();) {
        // An interface is kept whenever its key still exists, even if a different node now holds
        // that key.
        if (!by_key_.count(it->first)) {
            QAccessible::deleteAccessibleInterface(it->second);
            it = interfaces_.erase(it);
        } else {
            ++it;
        }
    }
}

// Example: a node removed by the frame leaves a smaller key set, so the window gets an
// ObjectReorder event. Several focused nodes resolve to the last in key order.
void AccessibilityBridge::notify() {
    // Captured before refresh, which clears by_key_.
    const std::set<std::string> before = [&] {
        std::set<std::string> keys;
        for (auto& [k, _] : by_key_) keys.insert(k);
        return keys;
    }();
    refresh();
    std::set<std::string> after;
    std::string focused;
    for (auto& [k, n] : by_key_) {
        after.insert(k);
        if (n->states.focused) focused = k;
    }
    // Only additions or removals of keys count; a changed label or state alone sends no event.
    if (before != after) {
        QAccessibleEvent event(&window_, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
    // Losing focus entirely updates the remembered key but sends no event.
    if (focused != focused_key_) {
        focused_key_ = focused;
        if (QAccessibleInterface* iface = focused.empty() ? nullptr : interface_for(focused)) {
            QAccessibleEvent event(iface, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
    }
}

// The returned pointer holds until the next refresh.
const AccessNode* AccessibilityBridge::node(const std::string& key) {
    refresh();
    auto it = by_key_.find(key);
    return it == by_key_.end() ? nullptr : it->second;
}

std::string AccessibilityBridge::parent_key(const std::string& key) {
    refresh();
    auto it = parent_.find(key);
    return it == parent_.end() ? std::string() : it->second;
}

const AccessNode& AccessibilityBridge::root() {
    refresh();
    return tree_;
}

// Does not refresh, so the pointer must come from the current snapshot, as the interfaces' lookups
// do.
std::string AccessibilityBridge::key_of(const AccessNode* node) {
    auto it = key_by_node_.find(node);
    return it == key_by_node_.end() ? std::string() : it->second;
}

// One interface per key. Empty or unknown keys give null.
QAccessibleInterface* AccessibilityBridge::interface_for(const std::string& key) {
    if (key.empty() || !node(key)) return nullptr;
    auto it = interfaces_.find(key);
    // A known key reuses its registered interface through its Qt id.
    if (it != interfaces_.end()) return QAccessible::accessibleInterface(it->second);
    auto* iface = new NodeInterface(*this, key);
    // The new interface is registered with Qt under an id and later deleted through
    // deleteAccessibleInterface, by refresh or the destructor.
    interfaces_[key] = QAccessible::registerAccessibleInterface(iface);
    return iface;
}

// Qt's query consults the installed factory, which builds the WindowInterface.
QAccessibleInterface* AccessibilityBridge::window_interface() { return QAccessible::queryAccessibleInterface(&window_); }

// Nodes named by their path have no id and cannot be activated, so this returns false.
bool AccessibilityBridge::activate(const std::string& key) {
    const AccessNode* n = node(key);
    if (!n || n->id.empty()) return false;
    // The id is copied out of the snapshot, whose storage a refresh replaces.
    const std::string id = n->id;
    return app_.perform_semantic_action(id, Activate{});
}

// Same rules as activate, with the text passed along in the action.
bool AccessibilityBridge::set_text(const std::string& key, const std::string& text) {
    const AccessNode* n = node(key);
    if (!n || n->id.empty()) return false;
    const std::string id = n->id;
    return app_.perform_semantic_action(id, SetText{text});
}

}  // namespace kesu_ui
