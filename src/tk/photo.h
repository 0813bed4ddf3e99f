#pragma once
// Tk photo images made from PNG bytes, a file, or a raw RGBA pixel buffer.
//
// A Photo is a shared handle; the Tk image is deleted when the last handle goes (or with the
// interpreter). To keep an image as long as a window shows it, hand the window
// photo.lifetime() through Widget::keep.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tvx::tk {

class Photo {
 public:
  Photo() = default;  // no image

  // Decodes PNG bytes (Tk 8.6 reads PNG itself); throws TclError ("couldn't recognize image data").
  static Photo from_png(const void* data, std::size_t size);
  static Photo from_png(const std::vector<unsigned char>& bytes) { return from_png(bytes.data(), bytes.size()); }
  // Reads an image file of a format Tk knows (PNG, GIF, PPM); throws TclError.
  static Photo from_file(const std::string& path);
  // Copies `width` x `height` pixels of 4 bytes (red, green, blue, alpha), row after row.
  // Throws std::invalid_argument for a non-positive size.
  static Photo from_rgba(const unsigned char* rgba, int width, int height);
  static Photo blank(int width, int height);

  // Replaces the content (and size) with the given RGBA pixels.
  void put_rgba(const unsigned char* rgba, int width, int height) const;

  bool valid() const { return state_ != nullptr; }
  const std::string& name() const;  // the Tk image name, for -image options
  int width() const;
  int height() const;
  // One pixel as red, green, blue, alpha; throws std::out_of_range outside the image.
  std::array<unsigned char, 4> get_rgba(int x, int y) const;
  // All pixels as RGBA rows.
  std::vector<unsigned char> rgba() const;

  std::shared_ptr<void> lifetime() const { return state_; }

 private:
  struct State;
  explicit Photo(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace tvx::tk
