// Writes into the open transaction.

#include "document_impl.h"

namespace mergedoc {
namespace {

// Turns the internal id of a newly made object into the public ObjId. Errors are passed through
// unchanged.
template <class Impl>
Result<ObjId> as_obj(const Impl& d, Result<OpId> r) {
    if (!r) return r.error();
    return d.external(r.value());
}
// Keeps only success or failure and drops the op id.
Status as_status(Result<OpId> r) {
    if (!r) return r.error();
    return Ok{};
}
}  // namespace

Status Document::put(const ObjId& map, std::string_view key, Scalar value) {
    // Every write goes through loaded(), so it always lands in the full history and never in a
    // view.
    return as_status(loaded().put_value(map, key, scalar_value(std::move(value))));
}
Result<ObjId> Document::put_object(const ObjId& map, std::string_view key, ObjType type) {
    Impl& d = loaded();
    return as_obj(d, d.put_value(map, key, make_value(type)));
}
Status Document::set(const ObjId& list, std::size_t index, Scalar value) {
    return as_status(loaded().set_value(list, index, scalar_value(std::move(value))));
}
Result<ObjId> Document::set_object(const ObjId& list, std::size_t index, ObjType type) {
    Impl& d = loaded();
    return as_obj(d, d.set_value(list, index, make_value(type)));
}
Status Document::insert(const ObjId& list, std::size_t index, Scalar value) {
    return as_status(loaded().insert_value(list, index, scalar_value(std::move(value))));
}
Result<ObjId> Document::insert_object(const ObjId& list, std::size_t index, ObjType type) {
    Impl& d = loaded();
    return as_obj(d, d.insert_value(list, index, make_value(type)));
}

Status Document::delete_key(const ObjId& map, std::string_view key) {
    Impl& d = loaded();
    Object* o = d.object(map);
    if (!o) return unknown(map);
    if (o->type != ObjType::Map) return wrong_type(map, "map");
    auto it = o->map.find(key);
    // In that case no op is recorded.
    if (it == o->map.end()) return Ok{};  // nothing to delete
    Op op;
    op.action = Action::Delete;
    op.obj = *d.internal(map);
    op.key = std::string(key);
    // pred lists every live write in the register, so the delete overrides all concurrent values
    // of the key.
    for (const auto& e : it->second.entries) op.pred.push_back(e.first);
    op.id = d.next_id();
    d.record(op);
    return Ok{};
}

Status Document::delete_index(const ObjId& list, std::size_t index) {
    Impl& d = loaded();
    Object* o = d.object(list);
    if (!o) return unknown(list);
    if (!o->seq) return wrong_type(list, "list or text");
    if (index >= o->seq->visible()) return out_of_range(index, o->seq->visible());
    Op op;
    op.action = Action::Remove;
    op.obj = *d.internal(list);
    // The target is the element id of the index-th visible element. Tombstones are skipped by
    // find_visible.
    op.elem = o->seq->at(o->seq->find_visible(index)).id();
    op.id = d.next_id();
    d.record(op);
    return Ok{};
}

Status Document::splice_text(const ObjId& text, std::size_t pos, std::size_t deleted, std::string_view inserted) {
    Impl& d = loaded();
    Object* o = d.object(text);
    if (!o) return unknown(text);
    if (o->type != ObjType::Text) return wrong_type(text, "text");
    Sequence& seq = *o->seq;
    // Every check runs before any change, so an error leaves the text untouched. For example, with
    // length 5, pos 3 and deleted 3, the test 3 > 2 fails.
    if (pos > seq.visible()) return out_of_range(pos, seq.visible());
    if (deleted > seq.visible() - pos)
        return Error{"cannot delete " + std::to_string(deleted) + " characters at " + std::to_string(pos) +
                     " (length " + std::to_string(seq.visible()) + ")"};
    for (std::size_t at = 0; at < inserted.size();)
        if (!detail::utf8_next(inserted, at)) return Error{"inserted text is not valid UTF-8"};
    // Local edits know where they happen: no id lookups, and a fresh id is greater than
    // every id present, so an insert goes right after its predecessor.
    Op op;
    op.obj = *d.internal(text);
    op.action = Action::Remove;
    // Every delete removes the element at pos, because after each removal the next visible
    // character moves into pos. The sequence is changed here directly, and the op only goes into
    // the transaction through tx->add.
    for (std::size_t i = 0; i < deleted; ++i) {
        auto loc = seq.find_visible(pos);
        op.elem = seq.at(loc).id();
        op.id = d.next_id();
        seq.remove(loc);
        d.tx->add(op);
    }
    // The same op is reused, so obj stays set and only action, value, elem and id change.
    op.action = Action::Insert;
    op.value.kind = OpValue::Kind::Char;
    std::optional<Sequence::Loc> after;
    op.elem = OpId{};  // the head, unless there is a character before
    if (pos > 0) {
        after = seq.find_visible(pos - 1);
        op.elem = seq.at(*after).id();
    }
    for (std::size_t at = 0; at < inserted.size();) {
        const std::uint32_t ch = *detail::utf8_next(inserted, at);  // validated above
        op.value.ch = ch;
        op.id = d.next_id();
        Elem e;
        e.counter = op.id.counter;
        e.actor = op.id.actor;
        e.payload = ch;
        // after moves to the new element, so the next character is placed right behind it.
        after = seq.insert_newest(after, e);
        d.tx->add(op);
        op.elem = op.id;
    }
    return Ok{};
}

}  // namespace mergedoc
