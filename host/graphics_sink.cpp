// The graphics sink: the filter's records of each page gathered into PageGraphics.
#include "graphics_sink.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "json.h"
#include "xpscommon/utf.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/routines.h"

namespace xpshost {
namespace {

// A fraction word: numerator (signed, high half) over denominator (low half).
double Fraction(std::uint32_t word) {
    const auto numerator = static_cast<std::int16_t>(word >> 16);
    const std::uint32_t denominator = word & 0xFFFF;
    return denominator == 0 ? 0.0 : static_cast<double>(numerator) / denominator;
}

// The canvas-enter record's matrix: m11, m22, then m21 and m12 when the mask says so.
Matrix CanvasMatrix(const RoutineCall& call) {
    const std::optional<XpsCanvasEnterRecord> record = DataAs<XpsCanvasEnterRecord>(call);
    if (!record) {
        return {};
    }
    return {.a = Fraction(record->m11),
            .b = (record->mask & XPS_CANVAS_MASK_M12) != 0 ? Fraction(record->m12) : 0,
            .c = (record->mask & XPS_CANVAS_MASK_M21) != 0 ? Fraction(record->m21) : 0,
            .d = Fraction(record->m22),
            .e = static_cast<double>(record->offset_x),
            .f = static_cast<double>(record->offset_y)};
}

// Whether the last command of the path data `out` is `command`, a line or a curve, which the
// next points may then follow without their letter. Only the last 80 characters are looked at,
// so that a long run of points costs no more than a short one: past them the letter is written
// again.
bool RepeatsLastCommand(const std::string& out, char command) {
    if (command != 'L' && command != 'C') {
        return false;
    }
    // The letters are the only capitals in path data (numbers write exponents as 'e').
    const std::size_t stop = out.size() > 80 ? out.size() - 80 : 0;
    for (std::size_t at = out.size(); at-- > stop;) {
        if (out[at] >= 'A' && out[at] <= 'Z') {
            return out[at] == command;
        }
    }
    return false;
}

// "L x y " for one point, "C x1 y1 x2 y2 x3 y3 " for a curve: `command` (left out when it
// repeats the last one), then the points, in page units or, when `fine`, in 256ths of them.
void AppendPoints(std::string& out, char command, std::initializer_list<XpsPoint> points,
                  bool fine = false) {
    if (!RepeatsLastCommand(out, command)) {
        out += command;
    }
    bool first = true;
    for (const XpsPoint& point : points) {
        if (!first) {
            out += ' ';
        }
        first = false;
        if (!fine) {
            AppendInteger(out, point.x);
            out += ' ';
            AppendInteger(out, point.y);
        } else {
            AppendFineCoordinate(out, point.x);
            out += ' ';
            AppendFineCoordinate(out, point.y);
        }
    }
    out += ' ';
}

// The stroke record: its fixed part and the dash lengths after it.
StrokeStyle StrokeOf(const RoutineCall& call) {
    StrokeStyle style;
    const std::optional<XpsStrokeRecord> record = DataAs<XpsStrokeRecord>(call);
    if (!record) {
        return style;
    }
    style = {.color = record->color,
             .alpha = record->alpha,
             .width = static_cast<double>(record->thickness) / XPS_FINE_UNITS,
             .start_cap = record->start_cap,
             .end_cap = record->end_cap,
             .dash_cap = record->dash_cap,
             .join = record->line_join,
             .miter_limit = static_cast<double>(record->miter_limit) / XPS_FINE_UNITS,
             .dash_offset = static_cast<double>(record->dash_offset) / XPS_FINE_UNITS};
    const std::size_t dashes =
        std::min<std::size_t>(record->dash_count, (call.data.size() - sizeof(XpsStrokeRecord)) / 4);
    for (std::size_t i = 0; i < dashes; ++i) {
        std::int32_t length = 0;
        std::memcpy(&length, call.data.data() + sizeof(XpsStrokeRecord) + 4 * i, 4);
        style.dashes.push_back(static_cast<double>(length) / XPS_FINE_UNITS);
    }
    return style;
}

Matrix MatrixOf(const double (&m)[6]) {
    return {.a = m[0], .b = m[1], .c = m[2], .d = m[3], .e = m[4], .f = m[5]};
}

// The glyph-detail record: the run's glyphs and its font part's name.
std::optional<GlyphDetail> GlyphDetailOf(const RoutineCall& call) {
    const std::optional<XpsGlyphDetailRecord> record = DataAs<XpsGlyphDetailRecord>(call);
    if (!record) {
        return std::nullopt;
    }
    const std::size_t glyph_bytes = std::size_t{record->glyph_count} * sizeof(XpsGlyphPlacement);
    const std::size_t available = call.data.size() - sizeof(XpsGlyphDetailRecord);
    if (glyph_bytes > available || record->name_bytes > available - glyph_bytes) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const char*>(call.data.data());
    GlyphDetail detail{
        .font = std::string(bytes + sizeof(XpsGlyphDetailRecord) + glyph_bytes, record->name_bytes),
        .em_size = record->em_size,
        .transform = MatrixOf(record->transform),
        .flags = record->flags};
    for (std::uint32_t i = 0; i < record->glyph_count; ++i) {
        XpsGlyphPlacement placed{};
        std::memcpy(&placed, bytes + sizeof(XpsGlyphDetailRecord) + i * sizeof(placed),
                    sizeof(placed));
        detail.glyphs.push_back({placed.glyph, placed.x, placed.y});
    }
    return detail;
}

// The gradient-fill record and its stops.
std::optional<GradientFill> GradientFillOf(const RoutineCall& call) {
    const std::optional<XpsGradientFillRecord> record = DataAs<XpsGradientFillRecord>(call);
    if (!record) {
        return std::nullopt;
    }
    GradientFill fill{.radial = record->radial != 0,
                      .absolute = record->absolute != 0,
                      .spread = record->spread,
                      .transform = MatrixOf(record->transform)};
    std::copy(std::begin(record->points), std::end(record->points), fill.points);
    const std::size_t stops = std::min<std::size_t>(
        record->stop_count,
        (call.data.size() - sizeof(XpsGradientFillRecord)) / sizeof(XpsGradientStop));
    for (std::size_t i = 0; i < stops; ++i) {
        XpsGradientStop stop{};
        std::memcpy(&stop, call.data.data() + sizeof(XpsGradientFillRecord) + i * sizeof(stop),
                    sizeof(stop));
        fill.stops.push_back({stop.offset, stop.color, std::min(stop.alpha, 255u)});
    }
    return fill;
}

// The image-fill record: its placement and the part's name after it.
std::optional<ImageFill> ImageFillOf(const RoutineCall& call) {
    const std::optional<XpsImageFillRecord> record = DataAs<XpsImageFillRecord>(call);
    if (!record || call.data.size() - sizeof(XpsImageFillRecord) < record->name_bytes) {
        return std::nullopt;
    }
    ImageFill fill{.name = std::string(
                       reinterpret_cast<const char*>(call.data.data()) + sizeof(XpsImageFillRecord),
                       record->name_bytes),
                   .transform = {.a = record->transform[0],
                                 .b = record->transform[1],
                                 .c = record->transform[2],
                                 .d = record->transform[3],
                                 .e = record->transform[4],
                                 .f = record->transform[5]},
                   .flags = record->flags,
                   .tile_mode = record->tile_mode,
                   .alpha = record->alpha};
    std::copy(std::begin(record->viewbox), std::end(record->viewbox), fill.viewbox);
    std::copy(std::begin(record->viewport), std::end(record->viewport), fill.viewport);
    return fill;
}

}  // namespace

Matrix Compose(const Matrix& outer, const Matrix& inner) {
    return {.a = outer.a * inner.a + outer.c * inner.b,
            .b = outer.b * inner.a + outer.d * inner.b,
            .c = outer.a * inner.c + outer.c * inner.d,
            .d = outer.b * inner.c + outer.d * inner.d,
            .e = outer.a * inner.e + outer.c * inner.f + outer.e,
            .f = outer.b * inner.e + outer.d * inner.f + outer.f};
}

void GraphicsSink::StartPage(int width, int height) {
    if (page_done_ && !pages_.empty()) {
        page_done_(std::move(pages_.back()));
        pages_.clear();
    }
    pages_.push_back({.width = width,
                      .height = height,
                      .document = next_section_.document_index + 1,
                      .page_in_document = next_section_.page_index + 1,
                      .index = next_index_});
    canvases_.clear();
}

void GraphicsSink::EndPath() {
    if (path_pending_ && Page() != nullptr) {
        PageEvent event{.kind = PageEvent::kPath};
        event.path = {.outline = std::move(outline_),
                      .filled = path_filled_,
                      .fill = has_fill_color_ ? fill_color_ : 0,
                      .fill_alpha = fill_alpha_,
                      .stroked = stroke_pending_,
                      .stroke = std::move(stroke_),
                      .image = std::move(image_),
                      .gradient = std::move(gradient_)};
        Page()->events.push_back(std::move(event));
    }
    outline_.clear();
    path_pending_ = false;
    path_filled_ = false;
    has_fill_color_ = false;
    fill_alpha_ = 255;
    stroke_pending_ = false;
    stroke_ = {};
    image_.reset();
    gradient_.reset();
}

void GraphicsSink::AddPoints(char command, std::initializer_list<XpsPoint> points) {
    last_command_ = command;
    last_command_at_ = Outline().size();
    AppendPoints(Outline(), command, points);
}

void GraphicsSink::ReplaceWithFinePoints(const RoutineCall& call) {
    if (Page() != nullptr) {
        Page()->detailed = true;
    }
    std::string& outline = Outline();
    if (last_command_ == 0 || last_command_at_ > outline.size()) {
        return;
    }
    if (last_command_ == 'C') {
        if (const auto curve = DataAs<XpsCurvePointsRecord>(call)) {
            outline.resize(last_command_at_);
            AppendPoints(outline, 'C', {curve->points[1], curve->points[2], curve->points[3]},
                         true);
        }
    } else if (const auto point = DataAs<XpsPoint>(call)) {
        outline.resize(last_command_at_);
        AppendPoints(outline, last_command_, {*point}, true);
    }
    last_command_ = 0;
}

bool GraphicsSink::TakesGraphic(std::uint32_t code) const {
    return keep_ == Keep::kEverything || !IsOutlineOrPaintRecord(code);
}

void GraphicsSink::Receive(RoutineCall call) {
    switch (call.id) {
        case XPS_ROUTINE_OUT_PAGE_HEADER: {
            const std::optional<PageHeaderRecord> header = DataAs<PageHeaderRecord>(call);
            StartPage(header ? header->width : 0, header ? header->height : 0);
            break;
        }
        case XPS_ROUTINE_OUT_SECTION_KIND:
            // A text-only section sends no page header: its page starts with it, of no size.
            if (call.args[0] == XPS_SECTION_TEXT) {
                StartPage(0, 0);
            }
            break;
        case XPS_ROUTINE_OUT_FONT_NAME:
            fonts_[call.args[0]] = xpscommon::Utf8OfUnits(call.units);
            break;
        case XPS_ROUTINE_OUT_FONT_SELECT: {
            const auto found = fonts_.find(call.args[0]);
            family_ = found == fonts_.end() ? "" : found->second;
            break;
        }
        case XPS_ROUTINE_OUT_CHAR_COLOR:
            color_ = static_cast<std::uint32_t>(call.args[1]);
            break;
        case XPS_ROUTINE_OUT_CHAR_ATTR:
            if (call.args[0] == XPS_CHAR_ATTR_SIZE) {
                size_ = static_cast<double>(call.args[1]);
            } else if (call.args[0] == XPS_CHAR_ATTR_STYLE) {
                (call.args[1] == XPS_STYLE_BOLD ? bold_ : italic_) = call.args[2] != 0;
            }
            break;
        case XPS_ROUTINE_OUT_CHAR:
            if (in_run_) {
                xpscommon::AppendUtf16Unit(static_cast<std::uint16_t>(call.args[0]), pending_unit_,
                                           run_.text);
                ++run_.characters;
            }
            break;
        case XPS_ROUTINE_OUT_SPECIAL_CHAR:
            if (call.args[0] == XPS_SPECIAL_CHAR_RUN_END) {
                xpscommon::FinishUtf16(pending_unit_, run_.text);
            }
            break;
        case XPS_ROUTINE_OUT_GRAPHIC_ATTR:
            if (call.args[0] == XPS_GRAPHIC_FILL_COLOR) {
                if (const auto fill = DataAs<XpsFillColorRecord>(call)) {
                    has_fill_color_ = true;
                    fill_color_ = fill->color;
                }
            } else if (call.args[0] == XPS_GRAPHIC_GLYPH_DETAIL && in_run_) {
                run_.detail = GlyphDetailOf(call);
            } else if (call.args[0] == XPS_GRAPHIC_FILL_OPACITY) {
                std::uint32_t alpha = 255;
                if (call.data.size() >= sizeof(alpha)) {
                    std::memcpy(&alpha, call.data.data(), sizeof(alpha));
                }
                (in_run_ ? run_.alpha : fill_alpha_) = std::min(alpha, 255u);
            } else if (call.args[0] == XPS_GRAPHIC_RUN_BEGIN) {
                in_run_ = true;
            } else if (call.args[0] == XPS_GRAPHIC_RUN_EXTENT) {
                if (const auto end = DataAs<XpsPoint>(call)) {
                    run_.has_end = true;
                    run_.end_x = end->x;
                    run_.end_y = end->y;
                }
            } else if (call.args[0] == XPS_GRAPHIC_RUN_END && in_run_ && Page() != nullptr) {
                xpscommon::FinishUtf16(pending_unit_, run_.text);
                run_.color = color_;
                run_.family = family_;
                run_.size = size_;
                run_.bold = bold_;
                run_.italic = italic_;
                PageEvent event{.kind = PageEvent::kRun};
                event.run = std::move(run_);
                Page()->events.push_back(std::move(event));
                run_ = {};
                in_run_ = false;
            }
            break;
        case XPS_ROUTINE_OUT_GRAPHIC:
            if (std::optional<PageReport> report = PageReportOf(call)) {
                reports_.push_back(*report);
                break;
            }
            if (call.args[0] == XPS_GRAPHIC_PAGE_COUNT) {
                if (const auto count = DataAs<XpsPageCountRecord>(call)) {
                    sequence_pages_ =
                        static_cast<int>(std::min<std::uint32_t>(count->pages, 1 << 30));
                }
                break;
            }
            if (std::optional<PageLink> link = PageLinkOf(call)) {
                if (Page() != nullptr) {
                    Page()->links.push_back(std::move(*link));
                }
                break;
            }
            switch (call.args[0]) {
                case XPS_GRAPHIC_CANVAS_ENTER: {
                    const Matrix matrix = CanvasMatrix(call);
                    canvases_.push_back(canvases_.empty() ? matrix
                                                          : Compose(canvases_.back(), matrix));
                    if (Page() != nullptr) {
                        Page()->events.push_back({.kind = PageEvent::kEnter, .matrix = matrix});
                    }
                    break;
                }
                case XPS_GRAPHIC_CANVAS_LEAVE:
                    if (!canvases_.empty()) {
                        canvases_.pop_back();
                    }
                    if (Page() != nullptr) {
                        Page()->events.push_back({.kind = PageEvent::kLeave});
                    }
                    break;
                case XPS_GRAPHIC_GLYPH_RUN: {
                    const std::optional<XpsGlyphRunRecord> origin = DataAs<XpsGlyphRunRecord>(call);
                    run_ = {.x = origin ? origin->x : 0.0,
                            .y = origin ? origin->y : 0.0,
                            .canvas = canvases_.empty() ? Matrix{} : canvases_.back()};
                    break;
                }
                case XPS_GRAPHIC_PATH_BEGIN:
                    outline_.clear();
                    break;
                case XPS_GRAPHIC_MOVE_TO:
                case XPS_GRAPHIC_LINE_TO:
                    if (const auto point = DataAs<XpsPoint>(call)) {
                        AddPoints(call.args[0] == XPS_GRAPHIC_MOVE_TO ? 'M' : 'L', {*point});
                    }
                    break;
                case XPS_GRAPHIC_CURVE_POINTS:
                    // The start is the current point already.
                    if (const auto curve = DataAs<XpsCurvePointsRecord>(call)) {
                        AddPoints('C', {curve->points[1], curve->points[2], curve->points[3]});
                    }
                    break;
                case XPS_GRAPHIC_FINE_POINTS:
                    ReplaceWithFinePoints(call);
                    break;
                case XPS_GRAPHIC_FIGURE_CLOSE:
                    Outline() += "Z ";
                    last_command_ = 0;
                    break;
                case XPS_GRAPHIC_CLIP_BEGIN:
                    EndPath();
                    in_clip_ = true;
                    clip_outline_.clear();
                    break;
                case XPS_GRAPHIC_CLIP_END:
                    in_clip_ = false;
                    if (Page() != nullptr) {
                        PageEvent event{.kind = PageEvent::kClipEnter};
                        event.path.outline = std::move(clip_outline_);
                        Page()->events.push_back(std::move(event));
                    }
                    clip_outline_.clear();
                    break;
                case XPS_GRAPHIC_CLIP_LEAVE:
                    EndPath();
                    if (Page() != nullptr) {
                        Page()->events.push_back({.kind = PageEvent::kClipLeave});
                    }
                    break;
                case XPS_GRAPHIC_GRADIENT_FILL:
                    gradient_ = GradientFillOf(call);
                    break;
                case XPS_GRAPHIC_IMAGE_FILL:
                    image_ = ImageFillOf(call);
                    break;
                case XPS_GRAPHIC_STROKE:
                    stroke_pending_ = true;
                    stroke_ = StrokeOf(call);
                    break;
                case XPS_GRAPHIC_PATH_END:
                    path_pending_ = true;
                    break;
                case XPS_GRAPHIC_FILL:
                    path_filled_ = true;
                    break;
                default:
                    break;
            }
            break;
        case XPS_ROUTINE_OUT_BREAK:
            last_break_ = static_cast<std::uint32_t>(call.args[0]);
            EndPath();
            break;
        default:
            break;
    }
}

void GraphicsSink::ReceiveChar(std::uint16_t character) {
    if (in_run_) {
        xpscommon::AppendUtf16Unit(character, pending_unit_, run_.text);
        ++run_.characters;
    }
}

void GraphicsSink::FinishPages() {
    if (page_done_ && !pages_.empty()) {
        page_done_(std::move(pages_.back()));
        pages_.clear();
    }
}

void GraphicsSink::SectionStarts(const PositionRecord& position, int index) {
    next_section_ = position;
    next_index_ = index;
}

std::uint32_t GraphicsSink::TakeLastBreak() { return std::exchange(last_break_, 0); }

}  // namespace xpshost
