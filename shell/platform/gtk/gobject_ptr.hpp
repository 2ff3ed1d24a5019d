#pragma once
// A small owning pointer for GObjects: takes one reference, drops it on destruction.
#include <glib-object.h>

#include <utility>

namespace kestrelwood::platform::gtk {

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  /// Adopts a reference the caller already owns (e.g. from a *_new function).
  static GObjectPtr adopt(T* object) {
    GObjectPtr p;
    p.object_ = object;
    return p;
  }
  /// Takes a new reference to an object owned elsewhere.
  static GObjectPtr ref(T* object) {
    if (object) g_object_ref(object);
    return adopt(object);
  }
  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() {
    if (object_) g_object_unref(object_);
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace kestrelwood::platform::gtk
