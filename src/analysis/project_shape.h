#pragma once
// The shape of a project file's payload, for following it while it is unpacked: a map of its four
// known parts (format, version, the variable pool, the state), the pool a list of records, the
// state a record of its ten known keys, each of its own kind. An item that cannot stand where it
// is (a text where the project begins, a null in the pool, a list of a billion items where a flag
// belongs) is refused at its head, before any of its content is unpacked or read. What the
// records' fields hold is left to the decoder and the record readers.
#include "core/plain_codec.h"

namespace tvx {

// Its refusals are ShapeError, with the byte where the item begins.
const PlainShape& project_payload_shape();

}  // namespace tvx
