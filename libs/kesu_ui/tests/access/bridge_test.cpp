// The accessibility bridge as a screen reader sees it through Qt's accessibility layer.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>

#include "../../src/access/bridge.h"
#include "../../src/launch/host_window.h"
#include "kesu_ui/widgets/text_input.h"
#include "mergedoc/document.h"
#include "support/qt_app.h"

using namespace kesu_ui;

namespace {

// A test widget whose tree is a fixed dialog with four children: a focusable button, a text field
// whose value comes from host_, a masked TextInput's own node, and a disabled button. It has no
// layout or drawing.
class Panel : public Widget {
public:
    std::string_view type_name() const override { return "Panel"; }
    std::optional<AccessNode> accessibility() const override {
        AccessNode save = AccessNode::make(Role::Button, "db.modal.save", "Save connection").with_bounds({10, 10, 110, 40});
        save.states.focusable = true;
        AccessNode host = AccessNode::make(Role::TextInput, "db.modal.field:host", "Host").with_value(host_).with_bounds({10, 50, 200, 78});
        // Uses TextInput's real accessibility node, so the test sees what a masked field actually
        // exposes.
        AccessNode pw = password_.accessibility("db.modal.field:password", "Password");
        AccessNode off = AccessNode::make(Role::Button, "db.off", "Unavailable");
        off.states.disabled = true;
        return AccessNode::make(Role::Dialog, "db.modal", "New database connection")
            .with_description("Enter connection details. Passwords stay on this device.")
            .with_bounds({0, 0, 400, 300})
            .with_children({std::move(save), std::move(host), std::move(pw), std::move(off)});
    }
    bool perform_semantic_action(std::string_view id, const SemanticArg& arg, FrameContext&) override {
        // The comma expression counts the save and then returns true; the button reacts only to
        // Activate.
        if (id == "db.modal.save" && std::holds_alternative<Activate>(arg)) return ++saves, true;
        if (id == "db.modal.field:host")
            if (auto* set = std::get_if<SetText>(&arg)) return host_ = set->text, true;
        return false;
    }
    int saves = 0;
    std::string host_ = "localhost";
    TextInput password_ = TextInput::local().with_masked(true).with_initial_value("secret");
};

// Searches the direct children by accessible name and gives null when none matches.
QAccessibleInterface* child_named(QAccessibleInterface* parent, const QString& name) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (QAccessibleInterface* c = parent->child(i); c && c->text(QAccessible::Name) == name) return c;
    return nullptr;
}

TEST(AccessibilityBridge, ScreenReaderSeesNodesAndCanActivateThem) {
    test_support::ensure_qt_app();
    mergedoc::Document doc;
    App app(doc);
    app.set_window_title("Database Client");
    HostWindow window(app, {});
    auto panel = std::make_unique<Panel>();
    Panel* p = panel.get();
    app.set_root(std::move(panel));
    // The bridge is created after the root is set. The run_frame after show builds the tree that
    // the checks below read.
    AccessibilityBridge bridge(app, window);
    window.resize(400, 300);
    window.show();
    window.run_frame();

    QAccessibleInterface* win = QAccessible::queryAccessibleInterface(&window);
    ASSERT_TRUE(win);
    EXPECT_EQ(win->text(QAccessible::Name), "Database Client");
    // The dialog root is the window's only accessible child.
    ASSERT_EQ(win->childCount(), 1);
    QAccessibleInterface* dialog = win->child(0);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), "New database connection");
    EXPECT_EQ(dialog->text(QAccessible::Description), "Enter connection details. Passwords stay on this device.");
    EXPECT_EQ(dialog->parent(), win);
    ASSERT_EQ(dialog->childCount(), 4);

    QAccessibleInterface* save = child_named(dialog, "Save connection");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->role(), QAccessible::Button);
    // Bounds {10, 10, 110, 40} read as two corners, giving a 100 by 30 rectangle.
    EXPECT_EQ(save->rect().size(), QSize(100, 30));
    // Children keep the order given to with_children.
    EXPECT_EQ(dialog->indexOfChild(save), 0);
    auto* action = save->actionInterface();
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
    action->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(p->saves, 1);

    QAccessibleInterface* host = child_named(dialog, "Host");
    ASSERT_TRUE(host);
    EXPECT_EQ(host->text(QAccessible::Value), "localhost");
    EXPECT_TRUE(host->state().editable);
    // Setting the value reaches perform_semantic_action as SetText and changes host_ at once. The
    // accessible value only follows after run_frame rebuilds the tree.
    host->setText(QAccessible::Value, "db.example.org");
    EXPECT_EQ(p->host_, "db.example.org");
    window.run_frame();
    EXPECT_EQ(host->text(QAccessible::Value), "db.example.org") << "the tree is rebuilt after a frame";

    QAccessibleInterface* password = child_named(dialog, "Password");
    ASSERT_TRUE(password);
    EXPECT_TRUE(password->state().passwordEdit);
    // The masked field holds "secret" yet reports an empty value.
    EXPECT_TRUE(password->text(QAccessible::Value).isEmpty());

    QAccessibleInterface* off = child_named(dialog, "Unavailable");
    ASSERT_TRUE(off);
    EXPECT_TRUE(off->state().disabled);
    // A disabled node offers no actions at all.
    EXPECT_TRUE(off->actionInterface()->actionNames().isEmpty());
}

}  // namespace
