/*
 * Binds the plain-data files to one set of tag values: each short name is a compile-time constant
 * taken from plain_tag, so it can serve as a case label and cannot drift from the public value.
 */
#pragma once
// What the files of the plain-data encoding share: the document type of figures and the tags by
// their short names.
#include <bit>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/plain_codec.h"

namespace tvx::plain_detail {

using ojson = nlohmann::ordered_json;

inline constexpr std::uint64_t kTagSelfDescribe = plain_tag::kSelfDescribe;
inline constexpr std::uint64_t kTagDate = plain_tag::kDate;
inline constexpr std::uint64_t kTagUint8Array = plain_tag::kUint8Array;
inline constexpr std::uint64_t kTagSint64LE = plain_tag::kSint64LE;
inline constexpr std::uint64_t kTagFloat64LE = plain_tag::kFloat64LE;
inline constexpr std::uint64_t kTagVarRef = plain_tag::kVarRef;
inline constexpr std::uint64_t kTagRecord = plain_tag::kRecord;
inline constexpr std::uint64_t kTagColumn = plain_tag::kColumn;
inline constexpr std::uint64_t kTagTable = plain_tag::kTable;
inline constexpr std::uint64_t kTagDateTime = plain_tag::kDateTime;
inline constexpr std::uint64_t kTagFigure = plain_tag::kFigure;
inline constexpr std::uint64_t kTagArrayTable = plain_tag::kArrayTable;
inline constexpr std::uint64_t kTagArrayRef = plain_tag::kArrayRef;
inline constexpr std::uint64_t kTagTextArray = plain_tag::kTextArray;

// The readers copy the bytes of typed arrays straight into numbers with memcpy and swap nothing,
// so a big-endian host must not compile this. The numbers in CBOR heads do not depend on it.
static_assert(std::endian::native == std::endian::little, "typed arrays are written little-endian");

}  // namespace tvx::plain_detail
