// Arbitrary bytes fed to the document decoders: as a saved document, as a batch of
// changes, as a view, and as the operations of one change on top of a small document (so that the
// fuzzer reaches the operation decoder without first guessing the framing).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mergedoc/document.h"

namespace {

using namespace mergedoc;

void put_uvar(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

void touch(Document& d, const ObjId& obj, int depth) {
    if (depth > 8) return;
    auto type = d.object_type(obj);
    if (!type) return;
    if (*type == ObjType::Text) {
        (void)d.text(obj);
        return;
    }
    std::size_t n = d.length(obj);
    if (*type == ObjType::Map) {
        for (const auto& k : d.keys(obj))
            if (auto v = d.get(obj, k))
                if (auto* r = std::get_if<ObjectRef>(&*v)) touch(d, r->id, depth + 1);
    } else {
        for (std::size_t i = 0; i < n && i < 64; ++i)
            if (auto v = d.get(obj, i))
                if (auto* r = std::get_if<ObjectRef>(&*v)) touch(d, r->id, depth + 1);
    }
}

const ActorId kBase = *ActorId::from_hex("0102030405060708090a0b0c0d0e0f10");
const ActorId kFuzz = *ActorId::from_hex("f1f2f3f4f5f6f7f8f9fafbfcfdfeff00");

Document base_document() {
    Document d(kBase);
    auto text = d.put_object(Document::root(), "text", ObjType::Text).value();
    (void)d.splice_text(text, 0, 0, "héllo");
    auto list = d.put_object(Document::root(), "list", ObjType::List).value();
    (void)d.insert(list, 0, std::int64_t{1});
    (void)d.put(Document::root(), "k", std::string("v"));
    d.commit({}, 0);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    if (auto loaded = Document::load(bytes)) {
        touch(loaded.value(), Document::root(), 0);
        (void)Document::load(loaded.value().save());
    }

    static const std::vector<std::uint8_t> base_saved = [] {
        Document d = base_document();
        return d.save();
    }();
    Document doc = Document::load(base_saved, kBase).value();
    (void)doc.apply_changes(bytes);

    // As a view shown in front of the base document's history, and as a batch whose
    // clock is read from its change headers alone.
    const std::span<const std::uint8_t> one[] = {bytes};
    (void)Document::clock_of(one);
    if (Document::is_view(bytes)) {
        std::vector<std::vector<std::uint8_t>> history{base_saved};
        if (auto shown = Document::load_behind_view(bytes, std::move(history))) {
            touch(shown.value(), Document::root(), 0);
            (void)shown.value().heads();  // waits for the history
            touch(shown.value(), Document::root(), 0);
        }
    }

    if (size < 1) return 0;
    // One change by kFuzz after the base document, with the input as its body.
    std::vector<std::uint8_t> change = {'C', 1};
    put_uvar(change, 2);
    change.insert(change.end(), kFuzz.bytes.begin(), kFuzz.bytes.end());
    change.insert(change.end(), kBase.bytes.begin(), kBase.bytes.end());
    put_uvar(change, 1);              // seq
    put_uvar(change, 20);             // start op, after the base document's ops
    put_uvar(change, 0);              // time
    put_uvar(change, 0);              // message
    auto heads = doc.heads();
    put_uvar(change, heads.size());
    for (const auto& h : heads) change.insert(change.end(), h.bytes.begin(), h.bytes.end());
    put_uvar(change, 1 + data[0] % 32);  // op count
    put_uvar(change, size - 1);
    change.insert(change.end(), data + 1, data + size);
    std::vector<std::uint8_t> batch = {'M', 'D', 'O', 'C', 1, 1};
    put_uvar(batch, change.size());
    batch.insert(batch.end(), change.begin(), change.end());
    if (doc.apply_changes(batch)) {
        touch(doc, Document::root(), 0);
        auto again = Document::load(doc.save());
        if (again) touch(again.value(), Document::root(), 0);
    }
    return 0;
}
