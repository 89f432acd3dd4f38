// Construction and reads of a document.

#include "document_impl.h"

#include <algorithm>

namespace mergedoc {

Document::Document() : Document(ActorId::random()) {}
Document::Document(ActorId actor) : impl_(std::make_unique<Impl>(actor)) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Document Document::fork(std::optional<ActorId> actor) const {
    // Every applied and waiting change passes through one batch, so the copy ends with the same
    // history under its own actor; the result of the apply is discarded.
    Document copy(actor.value_or(ActorId::random()));
    (void)copy.impl_->apply_changes(loaded().batch_with_waiting());
    return copy;
}

const ActorId& Document::actor() const { return impl_->actors[impl_->self]; }

// ---- reads ----

std::optional<Value> Document::get(const ObjId& map, std::string_view key) const {
    const Object* o = impl_->object(map);
    if (!o || o->type != ObjType::Map) return std::nullopt;
    auto it = o->map.find(key);
    if (it == o->map.end()) return std::nullopt;
    // winner picks one of the concurrent entries at this key; when there is none, the key holds no
    // value.
    const auto* w = impl_->winner(it->second);
    if (!w) return std::nullopt;
    return impl_->to_value(w->first, w->second);
}

std::vector<Value> Document::get_all(const ObjId& map, std::string_view key) const {
    std::vector<Value> out;
    const Object* o = impl_->object(map);
    if (!o || o->type != ObjType::Map) return out;
    auto it = o->map.find(key);
    if (it == o->map.end()) return out;
    std::vector<const std::pair<OpId, OpValue>*> entries;
    for (const auto& e : it->second.entries) entries.push_back(&e);
    // Greatest id first: the same rule that picks the winner, so out.front() == get().
    std::sort(entries.begin(), entries.end(),
              [&](const auto* a, const auto* b) { return impl_->id_less(b->first, a->first); });
    for (const auto* e : entries) out.push_back(impl_->to_value(e->first, e->second));
    return out;
}

std::optional<Value> Document::get(const ObjId& list, std::size_t index) const {
    const Object* o = impl_->object(list);
    if (!o || !o->seq || index >= o->seq->visible()) return std::nullopt;
    // find_visible turns a visible index into the element's position, skipping elements that are
    // not visible.
    const Elem& e = o->seq->at(o->seq->find_visible(index));
    // Text elements carry their character in payload, written out as UTF-8; other lists use
    // payload as an index into regs, whose concurrent values resolve as in maps.
    if (o->type == ObjType::Text) {
        std::string s;
        detail::utf8_append(s, e.payload);
        return Value{Scalar{std::move(s)}};
    }
    const auto* w = impl_->winner(o->regs[e.payload]);
    if (!w) return std::nullopt;
    return impl_->to_value(w->first, w->second);
}

std::vector<std::string> Document::keys(const ObjId& map) const {
    std::vector<std::string> out;
    const Object* o = impl_->object(map);
    if (!o || o->type != ObjType::Map) return out;
    for (const auto& [k, r] : o->map) out.push_back(k);
    return out;
}

std::size_t Document::length(const ObjId& obj) const {
    const Object* o = impl_->object(obj);
    if (!o) return 0;
    // A map counts its keys; any other type counts its visible sequence elements.
    return o->type == ObjType::Map ? o->map.size() : o->seq->visible();
}

std::optional<ObjType> Document::object_type(const ObjId& obj) const {
    const Object* o = impl_->object(obj);
    if (!o) return std::nullopt;
    return o->type;
}

Result<std::string> Document::text(const ObjId& text) const {
    const Object* o = impl_->object(text);
    // The two errors tell an unknown id apart from an object of the wrong type.
    if (!o) return Error{"unknown object " + text.to_string()};
    if (o->type != ObjType::Text) return Error{"object " + text.to_string() + " is not a text"};
    std::string out;
    // The visible count is a lower bound on the UTF-8 length, since each character takes at least
    // one byte.
    out.reserve(o->seq->visible());
    o->seq->for_each_visible([&](const Elem& e) { detail::utf8_append(out, e.payload); });
    return out;
}

}  // namespace mergedoc
