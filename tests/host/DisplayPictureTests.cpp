// Pictures painted onto a surface of the X display: the copy kept on the display after the first paint gives
// the same pixels as the picture itself does on an image surface, at whole and doubled device scales, scaled
// crisp or smooth, faded, in part, and as a tinted mask. (Off the pixel grid the display's own sampling rounds
// differently from cairo's, copy or not, so the paints stay on it.)
#include <gtest/gtest.h>

#include "platform/gfx/CairoBridge.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"
// After gtest: Xlib's None and Bool macros would break its headers.
#include <X11/Xlib.h>
#include <cairo-xlib.h>

#include <cstdint>
#include <functional>
#include <vector>

using namespace lumetto;
using namespace lumetto::gfx;

namespace {

constexpr int width = 24, height = 16;

// 3 × 2 straight RGBA with opaque, half-clear and clear pixels.
std::shared_ptr<Image> picture() {
    const std::vector<std::uint8_t> rgba = {255, 0,   0, 255, 0,   255, 0,   128, 0,  0,   255, 255,
                                            255, 255, 0, 0,   255, 255, 255, 255, 40, 200, 90,  200};
    return Image::fromRgba(3, 2, rgba, false);
}

using Paint = std::function<void(Context&)>;

std::vector<std::uint32_t> pixelsOf(cairo_surface_t* surface, int w, int h) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    std::vector<std::uint32_t> out;
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFFu);
    cairo_surface_destroy(image);
    return out;
}

// Paints on a grey ground, through a Context over `target` at the given device scale, `times` times.
void paintOn(cairo_surface_t* target, double scale, const Paint& paint, int times) {
    cairo_surface_set_device_scale(target, scale, scale);
    for (int i = 0; i < times; ++i) {
        cairo_t* cr = cairo_create(target);
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_paint(cr);
        {
            Context context = contextForCairo(cr, Size{width / scale, height / scale});
            paint(context);
        }
        cairo_destroy(cr);
    }
    cairo_surface_flush(target);
    cairo_surface_set_device_scale(target, 1, 1);
}

// One connection for the whole test program, never closed, as the program never closes GTK's: cairo 1.16 loses a
// source it keeps for each display (for faded and for coloured paints) when that display closes, unfreed.
Display* testDisplay() {
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}

class DisplayPictureTest : public ::testing::Test {
protected:
    // What the paint shows on an image surface, and on a pixmap of the display after the same paint ran there
    // as often as `times`.
    std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> bothWays(double scale, const Paint& paint,
                                                                               int times) {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        paintOn(image, scale, paint, 1);
        auto expected = pixelsOf(image, width, height);
        cairo_surface_destroy(image);

        const int screen = DefaultScreen(display_);
        const Pixmap pixmap =
            XCreatePixmap(display_, RootWindow(display_, screen), width, height, DefaultDepth(display_, screen));
        cairo_surface_t* onDisplay =
            cairo_xlib_surface_create(display_, pixmap, DefaultVisual(display_, screen), width, height);
        paintOn(onDisplay, scale, paint, times);
        auto shown = pixelsOf(onDisplay, width, height);
        cairo_surface_destroy(onDisplay);
        XFreePixmap(display_, pixmap);
        return {expected, shown};
    }

    Display* display_ = testDisplay();
};

}  // namespace

TEST_F(DisplayPictureTest, AKeptCopyPaintsWhatThePictureDoes) {
    ASSERT_TRUE(display_) << "no X display";
    std::shared_ptr<Image> image;
    const std::vector<std::pair<const char*, Paint>> paints = {
        {"crisp, magnified",
         [&](Context& c) {
             c.setInterpolation(Interpolation::none);
             c.drawImage(*image, Rect(2, 2, 9, 6));
         }},
        {"smooth, faded",
         [&](Context& c) {
             c.setInterpolation(Interpolation::low);
             c.drawImage(*image, Rect(1, 1, 6, 4), 0.6);
         }},
        {"a part of it",
         [&](Context& c) {
             c.setInterpolation(Interpolation::none);
             c.drawImage(*image, Rect(1, 0, 2, 2), Rect(3, 2, 4, 4));
         }},
        {"as a tinted mask", [&](Context& c) { c.fillImageMask(*image, Rect(2, 1, 6, 4), Color::rgb(0.2, 0.4, 1)); }},
    };
    for (double scale : {1.0, 2.0}) {
        // A fresh picture: its copy is made on a target of this scale.
        image = picture();
        ASSERT_TRUE(image);
        for (const auto& [name, paint] : paints) {
            // The first paint makes the copy; the second and third paint from it.
            for (int times : {1, 3}) {
                auto [expected, shown] = bothWays(scale, paint, times);
                EXPECT_EQ(shown, expected) << name << " at scale " << scale << ", painted " << times << " times";
            }
        }
    }
}
