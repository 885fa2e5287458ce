// Renders the tray item's and tray menu's icons from Phosphor SVGs into PNG files, once at build time, so the
// running program never needs the SVG renderer for them.
//   lumetto-tray-icons --phosphor <folder of Phosphor SVGs> --out <icon folder> <icon name>...
// For each name it writes the item's icon "lumetto-<name>" (a light glyph in a dark outline, as a loose PNG and
// in the hicolor sizes) and the menu's symbolic icon "lumetto-<name>-symbolic", which GTK recolours to the
// menu's text colour.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Tint {
    double red, green, blue, alpha;
};

// The host cannot recolour a bitmap to suit its panel: a light glyph in a dark outline reads on dark and light
// panels alike.
constexpr Tint trayTint{0.96, 0.96, 0.96, 1.0};
constexpr Tint trayOutline{0.08, 0.08, 0.08, 0.85};
// A symbolic PNG carries the shape in its alpha; black colour channels mean "all foreground" to GTK.
constexpr Tint symbolicTint{0, 0, 0, 1};

// Hosts differ in how they search a theme path: some take the loose file, others a hicolor tree.
constexpr std::array<int, 6> themeSizes{16, 22, 24, 32, 48, 64};

// Phosphor files carry only a viewBox and `currentColor`: render into an explicit viewport as a mask, then
// fill the mask with the tint. An outline draws the mask around it first, shrunk to make room.
cairo_surface_t* render(RsvgHandle* handle, int pixels, Tint tint, const std::optional<Tint>& outline) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    cairo_t* cr = cairo_create(surface);
    const double border = outline ? std::max(1.0, std::round(pixels / 22.0)) : 0.0;
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    RsvgRectangle viewport{border, border, pixels - 2 * border, pixels - 2 * border};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (error) g_error_free(error);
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
    if (!drawn) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    return surface;
}

bool writeRendering(RsvgHandle* handle, int pixels, Tint tint, const std::optional<Tint>& outline,
                    const std::vector<fs::path>& files) {
    cairo_surface_t* surface = render(handle, pixels, tint, outline);
    if (!surface) return false;
    bool written = true;
    for (const auto& file : files) {
        std::error_code error;
        fs::create_directories(file.parent_path(), error);
        written = written && !error && cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    }
    cairo_surface_destroy(surface);
    return written;
}

fs::path sized(const fs::path& out, int size, int scale, const std::string& file) {
    std::string folder = std::to_string(size) + "x" + std::to_string(size);
    if (scale > 1) folder += "@" + std::to_string(scale);
    return out / "hicolor" / folder / "apps" / file;
}

bool writeIcons(const fs::path& svg, const fs::path& out, const std::string& name) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(svg.c_str(), &error);
    if (!handle) {
        std::fprintf(stderr, "lumetto-tray-icons: %s: %s\n", svg.c_str(), error ? error->message : "unreadable");
        if (error) g_error_free(error);
        return false;
    }
    bool written = true;
    const std::string item = "lumetto-" + name + ".png";
    for (int size : themeSizes) {
        std::vector<fs::path> files{sized(out, size, 1, item)};
        if (size == themeSizes.back()) files.push_back(out / item);
        written = written && writeRendering(handle, size, trayTint, trayOutline, files);
    }
    // GTK looks symbolic bitmaps up as "<name>.symbolic.png"; the doubled size keeps them sharp at scale 2.
    const std::string symbolic = "lumetto-" + name + "-symbolic.symbolic.png";
    written = written &&
              writeRendering(handle, 16, symbolicTint, std::nullopt, {out / symbolic, sized(out, 16, 1, symbolic)}) &&
              writeRendering(handle, 32, symbolicTint, std::nullopt, {sized(out, 16, 2, symbolic)});
    g_object_unref(handle);
    if (!written) std::fprintf(stderr, "lumetto-tray-icons: cannot write the icons of %s\n", name.c_str());
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path phosphor, out;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--phosphor" && i + 1 < argc) {
            phosphor = argv[++i];
        } else if (argument == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else {
            names.push_back(argument);
        }
    }
    if (phosphor.empty() || out.empty() || names.empty()) {
        std::fprintf(stderr, "usage: lumetto-tray-icons --phosphor <folder> --out <folder> <icon name>...\n");
        return 2;
    }
    for (const auto& name : names)
        if (!writeIcons(phosphor / (name + ".svg"), out, name)) return 1;
    return 0;
}
