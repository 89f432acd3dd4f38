/*
 * Keeps one decoder per action type and turns encoded actions into boxed TypedActions;
 * box_action_fn lets a plain function serve as the action.
 */
#include "kesu_actions/registry.h"

namespace kesu_actions {

BoxedAction box_action_fn(std::function<mergedoc::Status(mergedoc::Document&)> apply) {
    struct FnAction final : TypedAction {
        explicit FnAction(std::function<mergedoc::Status(mergedoc::Document&)> f) : fn(std::move(f)) {}
        mergedoc::Status apply(mergedoc::Document& document) override { return fn(document); }
        std::function<mergedoc::Status(mergedoc::Document&)> fn;
    };
    return std::make_unique<FnAction>(std::move(apply));
}

void ActionRegistry::register_decoder(std::string action_type, Decoder decoder) {
    // Registering a type again replaces its decoder instead of adding a second one.
    decoders_.insert_or_assign(std::move(action_type), std::move(decoder));
}

bool ActionRegistry::has_decoder(std::string_view action_type) const {
    return decoders_.find(action_type) != decoders_.end();
}

DecodeResult ActionRegistry::decode(const EncodedAction& action) const {
    auto it = decoders_.find(action.action_type);
    // A missing decoder is a DecodeError here; dispatch_document_action checks has_decoder first
    // so that it can report UnknownActionType instead.
    if (it == decoders_.end()) return DecodeError{action.action_type, "no decoder is registered for this action type"};
    DecodeResult result = it->second(action);
    // A decoder that returns an empty box would crash the dispatcher later; refuse it here.
    if (auto* boxed = std::get_if<BoxedAction>(&result); boxed && !*boxed)
        return DecodeError{action.action_type, "the decoder returned no action"};
    // Either a non-empty box or the decoder's own DecodeError.
    return result;
}

}  // namespace kesu_actions
