/*
 * Turns decode failures into action errors and renders each error kind as one line of text naming
 * the action type.
 */
#include "kesu_actions/errors.h"

#include <fmt/format.h>

namespace kesu_actions {

ActionError ActionError::from(const DecodeError& error) {
    return ActionError{Kind::Decode, error.action_type, error.message};
}

std::string ActionError::display() const {
    switch (kind) {
        case Kind::UnknownActionType:
            return fmt::format("no decoder is registered for action type \"{}\"", action_type);
        case Kind::Decode:
            return fmt::format("could not decode \"{}\" action: {}", action_type, message);
        case Kind::Apply:
            return fmt::format("\"{}\" action failed: {}", action_type, message);
        case Kind::ActorMismatch:
            return fmt::format("\"{}\" action refused: {}", action_type, message);
    }
    // Reached only for a kind value outside the enumerators, where the bare message is returned.
    return message;
}

}  // namespace kesu_actions
