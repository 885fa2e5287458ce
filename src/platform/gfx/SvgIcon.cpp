/*
 * Loads SVG icons, renders them at a requested pixel size and tints them for use as single-colour
 * templates. Icons are shared through a cache keyed by path; parsing waits until a rendering needs
 * it or load asks for it, and the images made are kept with the icon. cacheMutex guards the cache
 * of icons, while an icon's own mutex guards its parsed handle and images. Where both are held,
 * the icon's mutex is taken first.
 */
#include "platform/gfx/SvgIcon.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "platform/base/SharedLibrary.h"
#include "platform/gfx/GfxPrivate.h"

namespace lumetto::gfx {

namespace {

// The SVG renderer is a large library that a closed program never needs: it is opened at the first parse.
struct Rsvg {
    // decltype takes just the type from the header and does not use the function, so these members
    // create no link-time need for the library.
    decltype(&rsvg_handle_new_from_file) newFromFile = nullptr;
    decltype(&rsvg_handle_render_document) renderDocument = nullptr;

    static const Rsvg& shared() {
        static const Rsvg library = [] {
            Rsvg loaded;
            const SharedLibrary module("librsvg-2.so.2");
            const bool complete = module.find(loaded.newFromFile, "rsvg_handle_new_from_file") &&
                                  module.find(loaded.renderDocument, "rsvg_handle_render_document");
            // Both functions or neither: parse tests newFromFile alone, and render relies on
            // renderDocument being there once a handle exists. The outcome is kept for the life of
            // the process, a failure included.
            return complete ? loaded : Rsvg{};
        }();
        return library;
    }
};

RsvgHandle* parse(const std::filesystem::path& file) {
    const Rsvg& rsvg = Rsvg::shared();
    if (!rsvg.newFromFile) return nullptr;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg.newFromFile(file.c_str(), &error);
    if (error) g_error_free(error);
    return handle;
}

}  // namespace

struct SvgIcon::Impl {
    std::filesystem::path file;
    RsvgHandle* handle = nullptr;
    // Set after a failed attempt too, so a broken file is not read again at every draw.
    bool parsed = false;
    std::mutex mutex;
    // Renderings in the picture's own colours, by pixel size; templates use their alpha.
    std::map<std::pair<int, int>, std::shared_ptr<Image>> renderings;
    // Tinted masks by pixel size and tint, so an icon drawn every frame is tinted once.
    std::map<std::tuple<int, int, double, double, double, double>, std::shared_ptr<Image>> tinted;

    ~Impl() {
        if (handle) g_object_unref(handle);
    }

    // With the mutex held.
    bool ensureParsed() {
        if (!parsed) {
            handle = parse(file);
            parsed = true;
        }
        return handle != nullptr;
    }

    std::shared_ptr<Image> render(Size size, double scale) {
        if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
        int pw = std::max(1, static_cast<int>(std::lround(size.width * scale)));
        int ph = std::max(1, static_cast<int>(std::lround(size.height * scale)));
        if (pw > 8192 || ph > 8192) return nullptr;
        // Held through parsing and rendering, so one thread at a time uses the handle, and a
        // second request for the same size waits and finds the finished image.
        std::lock_guard lock(mutex);
        auto key = std::make_pair(pw, ph);
        if (auto found = renderings.find(key); found != renderings.end()) return found->second;
        if (!ensureParsed()) return nullptr;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_t* cr = cairo_create(surface);
        // The viewport is given explicitly because icon files carry only a viewBox, no size of their own.
        RsvgRectangle viewport{0, 0, static_cast<double>(pw), static_cast<double>(ph)};
        GError* error = nullptr;
        bool ok = Rsvg::shared().renderDocument(handle, cr, &viewport, &error);
        if (error) g_error_free(error);
        cairo_destroy(cr);
        if (!ok) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        cairo_surface_flush(surface);
        // The scale is taken from the rounded pixels, not from the argument: 15 units at 1.5 make
        // 22.5, rounded to 23, and a scale of about 1.533. The lower bound avoids dividing by a
        // zero width.
        auto image = imageFromSurface(surface, static_cast<double>(pw) / std::max(size.width, 1e-9));
        renderings[key] = image;
        return image;
    }
};

namespace {

std::mutex cacheMutex;
// Call with cacheMutex held, and keep it while using the returned reference.
std::map<std::filesystem::path, std::shared_ptr<SvgIcon>>& iconCache() {
    static std::map<std::filesystem::path, std::shared_ptr<SvgIcon>> cache;
    return cache;
}

}  // namespace

std::shared_ptr<SvgIcon> SvgIcon::loadWhenDrawn(const std::filesystem::path& file) {
    std::lock_guard lock(cacheMutex);
    auto& cache = iconCache();
    // A known path is answered without looking at the disk. Paths are compared as written, so two
    // spellings of one file give two icons.
    if (auto found = cache.find(file); found != cache.end()) return found->second;
    std::error_code error;
    // A missing file is not remembered, so it is found once it appears.
    if (!std::filesystem::is_regular_file(file, error)) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    auto icon = std::make_shared<SvgIcon>(std::move(impl));
    cache[file] = icon;
    return icon;
}

std::shared_ptr<SvgIcon> SvgIcon::load(const std::filesystem::path& file) {
    auto icon = loadWhenDrawn(file);
    if (!icon) return nullptr;
    Impl& impl = icon->impl();
    std::lock_guard lock(impl.mutex);
    if (impl.ensureParsed()) return icon;
    // Not an SVG: forgotten, so that a file written again later is read again.
    std::lock_guard cacheLock(cacheMutex);
    // Between the two locks another thread may have cleared the cache and stored a new icon under
    // this path, so the entry goes only if it is still this one. icon keeps the object alive past
    // the erase, and as it was declared before the locks it is released after they are.
    if (auto found = iconCache().find(file); found != iconCache().end() && found->second == icon)
        iconCache().erase(found);
    return nullptr;
}

void SvgIcon::clearCache() {
    std::lock_guard lock(cacheMutex);
    // Icons still held elsewhere live on with their own images; a later load of the same path
    // makes a new one.
    iconCache().clear();
}

SvgIcon::SvgIcon(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SvgIcon::~SvgIcon() = default;

const std::filesystem::path& SvgIcon::file() const { return impl_->file; }

std::shared_ptr<Image> SvgIcon::image(Size size, double scale) const { return impl_->render(size, scale); }

std::shared_ptr<Image> SvgIcon::templateImage(Size size, double scale, Color tint) const {
    // A tint that animates would grow the cache without end; past this many it starts again.
    constexpr std::size_t tintCapacity = 64;
    // render locks the icon's mutex itself, and std::mutex must not be locked twice by one thread,
    // so this has to come before the lock below.
    std::shared_ptr<Image> coverage = impl_->render(size, scale);
    if (!coverage) return nullptr;
    int w = coverage->pixelWidth(), h = coverage->pixelHeight();
    const auto key = std::make_tuple(w, h, tint.red, tint.green, tint.blue, tint.alpha);
    {
        std::lock_guard lock(impl_->mutex);
        if (auto found = impl_->tinted.find(key); found != impl_->tinted.end()) return found->second;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, tint.red, tint.green, tint.blue, tint.alpha);
    // Just the alpha of the rendering counts here, multiplied by the tint's own: full coverage
    // with a tint alpha of 0.5 gives 0.5.
    cairo_mask_surface(cr, coverage->impl().surface, 0, 0);
    cairo_destroy(cr);
    auto image = imageFromSurface(surface, coverage->scale());
    std::lock_guard lock(impl_->mutex);
    if (impl_->tinted.size() >= tintCapacity) impl_->tinted.clear();
    // The tinting ran without the lock, so another thread may have stored the same key meanwhile;
    // the later image replaces it, and the earlier one lives on with whoever holds it.
    impl_->tinted[key] = image;
    return image;
}

}  // namespace lumetto::gfx
