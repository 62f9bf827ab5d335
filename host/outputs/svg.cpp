#include "outputs/svg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "core/number_text.h"
#include "media/image_convert.h"
#include "outputs/finite_numbers.h"
#include "outputs/glyph_placement.h"
#include "outputs/image_placement.h"
#include "outputs/json.h"
#include "outputs/xml_text.h"
#include "xpsfilter/graphics.h"

namespace xpshost {
namespace {

// "#rrggbb" of a colour whose red is in bits 0 to 7.
std::string Rgb(std::uint32_t color) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(7, '#');
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint32_t channel = (color >> (8 * i)) & 0xFF;
        text[1 + 2 * i] = kHex[channel >> 4];
        text[2 + 2 * i] = kHex[channel & 0xF];
    }
    return text;
}

std::string FontFamily(const std::string& family) {
    if (family.empty()) {
        return "sans-serif";
    }
    return CssString(family) + ", sans-serif";
}

const char* LineCap(std::uint32_t cap) {
    switch (cap) {
        case XPS_LINE_CAP_ROUND:
            return "round";
        case XPS_LINE_CAP_SQUARE:
            return "square";
        default:
            return "butt";  // flat, and triangle, which SVG has not
    }
}

const char* LineJoin(std::uint32_t join) {
    switch (join) {
        case XPS_LINE_JOIN_BEVEL:
            return "bevel";
        case XPS_LINE_JOIN_ROUND:
            return "round";
        default:
            return "miter";
    }
}

// Numbers apart by spaces, as SVG lists them.
std::string NumberList(std::initializer_list<double> numbers) {
    std::string text;
    for (const double number : numbers) {
        if (!text.empty()) {
            text += ' ';
        }
        AppendShortNumber(text, number);
    }
    return text;
}

// The stroke attributes: dashes and their offset are multiples of the width; a miter limit
// counts half widths.
// The stroke's attributes; with `paint` ("url(#gradient1)") painted with it in place of the
// stroke's colour and opacity.
void WriteStroke(XmlWriter& xml, const StrokeStyle& stroke, const std::string& paint = "") {
    xml.Attribute("stroke", paint.empty() ? Rgb(stroke.color) : paint)
        .Attribute("stroke-width", stroke.width)
        .Attribute("stroke-linecap", LineCap(stroke.start_cap))
        .Attribute("stroke-linejoin", LineJoin(stroke.join));
    if (stroke.alpha != 255 && paint.empty()) {
        xml.Attribute("stroke-opacity", stroke.alpha / 255.0);
    }
    if (stroke.join == XPS_LINE_JOIN_MITER) {
        xml.Attribute("stroke-miterlimit", std::max(1.0, stroke.miter_limit / 2));
    }
    if (std::none_of(stroke.dashes.begin(), stroke.dashes.end(),
                     [](double dash) { return dash > 0; })) {
        return;
    }
    std::string dashes;
    for (const double dash : stroke.dashes) {
        if (!dashes.empty()) {
            dashes += ' ';
        }
        AppendShortNumber(dashes, dash * stroke.width);
    }
    xml.Attribute("stroke-dasharray", dashes);
    if (stroke.dash_offset != 0) {
        xml.Attribute("stroke-dashoffset", stroke.dash_offset * stroke.width);
    }
}

// A gradient definition with the id `id`: stops in order of their offsets; a radial one whose
// radii differ is a circle scaled along y about its center.
void WriteGradient(XmlWriter& xml, const GradientFill& gradient, const std::string& id) {
    static constexpr const char* kSpread[] = {"pad", "reflect", "repeat"};
    const double* p = gradient.points;
    std::string transform;
    if (gradient.absolute) {
        const Matrix& m = gradient.transform;
        transform = "matrix(" + NumberList({m.a, m.b, m.c, m.d, m.e, m.f}) + ")";
    }
    const char* element = gradient.radial ? "radialGradient" : "linearGradient";
    xml.Start(element).Attribute("id", id);
    if (gradient.radial) {
        const double rx = p[4] != 0 ? std::fabs(p[4]) : 1;
        const double ry = std::fabs(p[5]);
        transform += " translate(" + NumberList({p[0], p[1]}) + ") scale(" +
                     NumberList({1, ry / rx}) + ") translate(" + NumberList({-p[0], -p[1]}) + ")";
        xml.Attribute("cx", p[0])
            .Attribute("cy", p[1])
            .Attribute("r", rx)
            .Attribute("fx", p[2])
            .Attribute("fy", p[3]);
    } else {
        xml.Attribute("x1", p[0]).Attribute("y1", p[1]).Attribute("x2", p[2]).Attribute("y2", p[3]);
    }
    xml.Attribute("gradientUnits", gradient.absolute ? "userSpaceOnUse" : "objectBoundingBox")
        .Attribute("spreadMethod", kSpread[std::min<std::uint32_t>(gradient.spread, 2)]);
    if (!transform.empty()) {
        xml.Attribute("gradientTransform", transform);
    }
    xml.EndStart();
    std::vector<GradientFill::Stop> stops = gradient.stops;
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.offset < b.offset; });
    for (const GradientFill::Stop& stop : stops) {
        xml.Start("stop")
            .Attribute("offset", std::clamp(stop.offset, 0.0, 1.0))
            .Attribute("stop-color", Rgb(stop.color));
        if (stop.alpha != 255) {
            xml.Attribute("stop-opacity", stop.alpha / 255.0);
        }
        xml.EndEmpty();
    }
    xml.End(element).Line();
}

// Writes a path element, or nothing for a path that paints nothing. Without the page-graphics
// records an unfilled outline is drawn as a hairline.
void WritePathElement(XmlWriter& xml, const std::string& outline, const PathPaint& path,
                      bool detailed, int& gradients) {
    if (!detailed && !path.filled) {
        xml.Start("path")
            .Attribute("d", outline)
            .Attribute("fill", "none")
            .Attribute("stroke", "#000000")
            .Attribute("stroke-width", "1")
            .EndEmpty()
            .Line();
        return;
    }
    if (!path.filled && !path.stroked) {
        return;
    }
    const auto defined = [&](const GradientFill* gradient) {
        if (gradient == nullptr || gradient->stops.empty()) {
            return std::string();
        }
        const std::string id = "gradient" + std::to_string(++gradients);
        WriteGradient(xml, *gradient, id);
        return "url(#" + id + ")";
    };
    const std::string fill_gradient = path.filled ? defined(path.gradient) : std::string();
    // A stroke painted with an image is drawn as the image masked by the stroke (ImageStroke).
    const bool strokes = path.stroked && path.stroke != nullptr && path.stroke_image == nullptr;
    const std::string stroke_gradient = strokes ? defined(path.stroke_gradient) : std::string();
    if (!path.filled && !strokes) {
        return;
    }
    xml.Start("path").Attribute("d", outline);
    xml.Attribute("fill", !path.filled             ? std::string("none")
                          : !fill_gradient.empty() ? fill_gradient
                                                   : Rgb(path.fill));
    if (path.filled && fill_gradient.empty() && path.fill_alpha != 255) {
        xml.Attribute("fill-opacity", path.fill_alpha / 255.0);
    }
    if (strokes) {
        WriteStroke(xml, *path.stroke, stroke_gradient);
    }
    xml.EndEmpty().Line();
}

// "matrix(a b c d e f)".
std::string MatrixText(const Matrix& m) {
    std::string text = "matrix(";
    for (const double value : {m.a, m.b, m.c, m.d, m.e, m.f}) {
        AppendShortNumber(text, value);
        text += ' ';
    }
    text.back() = ')';
    return text;
}

using xpshost::Finite;  // with the run's below

// Whether every number the run's element would write is finite.
bool Finite(const GlyphRun& run) {
    if (!Finite(std::array{run.x, run.y, run.size})) {
        return false;
    }
    if (!run.detail) {
        return true;
    }
    const GlyphDetail& detail = *run.detail;
    return std::isfinite(detail.em_size) && Finite(detail.transform) &&
           std::all_of(detail.glyphs.begin(), detail.glyphs.end(), [](const GlyphDetail::Glyph& g) {
               return Finite(std::array{g.x, g.y});
           });
}

void Count(int* counter) {
    if (counter != nullptr) {
        ++*counter;
    }
}

// The image part drawn as a PNG or JPEG (a CMYK JPEG converted to an sRGB PNG) and its size at its
// resolution; nothing, and the undrawn count raised, when it can't be had or decoded.
std::optional<ImageData> DrawableImage(const std::string& name, const ImageLoader& images,
                                       std::optional<ImageSize>* natural) {
    std::optional<ImageData> image = images(name);
    const bool tiff = image && image->media_type == "image/tiff";
    if (tiff || (image && image->media_type == "image/vnd.ms-photo")) {
        std::optional<ConvertedImage> converted =
            tiff ? TiffToPng(image->bytes) : JpegXrToPng(image->bytes);
        if (converted) {
            *natural = converted->size;
            image = ImageData{"image/png", std::move(converted->png)};
        } else {
            image.reset();
        }
    } else if (image && image->media_type == "image/jpeg") {
        if (std::optional<ConvertedImage> converted = JpegToSrgbPng(image->bytes)) {
            *natural = converted->size;
            image = ImageData{"image/png", std::move(converted->png)};
        } else {
            *natural = SizeOfPngOrJpeg(image->bytes);
        }
    } else if (image) {
        *natural = SizeOfPngOrJpeg(image->bytes);
    }
    if (!image || (image->media_type != "image/png" && image->media_type != "image/jpeg")) {
        return std::nullopt;
    }
    return image;
}

}  // namespace

const SvgImages::Image* SvgImages::Find(const std::string& name) {
    if (const auto found = images_.find(name); found != images_.end()) {
        return found->second ? &*found->second : nullptr;
    }
    std::optional<ImageSize> natural;
    std::optional<ImageData> image = DrawableImage(name, loader_, &natural);
    std::optional<Image> drawable;
    if (image) {
        drawable = Image{"data:" + image->media_type + ";base64," + Base64(image->bytes), natural,
                         ++decoded_};
    }
    // Kept while the kept images stay within their bound; beyond it, drawn again for each use.
    const std::size_t bytes = name.size() + (drawable ? drawable->href.size() : 0);
    if (kept_bytes_ + bytes > kMostKeptBytes) {
        last_ = std::move(drawable);
        return last_ ? &*last_ : nullptr;
    }
    kept_bytes_ += bytes;
    const auto kept = images_.emplace(name, std::move(drawable)).first;
    return kept->second ? &*kept->second : nullptr;
}

namespace {

// The bounds (x, y, width, height) of an outline's points as the path data writes them, mapped
// by `inverse`.
std::array<double, 4> OutlineBounds(const Outline& outline, const Matrix& inverse) {
    double low[2] = {0, 0};
    double high[2] = {0, 0};
    bool any = false;
    for (const FinePoint& fine : outline.points) {
        const double x = static_cast<double>(FineHundredths(fine.x)) / 100;
        const double y = static_cast<double>(FineHundredths(fine.y)) / 100;
        const double point[2] = {inverse.a * x + inverse.c * y + inverse.e,
                                 inverse.b * x + inverse.d * y + inverse.f};
        for (int axis = 0; axis < 2; ++axis) {
            low[axis] = any ? std::min(low[axis], point[axis]) : point[axis];
            high[axis] = any ? std::max(high[axis], point[axis]) : point[axis];
        }
        any = true;
    }
    return {low[0], low[1], high[0] - low[0], high[1] - low[1]};
}

// An image fill: the image's viewbox over the viewport, under the brush's transform, clipped to
// the outline, once or as tiles (flipped as the tile mode says). A viewport relative to the
// outline's bounds takes the bounds of the outline mapped back through the transform.
std::string ImageElement(const Outline& outline, const std::string& data, const ImageFill& fill,
                         SvgImages& images, std::map<int, std::string>& placed_images, int id,
                         int* undrawn, int* non_finite) {
    const SvgImages::Image* image = images.Find(fill.name);
    if (image == nullptr) {
        Count(undrawn);
        return "";
    }
    const std::optional<ImageSize>& natural = image->natural;
    const double* box = fill.viewbox;
    const std::array<double, 4> port =
        ImageViewport(fill, (fill.flags & XPS_IMAGE_VIEWPORT_ABSOLUTE) != 0
                                ? std::array<double, 4>{}
                                : OutlineBounds(outline, Inverse(fill.transform)));
    if (!(port[2] > 0) || !(port[3] > 0) || !(box[2] > 0) || !(box[3] > 0)) {
        return "";  // an empty viewport or viewbox paints nothing
    }
    const bool absolute_box = (fill.flags & XPS_IMAGE_VIEWBOX_ABSOLUTE) != 0;
    const std::array<double, 2> extent = ImageExtent(fill, natural);
    const std::string image_width = ShortNumber(extent[0]);
    const std::string image_height = ShortNumber(extent[1]);
    const std::string view_box =
        absolute_box ? NumberList({box[0], box[1], box[2], box[3]}) : std::string("0 0 1 1");
    const std::string name = std::to_string(id);
    Matrix placed = fill.transform;
    placed.e += placed.a * port[0] + placed.c * port[1];
    placed.f += placed.b * port[0] + placed.d * port[1];
    if (fill.tile_mode != 0 && (!Finite(placed) || !Finite(port))) {
        Count(non_finite);
        return "";
    }
    std::string out;
    XmlWriter xml(out);
    // The image is defined once a page, at its first use, as a unit square that each use
    // scales.
    const auto [placed_image, first_use] =
        placed_images.emplace(image->serial, "image" + std::to_string(placed_images.size() + 1));
    if (first_use) {
        xml.Start("defs")
            .EndStart()
            .Start("image")
            .Attribute("id", placed_image->second)
            .Attribute("width", "1")
            .Attribute("height", "1")
            .Attribute("preserveAspectRatio", "none")
            .Attribute("href", image->href)
            .EndEmpty()
            .End("defs")
            .Line();
    }
    // The viewbox of the image fitted to a tile at the origin.
    std::string tile;
    XmlWriter(tile)
        .Start("svg")
        .Attribute("width", port[2])
        .Attribute("height", port[3])
        .Attribute("viewBox", view_box)
        .Attribute("preserveAspectRatio", "none")
        .EndStart()
        .Start("use")
        .Attribute("href", "#" + placed_image->second)
        .Attribute("transform", "scale(" + image_width + " " + image_height + ")")
        .EndEmpty()
        .End("svg");
    if (fill.tile_mode == 0) {
        const std::string clip = "clip" + name;
        xml.Start("clipPath")
            .Attribute("id", clip)
            .EndStart()
            .Start("path")
            .Attribute("d", data)
            .EndEmpty()
            .End("clipPath")
            .Line()
            .Start("g")
            .Attribute("clip-path", "url(#" + clip + ")");
        if (fill.alpha != 255) {
            xml.Attribute("opacity", fill.alpha / 255.0);
        }
        xml.EndStart()
            .Start("g")
            .Attribute("transform", MatrixText(fill.transform))
            .EndStart()
            .Start("g")
            .Attribute("transform", "translate(" + NumberList({port[0], port[1]}) + ")")
            .EndStart();
        out += tile;
        xml.End("g").End("g").End("g").Line();
        return out;
    }
    // Tiles repeat the viewport; flipped modes repeat a tile of two (or four) viewports, the
    // copies mirrored about the viewport's far edges.
    const bool flip_x = fill.tile_mode == 2 || fill.tile_mode == 4;
    const bool flip_y = fill.tile_mode == 3 || fill.tile_mode == 4;
    const std::string pattern = "tiles" + name;
    xml.Start("pattern")
        .Attribute("id", pattern)
        .Attribute("patternUnits", "userSpaceOnUse")
        .Attribute("width", flip_x ? 2 * port[2] : port[2])
        .Attribute("height", flip_y ? 2 * port[3] : port[3])
        .Attribute("patternTransform", MatrixText(placed))
        .EndStart()
        .Start("g")
        .Attribute("id", "tile" + name)
        .EndStart();
    out += tile;
    xml.End("g");
    const auto copy = [&](const Matrix& mirror) {
        xml.Start("use")
            .Attribute("href", "#tile" + name)
            .Attribute("transform", MatrixText(mirror))
            .EndEmpty();
    };
    if (flip_x) {
        copy({.a = -1, .e = 2 * port[2]});
    }
    if (flip_y) {
        copy({.d = -1, .f = 2 * port[3]});
    }
    if (flip_x && flip_y) {
        copy({.a = -1, .d = -1, .e = 2 * port[2], .f = 2 * port[3]});
    }
    xml.End("pattern").Line().Start("path").Attribute("d", data).Attribute("fill",
                                                                           "url(#" + pattern + ")");
    if (fill.alpha != 255) {
        xml.Attribute("opacity", fill.alpha / 255.0);
    }
    xml.EndEmpty().Line();
    return out;
}

// The page's area in the coordinates that `canvas` maps to the page's: x, y, width, height.
std::array<double, 4> PageIn(const Matrix& canvas, const PageStart& page) {
    const Matrix inverse = Inverse(canvas);
    double low[2] = {0, 0};
    double high[2] = {0, 0};
    const double corners[4][2] = {
        {0, 0},
        {static_cast<double>(page.width), 0},
        {0, static_cast<double>(page.height)},
        {static_cast<double>(page.width), static_cast<double>(page.height)}};
    for (int i = 0; i < 4; ++i) {
        const double x = corners[i][0];
        const double y = corners[i][1];
        const double point[2] = {inverse.a * x + inverse.c * y + inverse.e,
                                 inverse.b * x + inverse.d * y + inverse.f};
        for (int axis = 0; axis < 2; ++axis) {
            low[axis] = i > 0 ? std::min(low[axis], point[axis]) : point[axis];
            high[axis] = i > 0 ? std::max(high[axis], point[axis]) : point[axis];
        }
    }
    return {low[0], low[1], high[0] - low[0], high[1] - low[1]};
}

// A VisualBrush's content (`content`, as written) painted as its tiles: once, clipped to its
// viewbox, or as a pattern of the viewbox (with its mirrored copies in the flipped modes) over a
// rectangle that covers the page, which the clip around it narrows to the Path. Empty when a
// number of it is not finite.
std::string TileElement(const std::string& content, const VisualTile& tile, const PageStart& page,
                        int id, int* non_finite) {
    const double* box = tile.viewbox;
    const std::array<double, 4> cover = PageIn(tile.canvas, page);
    if (!Finite(std::span(box, 4)) || !Finite(cover) || !(box[2] > 0) || !(box[3] > 0)) {
        Count(non_finite);
        return "";
    }
    std::string out;
    XmlWriter xml(out);
    const std::string name = std::to_string(id);
    if (tile.tile_mode == 0) {
        xml.Start("clipPath")
            .Attribute("id", "viewbox" + name)
            .EndStart()
            .Start("rect")
            .Box(box[0], box[1], box[2], box[3])
            .EndEmpty()
            .End("clipPath")
            .Line()
            .Start("g")
            .Attribute("clip-path", "url(#viewbox" + name + ")")
            .EndStart()
            .Line();
        out += content;
        xml.End("g").Line();
        return out;
    }
    const bool flip_x = tile.tile_mode == 2 || tile.tile_mode == 4;
    const bool flip_y = tile.tile_mode == 3 || tile.tile_mode == 4;
    const double width = flip_x ? 2 * box[2] : box[2];
    const double height = flip_y ? 2 * box[3] : box[3];
    xml.Start("pattern")
        .Attribute("id", "visual" + name)
        .Attribute("patternUnits", "userSpaceOnUse")
        .Box(box[0], box[1], width, height)
        .Attribute("viewBox", NumberList({box[0], box[1], width, height}))
        .Attribute("preserveAspectRatio", "none")
        .EndStart()
        .Line()
        .Start("g")
        .Attribute("id", "visualtile" + name)
        .EndStart()
        .Line();
    out += content;
    xml.End("g").Line();
    // Each copy mirrored about the first tile's far edge.
    const double far_x = 2 * (box[0] + box[2]);
    const double far_y = 2 * (box[1] + box[3]);
    const auto copy = [&](const Matrix& mirror) {
        xml.Start("use")
            .Attribute("href", "#visualtile" + name)
            .Attribute("transform", MatrixText(mirror))
            .EndEmpty();
    };
    if (flip_x) {
        copy({.a = -1, .e = far_x});
    }
    if (flip_y) {
        copy({.d = -1, .f = far_y});
    }
    if (flip_x && flip_y) {
        copy({.a = -1, .d = -1, .e = far_x, .f = far_y});
    }
    xml.End("pattern")
        .Line()
        .Start("rect")
        .Box(cover[0], cover[1], cover[2], cover[3])
        .Attribute("fill", "url(#visual" + name + ")")
        .EndEmpty()
        .Line();
    return out;
}

// `painted` masked by the stroke of the outline `data` (through `transform` when given), the
// stroke drawn in white over `area` (x, y, width, height), the mask named `id`.
std::string MaskedByStroke(const std::string& painted, const std::string& data,
                           const StrokeStyle& stroke, const Matrix* transform,
                           const std::array<double, 4>& area, const std::string& id) {
    StrokeStyle white = stroke;
    white.color = 0xFFFFFF;
    white.alpha = 255;
    std::string out;
    XmlWriter xml(out);
    xml.Start("mask")
        .Attribute("id", id)
        .Attribute("maskUnits", "userSpaceOnUse")
        .Box(area[0], area[1], area[2], area[3])
        .EndStart()
        .Start("path")
        .Attribute("d", data);
    if (transform != nullptr) {
        xml.Attribute("transform", MatrixText(*transform));
    }
    xml.Attribute("fill", "none");
    WriteStroke(xml, white);
    xml.EndEmpty()
        .End("mask")
        .Line()
        .Start("g")
        .Attribute("mask", "url(#" + id + ")")
        .EndStart()
        .Line();
    out += painted;
    xml.End("g").Line();
    return out;
}

// A stroke painted with an image: the image over the stroke's area, masked by the stroke drawn
// in white. The area is the outline's bounds grown by the farthest a stroke of its width reaches
// (a miter at its limit). Empty when the image can't be drawn.
std::string ImageStroke(const Outline& outline, const std::string& data, const StrokeStyle& stroke,
                        const ImageFill& fill, SvgImages& images,
                        std::map<int, std::string>& placed_images, int id, int* undrawn,
                        int* non_finite) {
    const std::array<double, 4> bounds = OutlineBounds(outline, Matrix{});
    const double reach = stroke.width * std::max(1.0, stroke.miter_limit / 2);
    const std::array<double, 4> area = {bounds[0] - reach, bounds[1] - reach, bounds[2] + 2 * reach,
                                        bounds[3] + 2 * reach};
    if (!Finite(area)) {
        Count(non_finite);
        return "";
    }
    const std::string area_data = "M" + NumberList({area[0], area[1]}) + " h" +
                                  NumberList({area[2]}) + " v" + NumberList({area[3]}) + " h" +
                                  NumberList({-area[2]}) + " Z";
    const std::string image =
        ImageElement(outline, area_data, fill, images, placed_images, id, undrawn, non_finite);
    if (image.empty()) {
        return "";
    }
    return MaskedByStroke(image, data, stroke, nullptr, area, "stroke" + std::to_string(id));
}

// The content of an opacity mask: its brush over the page's area, or with relative
// coordinates, over the unit square that the bounds of what it masks map. Only its alpha
// counts. Empty when it can't be drawn.
std::string MaskContent(const OpacityMask& mask, const std::array<double, 4>& area, bool relative,
                        SvgImages* images, std::map<int, std::string>& placed_images, int id,
                        int* undrawn, int* non_finite) {
    const double box[4] = {relative ? 0 : area[0], relative ? 0 : area[1], relative ? 1 : area[2],
                           relative ? 1 : area[3]};
    std::string out;
    XmlWriter xml(out);
    if (mask.gradient != nullptr) {
        const std::string gradient = "maskgradient" + std::to_string(id);
        WriteGradient(xml, *mask.gradient, gradient);
        xml.Start("rect")
            .Box(box[0], box[1], box[2], box[3])
            .Attribute("fill", "url(#" + gradient + ")")
            .EndEmpty()
            .Line();
        return out;
    }
    if (mask.image == nullptr || images == nullptr) {
        return "";
    }
    // A relative viewport is already in the units of the bounds the content is in.
    ImageFill image = *mask.image;
    image.flags |= relative ? XPS_IMAGE_VIEWPORT_ABSOLUTE : 0;
    const std::string data = "M" + NumberList({box[0], box[1]}) + " h" + NumberList({box[2]}) +
                             " v" + NumberList({box[3]}) + " h" + NumberList({-box[2]}) + " Z";
    return ImageElement(Outline{}, data, image, *images, placed_images, id, undrawn, non_finite);
}

// The run's glyphs as the embedded font's outlines, each outline defined once a page; false,
// and nothing written, when a glyph's outline can't be had.
bool WriteGlyphs(const GlyphRun& run, FontOutlines& fonts,
                 std::map<std::pair<std::string, std::uint32_t>, std::string>& ids,
                 std::string& svg) {
    const GlyphDetail& detail = *run.detail;
    std::string definitions;
    std::string uses;
    XmlWriter defined(definitions);
    XmlWriter used(uses);
    double units_per_em = 0;  // of the run's face
    for (const GlyphDetail::Glyph& glyph : detail.glyphs) {
        const GlyphOutline* outline = fonts.Outline(detail.font, glyph.index);
        if (outline == nullptr) {
            return false;
        }
        units_per_em = outline->units_per_em;
        if (outline->path.empty()) {
            continue;  // a blank
        }
        const auto key = std::make_pair(detail.font, glyph.index);
        auto found = ids.find(key);
        if (found == ids.end()) {
            const std::string id = "glyph" + std::to_string(ids.size() + 1);
            defined.Start("path").Attribute("id", id).Attribute("d", outline->path).EndEmpty();
            found = ids.emplace(key, id).first;
        }
        used.Start("use")
            .Attribute("href", "#" + found->second)
            .Attribute("transform", MatrixText(GlyphPlacement(detail, *outline, glyph)))
            .EndEmpty();
    }
    XmlWriter xml(svg);
    if (!definitions.empty()) {
        xml.Start("defs").EndStart();
        svg += definitions;
        xml.End("defs").Line();
    }
    xml.Start("g")
        .Attribute("transform", MatrixText(detail.transform))
        .Attribute("fill", Rgb(run.color));
    if (run.alpha != 255) {
        xml.Attribute("fill-opacity", run.alpha / 255.0);
    }
    if ((detail.flags & XPS_GLYPHS_BOLD_SIMULATION) != 0 && units_per_em > 0) {
        // Bold simulation thickens each stem by a fiftieth of the em, as MuPDF draws it (a stem
        // of 36 pixels at 400 pixels an em grows to 44). The stroke is in the outlines' own
        // units, those the <use>s scale to the run's em: a stroke that does not scale would
        // keep its width whatever the run's and its canvases' transforms, and renderers that
        // know no vector-effect draw it in the outlines' units anyway.
        xml.Attribute("stroke", Rgb(run.color)).Attribute("stroke-width", units_per_em / 50);
    }
    xml.EndStart();
    svg += uses;
    xml.End("g").Line();
    return true;
}

}  // namespace

void AppendPathData(std::string& out, const Outline& outline) {
    // A line or curve after one of its kind takes no letter where the letter before it is
    // within the last 80 characters.
    char last_letter = 0;
    std::size_t letter_at = 0;
    std::size_t next = 0;
    for (const char command : outline.commands) {
        if (command == 'Z') {
            letter_at = out.size();
            last_letter = 'Z';
            out += "Z ";
            continue;
        }
        const std::size_t count = command == 'C' ? 3 : 1;
        if (next + count > outline.points.size()) {
            break;
        }
        const bool repeats = (command == 'L' || command == 'C') && last_letter == command &&
                             out.size() - letter_at <= 80;
        if (!repeats) {
            letter_at = out.size();
            last_letter = command;
            out += command;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                out += ' ';
            }
            const FinePoint& point = outline.points[next + i];
            AppendFineCoordinate(out, point.x);
            out += ' ';
            AppendFineCoordinate(out, point.y);
        }
        out += ' ';
        next += count;
    }
}

SvgDevice::SvgDevice(const SvgResources& resources, bool detailed, PageDone page_done)
    : resources_(resources), detailed_(detailed), page_done_(std::move(page_done)) {
    if (resources_.images != nullptr) {
        images_ = std::make_unique<SvgImages>(*resources_.images);
    }
}

void SvgDevice::OnPageBegin(const PageStart& page) {
    page_ = page;
    svg_.clear();
    links_.clear();
    glyph_ids_.clear();
    placed_images_.clear();
    depth_ = 0;
    clips_ = 0;
    gradients_ = 0;
    visuals_ = 0;
    tiles_.clear();
    composed_.clear();
    last_stroke_.reset();
    const std::string width = std::to_string(page.width);
    const std::string height = std::to_string(page.height);
    svg_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    XmlWriter(svg_)
        .Start("svg")
        .Attribute("xmlns", "http://www.w3.org/2000/svg")
        .Attribute("width", width)
        .Attribute("height", height)
        .Attribute("viewBox", "0 0 " + width + " " + height)
        .EndStart()
        .Line()
        .Start("rect")
        .Attribute("width", "100%")
        .Attribute("height", "100%")
        .Attribute("fill", "#ffffff")
        .EndEmpty()
        .Line();
}

std::string CroppedSvg(std::string svg, double x, double y, double width, double height) {
    const std::size_t start = svg.find("<svg ");
    const std::size_t end = svg.find('>', start);
    if (start == std::string::npos || end == std::string::npos) {
        return svg;
    }
    std::string tag;
    XmlWriter(tag)
        .Start("svg")
        .Attribute("xmlns", "http://www.w3.org/2000/svg")
        .Attribute("width", NumberList({width}))
        .Attribute("height", NumberList({height}))
        .Attribute("viewBox", NumberList({x, y, width, height}))
        .EndStart();
    svg.replace(start, end + 1 - start, tag);
    // The page's white ground, which covers the view from its origin, covers the box.
    static constexpr std::string_view kGround = R"(<rect width="100%" height="100%")";
    const std::size_t ground = svg.find(kGround, start);
    if (ground != std::string::npos) {
        std::string box;
        XmlWriter(box)
            .Start("rect")
            .Attribute("x", NumberList({x}))
            .Attribute("y", NumberList({y}))
            .Attribute("width", NumberList({width}))
            .Attribute("height", NumberList({height}));
        svg.replace(ground, kGround.size(), box);
    }
    return svg;
}

void SvgDevice::OnCanvasEnter(const Matrix& m) {
    XmlWriter xml(svg_);
    xml.Start("g");
    if (Finite(m)) {
        xml.Attribute("transform", MatrixText(m));
    } else {
        // What the canvas holds can't be placed: it is left out, its group kept for its leave.
        Count(resources_.non_finite);
        xml.Attribute("display", "none");
    }
    xml.EndStart().Line();
    ++depth_;
    composed_.push_back(Compose(composed_.empty() ? Matrix{} : composed_.back(), m));
}

void SvgDevice::CloseGroup() {
    if (depth_ > 0) {
        while (!tiles_.empty() && tiles_.back().depth >= depth_) {
            FinishTile();
        }
        XmlWriter(svg_).End("g").Line();
        --depth_;
        if (!composed_.empty()) {
            composed_.pop_back();
        }
    }
}

void SvgDevice::OpenPlainGroup() {
    ++depth_;
    composed_.push_back(composed_.empty() ? Matrix{} : composed_.back());
}

void SvgDevice::OnVisualTile(const VisualTile& tile) {
    tiles_.push_back({.start = svg_.size(), .depth = depth_, .tile = tile});
}

void SvgDevice::OnMaskEnter(const OpacityMask& mask) {
    const std::array<double, 4> area = PageIn(mask.canvas, page_);
    const bool relative =
        mask.gradient != nullptr
            ? !mask.gradient->absolute
            : mask.image != nullptr && (mask.image->flags & XPS_IMAGE_VIEWPORT_ABSOLUTE) == 0;
    std::string content;
    if (Finite(area) && Finite(mask.gradient) && Finite(mask.image)) {
        content = MaskContent(mask, area, relative, images_.get(), placed_images_, clips_ + 1,
                              resources_.undrawn, resources_.non_finite);
    }
    XmlWriter xml(svg_);
    if (content.empty()) {
        // A mask that can't be drawn masks nothing; its group is kept for its leave.
        xml.Start("g").EndStart().Line();
        OpenPlainGroup();
        return;
    }
    ++clips_;
    const std::string id = "mask" + std::to_string(++masks_);
    xml.Start("mask")
        .Attribute("id", id)
        .Attribute("mask-type", "alpha")
        .Attribute("style", "mask-type:alpha")
        .Attribute("maskUnits", "userSpaceOnUse")
        .Box(area[0], area[1], area[2], area[3])
        .Attribute("maskContentUnits", relative ? "objectBoundingBox" : "userSpaceOnUse")
        .EndStart()
        .Line();
    svg_ += content;
    xml.End("mask").Line().Start("g").Attribute("mask", "url(#" + id + ")").EndStart().Line();
    OpenPlainGroup();
}

void SvgDevice::FinishTile() {
    const TileCapture capture = tiles_.back();
    tiles_.pop_back();
    const std::string content = svg_.substr(capture.start);
    svg_.resize(capture.start);
    const std::string tiles =
        TileElement(content, capture.tile, page_, ++visuals_, resources_.non_finite);
    if (!capture.tile.stroke) {
        svg_ += tiles;
    } else if (last_stroke_ && !tiles.empty()) {
        // The tiles masked by the path's stroke, drawn in white where the tiles are.
        const Matrix path_to_tile = Compose(Inverse(capture.tile.canvas), last_stroke_->canvas);
        svg_ += MaskedByStroke(tiles, last_stroke_->data, last_stroke_->style, &path_to_tile,
                               PageIn(capture.tile.canvas, page_),
                               "visualstroke" + std::to_string(visuals_));
    }
}

void SvgDevice::OnCanvasLeave() { CloseGroup(); }

void SvgDevice::OnClipLeave() { CloseGroup(); }

void SvgDevice::OnPath(const Outline& outline, const PathPaint& paint) {
    if (!Finite(paint)) {
        Count(resources_.non_finite);
        return;
    }
    path_data_.clear();
    AppendPathData(path_data_, outline);
    if (paint.stroked && paint.stroke != nullptr) {
        last_stroke_ =
            StrokedPath{path_data_, *paint.stroke, composed_.empty() ? Matrix{} : composed_.back()};
    }
    XmlWriter xml(svg_);
    WritePathElement(xml, path_data_, paint, detailed_, gradients_);
    if (paint.image != nullptr && resources_.images != nullptr) {
        const std::string image =
            ImageElement(outline, path_data_, *paint.image, *images_, placed_images_, clips_ + 1,
                         resources_.undrawn, resources_.non_finite);
        clips_ += image.empty() ? 0 : 1;
        svg_ += image;
    }
    if (paint.stroked && paint.stroke != nullptr && paint.stroke_image != nullptr &&
        resources_.images != nullptr) {
        const std::string image =
            ImageStroke(outline, path_data_, *paint.stroke, *paint.stroke_image, *images_,
                        placed_images_, clips_ + 1, resources_.undrawn, resources_.non_finite);
        clips_ += image.empty() ? 0 : 1;
        svg_ += image;
    }
}

void SvgDevice::OnClipEnter(const Outline& outline) {
    const std::string id = "clip" + std::to_string(++clips_);
    path_data_.clear();
    AppendPathData(path_data_, outline);
    XmlWriter(svg_)
        .Start("clipPath")
        .Attribute("id", id)
        .EndStart()
        .Start("path")
        .Attribute("d", path_data_)
        .EndEmpty()
        .End("clipPath")
        .Line()
        .Start("g")
        .Attribute("clip-path", "url(#" + id + ")")
        .EndStart()
        .Line();
    OpenPlainGroup();
}

void SvgDevice::OnRun(const GlyphRun& run) {
    if (!Finite(run)) {
        Count(resources_.non_finite);
        return;
    }
    // A run drawn as outlines keeps its text, invisible, for selection and search.
    const bool outlined = !resources_.text_as_text && resources_.fonts != nullptr && run.detail &&
                          WriteGlyphs(run, *resources_.fonts, glyph_ids_, svg_);
    XmlWriter xml(svg_);
    xml.Start("text")
        .Attribute("x", run.x)
        .Attribute("y", run.y)
        .Attribute("font-family", FontFamily(run.family))
        .Attribute("font-size", run.size > 0 ? run.size : 12)
        .Attribute("fill", Rgb(run.color));
    if (outlined) {
        xml.Attribute("fill-opacity", "0");
    } else if (run.alpha != 255) {
        xml.Attribute("fill-opacity", run.alpha / 255.0);
    }
    if (run.bold) {
        xml.Attribute("font-weight", "bold");
    }
    if (run.italic) {
        xml.Attribute("font-style", "italic");
    }
    xml.Attribute("xml:space", "preserve").EndStart().Text(run.text).End("text").Line();
}

void SvgDevice::OnLink(const PageLink& link) { links_.push_back(link); }

void SvgDevice::OnPageEnd() {
    while (depth_ > 0) {
        CloseGroup();  // canvases still entered at the page's end get no leave record
    }
    XmlWriter xml(svg_);
    // Links over everything, as transparent areas: external ones to their URI, internal ones to
    // the page they lead to, marked for the writer of the pages to name its file.
    for (const PageLink& link : links_) {
        std::string href;
        if (!Finite(std::array{link.x, link.y, link.width, link.height})) {
            Count(resources_.non_finite);
            continue;
        }
        if (link.target_index > 0) {
            href = PageLinkMarker(link.target_index);
        } else if (IsSafeLinkUri(link.uri)) {
            href = PercentEncoded(link.uri);
        } else {
            // Internal but leading nowhere found, or of a scheme that could run script in the
            // reader's browser or reach its files.
            Count(link.uri.find(':') != std::string::npos ? resources_.unsafe_links : nullptr);
            continue;
        }
        xml.Start("a")
            .Attribute("href", href)
            .EndStart()
            .Start("rect")
            .Attribute("x", link.x)
            .Attribute("y", link.y)
            .Attribute("width", link.width)
            .Attribute("height", link.height)
            .Attribute("fill", "#000000")
            .Attribute("fill-opacity", "0")
            .EndEmpty()
            .End("a")
            .Line();
    }
    xml.End("svg").Line();
    page_done_(page_, svg_, sequence_pages_);
    // The page's text is kept for the next page to write into, at its size.
    svg_.clear();
    links_.clear();
}

namespace {

constexpr std::string_view kHref = "href=\"";
constexpr std::string_view kPageLinkMarker = "#xpsfilter-page-";

}  // namespace

bool HasPageLinks(const std::string& svg) {
    return svg.find(std::string(kHref) + std::string(kPageLinkMarker)) != std::string::npos;
}

std::string PageLinkMarker(int index) {
    return std::string(kPageLinkMarker) + std::to_string(index);
}

std::string NamePageLinks(const std::string& svg, const std::function<std::string(int)>& file_of) {
    const std::string wanted = std::string(kHref) + std::string(kPageLinkMarker);
    std::string out;
    out.reserve(svg.size());
    std::size_t at = 0;
    for (std::size_t found = svg.find(wanted); found != std::string::npos;
         found = svg.find(wanted, at)) {
        const std::size_t number = found + wanted.size();
        const std::size_t close = svg.find('"', number);
        if (close == std::string::npos) {
            break;
        }
        int index = 0;
        const auto read = std::from_chars(svg.data() + number, svg.data() + close, index);
        out.append(svg, at, found + kHref.size() - at);  // up to and with href="
        if (read.ec == std::errc() && read.ptr == svg.data() + close) {
            out += XmlText(file_of(index));
        }
        out += '"';
        at = close + 1;
    }
    out.append(svg, at, std::string::npos);
    return out;
}

}  // namespace xpshost
