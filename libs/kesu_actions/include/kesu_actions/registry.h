#pragma once
// Decoders turn an encoded action back into something that can be applied to the document.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "kesu_actions/action_definition.h"
#include "kesu_actions/errors.h"
#include "mergedoc/document.h"

namespace kesu_actions {

// A decoded action: the one thing dispatch needs from it is how to apply it.
class TypedAction {
public:
    virtual ~TypedAction() = default;
    virtual mergedoc::Status apply(mergedoc::Document& document) = 0;
};
using BoxedAction = std::unique_ptr<TypedAction>;

// Boxes any value with a member `mergedoc::Status apply(mergedoc::Document&)`.
template <class T>
BoxedAction box_action(T value) {
    struct Holder final : TypedAction {
        explicit Holder(T v) : value(std::move(v)) {}
        mergedoc::Status apply(mergedoc::Document& document) override { return value.apply(document); }
        T value;
    };
    return std::make_unique<Holder>(std::move(value));
}

// Boxes a plain function.
BoxedAction box_action_fn(std::function<mergedoc::Status(mergedoc::Document&)> apply);

using DecodeResult = std::variant<BoxedAction, DecodeError>;
using Decoder = std::function<DecodeResult(const EncodedAction&)>;

class ActionRegistry {
public:
    // Replaces any decoder registered for the same type.
    void register_decoder(std::string action_type, Decoder decoder);
    bool has_decoder(std::string_view action_type) const;
    // A DecodeError also when no decoder is registered for the type.
    DecodeResult decode(const EncodedAction& action) const;

private:
    std::map<std::string, Decoder, std::less<>> decoders_;
};

}  // namespace kesu_actions
