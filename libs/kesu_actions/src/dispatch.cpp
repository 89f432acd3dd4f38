/*
 * Applies decoded actions to a document as single commits and records them in a history.
 * dispatch_document_action drives the path: decode through the registry, commit the caller's
 * pending edits, snapshot the heads and merge the context. The executor then checks the actor,
 * applies and commits. Only on success is the snapshot completed into a history record. A failed
 * apply is rolled back, so neither the document nor the history keeps anything of it.
 */
#include "kesu_actions/dispatch.h"

#include <algorithm>

namespace kesu_actions {

void ActionHistory::record(ActionRecord entry) {
    // Sequence numbers start at 1 and rise by one per entry; any sequence the caller set is
    // overwritten.
    entry.sequence = next_sequence_++;
    entries_.push_back(std::move(entry));
}

namespace bound_dispatch {

std::optional<DispatchSnapshot> typed_action_before(const ActionHistory& history, const mergedoc::Document& document,
                                                    const EncodedAction& action) {
    if (!history.recording()) return std::nullopt;
    // The context is left empty here; dispatch_document_action fills it once the effective context
    // is known.
    return DispatchSnapshot{action, document.heads(), {}};
}

void report_typed_action(ActionHistory& history, const mergedoc::Document& document, DispatchSnapshot snapshot,
                         std::vector<mergedoc::ChangeHash> heads_now) {
    // Checked again so that a history which is not recording stays unchanged even when a snapshot
    // exists.
    if (!history.recording()) return;
    ActionRecord entry;
    entry.action = std::move(snapshot.action);
    entry.context = std::move(snapshot.context);
    entry.actor_hex = document.actor().to_hex();
    entry.heads_before = std::move(snapshot.heads_before);
    entry.heads_after = std::move(heads_now);
    history.record(std::move(entry));
}

}  // namespace bound_dispatch

namespace executor {

DispatchResult dispatch_by_with_context(mergedoc::Document& document, TypedAction& action,
                                        const EncodedAction& encoded, const ActionContext& context,
                                        std::span<const std::uint8_t> actor) {
    const auto& own = document.actor().bytes;
    // A span of another length, or of the same length with any differing byte, is refused before
    // the document is touched.
    if (actor.size() != own.size() || !std::equal(actor.begin(), actor.end(), own.begin()))
        return ActionError{ActionError::Kind::ActorMismatch, encoded.action_type,
                           "the actor id does not belong to this document"};

    // Whatever the caller left open belongs to the caller's own change, not to this action.
    document.commit();
    mergedoc::Status applied = action.apply(document);
    if (!applied.ok()) {
        // Drops whatever apply wrote; the commit above left the open transaction holding only this
        // action's edits.
        document.rollback();
        return ActionError{ActionError::Kind::Apply, encoded.action_type, applied.error().message};
    }
    // A label such as "Add connection" becomes the commit message; with no label the action type
    // is used instead.
    std::string message = context.label.empty() ? encoded.action_type : context.label;
    auto change = document.commit(std::move(message));
    return Dispatched{context, document.actor().to_hex(), change};
}

DispatchResult dispatch_by(mergedoc::Document& document, TypedAction& action, const EncodedAction& encoded,
                           std::span<const std::uint8_t> actor) {
    return dispatch_by_with_context(document, action, encoded, ActionContext{}, actor);
}

}  // namespace executor

DispatchResult dispatch_document_action(const ActionRegistry& registry, ActionHistory& history,
                                        const ActionContext& stored_context, mergedoc::Document& document,
                                        const EncodedAction& action, const std::optional<ActionContext>& context) {
    // Checked before decode so that a missing decoder is reported as UnknownActionType rather than
    // as a Decode failure.
    if (!registry.has_decoder(action.action_type))
        return ActionError{ActionError::Kind::UnknownActionType, action.action_type, {}};
    DecodeResult decoded = registry.decode(action);
    if (auto* error = std::get_if<DecodeError>(&decoded)) return ActionError::from(*error);
    // decode turns an empty box into a DecodeError, so the box reached here holds an action.
    TypedAction& typed = *std::get<BoxedAction>(decoded);

    // Commit the caller's open edits first, so the recorded heads frame this action alone.
    document.commit();
    auto snapshot = bound_dispatch::typed_action_before(history, document, action);
    // A given context keeps its own non-empty fields and borrows the rest from the stored one;
    // with none given, the stored context is used whole.
    ActionContext effective = context ? context->enriched_by(stored_context) : stored_context;
    const auto& actor = document.actor().bytes;
    DispatchResult result = executor::dispatch_by_with_context(document, typed, action, effective, actor);
    // Failed dispatches and non-recording histories leave no entry.
    if (dispatch_ok(result) && snapshot) {
        snapshot->context = effective;
        bound_dispatch::report_typed_action(history, document, std::move(*snapshot), document.heads());
    }
    return result;
}

DispatchResult dispatch_document_action(DocumentDispatcher& dispatcher, mergedoc::Document& document,
                                        const EncodedAction& action, const std::optional<ActionContext>& context) {
    return dispatch_document_action(dispatcher.registry, dispatcher.history, dispatcher.context, document, action,
                                    context);
}

}  // namespace kesu_actions
