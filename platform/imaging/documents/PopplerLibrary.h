// poppler's GLib interface and Cairo, opened when the first PDF is read:
// with GLib, GObject, GIO, Cairo and poppler's own dependencies they are a
// long list of libraries that a process which never reads a PDF should not
// load.
#pragma once

#include <cairo.h>
#include <poppler.h>

#include <support/SharedLibrary.h>

// GLib's, GObject's and Cairo's functions are found through poppler-glib's
// handle: a handle's symbols include those of the libraries it loaded.
#define QRX_POPPLER_FUNCTIONS(X)         \
  X(poppler_document_new_from_bytes)     \
  X(poppler_document_get_n_pages)        \
  X(poppler_document_get_page)           \
  X(poppler_page_get_crop_box)           \
  X(poppler_page_get_size)               \
  X(poppler_page_render)                 \
  X(g_bytes_new_static)                  \
  X(g_bytes_unref)                       \
  X(g_error_free)                        \
  X(g_object_unref)                      \
  X(g_log_set_handler)                   \
  X(cairo_image_surface_create_for_data) \
  X(cairo_surface_status)                \
  X(cairo_surface_flush)                 \
  X(cairo_surface_destroy)               \
  X(cairo_create)                        \
  X(cairo_destroy)                       \
  X(cairo_status)                        \
  X(cairo_translate)                     \
  X(cairo_scale)

namespace imaging::documents {

struct Poppler {
  QRX_LIBRARY_TABLE(QRX_POPPLER_FUNCTIONS)
};

// The library, loaded on first call; null when it or one of its functions
// is missing (PDF data then reads as unreadable).
const Poppler* poppler();

}  // namespace imaging::documents
