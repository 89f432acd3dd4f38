/*
 * Keeps the state of the new-connection form: one text input per field, the chosen engine and the
 * focused field. Engine and field actions arrive as semantic action ids and update that state.
 * Saving builds a profile from the fields the engine uses, then closes the dialog, and the profile
 * comes back as the outcome. Switching engines can fill in an empty port and moves focus away from
 * a field that is no longer shown.
 */
#include "dialogs/connection_dialog.h"

#include "model/utf8.h"
#include "dialogs/port_text.h"

namespace dbc {

namespace {

constexpr std::string_view kEngineActionPrefix = "db.modal.engine:";
constexpr std::string_view kFieldActionPrefix = "db.modal.field:";
constexpr std::string_view kDefaultName = "New connection";
constexpr std::string_view kUntitled = "Untitled";

std::optional<EngineKind> engine_from_key(std::string_view key) {
    // Unknown keys match no engine and give nullopt, and the caller then leaves the action
    // unhandled.
    for (EngineKind engine : {EngineKind::SQLite, EngineKind::PostgreSQL, EngineKind::MySQL}) {
        if (engine_serialized(engine) == key) return engine;
    }
    return std::nullopt;
}

// The text a field contributes to a profile: what was typed, or nothing when the engine
// does not use the field, so a hidden leftover never reaches the saved connection.
std::string used_text(const ConnectionDialog& dialog, DialogField field) {
    if (!engine_uses_field(dialog.engine(), field)) return {};
    return dialog.text(field);
}

}  // namespace

ConnectionDialog::ConnectionDialog() {
    for (std::size_t i = 0; i < kDialogFieldCount; ++i) {
        auto field = static_cast<DialogField>(i);
        // Each input gets its field's identifier for semantic actions. Only the password input is
        // masked.
        inputs_[i] = kesu_ui::TextInput::local()
                         .with_id(std::string(field_info(field).input_id))
                         .with_masked(field == DialogField::Password);
    }
    input_mut(DialogField::Host).set_text("localhost");
    input_mut(DialogField::Port).set_text("5432");
}

void ConnectionDialog::open_dialog() {
    open_ = true;
    engine_ = EngineKind::PostgreSQL;
    // Every field is cleared before the defaults are put back, so nothing typed in an earlier
    // session survives a reopen.
    for (auto& input : inputs_) input.set_text({});
    input_mut(DialogField::Name).set_text(std::string(kDefaultName));
    input_mut(DialogField::Host).set_text("localhost");
    input_mut(DialogField::Port).set_text("5432");
    focus(DialogField::Name);
}

void ConnectionDialog::select_engine(EngineKind engine) {
    engine_ = engine;
    // An empty port is filled with the engine's default, for example 3306 for MySQL if that is its
    // default. A port the user typed is kept, and SQLite never fills one.
    if (engine != EngineKind::SQLite && text(DialogField::Port).empty()) {
        input_mut(DialogField::Port).set_text(std::to_string(engine_default_port(engine)));
    }
    // If the focused field is hidden by the new engine, focus falls back to Name so that typing
    // never goes into an input that is not shown.
    if (focused_ && !engine_uses_field(engine, *focused_)) focus(DialogField::Name);
}

void ConnectionDialog::focus(std::optional<DialogField> field) {
    focused_ = field;
    for (std::size_t i = 0; i < kDialogFieldCount; ++i) {
        // Passing nullopt unfocuses every input.
        inputs_[i].set_focused(field && index(*field) == i);
    }
}

ConnectionProfile ConnectionDialog::build_profile() const {
    std::string_view name = trim_white_space(text(DialogField::Name));
    ConnectionProfile profile;
    profile.id = Uuid::random_v4();
    // Surrounding white space is trimmed, and a name that is empty after trimming is saved as
    // "Untitled".
    profile.name = std::string(name.empty() ? kUntitled : name);
    profile.engine = engine_;
    profile.host = used_text(*this, DialogField::Host);
    // SQLite always takes its engine default and ignores the port text. Other engines parse the
    // text, with the engine default as the fallback.
    profile.port = engine_ == EngineKind::SQLite ? engine_default_port(engine_)
                                                 : port_or_engine_default(text(DialogField::Port), engine_);
    profile.database = used_text(*this, DialogField::Database);
    profile.user = used_text(*this, DialogField::User);
    // The typed password is copied into the profile.
    profile.password = used_text(*this, DialogField::Password);
    profile.file_path = used_text(*this, DialogField::FilePath);
    return profile;
}

DialogOutcome ConnectionDialog::save() {
    // The profile is built before close runs, so the outcome always reflects the fields as they
    // were when the user saved.
    DialogOutcome outcome = SaveConnection{build_profile()};
    close();
    return outcome;
}

DialogOutcome ConnectionDialog::cancel() {
    close();
    return CancelConnection{};
}

void ConnectionDialog::close() {
    open_ = false;
    focus(std::nullopt);
}

DialogActionResult ConnectionDialog::perform_semantic_action(std::string_view id, const kesu_ui::SemanticArg& arg) {
    // A closed dialog, or an id outside the dialog's prefix, gives an empty result, so the caller
    // can offer the action elsewhere.
    if (!open_ || !id.starts_with(kDialogActionPrefix)) return {};
    if (id == "db.modal.cancel") return {true, cancel()};
    if (id == "db.modal.save") return {true, save()};
    if (id.starts_with(kEngineActionPrefix)) {
        auto engine = engine_from_key(id.substr(kEngineActionPrefix.size()));
        if (!engine) return {};
        select_engine(*engine);
        return {true, std::nullopt};
    }
    if (id.starts_with(kFieldActionPrefix)) {
        auto field = field_from_key(id.substr(kFieldActionPrefix.size()));
        // Only the fields on show have nodes, so only they take actions.
        if (!field || !engine_uses_field(engine_, *field)) return {};
        // Only a SetText argument changes the text. Any field action, with or without text, moves
        // focus to that field.
        if (const auto* set = std::get_if<kesu_ui::SetText>(&arg)) input_mut(*field).set_text(set->text);
        focus(*field);
        return {true, std::nullopt};
    }
    return {};
}

}  // namespace dbc
