#pragma once
// Operations: actions a host widget carries out on its live state instead of the document.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kesu_actions {

// Identifies one started operation; random, 16 bytes.
struct OperationId {
    std::array<std::uint8_t, 16> bytes{};

    static OperationId random();
    std::string to_hex() const;
    static std::optional<OperationId> from_hex(std::string_view hex);
    auto operator<=>(const OperationId&) const = default;
};

// What start_operation / execute_operation_now answer.
namespace outcome {
struct NotHandled {};
struct Pending {};  // accepted; completion comes through report_operation
struct Done {};
struct Failed {
    std::string message;
};
}  // namespace outcome
using OperationOutcome = std::variant<outcome::NotHandled, outcome::Pending, outcome::Done, outcome::Failed>;

// What report_operation answers for a tracked operation.
namespace report {
struct Running {};  // nothing to report yet
struct Succeeded {
    bool tracked = false;
};
struct Failed {
    std::string code;
    std::string message;
    bool tracked = false;
};
struct Cancelled {
    std::string message;
};
}  // namespace report
using CompletionReport = std::variant<report::Running, report::Succeeded, report::Failed, report::Cancelled>;

inline bool is_finished(const CompletionReport& r) { return !std::holds_alternative<report::Running>(r); }

// An action type a host runs as operations, with the domain word it belongs to.
struct OperationType {
    std::string action_type;
    std::string domain;
    bool operator==(const OperationType&) const = default;
};

}  // namespace kesu_actions
