#include "drawing/cairo_drawing.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>

#include "outputs/finite_numbers.h"
#include "outputs/glyph_placement.h"
#include "outputs/image_placement.h"
#include "xpsfilter/graphics.h"

namespace xpshost {
namespace {

cairo_matrix_t CairoMatrix(const Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

double Channel(std::uint32_t color, int shift) { return ((color >> shift) & 0xFF) / 255.0; }

void SetColor(cairo_t* cr, std::uint32_t color, std::uint32_t alpha) {
    cairo_set_source_rgba(cr, Channel(color, 0), Channel(color, 8), Channel(color, 16),
                          alpha / 255.0);
}

// The outline as the current path, in page units.
void AppendOutline(cairo_t* cr, const Outline& outline) {
    cairo_new_path(cr);
    std::size_t next = 0;
    const auto point = [&](std::size_t i) {
        return std::array{static_cast<double>(outline.points[i].x) / XPS_FINE_UNITS,
                          static_cast<double>(outline.points[i].y) / XPS_FINE_UNITS};
    };
    for (const char command : outline.commands) {
        const std::size_t count = command == 'C' ? 3 : command == 'Z' ? 0 : 1;
        if (next + count > outline.points.size()) {
            break;
        }
        if (command == 'M') {
            const auto p = point(next);
            cairo_move_to(cr, p[0], p[1]);
        } else if (command == 'L') {
            const auto p = point(next);
            cairo_line_to(cr, p[0], p[1]);
        } else if (command == 'C') {
            const auto a = point(next);
            const auto b = point(next + 1);
            const auto c = point(next + 2);
            cairo_curve_to(cr, a[0], a[1], b[0], b[1], c[0], c[1]);
        } else if (command == 'Z') {
            cairo_close_path(cr);
        }
        next += count;
    }
}

// A glyph outline's SVG path data (font units: "M x y", "L x y", "Q x y x y", "C x y x y x y",
// "Z", each command with its letter) as the current path goes on, through the current matrix.
void AppendGlyphOutline(cairo_t* cr, const std::string& path) {
    const char* at = path.data();
    const char* const end = path.data() + path.size();
    char command = 0;
    double numbers[6] = {};
    int count = 0;
    double current[2] = {0, 0};
    const auto takes = [](char c) { return c == 'C' ? 6 : c == 'Q' ? 4 : c == 'Z' ? 0 : 2; };
    while (at < end) {
        if (*at == ' ') {
            ++at;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(*at)) != 0) {
            command = *at++;
            count = 0;
            if (command == 'Z') {
                cairo_close_path(cr);
            }
            continue;
        }
        const auto [next, error] = std::from_chars(at, end, numbers[count]);
        if (error != std::errc() || next == at) {
            return;
        }
        at = next;
        if (++count < takes(command)) {
            continue;
        }
        count = 0;
        const double* n = numbers;
        if (command == 'M') {
            cairo_move_to(cr, n[0], n[1]);
        } else if (command == 'L') {
            cairo_line_to(cr, n[0], n[1]);
        } else if (command == 'Q') {
            // The quadratic as the cubic it is.
            cairo_curve_to(cr, current[0] + 2 * (n[0] - current[0]) / 3,
                           current[1] + 2 * (n[1] - current[1]) / 3, n[2] + 2 * (n[0] - n[2]) / 3,
                           n[3] + 2 * (n[1] - n[3]) / 3, n[2], n[3]);
        } else if (command == 'C') {
            cairo_curve_to(cr, n[0], n[1], n[2], n[3], n[4], n[5]);
        } else {
            return;
        }
        const int last = takes(command) - 2;
        current[0] = n[last];
        current[1] = n[last + 1];
    }
}

// The bytes of each character of `text`; empty when it is not well-formed UTF-8.
std::vector<int> Utf8Lengths(const std::string& text) {
    std::vector<int> lengths;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const int length = lead < 0x80                   ? 1
                           : lead >= 0xC2 && lead < 0xE0 ? 2
                           : lead >= 0xE0 && lead < 0xF0 ? 3
                           : lead >= 0xF0 && lead < 0xF5 ? 4
                                                         : 0;
        if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) {
            return {};
        }
        for (int i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]) & 0xC0) !=
                0x80) {
                return {};
            }
        }
        lengths.push_back(length);
        at += static_cast<std::size_t>(length);
    }
    return lengths;
}

// Whether `text` holds a letter of a script written right to left (Hebrew, Arabic, Syriac,
// Thaana, N'Ko and the presentation forms of Hebrew and Arabic).
bool HasRightToLeft(const std::string& text) {
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const auto next = static_cast<unsigned char>(text[at + 1]);
        // U+0590 to U+07FF: two bytes, D6 90 to DF BF.
        if ((lead == 0xD6 && next >= 0x90) || (lead >= 0xD7 && lead <= 0xDF)) {
            return true;
        }
        // U+FB1D to U+FDFF and U+FE70 to U+FEFF: EF AC 9D to EF B7 BF, EF B9 B0 to EF BB BF.
        if (lead == 0xEF && at + 2 < text.size()) {
            const unsigned code =
                (next & 0x3Fu) << 6 | (static_cast<unsigned char>(text[at + 2]) & 0x3Fu);
            const unsigned full = 0xF000u | code;
            if ((full >= 0xFB1D && full <= 0xFDFF) || (full >= 0xFE70 && full <= 0xFEFF)) {
                return true;
            }
        }
    }
    return false;
}

std::shared_ptr<void> Owned(cairo_pattern_t* pattern) {
    return {pattern, [](void* p) { cairo_pattern_destroy(static_cast<cairo_pattern_t*>(p)); }};
}

// The gradient as a cairo pattern: stops in order of their offsets; relative points mapped onto
// `box` (x, y, width, height in user space); a radial one whose radii differ scaled along y
// about its center.
std::shared_ptr<void> GradientPattern(const GradientFill& gradient,
                                      const std::array<double, 4>& box) {
    const double* p = gradient.points;
    cairo_pattern_t* pattern = nullptr;
    const double rx = p[4] != 0 ? std::fabs(p[4]) : 1;
    const double ry = std::fabs(p[5]);
    if (gradient.radial) {
        pattern = cairo_pattern_create_radial(p[2], p[3], 0, p[0], p[1], rx);
    } else {
        pattern = cairo_pattern_create_linear(p[0], p[1], p[2], p[3]);
    }
    std::vector<GradientFill::Stop> stops = gradient.stops;
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.offset < b.offset; });
    for (const GradientFill::Stop& stop : stops) {
        cairo_pattern_add_color_stop_rgba(pattern, std::clamp(stop.offset, 0.0, 1.0),
                                          Channel(stop.color, 0), Channel(stop.color, 8),
                                          Channel(stop.color, 16), stop.alpha / 255.0);
    }
    static constexpr cairo_extend_t kSpread[] = {CAIRO_EXTEND_PAD, CAIRO_EXTEND_REFLECT,
                                                 CAIRO_EXTEND_REPEAT};
    cairo_pattern_set_extend(pattern, kSpread[std::min<std::uint32_t>(gradient.spread, 2)]);
    // From the gradient's space to user space, then inverted: cairo's pattern matrix maps user
    // space to the pattern's.
    cairo_matrix_t to_user;
    if (gradient.absolute) {
        to_user = CairoMatrix(gradient.transform);
    } else {
        cairo_matrix_init(&to_user, box[2], 0, 0, box[3], box[0], box[1]);
    }
    if (gradient.radial && ry != rx && ry > 0) {
        cairo_matrix_t squash;
        cairo_matrix_init(&squash, 1, 0, 0, ry / rx, 0, p[1] - p[1] * ry / rx);
        cairo_matrix_multiply(&to_user, &squash, &to_user);
    }
    if (cairo_matrix_invert(&to_user) == CAIRO_STATUS_SUCCESS) {
        cairo_pattern_set_matrix(pattern, &to_user);
    }
    return Owned(pattern);
}

cairo_line_cap_t LineCap(std::uint32_t cap) {
    switch (cap) {
        case XPS_LINE_CAP_ROUND:
        case XPS_LINE_CAP_TRIANGLE:  // cairo has none: the round cap is nearest
            return CAIRO_LINE_CAP_ROUND;
        case XPS_LINE_CAP_SQUARE:
            return CAIRO_LINE_CAP_SQUARE;
        default:
            return CAIRO_LINE_CAP_BUTT;
    }
}

cairo_line_join_t LineJoin(std::uint32_t join) {
    switch (join) {
        case XPS_LINE_JOIN_BEVEL:
            return CAIRO_LINE_JOIN_BEVEL;
        case XPS_LINE_JOIN_ROUND:
            return CAIRO_LINE_JOIN_ROUND;
        default:
            return CAIRO_LINE_JOIN_MITER;
    }
}

void SetStroke(cairo_t* cr, const StrokeStyle& stroke) {
    cairo_set_line_width(cr, stroke.width);
    cairo_set_line_cap(cr, LineCap(stroke.start_cap));
    cairo_set_line_join(cr, LineJoin(stroke.join));
    // The miter limit is given in halves of the thickness; cairo's is in thicknesses.
    cairo_set_miter_limit(cr, std::max(1.0, stroke.miter_limit / 2));
    std::vector<double> dashes;
    for (const double dash : stroke.dashes) {
        dashes.push_back(dash * stroke.width);
    }
    const bool dashed = std::any_of(dashes.begin(), dashes.end(), [](double d) { return d > 0; });
    cairo_set_dash(cr, dashed ? dashes.data() : nullptr,
                   dashed ? static_cast<int>(dashes.size()) : 0, stroke.dash_offset * stroke.width);
}

// The source: the gradient over `box` when it has stops, else the colour.
void SetPaint(cairo_t* cr, const GradientFill* gradient, std::uint32_t color, std::uint32_t alpha,
              const std::array<double, 4>& box) {
    if (gradient != nullptr && !gradient->stops.empty()) {
        const std::shared_ptr<void> pattern = GradientPattern(*gradient, box);
        cairo_set_source(cr, static_cast<cairo_pattern_t*>(pattern.get()));  // which holds it
    } else {
        SetColor(cr, color, alpha);
    }
}

std::array<double, 4> FillExtents(cairo_t* cr) {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The bounds (x, y, width, height) of an outline's points mapped by `m`.
std::array<double, 4> OutlineBounds(const Outline& outline, const Matrix& m) {
    double low[2] = {0, 0};
    double high[2] = {0, 0};
    for (std::size_t i = 0; i < outline.points.size(); ++i) {
        const double x = static_cast<double>(outline.points[i].x) / XPS_FINE_UNITS;
        const double y = static_cast<double>(outline.points[i].y) / XPS_FINE_UNITS;
        const double point[2] = {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
        for (int axis = 0; axis < 2; ++axis) {
            low[axis] = i == 0 ? point[axis] : std::min(low[axis], point[axis]);
            high[axis] = i == 0 ? point[axis] : std::max(high[axis], point[axis]);
        }
    }
    return {low[0], low[1], high[0] - low[0], high[1] - low[1]};
}

bool Invertible(const Matrix& m) {
    cairo_matrix_t inverse = CairoMatrix(m);
    return Finite(m) && cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
}

// The most pixels a tile of an image brush is drawn in before it repeats.
constexpr double kMostTilePixels = double{1 << 24};

// A pattern that repeats the tile `paint_tile` paints over 0..width, 0..height of user space
// (with its mirrored copies about the far edges when flipped), drawn at the size it lands at on
// `cr`'s target, within a bound.
template <typename PaintTile>
cairo_pattern_t* TilesPattern(cairo_t* cr, const PaintTile& paint_tile, double width, double height,
                              bool flip_x, bool flip_y) {
    double across[2] = {width, 0};
    double down[2] = {0, height};
    cairo_user_to_device_distance(cr, &across[0], &across[1]);
    cairo_user_to_device_distance(cr, &down[0], &down[1]);
    double columns = std::max(1.0, std::ceil(std::hypot(across[0], across[1])));
    double rows = std::max(1.0, std::ceil(std::hypot(down[0], down[1])));
    const double copies = (flip_x ? 2 : 1) * (flip_y ? 2 : 1);
    if (const double pixels = columns * rows * copies; !(pixels <= kMostTilePixels)) {
        const double shrink = std::sqrt(kMostTilePixels / pixels);
        columns = std::max(1.0, std::floor(columns * shrink));
        rows = std::max(1.0, std::floor(rows * shrink));
    }
    cairo_surface_t* tiles = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(columns * (flip_x ? 2 : 1)),
        static_cast<int>(rows * (flip_y ? 2 : 1)));
    cairo_t* tc = cairo_create(tiles);
    cairo_scale(tc, columns / width, rows / height);
    const auto copy = [&](double xx, double yy, double x0, double y0) {
        cairo_save(tc);
        cairo_matrix_t mirror;
        cairo_matrix_init(&mirror, xx, 0, 0, yy, x0, y0);
        cairo_transform(tc, &mirror);
        paint_tile(tc);
        cairo_paint(tc);
        cairo_restore(tc);
    };
    copy(1, 1, 0, 0);
    if (flip_x) {
        copy(-1, 1, 2 * width, 0);
    }
    if (flip_y) {
        copy(1, -1, 0, 2 * height);
    }
    if (flip_x && flip_y) {
        copy(-1, -1, 2 * width, 2 * height);
    }
    cairo_destroy(tc);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tiles);
    cairo_surface_destroy(tiles);  // the pattern holds it
    cairo_matrix_t to_tiles;
    cairo_matrix_init_scale(&to_tiles, columns / width, rows / height);
    cairo_pattern_set_matrix(pattern, &to_tiles);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    return pattern;
}

// Paints `image` as `fill` places it over the current clip: its viewbox fitted to `port` (in the
// brush's coordinates, which the fill's transform maps to user space), once and clipped to the
// viewport, or as tiles (mirrored as the tile mode says).
void PaintImage(cairo_t* cr, const CairoImages::Image& image, const ImageFill& fill,
                const std::array<double, 4>& port) {
    const double* box = fill.viewbox;
    const bool absolute_box = (fill.flags & XPS_IMAGE_VIEWBOX_ABSOLUTE) != 0;
    const std::array<double, 4> view =
        absolute_box ? std::array{box[0], box[1], box[2], box[3]} : std::array{0.0, 0.0, 1.0, 1.0};
    const std::array<double, 2> extent = ImageExtent(fill, image.size);
    if (!(port[2] > 0) || !(port[3] > 0) || !(box[2] > 0) || !(box[3] > 0) || !Finite(port) ||
        !Finite(view) || !Finite(extent) || !Invertible(fill.transform) || image.width <= 0 ||
        image.height <= 0) {
        return;  // an empty viewport or viewbox paints nothing
    }
    // From the tile at the origin to the image's pixels: the viewbox fitted to the viewport.
    cairo_matrix_t tile_to_pixels;
    cairo_matrix_init_scale(&tile_to_pixels, extent[0] / image.width, extent[1] / image.height);
    cairo_matrix_t step;
    cairo_matrix_init(&step, port[2] / view[2], 0, 0, port[3] / view[3],
                      -view[0] * port[2] / view[2], -view[1] * port[3] / view[3]);
    cairo_matrix_multiply(&tile_to_pixels, &tile_to_pixels, &step);
    if (cairo_matrix_invert(&tile_to_pixels) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    const auto paint_tile = [&](cairo_t* target) {
        cairo_new_path(target);
        cairo_rectangle(target, 0, 0, port[2], port[3]);
        cairo_clip(target);
        cairo_pattern_t* pattern =
            cairo_pattern_create_for_surface(static_cast<cairo_surface_t*>(image.surface.get()));
        cairo_pattern_set_matrix(pattern, &tile_to_pixels);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_set_source(target, pattern);
        cairo_pattern_destroy(pattern);
    };
    cairo_save(cr);
    const cairo_matrix_t brush = CairoMatrix(fill.transform);
    cairo_transform(cr, &brush);
    cairo_translate(cr, port[0], port[1]);
    if (fill.tile_mode == 0) {
        paint_tile(cr);
    } else {
        cairo_pattern_t* tiles = TilesPattern(cr, paint_tile, port[2], port[3],
                                              fill.tile_mode == 2 || fill.tile_mode == 4,
                                              fill.tile_mode == 3 || fill.tile_mode == 4);
        cairo_set_source(cr, tiles);
        cairo_pattern_destroy(tiles);
    }
    cairo_paint_with_alpha(cr, fill.alpha / 255.0);
    cairo_restore(cr);
}

// The viewport of an image fill of `outline` in the brush's coordinates.
std::array<double, 4> ViewportOf(const ImageFill& fill, const Outline& outline) {
    return ImageViewport(fill, (fill.flags & XPS_IMAGE_VIEWPORT_ABSOLUTE) != 0
                                   ? std::array<double, 4>{}
                                   : OutlineBounds(outline, Inverse(fill.transform)));
}

}  // namespace

PackageSources::PackageSources(const std::string& path, const std::string* bytes)
    : parts(path, bytes),
      fonts([this](const std::string& name) { return parts.Load(name); }),
      images([this](const std::string& name) { return parts.Load(name); }) {}

std::vector<std::string> PackageSources::Notes() const {
    std::vector<std::string> notes;
    if (undrawn_images > 0) {
        notes.push_back(std::to_string(undrawn_images) +
                        (undrawn_images == 1 ? " image" : " images") + " not drawn: unreadable");
    }
    if (undrawn_runs > 0) {
        notes.push_back(std::to_string(undrawn_runs) + (undrawn_runs == 1 ? " run" : " runs") +
                        " of text not drawn: their font's glyphs can't be read");
    }
    return notes;
}

CairoDrawing::CairoDrawing(const CairoSources& sources) : sources_(sources) {}

const void* CairoDrawing::GlyphPath(const std::string& font, std::uint32_t glyph,
                                    const std::string& data) {
    constexpr std::size_t kMostGlyphPaths = 1 << 16;
    const auto key = std::make_pair(font, glyph);
    if (const auto found = glyph_paths_.find(key); found != glyph_paths_.end()) {
        return found->second.get();
    }
    if (glyph_paths_.size() >= kMostGlyphPaths) {
        return nullptr;  // drawn from its outline's text each time
    }
    if (path_maker_ == nullptr) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* maker = cairo_create(surface);
        cairo_surface_destroy(surface);  // the context holds it
        path_maker_ = {maker, [](void* c) { cairo_destroy(static_cast<cairo_t*>(c)); }};
    }
    auto* maker = static_cast<cairo_t*>(path_maker_.get());
    cairo_new_path(maker);
    AppendGlyphOutline(maker, data);
    cairo_path_t* path = cairo_copy_path(maker);
    cairo_new_path(maker);
    if (path == nullptr || path->status != CAIRO_STATUS_SUCCESS) {
        cairo_path_destroy(path);
        return nullptr;
    }
    std::shared_ptr<void> kept(path,
                               [](void* p) { cairo_path_destroy(static_cast<cairo_path_t*>(p)); });
    return glyph_paths_.emplace(key, std::move(kept)).first->second.get();
}

void CairoDrawing::OnRun(const GlyphRun& run) {
    if (cr_ == nullptr || !run.detail || sources_.fonts == nullptr) {
        return;
    }
    const GlyphDetail& detail = *run.detail;
    if (!Finite(detail.transform) || !std::isfinite(detail.em_size)) {
        return;
    }
    cairo_t* cr = cr_;
    cairo_save(cr);
    const cairo_matrix_t run_matrix = CairoMatrix(detail.transform);
    cairo_transform(cr, &run_matrix);
    cairo_new_path(cr);
    bool drawn = true;
    for (const GlyphDetail::Glyph& glyph : detail.glyphs) {
        const GlyphOutline* outline = sources_.fonts->Outline(detail.font, glyph.index);
        if (outline == nullptr) {
            drawn = false;
            break;
        }
        const Matrix placement = GlyphPlacement(detail, *outline, glyph);
        if (outline->path.empty() || !Finite(placement)) {
            continue;
        }
        // The path is kept in device space: each glyph appended through its own placement.
        const auto* path =
            static_cast<const cairo_path_t*>(GlyphPath(detail.font, glyph.index, outline->path));
        cairo_save(cr);
        const cairo_matrix_t m = CairoMatrix(placement);
        cairo_transform(cr, &m);
        if (path != nullptr) {
            cairo_append_path(cr, path);
        } else {
            AppendGlyphOutline(cr, outline->path);
        }
        cairo_restore(cr);
    }
    if (drawn) {
        NoteDrawn(cr);
        SetColor(cr, run.color, run.alpha);
        if ((detail.flags & XPS_GLYPHS_BOLD_SIMULATION) != 0) {
            // Bold simulation thickens each stem by a fiftieth of the em.
            cairo_set_line_width(cr, detail.em_size / 50);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
            cairo_stroke_preserve(cr);
        }
        // A run drawn again over itself (a shadow, an outline) is shapes: its text is the run's
        // before it.
        cairo_font_face_t* face = run.drawn_over_previous ? nullptr : RunFace(detail.font);
        if (face == nullptr || !ShowGlyphs(cr, run, face)) {
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_fill_preserve(cr);
        }
    } else if (sources_.undrawn_runs != nullptr) {
        ++*sources_.undrawn_runs;
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

bool CairoDrawing::ShowGlyphs(cairo_t* cr, const GlyphRun& run, cairo_font_face_t* face) {
    const GlyphDetail& detail = *run.detail;
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(detail.glyphs.size());
    std::optional<cairo_matrix_t> font_matrix;
    for (const GlyphDetail::Glyph& glyph : detail.glyphs) {
        const GlyphOutline* outline = sources_.fonts->Outline(detail.font, glyph.index);
        const Matrix placement = GlyphPlacement(detail, *outline, glyph);
        if (!Finite(placement)) {
            return false;
        }
        // The placement maps font units, y upward; cairo's font matrix maps the em, y downward.
        const double em = outline->units_per_em;
        font_matrix = cairo_matrix_t{
            placement.a * em, placement.b * em, -placement.c * em, -placement.d * em, 0, 0};
        glyphs.push_back({.index = glyph.index, .x = placement.e, .y = placement.f});
    }
    cairo_matrix_t inverse = font_matrix.value_or(cairo_matrix_t{});
    if (glyphs.empty() || cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    cairo_set_font_face(cr, face);
    cairo_set_font_matrix(cr, &*font_matrix);
    // The text in clusters of a character and its glyph when they pair one to one, else as one
    // cluster; a run whose characters are its font's own codes keeps no text. After a gap the
    // text reads as a word space, the run's text starts with the space, which its first glyph
    // carries; a run set right to left is left to the readers' own spacing.
    const bool right_to_left = glyphs.size() > 1 && glyphs.front().x > glyphs.back().x;
    const bool spaced = run.after_gap && !right_to_left;
    const std::string text = spaced ? " " + run.text : run.text;
    const std::vector<int> characters = Utf8Lengths(run.text);
    std::vector<cairo_text_cluster_t> clusters;
    if (characters.size() == glyphs.size()) {
        for (const int bytes : characters) {
            clusters.push_back({.num_bytes = bytes, .num_glyphs = 1});
        }
    } else if (!characters.empty()) {
        clusters.push_back({.num_bytes = static_cast<int>(run.text.size()),
                            .num_glyphs = static_cast<int>(glyphs.size())});
    }
    if (spaced && !clusters.empty()) {
        ++clusters.front().num_bytes;
    }
    // Right-to-left letters whose glyphs stand left to right are text stored in the order it is
    // seen: they are left to the font's character map, so that text readers put them in reading
    // order by where they stand, as they don't for text given with its glyphs. Runs set right
    // to left keep their text, in its order.
    const bool seen_order =
        HasRightToLeft(run.text) && !(glyphs.size() > 1 && glyphs.front().x > glyphs.back().x);
    if (run.text_unreadable || clusters.empty() || seen_order) {
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    } else {
        cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs.data(),
                               static_cast<int>(glyphs.size()), clusters.data(),
                               static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
    }
    return true;
}

CairoDrawing::~CairoDrawing() = default;

void CairoDrawing::OnPageBegin(const PageStart& page) {
    page_ = page;
    groups_.clear();
    last_stroke_.reset();
    cr_ = BeginSurface(page);
}

void CairoDrawing::OnPageEnd() {
    while (cr_ != nullptr && !groups_.empty()) {
        Restore();
    }
    cr_ = nullptr;
    EndSurface(page_);
}

void CairoDrawing::OnCanvasEnter(const Matrix& matrix) {
    if (cr_ == nullptr) {
        return;
    }
    cairo_save(cr_);
    groups_.push_back({});
    const cairo_matrix_t m = CairoMatrix(matrix);
    cairo_matrix_t inverse = m;
    if (Finite(matrix) && cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) {
        cairo_transform(cr_, &m);
    } else {
        // What the canvas holds can't be placed: nothing inside it is drawn.
        cairo_rectangle(cr_, 0, 0, 0, 0);
        cairo_clip(cr_);
    }
}

void CairoDrawing::Restore() {
    if (cr_ == nullptr || groups_.empty()) {
        return;
    }
    const Group group = groups_.back();
    groups_.pop_back();
    if (group.tile) {
        // Back to the context the content was captured from, which its tiles paint.
        cairo_surface_t* content = cairo_get_target(cr_);
        cairo_surface_reference(content);
        cr_ = group.outer;
        PaintTiles(content, *group.tile);
        cairo_surface_destroy(content);
    }
    cairo_t* cr = cr_;
    if (group.mask) {
        const std::shared_ptr<void> content = Owned(cairo_pop_group(cr));
        // A mask that can't be drawn masks nothing.
        const std::shared_ptr<void> mask = group.Relative() ? RelativeMask(group) : group.pattern;
        cairo_set_source(cr, static_cast<cairo_pattern_t*>(content.get()));
        if (mask != nullptr) {
            cairo_mask(cr, static_cast<cairo_pattern_t*>(mask.get()));
        } else {
            cairo_paint(cr);
        }
    }
    cairo_restore(cr);
}

void CairoDrawing::OnVisualTile(const VisualTile& tile) {
    if (cr_ == nullptr || groups_.empty() || groups_.back().tile) {
        return;
    }
    // The content is captured, in this canvas's coordinates, up to the canvas's leave.
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* capture = cairo_create(recording);
    cairo_surface_destroy(recording);  // the context holds it
    Group& canvas = groups_.back();
    canvas.tile = tile;
    canvas.outer = cr_;
    canvas.capture = {capture, [](void* c) { cairo_destroy(static_cast<cairo_t*>(c)); }};
    cr_ = capture;
}

void CairoDrawing::PaintTiles(cairo_surface_t* content, const VisualTile& tile) {
    const double* box = tile.viewbox;
    if (!(box[2] > 0) || !(box[3] > 0) || !Finite(std::array{box[0], box[1], box[2], box[3]})) {
        return;
    }
    cairo_t* cr = cr_;
    const auto paint_tile = [&](cairo_t* target) {
        cairo_new_path(target);
        cairo_rectangle(target, 0, 0, box[2], box[3]);
        cairo_clip(target);
        cairo_set_source_surface(target, content, -box[0], -box[1]);
    };
    cairo_save(cr);
    cairo_translate(cr, box[0], box[1]);
    if (tile.tile_mode == 0) {
        paint_tile(cr);
    } else {
        cairo_pattern_t* tiles =
            TilesPattern(cr, paint_tile, box[2], box[3], tile.tile_mode == 2 || tile.tile_mode == 4,
                         tile.tile_mode == 3 || tile.tile_mode == 4);
        cairo_set_source(cr, tiles);
        cairo_pattern_destroy(tiles);
    }
    if (!tile.stroke) {
        cairo_paint(cr);
    } else if (last_stroke_) {
        // The tiles paint the stroke of the path before, placed as it was.
        const auto* path = static_cast<const cairo_path_t*>(last_stroke_->path.get());
        cairo_set_matrix(cr, &last_stroke_->matrix);
        cairo_new_path(cr);
        cairo_append_path(cr, path);
        SetStroke(cr, last_stroke_->style);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void CairoDrawing::OnClipEnter(const Outline& outline) {
    if (cr_ == nullptr) {
        return;
    }
    cairo_t* cr = cr_;
    cairo_save(cr);
    groups_.push_back({});
    AppendOutline(cr, outline);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
}

void CairoDrawing::OnMaskEnter(const OpacityMask& mask) {
    if (cr_ == nullptr) {
        return;
    }
    cairo_t* cr = cr_;
    cairo_save(cr);
    const bool gradient =
        mask.gradient != nullptr && !mask.gradient->stops.empty() && Finite(mask.gradient);
    if (!gradient && mask.image == nullptr) {
        groups_.push_back({});  // masks nothing
        return;
    }
    // A brush relative to the bounds of what it masks is made at the leave, once they are known.
    Group group{.mask = true};
    if (gradient && !mask.gradient->absolute) {
        group.relative_gradient = *mask.gradient;
    } else if (!gradient && (mask.image->flags & XPS_IMAGE_VIEWPORT_ABSOLUTE) == 0) {
        group.relative_image = *mask.image;
    } else {
        group.pattern = gradient ? GradientPattern(*mask.gradient, {}) : ImageMask(*mask.image, {});
    }
    groups_.push_back(std::move(group));
    cairo_push_group(cr);
}

std::shared_ptr<void> CairoDrawing::ImageMask(const ImageFill& fill,
                                              const std::array<double, 4>& bounds) {
    const CairoImages::Image* image = FindImage(fill);
    if (image == nullptr) {
        return nullptr;
    }
    cairo_push_group(cr_);
    PaintImage(cr_, *image, fill, ImageViewport(fill, bounds));
    return Owned(cairo_pop_group(cr_));
}

void CairoDrawing::NoteDrawn(cairo_t* cr) {
    if (std::none_of(groups_.begin(), groups_.end(), [](const Group& g) { return g.Relative(); })) {
        return;
    }
    // The current path's bounds on the device.
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    std::array<double, 4> device = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
        double dx = x;
        double dy = y;
        cairo_user_to_device(cr, &dx, &dy);
        device = {std::min(device[0], dx), std::min(device[1], dy), std::max(device[2], dx),
                  std::max(device[3], dy)};
    }
    for (Group& group : groups_) {
        if (group.Relative()) {
            group.drawn = {std::min(group.drawn[0], device[0]), std::min(group.drawn[1], device[1]),
                           std::max(group.drawn[2], device[2]),
                           std::max(group.drawn[3], device[3])};
        }
    }
}

std::shared_ptr<void> CairoDrawing::RelativeMask(const Group& group) {
    if (!(group.drawn[2] >= group.drawn[0]) || !(group.drawn[3] >= group.drawn[1])) {
        return nullptr;  // nothing drawn
    }
    // The bounds of what was drawn, in the mask's coordinates.
    std::array<double, 4> user = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const auto& [x, y] : {std::pair{group.drawn[0], group.drawn[1]},
                               {group.drawn[2], group.drawn[1]},
                               {group.drawn[0], group.drawn[3]},
                               {group.drawn[2], group.drawn[3]}}) {
        double ux = x;
        double uy = y;
        cairo_device_to_user(cr_, &ux, &uy);
        user = {std::min(user[0], ux), std::min(user[1], uy), std::max(user[2], ux),
                std::max(user[3], uy)};
    }
    const std::array<double, 4> bounds = {user[0], user[1], user[2] - user[0], user[3] - user[1]};
    return group.relative_gradient ? GradientPattern(*group.relative_gradient, bounds)
                                   : ImageMask(*group.relative_image, bounds);
}

const CairoImages::Image* CairoDrawing::FindImage(const ImageFill& fill) {
    const CairoImages::Image* image =
        sources_.images != nullptr ? sources_.images->Find(fill.name) : nullptr;
    if (image == nullptr && sources_.undrawn_images != nullptr) {
        ++*sources_.undrawn_images;
    }
    return image;
}

void CairoDrawing::StrokeWithImage(const Outline& outline, const StrokeStyle& stroke,
                                   const ImageFill& fill) {
    const CairoImages::Image* image = FindImage(fill);
    if (image == nullptr) {
        return;
    }
    cairo_t* cr = cr_;
    cairo_path_t* path = cairo_copy_path(cr);
    // The image over the farthest a stroke of this width reaches (a miter at its limit), as the
    // stroke's source.
    const std::array<double, 4> bounds = OutlineBounds(outline, Matrix{});
    const double reach = stroke.width * std::max(1.0, stroke.miter_limit / 2);
    cairo_push_group(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, bounds[0] - reach, bounds[1] - reach, bounds[2] + 2 * reach,
                    bounds[3] + 2 * reach);
    cairo_clip(cr);
    PaintImage(cr, *image, fill, ViewportOf(fill, outline));
    cairo_pop_group_to_source(cr);
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
    SetStroke(cr, stroke);
    cairo_stroke_preserve(cr);
}

void CairoDrawing::OnPath(const Outline& outline, const PathPaint& paint) {
    if (cr_ == nullptr || (!paint.filled && !paint.stroked && paint.image == nullptr) ||
        !Finite(paint)) {
        return;
    }
    cairo_t* cr = cr_;
    AppendOutline(cr, outline);
    const std::array<double, 4> box = FillExtents(cr);
    NoteDrawn(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    if (paint.image != nullptr) {
        if (const CairoImages::Image* image = FindImage(*paint.image)) {
            cairo_save(cr);
            cairo_clip_preserve(cr);
            PaintImage(cr, *image, *paint.image, ViewportOf(*paint.image, outline));
            cairo_restore(cr);
        }
    } else if (paint.filled) {
        SetPaint(cr, paint.gradient, paint.fill, paint.fill_alpha, box);
        cairo_fill_preserve(cr);
    }
    if (paint.stroked && paint.stroke != nullptr) {
        // Kept for a visual brush's tiles that may paint it (OnVisualTile).
        cairo_path_t* path = cairo_copy_path(cr);
        last_stroke_ = {
            .path = {path, [](void* p) { cairo_path_destroy(static_cast<cairo_path_t*>(p)); }},
            .style = *paint.stroke};
        cairo_get_matrix(cr, &last_stroke_->matrix);
    }
    if (paint.stroked && paint.stroke != nullptr && paint.stroke_image != nullptr) {
        StrokeWithImage(outline, *paint.stroke, *paint.stroke_image);
    } else if (paint.stroked && paint.stroke != nullptr) {
        SetPaint(cr, paint.stroke_gradient, paint.stroke->color, paint.stroke->alpha, box);
        SetStroke(cr, *paint.stroke);
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
}

}  // namespace xpshost
