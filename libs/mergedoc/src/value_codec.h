#pragma once
// The binary form of one value (a scalar, or the type of a new object), shared by the
// change format and the saved view.

#include "bytes.h"
#include "op.h"

namespace mergedoc::detail {

// A character (a text element's value) is written as a one-scalar string.
void write_value(ByteWriter& out, const OpValue& value);
// False on an unknown tag or a truncated value.
bool read_value(ByteReader& in, OpValue& out);

}  // namespace mergedoc::detail
