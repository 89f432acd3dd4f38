#pragma once
// Bridges the widget tree's AccessNodes to Qt's accessibility layer (and so to AT-SPI on the
// desktop): screen readers see each node's role, label, description, value, states and
// bounds, and can activate nodes or set the text of editable ones through semantic actions.
// The tree is rebuilt lazily, only when assistive technology asks after a frame changed it.

#include <map>
#include <memory>
#include <string>

#include <QAccessible>

#include "kesu_ui/access.h"
#include "kesu_ui/app.h"

namespace kesu_ui {

class HostWindow;

class AccessibilityBridge {
public:
    AccessibilityBridge(App& app, HostWindow& window);
    ~AccessibilityBridge();
    AccessibilityBridge(const AccessibilityBridge&) = delete;
    AccessibilityBridge& operator=(const AccessibilityBridge&) = delete;

    // ---- used by the interfaces ----
    const AccessNode* node(const std::string& key);
    std::string parent_key(const std::string& key);
    const AccessNode& root();
    std::string key_of(const AccessNode* node);
    QAccessibleInterface* interface_for(const std::string& key);
    QAccessibleInterface* window_interface();
    bool activate(const std::string& key);
    bool set_text(const std::string& key, const std::string& text);
    HostWindow& window() { return window_; }

private:
    void mark_stale();
    void refresh();
    void index(const AccessNode& node, const std::string& path, const std::string& parent);
    void notify();

    App& app_;
    HostWindow& window_;
    AccessNode tree_;
    bool stale_ = true;
    std::map<std::string, const AccessNode*> by_key_;
    std::map<const AccessNode*, std::string> key_by_node_;
    std::map<std::string, std::string> parent_;
    std::map<std::string, QAccessible::Id> interfaces_;
    std::string focused_key_;
};

}  // namespace kesu_ui
