/*
 * Creates Tk photo images through the image command and moves pixels in and out through Tk's C
 * photo interface. The factories store the name Tk returns in a shared State, whose destructor
 * deletes the image. Later pixel and size calls look the image up again by that name, so no Tk
 * handle is kept between calls. Writes go through put, which resizes the image before filling it.
 */
#include "tk/photo.h"

#include <stdexcept>

#include "tk/interp_impl.h"

namespace tvx::tk {

struct Photo::State {
  std::string name;
  ~State() {
    // After the interpreter has ended, its images are gone with it.
    if (!Interp::exists()) return;
    // An error must not leave a destructor. This also covers a State whose create command failed,
    // since that State is destroyed while the first error is still on its way to the caller.
    try {
      Interp::get().cmd("image", "delete", name);
    } catch (const std::exception&) {
    }
  }
};

namespace {

Tk_PhotoHandle find(const std::string& name) {
  Interp::Impl& impl = current_impl();
  impl.check_thread();
  Tk_PhotoHandle h = Tk_FindPhoto(impl.interp, name.c_str());
  // Reached when the image was deleted by a script, or when the Photo holds no image.
  if (!h) throw TclError("image \"" + name + "\" doesn't exist");
  return h;
}

void put(const std::string& name, const unsigned char* rgba, int width, int height) {
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("Photo: size must be positive, got " + std::to_string(width) + "x" +
                                std::to_string(height));
  if (!rgba) throw std::invalid_argument("Photo: no pixel buffer");
  Interp::Impl& impl = current_impl();
  Tk_PhotoHandle h = find(name);
  // Describes the caller's buffer as rows without padding: a 3 x 2 image has a pitch of 12 and
  // needs 24 bytes. Tk copies the pixels, so the buffer is free again after the call.
  Tk_PhotoImageBlock block;
  // Tk's block structure has no const pointer; the cast is only for reading.
  block.pixelPtr = const_cast<unsigned char*>(rgba);
  block.width = width;
  block.height = height;
  block.pitch = width * 4;
  block.pixelSize = 4;
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  block.offset[3] = 3;
  // The size is set first because putting a block can enlarge an image but does not shrink it.
  // TK_PHOTO_COMPOSITE_SET overwrites old pixels, alpha included, where overlaying would let them
  // show through transparent areas.
  if (Tk_PhotoSetSize(impl.interp, h, width, height) != TCL_OK ||
      Tk_PhotoPutBlock(impl.interp, h, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
    const std::string msg = Tcl_GetStringResult(impl.interp);
    Tcl_ResetResult(impl.interp);
    throw TclError(msg);
  }
}

}  // namespace

Photo Photo::from_png(const void* data, std::size_t size) {
  auto state = std::make_shared<State>();
  state->name = Interp::get().cmd("image", "create", "photo", "-format", "png", "-data", Obj::bytes(data, size)).str();
  return Photo(std::move(state));
}

Photo Photo::from_file(const std::string& path) {
  auto state = std::make_shared<State>();
  state->name = Interp::get().cmd("image", "create", "photo", "-file", path).str();
  return Photo(std::move(state));
}

Photo Photo::blank(int width, int height) {
  auto state = std::make_shared<State>();
  state->name = Interp::get().cmd("image", "create", "photo", "-width", width, "-height", height).str();
  return Photo(std::move(state));
}

Photo Photo::from_rgba(const unsigned char* rgba, int width, int height) {
  // Checked here as well as in put, so that a bad size fails before blank creates an image.
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("Photo: size must be positive, got " + std::to_string(width) + "x" +
                                std::to_string(height));
  Photo p = blank(width, height);
  // If this throws, for example for a null buffer, p is the only handle and its end deletes the
  // new image.
  p.put_rgba(rgba, width, height);
  return p;
}

// Const because the handle does not change; the new pixels show through all copies of this Photo.
void Photo::put_rgba(const unsigned char* rgba, int width, int height) const { put(name(), rgba, width, height); }

const std::string& Photo::name() const {
  static const std::string none;
  return state_ ? state_->name : none;
}

int Photo::width() const {
  int w = 0, h = 0;
  Tk_PhotoGetSize(find(name()), &w, &h);
  return w;
}

int Photo::height() const {
  int w = 0, h = 0;
  Tk_PhotoGetSize(find(name()), &w, &h);
  return h;
}

std::array<unsigned char, 4> Photo::get_rgba(int x, int y) const {
  Tk_PhotoImageBlock block;
  // The block points at Tk's own pixel storage, so it is used at once and not kept.
  Tk_PhotoGetImage(find(name()), &block);
  if (x < 0 || y < 0 || x >= block.width || y >= block.height)
    throw std::out_of_range("Photo::get_rgba: (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") is outside the image");
  // The pitch steps over rows and pixelSize over columns: with a pitch of 12 and 4 bytes per
  // pixel, (2, 1) starts at byte 12 + 8 = 20. The offsets then give each channel's place within
  // the pixel, and a pixel of fewer than 4 bytes counts as opaque.
  const unsigned char* p = block.pixelPtr + y * block.pitch + x * block.pixelSize;
  return {p[block.offset[0]], p[block.offset[1]], p[block.offset[2]],
          block.pixelSize >= 4 ? p[block.offset[3]] : static_cast<unsigned char>(255)};
}

std::vector<unsigned char> Photo::rgba() const {
  Tk_PhotoImageBlock block;
  Tk_PhotoGetImage(find(name()), &block);
  std::vector<unsigned char> out;
  // The cast comes first so that the whole product is computed in size_t and not in int.
  out.reserve(static_cast<std::size_t>(block.width) * block.height * 4);
  for (int y = 0; y < block.height; ++y)
    for (int x = 0; x < block.width; ++x) {
      const unsigned char* p = block.pixelPtr + y * block.pitch + x * block.pixelSize;
      out.push_back(p[block.offset[0]]);
      out.push_back(p[block.offset[1]]);
      out.push_back(p[block.offset[2]]);
      out.push_back(block.pixelSize >= 4 ? p[block.offset[3]] : 255);
    }
  return out;
}

}  // namespace tvx::tk
