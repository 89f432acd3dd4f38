#pragma once
// Failures of decoding and dispatching actions, as values.

#include <string>

namespace kesu_actions {

// A payload that its decoder refused.
struct DecodeError {
    std::string action_type;
    std::string message;
};

struct ActionError {
    enum class Kind {
        UnknownActionType,  // no decoder is registered for the type
        Decode,             // the decoder refused the payload
        Apply,              // the typed action failed on the document
        ActorMismatch,      // the actor named by the caller is not the document's
    };
    Kind kind = Kind::Apply;
    std::string action_type;
    std::string message;

    static ActionError from(const DecodeError& error);
    // One line for logs and status texts.
    std::string display() const;
};

}  // namespace kesu_actions
