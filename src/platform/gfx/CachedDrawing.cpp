/*
 * Chooses on each draw between painting directly and copying kept pixels. The first draw after
 * forget only marks the picture as seen; the next one that copyablePlacement accepts renders it
 * into an image surface, which later draws reuse until the size or scale changes. A moved-from
 * object has no Impl, so it may only be destroyed or assigned to.
 */
#include "platform/gfx/CachedDrawing.h"

#include "platform/gfx/GfxPrivate.h"

namespace lumetto::gfx {

struct CachedDrawing::Impl {
    bool seen = false;
    bool copied = false;
    cairo_surface_t* pixels = nullptr;
    DevicePlacement kept;

    ~Impl() { release(); }
    void release() {
        if (pixels) cairo_surface_destroy(pixels);
        pixels = nullptr;
    }
};

CachedDrawing::CachedDrawing() : impl_(std::make_unique<Impl>()) {}
CachedDrawing::~CachedDrawing() = default;
CachedDrawing::CachedDrawing(CachedDrawing&&) noexcept = default;
CachedDrawing& CachedDrawing::operator=(CachedDrawing&&) noexcept = default;

void CachedDrawing::forget() {
    impl_->release();
    impl_->seen = false;
}

bool CachedDrawing::lastDrawCopied() const { return impl_->copied; }

void CachedDrawing::draw(Context& context, const Rect& area, const std::function<void(Context&)>& paint) {
    Impl& impl = *impl_;
    impl.copied = false;
    const auto placement = copyablePlacement(context, area);
    // A frame that cannot be copied leaves the kept pixels alone, ready for a later one that can.
    if (!placement || !impl.seen) {
        impl.seen = true;
        paint(context);
        return;
    }
    // Whole-pixel moves keep the pixels: the picture is the same wherever it lands on the grid.
    if (impl.pixels && (impl.kept.width != placement->width || impl.kept.height != placement->height ||
                        impl.kept.scale != placement->scale)) {
        impl.release();
    }
    if (!impl.pixels) {
        impl.pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, placement->width, placement->height);
        cairo_surface_set_device_scale(impl.pixels, placement->scale, placement->scale);
        {
            // The inner block ends this Context, which closes open layers and drops its cairo
            // context, before the pixels are flushed and copied.
            Context copy = contextForCopy(context, impl.pixels, *placement);
            paint(copy);
        }
        cairo_surface_flush(impl.pixels);
    }
    impl.kept = *placement;
    paintCopy(context, impl.pixels, *placement);
    impl.copied = true;
}

}  // namespace lumetto::gfx
