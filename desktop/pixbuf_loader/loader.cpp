// The gdk-pixbuf loader module (libpixbufloader-tolvex.so): GTK programs and gdk-pixbuf's thumbnailer open raw
// files through it and get the upright preview, or the embedded one when they ask for a size it covers.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmodule.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "desktop/mime_types.h"
#include "desktop/sized_picture.h"

namespace {

using tolvex::desktop::picture_source;
using tolvex::desktop::rgb_picture;

// The largest file taken in: the engine refuses larger buffers anyway.
constexpr size_t largest_file = size_t{1} << 31;

// One load: gdk-pixbuf's callbacks and the file's bytes as they arrive. Raw files are not read progressively,
// so everything happens once the last byte is in.
struct load {
    GdkPixbufModuleSizeFunc size_func;
    GdkPixbufModulePreparedFunc prepared_func;
    GdkPixbufModuleUpdatedFunc updated_func;
    gpointer user_data;
    std::vector<unsigned char> bytes;
};

void fail(GError** error, GdkPixbufError code, const char* message) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message);
}

void fail_with_status(GError** error, int status) {
    GdkPixbufError code = GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    switch (TOLVEX_STATUS_CLASS(status)) {
    case TOLVEX_STATUS_INTERNAL:
    case TOLVEX_STATUS_UNSUPPORTED_FORMAT:
        code = GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
        break;
    case TOLVEX_STATUS_MEMORY_OPERATION:
    case TOLVEX_STATUS_MEMORY_MANIPULATION:
    case TOLVEX_STATUS_OUT_OF_MEMORY:
        code = GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
        break;
    default:
        break;
    }
    fail(error, code, tolvex_message(status));
}

gpointer begin_load(GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                    GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError** error) {
    auto* context = new (std::nothrow) load{size_func, prepared_func, updated_func, user_data, {}};
    if (!context)
        fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "Out of memory");
    return context;
}

gboolean load_increment(gpointer data, const guchar* bytes, guint size, GError** error) {
    auto* context = static_cast<load*>(data);
    if (size > largest_file - context->bytes.size()) {
        fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "The file is too large");
        return FALSE;
    }
    try {
        context->bytes.insert(context->bytes.end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "Out of memory");
        return FALSE;
    }
    return TRUE;
}

// The longest side to ask the file for: what the caller's size callback wants when that is smaller than the
// preview, else 0 for the whole preview. -1 when the caller wants no pixels at all (it only asked the size).
int wanted_side(const load& context, tolvex_file* file) {
    tolvex_description description{};
    int width = 0, height = 0;
    if (tolvex_describe(file, &description) == TOLVEX_OK) {
        width = description.preview_width;
        height = description.preview_height;
    }
    if ((width <= 0 || height <= 0) && tolvex_preview_size(file, &width, &height) != TOLVEX_OK)
        return 0;
    if (!context.size_func)
        return 0;
    int asked_width = width, asked_height = height;
    context.size_func(&asked_width, &asked_height, context.user_data);
    if (asked_width <= 0 || asked_height <= 0)
        return -1;
    return asked_width < width || asked_height < height ? std::max(asked_width, asked_height) : 0;
}

void release_picture(guchar*, gpointer picture) {
    delete static_cast<rgb_picture*>(picture);
}

gboolean stop_load(gpointer data, GError** error) {
    std::unique_ptr<load> context(static_cast<load*>(data));
    tolvex_file* file = nullptr;
    if (const int status = tolvex_open_memory(context->bytes.data(), context->bytes.size(), &file);
        status != TOLVEX_OK) {
        fail_with_status(error, status);
        return FALSE;
    }
    const int wanted = wanted_side(*context, file);
    if (wanted < 0) {
        tolvex_close(file);
        fail(error, GDK_PIXBUF_ERROR_FAILED, "No pixels were asked for");
        return FALSE;
    }
    auto picture = std::make_unique<rgb_picture>();
    picture_source source;
    const int status = tolvex::desktop::sized_picture(file, wanted, *picture, source);
    tolvex_close(file);
    if (status != TOLVEX_OK) {
        fail_with_status(error, status);
        return FALSE;
    }
    const int width = picture->width(), height = picture->height();
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(picture->pixels(), GDK_COLORSPACE_RGB, FALSE, 8, width, height,
                                                 width * 3, release_picture, picture.get());
    if (!pixbuf) {
        fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "Out of memory");
        return FALSE;
    }
    picture.release();
    if (context->prepared_func)
        context->prepared_func(pixbuf, nullptr, context->user_data);
    if (context->updated_func)
        context->updated_func(pixbuf, 0, 0, width, height, context->user_data);
    g_object_unref(pixbuf);
    return TRUE;
}

// Headers that name a raw format by themselves; TIFF-based raw files look like any TIFF and are told apart by
// their MIME type, which callers take from the file name. In a mask ' ' is a byte that must match, 'z' a zero.
GdkPixbufModulePattern signatures[] = {
    {const_cast<gchar*>("II*?\x10???CR"), const_cast<gchar*>("   z zzz  "), 100},
    {const_cast<gchar*>("II\x1a???HEAPCCDR"), const_cast<gchar*>("   zzz        "), 100},
    {const_cast<gchar*>("FUJIFILM"), nullptr, 100},
    {const_cast<gchar*>("?MRM"), const_cast<gchar*>("z   "), 100},
    {const_cast<gchar*>("IIRO"), nullptr, 100},
    {const_cast<gchar*>("IIRS"), nullptr, 100},
    {const_cast<gchar*>("MMOR"), nullptr, 100},
    {const_cast<gchar*>("IIU?"), const_cast<gchar*>("   z"), 100},
    {const_cast<gchar*>("FOVb"), nullptr, 100},
    {nullptr, nullptr, 0},
};

} // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->begin_load = begin_load;
    module->stop_load = stop_load;
    module->load_increment = load_increment;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    static const gchar* mime_types[std::size(tolvex::desktop::mime_types) + 1];
    static const gchar* extensions[std::size(tolvex::desktop::extensions) + 1];
    std::copy(std::begin(tolvex::desktop::mime_types), std::end(tolvex::desktop::mime_types), mime_types);
    std::copy(std::begin(tolvex::desktop::extensions), std::end(tolvex::desktop::extensions), extensions);
    info->name = const_cast<gchar*>("tolvex");
    info->signature = signatures;
    info->description = const_cast<gchar*>("Camera raw image");
    info->mime_types = const_cast<gchar**>(mime_types);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("MIT");
}

} // extern "C"
