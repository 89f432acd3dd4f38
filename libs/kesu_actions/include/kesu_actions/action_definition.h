#pragma once
// What a command offered to the user is: a name, a label, how its payload is made from the
// user's arguments, and how the host should run it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesu_actions {

// How an operation is started: matches the modes `start_operation` receives.
enum class ExecutionMode : std::uint8_t {
    None = 0,       // not an operation: a document action
    Tracked = 1,    // the host reports completion later through report_operation
    Immediate = 2,  // the host answers at once
};

// An action type text and the JSON text of its payload.
struct EncodedAction {
    std::string action_type;
    std::string payload;
    bool operator==(const EncodedAction&) const = default;
};

// Named text arguments collected from the user before an action runs.
class ActionArgs {
public:
    ActionArgs() = default;
    // The usual single argument, under the name "value".
    static ActionArgs text_value(std::string value);

    ActionArgs& set(std::string name, std::string value);
    // A missing argument reads as empty text.
    std::string text(std::string_view name = "value") const;
    bool has(std::string_view name) const;

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// A text the user is asked for, with the label of its field and a sample text.
struct TextArgument {
    std::string label;
    std::string sample;
};

// Why an action cannot run right now; shown disabled with the message.
struct Unavailability {
    std::string reason_code;
    std::string message;
};

using PayloadMaker = std::function<EncodedAction(const ActionArgs&)>;

struct ActionSpec {
    std::string name;
    std::string label;
    PayloadMaker make_payload;
    ExecutionMode mode = ExecutionMode::None;
    bool is_destructive = false;
    std::optional<TextArgument> text_argument;
    std::optional<Unavailability> unavailable;

    ActionSpec() = default;
    ActionSpec(std::string name, std::string label, PayloadMaker maker);
    // An action whose payload does not depend on arguments.
    static ActionSpec fixed(std::string name, std::string label, EncodedAction payload);

    // Builder steps; usable on temporaries and on named specs.
    ActionSpec& execution(ExecutionMode mode) &;
    ActionSpec&& execution(ExecutionMode mode) &&;
    ActionSpec& destructive(bool value = true) &;
    ActionSpec&& destructive(bool value = true) &&;
    ActionSpec& with_text_argument(std::string label, std::string sample) &;
    ActionSpec&& with_text_argument(std::string label, std::string sample) &&;
    ActionSpec& unavailable_because(std::string reason_code, std::string message) &;
    ActionSpec&& unavailable_because(std::string reason_code, std::string message) &&;

    bool is_available() const { return !unavailable.has_value(); }
    bool is_operation() const { return mode != ExecutionMode::None; }
    // Empty payload and type when no maker is set.
    EncodedAction encode(const ActionArgs& args = {}) const;
};

// Names one action of one resource, as a single text: "resource key" + "action name".
// Any character may occur in the key; '%' and '#' are escaped so the split stays unambiguous.
struct ActionAddress {
    std::string resource_key;
    std::string action_name;

    static std::string encode(std::string_view resource_key, std::string_view action_name);
    static std::optional<ActionAddress> decode(std::string_view text);
    std::string encoded() const { return encode(resource_key, action_name); }
    bool operator==(const ActionAddress&) const = default;
};

// Who asks for an action: shown in the action history.
struct ActionContext {
    std::string label;
    std::string application_id;
    std::string application_name;

    // This context with its empty fields taken from `fallback` (the dispatcher's stored one).
    ActionContext enriched_by(const ActionContext& fallback) const;
    bool operator==(const ActionContext&) const = default;
};

// "AddConnection" -> "Add connection", "export_csv" -> "Export csv", "HTTPServer" -> "HTTP server".
std::string humanize_identifier(std::string_view identifier);

namespace resource {
// The payload of `action`, declared under `operation_type` so the host runs it as an operation.
EncodedAction enforce_operation_type(EncodedAction action, std::string_view operation_type);
}  // namespace resource

}  // namespace kesu_actions
