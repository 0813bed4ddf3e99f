/*
 * Walks one encoded item byte by byte without building any values, and refuses lengths that run
 * past the stated total, nesting that is too deep and, when a shape is given, items that cannot
 * stand where they are. Chunks may be cut anywhere, since a half-read head, the content still to
 * skip and the stack of open containers are kept between calls. consume gathers a head, head_read
 * acts on it, and item_read counts each finished item.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "core/plain_codec.h"

namespace tvx {

// A record or a column is two containers (its pair or map and its fields) where the decoder
// counts one level: the check allows twice the depth, so that it never refuses what decodes.
PlainStreamCheck::PlainStreamCheck(const DecodeLimits& limits, std::optional<std::uint64_t> total, PlainShape* shape)
    : max_depth_(2 * limits.max_depth + 2), total_(total), shape_(shape) {}

void PlainStreamCheck::fail(const char* what) const { throw DecodeError(fmt::format("{} (at byte {})", what, pos_)); }

void PlainStreamCheck::feed(std::string_view bytes) {
  if (consume(bytes) < bytes.size()) fail("unexpected data after the end of the item");
}

// Returns how many bytes belong to the item: fewer than given when it ends inside the chunk, and 0
// for a call after its end. Running out of bytes midway throws nothing; done_ stays false and the
// next call goes on.
std::size_t PlainStreamCheck::consume(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (skip_) {
      const std::uint64_t take = std::min<std::uint64_t>(skip_, bytes.size() - i);
      if (key_capture_) key_.append(bytes.data() + i, static_cast<std::size_t>(take));
      skip_ -= take;
      i += static_cast<std::size_t>(take);
      pos_ += take;
      if (!skip_) {
        key_ready_ = key_capture_;
        key_capture_ = false;
        item_read();
      }
      continue;
    }
    if (done_) return i;
    const auto b = static_cast<unsigned char>(bytes[i++]);
    ++pos_;
    if (head_need_) {
      head_[head_len_++] = b;
      if (--head_need_ == 0) head_read();
      continue;
    }
    head_at_ = pos_ - 1;
    head_[0] = b;
    head_len_ = 1;
    const int major = b >> 5, info = b & 0x1F;
    if (major == 7) {
      // The simple values the decoder takes: false, true, null, undefined and doubles.
      if (info == 27) head_need_ = 8;
      else if (info < 20 || info > 23) fail("unsupported simple value");
    } else if (info >= 28) {
      fail("indefinite or reserved length");
    } else if (info >= 24) {
      // Info 24, 25, 26 and 27 announce 1, 2, 4 and 8 more head bytes.
      head_need_ = 1 << (info - 24);
    }
    if (!head_need_) head_read();
  }
  return i;
}

// Asks the shape about the item whose head has just been read; refuses it where it cannot stand.
int PlainStreamCheck::place_of(int major, std::uint64_t arg) {
  int parent = PlainShape::kTop;
  std::uint64_t index = 0;
  const Open* in = nullptr;
  const bool tag_content = tag_place_.has_value();
  if (tag_place_) {
    parent = *tag_place_;
    tag_place_.reset();
  } else if (!open_.empty()) {
    in = &open_.back();
    parent = in->place;
    // Only finished items have been taken off left, so this is the item's own index: in a map of
    // two pairs total is 4, and after the first key left is 3, which gives 1, the place of that
    // key's value.
    index = in->total - in->left;
  }
  if (parent == PlainShape::kAny) return PlainShape::kAny;
  std::optional<std::string_view> before;
  if (in && index > 0 && key_ready_ && key_depth_ == open_.size()) before = key_;
  key_ready_ = false;
  const PlainShape::Step step = shape_->item(
      parent, index, before, {major, head_[0] & 0x1F, arg, head_at_, 2 * open_.size() + (tag_content ? 1 : 0)});
  if (!step.refusal.empty()) throw ShapeError(fmt::format("{} (at byte {})", step.refusal, head_at_));
  if (in && major == 3 && arg <= PlainShape::kMaxKey) {
    key_.clear();
    key_capture_ = arg > 0;
    key_ready_ = arg == 0;
    key_depth_ = open_.size();
  }
  return step.place;
}

void PlainStreamCheck::head_read() {
  const int major = head_[0] >> 5;
  std::uint64_t arg = head_[0] & 0x1F;
  if (head_len_ > 1) {
    arg = 0;
    for (int k = 1; k < head_len_; ++k) arg = (arg << 8) | head_[k];
  }
  head_len_ = 0;
  if (shape_) place_ = place_of(major, arg);
  const std::uint64_t left = total_ ? (*total_ > pos_ ? *total_ - pos_ : 0) : UINT64_MAX;
  switch (major) {
    case 2:
    case 3:
      if (arg > left) fail("truncated data: a length exceeds the remaining data");
      if (arg == 0) item_read();
      else skip_ = arg;
      return;
    case 4:
      if (arg > left) fail("truncated data: a length exceeds the remaining data");
      if (arg == 0) item_read();
      else open(arg, false);
      return;
    case 5:
      // Each pair needs at least two bytes. Halving the remaining bytes instead of doubling the
      // count keeps this test, and the arg * 2 below, from overflowing.
      if (arg > left / 2) fail("truncated data: a length exceeds the remaining data");
      if (arg == 0) item_read();
      else open(arg * 2, true);
      return;
    case 6:
      // The item that follows is the tag's content.
      if (shape_) tag_place_ = place_;
      return;
    default: item_read(); return;
  }
}

void PlainStreamCheck::open(std::uint64_t items, bool map) {
  if (open_.size() >= max_depth_) fail("data nested too deeply");
  open_.push_back({items, items, place_, map});
}

void PlainStreamCheck::item_read() {
  // A container that gets its last item is itself a finished item of the one around it, so the
  // loop closes outwards: in the bytes 81 81 01 the final 01 ends both arrays and sets done_.
  while (!open_.empty()) {
    if (--open_.back().left > 0) return;
    open_.pop_back();
  }
  done_ = true;
}

}  // namespace tvx
