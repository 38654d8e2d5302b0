// Owners of GLib references, for everything the GTK backend holds.
#pragma once

#include <glib-object.h>

#include <memory>

namespace webview_app::gtk {

template <class T>
struct GObjectDeleter {
  void operator()(T* p) const { g_object_unref(p); }
};
// Owns one reference of a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GCharDeleter {
  void operator()(char* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GCharDeleter>;

}  // namespace webview_app::gtk
