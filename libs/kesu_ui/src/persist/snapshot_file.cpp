/*
 * Writes a document as the snapshot header followed by one framed record per saved part, then one
 * record for the view. Reading accepts either that framing or the older bare document. decode
 * returns spans into the bytes it is given, so that buffer must outlive the Read.
 */
#include "snapshot_file.h"

#include <cstring>

namespace kesu_ui::persist::snapshot {
namespace {
// Passed to save_parts as the part size, 1 MiB.
constexpr std::size_t kPartBytes = 1 << 20;
constexpr std::uint8_t kBareMagic[4] = {'M', 'D', 'O', 'C'};
}  // namespace

std::vector<std::uint8_t> encode(mergedoc::Document& doc) {
    std::vector<std::uint8_t> out(mergedoc::log::kSnapshotHeader,
                                  mergedoc::log::kSnapshotHeader + mergedoc::log::kHeaderSize);
    for (const auto& part : doc.save_parts(kPartBytes)) {
        auto record = mergedoc::log::encode_record(part);
        out.insert(out.end(), record.begin(), record.end());
    }
    // Last, a view of what the changes make, for the next open to show first.
    auto view = mergedoc::log::encode_record(doc.save_view());
    out.insert(out.end(), view.begin(), view.end());
    return out;
}

Read decode(std::span<const std::uint8_t> bytes) {
    Read r;
    // The bare form is recognised by its leading magic and handed over whole as a single batch,
    // with no damage reported.
    if (bytes.size() >= sizeof kBareMagic && std::memcmp(bytes.data(), kBareMagic, sizeof kBareMagic) == 0) {
        r.batches.push_back(bytes);  // the older form: one saved document, checked by parsing
        return r;
    }
    auto scan = mergedoc::log::scan(bytes, 0, mergedoc::log::kSnapshotHeader);
    r.batches = std::move(scan.payloads);
    r.damage = std::move(scan.damage);
    // The torn tail is reported as damage running from scan.consumed to the end. A consumed count
    // of 0 means even the header was incomplete.
    if (scan.torn)
        r.damage.push_back({scan.consumed, bytes.size() - scan.consumed,
                            scan.consumed == 0 ? "no complete file header" : "last record cut short"});
    return r;
}

}  // namespace kesu_ui::persist::snapshot
