#pragma once
// Column types by OID: built-in ones from the fixed table, the rest from pg_type, once per connection.
#include "model/expected.h"
#include "engines/postgres/pg_connection.h"
#include "engines/postgres/pg_type.h"

namespace dbc {

Expected<PgType> resolve_pg_type(PgConnection& connection, PgOid oid);
// A built-in or already cached type; absent when only a pg_type lookup can tell.
std::optional<PgType> known_pg_type(const PgConnection& connection, PgOid oid);

}  // namespace dbc
