/*
 * Wraps Tcl values in reference-counted C++ handles and converts them back to C++ types. The
 * constructors and factories build or take a Tcl object and pass it through held, so each handle
 * owns one reference, which the destructor gives back. Copies share the same Tcl object. The
 * numeric, boolean and list conversions let Tcl write its complaint into a scratch interpreter,
 * from which conversion_failed makes the TclError.
 */
#include "tk/obj.h"

#include <tcl.h>

namespace tvx::tk {

namespace {

// Tcl_New... functions return objects with a count of zero, so this makes the new handle their
// first owner. For an object Tcl already holds, it adds one more owner.
Tcl_Obj* held(Tcl_Obj* o) {
  Tcl_IncrRefCount(o);
  return o;
}

// Tcl's conversion functions leave their message in an interpreter; a scratch one keeps the
// message without touching the program's interpreter (conversions run on the Tk thread only).
Tcl_Interp* scratch_interp() {
  static thread_local Tcl_Interp* interp = Tcl_CreateInterp();
  return interp;
}

[[noreturn]] void conversion_failed() {
  // The text is copied before the reset, because Tcl_GetStringResult points into storage that
  // Tcl_ResetResult clears.
  const std::string msg = Tcl_GetStringResult(scratch_interp());
  Tcl_ResetResult(scratch_interp());
  throw TclError(msg);
}

}  // namespace

Obj::Obj() : obj_(held(Tcl_NewObj())) {}
// The length -1 makes Tcl read up to the terminating zero; a null pointer becomes the empty
// string.
Obj::Obj(const char* text) : obj_(held(Tcl_NewStringObj(text ? text : "", -1))) {}
Obj::Obj(const std::string& text) : obj_(held(Tcl_NewStringObj(text.data(), static_cast<int>(text.size())))) {}
Obj::Obj(std::string_view text) : obj_(held(Tcl_NewStringObj(text.data(), static_cast<int>(text.size())))) {}
Obj::Obj(int value) : obj_(held(Tcl_NewIntObj(value))) {}
Obj::Obj(long value) : obj_(held(Tcl_NewWideIntObj(value))) {}
Obj::Obj(long long value) : obj_(held(Tcl_NewWideIntObj(value))) {}
// A wide integer keeps values above the int range positive, for example 4294967295.
Obj::Obj(unsigned value) : obj_(held(Tcl_NewWideIntObj(value))) {}
Obj::Obj(std::size_t value) : obj_(held(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(value)))) {}
Obj::Obj(double value) : obj_(held(Tcl_NewDoubleObj(value))) {}
Obj::Obj(Tcl_Obj* obj, int) : obj_(held(obj)) {}

Obj::Obj(const std::vector<std::string>& items) : obj_(held(Tcl_NewListObj(0, nullptr))) {
  for (const auto& s : items)
    Tcl_ListObjAppendElement(nullptr, obj_, Tcl_NewStringObj(s.data(), static_cast<int>(s.size())));
}

Obj Obj::from_bool(bool value) { return Obj(Tcl_NewBooleanObj(value ? 1 : 0), 0); }

// Appending adds a reference to each element, so the list and the source handles share the element
// objects.
Obj Obj::list(std::initializer_list<Obj> items) {
  Obj out(Tcl_NewListObj(0, nullptr), 0);
  for (const Obj& o : items) Tcl_ListObjAppendElement(nullptr, out.obj_, o.obj_);
  return out;
}

Obj Obj::list(const std::vector<Obj>& items) {
  Obj out(Tcl_NewListObj(0, nullptr), 0);
  for (const Obj& o : items) Tcl_ListObjAppendElement(nullptr, out.obj_, o.obj_);
  return out;
}

Obj Obj::bytes(const void* data, std::size_t size) {
  return Obj(Tcl_NewByteArrayObj(static_cast<const unsigned char*>(data), static_cast<int>(size)), 0);
}

// Takes an additional reference and leaves the caller's own in place, so it suits both a new
// object and one that Tcl still holds. Null becomes an empty string.
Obj Obj::adopt(Tcl_Obj* obj) { return Obj(obj ? obj : Tcl_NewObj(), 0); }

Obj::Obj(const Obj& other) : obj_(held(other.obj_)) {}
// A moved-from Obj is left holding the empty string, so it stays usable.
Obj::Obj(Obj&& other) noexcept : obj_(other.obj_) { other.obj_ = held(Tcl_NewObj()); }

Obj& Obj::operator=(const Obj& other) {
  if (this != &other) {
    Tcl_Obj* old = obj_;
    obj_ = held(other.obj_);
    if (old) Tcl_DecrRefCount(old);
  }
  return *this;
}

Obj& Obj::operator=(Obj&& other) noexcept {
  if (this != &other) {
    // The source leaves with this handle's former value, which is released when the source is
    // destroyed or reassigned.
    std::swap(obj_, other.obj_);
  }
  return *this;
}

Obj::~Obj() {
  if (obj_) Tcl_DecrRefCount(obj_);
}

std::string Obj::str() const {
  if (!obj_) return {};
  int len = 0;
  const char* s = Tcl_GetStringFromObj(obj_, &len);
  // The characters belong to the Tcl object, so they are copied out; the explicit length makes a
  // search for the end unnecessary.
  return std::string(s, static_cast<std::size_t>(len));
}

bool Obj::empty() const {
  if (!obj_) return true;
  int len = 0;
  Tcl_GetStringFromObj(obj_, &len);
  return len == 0;
}

int Obj::to_int() const {
  int v = 0;
  // A null obj_ is read as the empty string, which is no integer and therefore throws. The
  // temporary Obj lives until the whole condition has been evaluated.
  if (Tcl_GetIntFromObj(scratch_interp(), obj_ ? obj_ : Obj().obj_, &v) != TCL_OK) conversion_failed();
  return v;
}

long long Obj::to_wide() const {
  Tcl_WideInt v = 0;
  if (Tcl_GetWideIntFromObj(scratch_interp(), obj_ ? obj_ : Obj().obj_, &v) != TCL_OK) conversion_failed();
  return v;
}

double Obj::to_double() const {
  double v = 0;
  if (Tcl_GetDoubleFromObj(scratch_interp(), obj_ ? obj_ : Obj().obj_, &v) != TCL_OK) conversion_failed();
  return v;
}

bool Obj::to_bool() const {
  int v = 0;
  if (Tcl_GetBooleanFromObj(scratch_interp(), obj_ ? obj_ : Obj().obj_, &v) != TCL_OK) conversion_failed();
  return v != 0;
}

std::vector<Obj> Obj::to_list() const {
  if (!obj_) return {};
  int n = 0;
  Tcl_Obj** items = nullptr;
  // Tcl parses a text as a list here if needed: "a {b c}" gives two elements, "a" and "b c". The
  // items array belongs to the list object, while each Obj pushed below holds its own reference
  // and can outlive the list.
  if (Tcl_ListObjGetElements(scratch_interp(), obj_, &n, &items) != TCL_OK) conversion_failed();
  std::vector<Obj> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(Obj(items[i], 0));
  return out;
}

std::vector<std::string> Obj::to_strings() const {
  std::vector<std::string> out;
  for (const Obj& o : to_list()) out.push_back(o.str());
  return out;
}

}  // namespace tvx::tk
