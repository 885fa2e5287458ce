#include "platform/host/TrayIcons.h"

#include <cairo.h>
#include <gdk/gdk.h>
#include <glib.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/Paths.h"

namespace lumetto::tray {

namespace {

std::filesystem::path svgFile(const std::string& phosphorName) {
    auto folder = paths::resourceDirectory();
    if (folder.empty()) return {};
    return folder / "Phosphor" / (phosphorName + ".svg");
}

// Phosphor files carry only a viewBox and `currentColor`: render into an explicit viewport as a mask, then
// fill the mask with the tint. An outline draws the mask around it first, shrunk to make room.
cairo_surface_t* renderSurface(const std::string& phosphorName, int pixels, Tint tint,
                               const std::optional<Tint>& outline = std::nullopt) {
    auto file = svgFile(phosphorName);
    if (file.empty()) return nullptr;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &error);
    if (!handle) {
        if (error) g_error_free(error);
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    cairo_t* cr = cairo_create(surface);
    const double border = outline ? std::max(1.0, std::round(pixels / 22.0)) : 0.0;
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    RsvgRectangle viewport{border, border, pixels - 2 * border, pixels - 2 * border};
    bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    cairo_pattern_t* mask = cairo_pop_group(cr);
    if (outline) {
        cairo_set_source_rgba(cr, outline->red, outline->green, outline->blue, outline->alpha);
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (dx == 0 && dy == 0) continue;
                cairo_matrix_t shift;
                cairo_matrix_init_translate(&shift, -dx * border, -dy * border);
                cairo_pattern_set_matrix(mask, &shift);
                cairo_mask(cr, mask);
            }
        }
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        cairo_pattern_set_matrix(mask, &identity);
    }
    cairo_set_source_rgba(cr, tint.red, tint.green, tint.blue, tint.alpha);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!drawn) {
        if (error) g_error_free(error);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    return surface;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

bool writePng(cairo_surface_t* surface, const std::filesystem::path& file) {
    std::vector<std::uint8_t> bytes;
    if (cairo_surface_write_to_png_stream(surface, appendBytes, &bytes) != CAIRO_STATUS_SUCCESS) return false;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return false;
    try {
        files::writeAtomically(file, bytes);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

std::filesystem::path iconFolder() {
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    std::filesystem::path base =
        runtime && *runtime ? std::filesystem::path(runtime) : std::filesystem::path(g_get_user_cache_dir());
    return base / "lumetto" / "icons";
}

bool writeThemeIcon(const std::filesystem::path& folder, const std::string& iconName, const std::string& phosphorName,
                    Tint tint, const std::optional<Tint>& outline) {
    // Hosts differ in how they search a theme path: some take the loose file, others a hicolor tree.
    static constexpr std::array<int, 6> sizes{16, 22, 24, 32, 48, 64};
    for (int size : sizes) {
        cairo_surface_t* surface = renderSurface(phosphorName, size, tint, outline);
        if (!surface) return false;
        auto sized = std::to_string(size) + "x" + std::to_string(size);
        bool written = writePng(surface, folder / "hicolor" / sized / "apps" / (iconName + ".png"));
        if (written && size == sizes.back()) written = writePng(surface, folder / (iconName + ".png"));
        cairo_surface_destroy(surface);
        if (!written) return false;
    }
    return true;
}

std::string writeSymbolicIcon(const std::filesystem::path& folder, const std::string& phosphorName) {
    auto source = svgFile(phosphorName);
    if (source.empty()) return {};
    auto read = files::readBounded(source, 1 << 20);
    if (read.status != files::ReadStatus::ok) return {};
    std::string svg(read.bytes.begin(), read.bytes.end());
    // A size for loaders that want one; hosts that recolour symbolic icons replace the fill, and the others see
    // a grey that reads on light and dark menus alike.
    const auto open = svg.find("<svg ");
    if (open == std::string::npos) return {};
    svg.insert(open + 5, "width=\"16\" height=\"16\" ");
    for (std::size_t at; (at = svg.find("currentColor")) != std::string::npos;) svg.replace(at, 12, "#808080");
    const std::string iconName = "lumetto-" + phosphorName + "-symbolic";
    try {
        auto file = folder / (iconName + ".svg");
        auto existing = files::readBounded(file, 1 << 20);
        if (existing.status != files::ReadStatus::ok || std::string(existing.bytes.begin(), existing.bytes.end()) != svg)
            files::writeAtomically(file, svg);
    } catch (const std::exception&) {
        return {};
    }
    return iconName;
}

}  // namespace lumetto::tray
