/*
 * Implements the argument bag, the ActionSpec builder, context merging and forcing an operation
 * type. Each builder step has two forms. The lvalue form edits the spec in place, and the rvalue
 * form calls it and moves the result out. This lets a chain start on a temporary and end in a
 * named spec.
 */
#include "kesu_actions/action_definition.h"

namespace kesu_actions {

ActionArgs ActionArgs::text_value(std::string value) {
    ActionArgs args;
    args.set("value", std::move(value));
    return args;
}

ActionArgs& ActionArgs::set(std::string name, std::string value) {
    // Setting the same name twice keeps the last value.
    values_.insert_or_assign(std::move(name), std::move(value));
    return *this;
}

std::string ActionArgs::text(std::string_view name) const {
    auto it = values_.find(name);
    // Returns a copy, so the caller owns the text; an unknown name gives empty text rather than an
    // error.
    return it == values_.end() ? std::string{} : it->second;
}

bool ActionArgs::has(std::string_view name) const { return values_.find(name) != values_.end(); }

ActionSpec::ActionSpec(std::string name_, std::string label_, PayloadMaker maker)
    : name(std::move(name_)), label(std::move(label_)), make_payload(std::move(maker)) {}

ActionSpec ActionSpec::fixed(std::string name, std::string label, EncodedAction payload) {
    // The payload is moved into the lambda once and copied out on every encode, whatever the
    // arguments are.
    return ActionSpec(std::move(name), std::move(label), [payload = std::move(payload)](const ActionArgs&) { return payload; });
}

ActionSpec& ActionSpec::execution(ExecutionMode value) & {
    mode = value;
    return *this;
}
// Reuses the lvalue step on *this and moves the result, so a temporary stays an rvalue through the
// rest of the chain.
ActionSpec&& ActionSpec::execution(ExecutionMode value) && { return std::move(execution(value)); }

ActionSpec& ActionSpec::destructive(bool value) & {
    is_destructive = value;
    return *this;
}
ActionSpec&& ActionSpec::destructive(bool value) && { return std::move(destructive(value)); }

ActionSpec& ActionSpec::with_text_argument(std::string arg_label, std::string sample) & {
    text_argument = TextArgument{std::move(arg_label), std::move(sample)};
    return *this;
}
ActionSpec&& ActionSpec::with_text_argument(std::string arg_label, std::string sample) && {
    return std::move(with_text_argument(std::move(arg_label), std::move(sample)));
}

ActionSpec& ActionSpec::unavailable_because(std::string reason_code, std::string message) & {
    unavailable = Unavailability{std::move(reason_code), std::move(message)};
    return *this;
}
ActionSpec&& ActionSpec::unavailable_because(std::string reason_code, std::string message) && {
    return std::move(unavailable_because(std::move(reason_code), std::move(message)));
}

EncodedAction ActionSpec::encode(const ActionArgs& args) const {
    // A default-constructed spec has no maker, so this yields an EncodedAction with empty type and
    // payload.
    if (!make_payload) return {};
    return make_payload(args);
}

ActionContext ActionContext::enriched_by(const ActionContext& fallback) const {
    // Each field is taken from fallback only when it is empty here. For example, {"Add
    // connection","",""} over a full fallback keeps its label and fills the other two fields.
    ActionContext merged = *this;
    if (merged.label.empty()) merged.label = fallback.label;
    if (merged.application_id.empty()) merged.application_id = fallback.application_id;
    if (merged.application_name.empty()) merged.application_name = fallback.application_name;
    return merged;
}

namespace resource {
EncodedAction enforce_operation_type(EncodedAction action, std::string_view operation_type) {
    // Only the type is replaced; the payload text is kept as given.
    action.action_type = std::string(operation_type);
    return action;
}
}  // namespace resource

}  // namespace kesu_actions
