#pragma once
// Typed dispatch onto a mergedoc document, with a recorded history of what was applied.
//
// The full path, as a host runs it:
//   auto snapshot = bound_dispatch::typed_action_before(history, doc, encoded);
//   auto result   = executor::dispatch_by_with_context(doc, *typed, encoded, context, actor);
//   if (ok && snapshot) bound_dispatch::report_typed_action(history, doc, *snapshot, doc.heads());
// `dispatch_document_action` does all of it for a `DocumentDispatcher`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kesu_actions/action_definition.h"
#include "kesu_actions/errors.h"
#include "kesu_actions/registry.h"
#include "mergedoc/document.h"

namespace kesu_actions {

// One applied action.
struct ActionRecord {
    std::uint64_t sequence = 0;  // 1, 2, ... in dispatch order
    EncodedAction action;
    ActionContext context;
    std::string actor_hex;
    std::vector<mergedoc::ChangeHash> heads_before;
    std::vector<mergedoc::ChangeHash> heads_after;
};

// The actions dispatched onto one document, oldest first.
class ActionHistory {
public:
    void record(ActionRecord entry);
    const std::vector<ActionRecord>& entries() const { return entries_; }
    // When off, typed_action_before returns nothing and nothing is recorded.
    void set_recording(bool on) { recording_ = on; }
    bool recording() const { return recording_; }

private:
    std::vector<ActionRecord> entries_;
    std::uint64_t next_sequence_ = 1;
    bool recording_ = true;
};

// Taken before dispatch, completed into a ActionRecord after it.
struct DispatchSnapshot {
    EncodedAction action;
    std::vector<mergedoc::ChangeHash> heads_before;
    ActionContext context;
};

// What a successful dispatch did.
struct Dispatched {
    ActionContext context;
    std::string actor_hex;
    std::optional<mergedoc::ChangeHash> change;  // none when the action changed nothing
};
using DispatchResult = std::variant<Dispatched, ActionError>;

inline bool dispatch_ok(const DispatchResult& r) { return std::holds_alternative<Dispatched>(r); }

namespace bound_dispatch {
// A snapshot of the document's heads for the history; nothing when the history is not recording.
std::optional<DispatchSnapshot> typed_action_before(const ActionHistory& history, const mergedoc::Document& document,
                                                    const EncodedAction& action);
// Records the dispatch that `snapshot` started, ending at `heads_now`.
void report_typed_action(ActionHistory& history, const mergedoc::Document& document, DispatchSnapshot snapshot,
                         std::vector<mergedoc::ChangeHash> heads_now);
}  // namespace bound_dispatch

namespace executor {
// Applies the typed action and commits it as one change. `actor` must be the document's actor id
// bytes (16), so that a dispatch meant for another replica is refused instead of misattributed.
// On failure the open transaction is rolled back: nothing of a failed action stays.
DispatchResult dispatch_by(mergedoc::Document& document, TypedAction& action, const EncodedAction& encoded,
                           std::span<const std::uint8_t> actor);
DispatchResult dispatch_by_with_context(mergedoc::Document& document, TypedAction& action,
                                        const EncodedAction& encoded, const ActionContext& context,
                                        std::span<const std::uint8_t> actor);
}  // namespace executor

// The registry, the stored context and the history that belong to one document.
struct DocumentDispatcher {
    ActionRegistry registry;
    ActionContext context;
    ActionHistory history;
};

// Decode with `registry`, dispatch with `context` enriched by `stored_context`, and record.
DispatchResult dispatch_document_action(const ActionRegistry& registry, ActionHistory& history,
                                        const ActionContext& stored_context, mergedoc::Document& document,
                                        const EncodedAction& action,
                                        const std::optional<ActionContext>& context = std::nullopt);
// The same with the parts a DocumentDispatcher holds.
DispatchResult dispatch_document_action(DocumentDispatcher& dispatcher, mergedoc::Document& document,
                                        const EncodedAction& action,
                                        const std::optional<ActionContext>& context = std::nullopt);

}  // namespace kesu_actions
