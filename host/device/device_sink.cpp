/*
 * Turns the filter's routine calls and graphics records into calls on a PageDevice: pages, runs of
 * text, paths, clips, masks, canvases, links and reports. A run is gathered in run_ and handed
 * over at its end record, while a path's outline and paint wait until a break, clip or mask record
 * sends them through EndPath. Records are copied out of their byte blocks, and the counts they
 * carry are held against the bytes present. The order of records matters, since the page, canvas,
 * mask and run state that one record sets is read by those after it.
 */
#include "device/device_sink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/text_characters.h"
#include "xpscommon/utf.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/routines.h"

namespace xpshost {
namespace {

// A fraction word: numerator (signed, high half) over denominator (low half).
double Fraction(std::uint32_t word) {
    // The cast brings back the sign of the high half: 0x00030002 gives 3 / 2 = 1.5, and 0xFFFF0002
    // gives -1 / 2 = -0.5. A zero denominator gives 0 instead of a division by zero.
    const auto numerator = static_cast<std::int16_t>(word >> 16);
    const std::uint32_t denominator = word & 0xFFFF;
    return denominator == 0 ? 0.0 : static_cast<double>(numerator) / denominator;
}

// The canvas-enter record's matrix: m11, m22, then m21 and m12 when the mask says so.
Matrix CanvasMatrix(std::span<const std::uint8_t> data) {
    // A block shorter than the record gives a default Matrix. The two mixed terms are read only
    // when their mask bits are set, and count as 0 otherwise.
    const std::optional<XpsCanvasEnterRecord> record = RecordAs<XpsCanvasEnterRecord>(data);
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

// The stroke record: its fixed part and the dash lengths after it.
StrokeStyle StrokeOf(std::span<const std::uint8_t> data) {
    StrokeStyle style;
    const std::optional<XpsStrokeRecord> record = RecordAs<XpsStrokeRecord>(data);
    if (!record) {
        return style;
    }
    // Lengths arrive as integers in fine units and are divided down to page units here; the caps
    // and the join pass through as sent.
    style = {.color = record->color,
             .alpha = record->alpha,
             .width = static_cast<double>(record->thickness) / XPS_FINE_UNITS,
             .start_cap = record->start_cap,
             .end_cap = record->end_cap,
             .dash_cap = record->dash_cap,
             .join = record->line_join,
             .miter_limit = static_cast<double>(record->miter_limit) / XPS_FINE_UNITS,
             .dash_offset = static_cast<double>(record->dash_offset) / XPS_FINE_UNITS};
    // The count in the record is cut to the whole 4-byte lengths that follow it: a count of 5 with
    // 10 bytes left gives 2 dashes. The subtraction can't wrap, because RecordAs has already
    // checked the size.
    const std::size_t dashes =
        std::min<std::size_t>(record->dash_count, (data.size() - sizeof(XpsStrokeRecord)) / 4);
    for (std::size_t i = 0; i < dashes; ++i) {
        std::int32_t length = 0;
        std::memcpy(&length, data.data() + sizeof(XpsStrokeRecord) + 4 * i, 4);
        style.dashes.push_back(static_cast<double>(length) / XPS_FINE_UNITS);
    }
    return style;
}

Matrix MatrixOf(const double (&m)[6]) {
    return {.a = m[0], .b = m[1], .c = m[2], .d = m[3], .e = m[4], .f = m[5]};
}

// The glyph-detail record: the run's glyphs and its font part's name.
std::optional<GlyphDetail> GlyphDetailOf(std::span<const std::uint8_t> data) {
    const std::optional<XpsGlyphDetailRecord> record = RecordAs<XpsGlyphDetailRecord>(data);
    if (!record) {
        return std::nullopt;
    }
    // The block holds the fixed part, then the glyphs, then the name. Unlike dashes and gradient
    // stops, which are cut to what fits, a block too short for its counts gives no detail at all.
    const std::size_t glyph_bytes = std::size_t{record->glyph_count} * sizeof(XpsGlyphPlacement);
    const std::size_t available = data.size() - sizeof(XpsGlyphDetailRecord);
    // The glyphs are checked first, so that `available - glyph_bytes` can't wrap below zero when
    // the name is checked.
    if (glyph_bytes > available || record->name_bytes > available - glyph_bytes) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const char*>(data.data());
    // The name starts right after the last glyph and is as long as name_bytes says; no final zero
    // is looked for.
    GlyphDetail detail{
        .font = std::string(bytes + sizeof(XpsGlyphDetailRecord) + glyph_bytes, record->name_bytes),
        .em_size = record->em_size,
        .transform = MatrixOf(record->transform),
        .flags = record->flags};
    for (std::uint32_t i = 0; i < record->glyph_count; ++i) {
        XpsGlyphPlacement placed{};
        // Copied out, as the placement's place in the byte block need not be aligned for its type.
        std::memcpy(&placed, bytes + sizeof(XpsGlyphDetailRecord) + i * sizeof(placed),
                    sizeof(placed));
        detail.glyphs.push_back({placed.glyph, placed.x, placed.y});
    }
    return detail;
}

// The gradient-fill record and its stops.
std::optional<GradientFill> GradientFillOf(std::span<const std::uint8_t> data) {
    const std::optional<XpsGradientFillRecord> record = RecordAs<XpsGradientFillRecord>(data);
    if (!record) {
        return std::nullopt;
    }
    GradientFill fill{.radial = record->radial != 0,
                      .absolute = record->absolute != 0,
                      .spread = record->spread,
                      .transform = MatrixOf(record->transform)};
    std::copy(std::begin(record->points), std::end(record->points), fill.points);
    // Stops beyond the end of the block are dropped, and the fill keeps those that are whole.
    const std::size_t stops =
        std::min<std::size_t>(record->stop_count, (data.size() - sizeof(XpsGradientFillRecord)) /
                                                      sizeof(XpsGradientStop));
    for (std::size_t i = 0; i < stops; ++i) {
        XpsGradientStop stop{};
        std::memcpy(&stop, data.data() + sizeof(XpsGradientFillRecord) + i * sizeof(stop),
                    sizeof(stop));
        // Alpha is capped at 255, so a sent value of 300 is taken as opaque.
        fill.stops.push_back({stop.offset, stop.color, std::min(stop.alpha, 255u)});
    }
    return fill;
}

// The image-fill record: its placement and the part's name after it.
std::optional<ImageFill> ImageFillOf(std::span<const std::uint8_t> data) {
    const std::optional<XpsImageFillRecord> record = RecordAs<XpsImageFillRecord>(data);
    // The record is tested before its name_bytes is read. A name that runs past the block rejects
    // the whole fill, not just the name.
    if (!record || data.size() - sizeof(XpsImageFillRecord) < record->name_bytes) {
        return std::nullopt;
    }
    ImageFill fill{
        .name = std::string(reinterpret_cast<const char*>(data.data()) + sizeof(XpsImageFillRecord),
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

// A point the filter sent in whole page units, in fine units.
FinePoint Fine(XpsPoint point) {
    // Widened to 64 bits before the multiplication, so that a large coordinate does not overflow
    // 32-bit arithmetic.
    return {std::int64_t{point.x} * XPS_FINE_UNITS, std::int64_t{point.y} * XPS_FINE_UNITS};
}

// A point the filter sent in fine units already (a packed outline's).
FinePoint FineAsSent(XpsPoint point) { return {point.x, point.y}; }

// The XpsPoint at `index` of a block of them; the block holds it.
XpsPoint PointAt(std::span<const std::uint8_t> data, std::size_t index) {
    // Does no bounds check of its own: callers make sure that `index` lies within the block.
    XpsPoint point{};
    std::memcpy(&point, data.data() + index * sizeof(point), sizeof(point));
    return point;
}

}  // namespace

// The result applies `inner` first and `outer` after it, so the order of arguments matters. With
// an outer scale of 2 and offset e of 3, an inner offset e of 5 becomes 2 * 5 + 3 = 13.
Matrix Compose(const Matrix& outer, const Matrix& inner) {
    return {.a = outer.a * inner.a + outer.c * inner.b,
            .b = outer.b * inner.a + outer.d * inner.b,
            .c = outer.a * inner.c + outer.c * inner.d,
            .d = outer.b * inner.c + outer.d * inner.d,
            .e = outer.a * inner.e + outer.c * inner.f + outer.e,
            .f = outer.b * inner.e + outer.d * inner.f + outer.f};
}

Matrix Inverse(const Matrix& m) {
    const double determinant = m.a * m.d - m.b * m.c;
    // A matrix that flattens the plane, or whose determinant is infinite or NaN, has no usable
    // inverse; the caller gets a default Matrix and no sign of it.
    if (determinant == 0 || !std::isfinite(determinant)) {
        return {};
    }
    // The offset is undone along with the scale: for a = d = 2, e = 6 and the rest 0, the
    // determinant is 4, a becomes 2 / 4 = 0.5 and e becomes -2 * 6 / 4 = -3.
    return {m.d / determinant,
            -m.b / determinant,
            -m.c / determinant,
            m.a / determinant,
            (m.c * m.f - m.d * m.e) / determinant,
            (m.b * m.e - m.a * m.f) / determinant};
}

void DeviceSink::OutlineBuffer::Clear() {
    commands.clear();
    points.clear();
}

void DeviceSink::OutlineBuffer::Add(char command, std::span<const FinePoint> added) {
    // Commands and points are kept apart, so a reader must take the points by command: one for 'M'
    // and 'L', three for 'C', none for 'Z'.
    commands.push_back(command);
    points.insert(points.end(), added.begin(), added.end());
}

// The device is asked once what it uses; the answer kept here rules which records are taken and
// whether glyph details are decoded.
DeviceSink::DeviceSink(PageDevice& device) : device_(device), uses_(device.Using()) {}

bool DeviceSink::TakesGraphic(std::uint32_t code) const {
    // A device that does not use outlines is spared the outline and paint records; all other
    // records are taken for every device.
    return (uses_ & PageDevice::kOutlines) != 0 || !IsOutlineOrPaintRecord(code);
}

void DeviceSink::SectionStarts(const PositionRecord& position, int index) {
    // Only kept for now: the page itself begins when its header or a text section kind arrives,
    // and BeginPage then reads these.
    next_section_ = position;
    next_index_ = index;
}

void DeviceSink::BeginPage(int width, int height) {
    // Closes a page that had no break of its own, so the device never gets two page begins without
    // an end between them.
    EndPage();
    page_open_ = true;
    element_ = 0;
    // Canvases or masks left open on the page before must not place or mask anything on this one.
    canvases_.clear();
    masks_.clear();
    mask_brush_next_ = false;
    // Document and page indexes in the position record count from 0 and are given to the device
    // from 1; next_index_ is passed as it was received.
    device_.OnPageBegin({.width = width,
                         .height = height,
                         .document = next_section_.document_index + 1,
                         .page_in_document = next_section_.page_index + 1,
                         .index = next_index_});
}

void DeviceSink::EndPage() {
    // The flag makes a second call harmless: a page break followed by Finish still gives one
    // OnPageEnd.
    if (page_open_) {
        page_open_ = false;
        device_.OnPageEnd();
    }
}

// Closes the page that is still open when reading stops before a page or end break.
void DeviceSink::Finish() { EndPage(); }

void DeviceSink::EndPath() {
    // Nothing is drawn unless a path end has been seen on an open page, so breaks and clip records
    // can call this freely.
    if (path_pending_ && page_open_) {
        // The pointers lead to this object's own members, which are reset below; a device can rely
        // on them only during OnPath.
        const PathPaint paint{.filled = path_filled_,
                              .fill = has_fill_color_ ? fill_color_ : 0,
                              .fill_alpha = fill_alpha_,
                              .stroked = stroked_,
                              .stroke = stroked_ ? &stroke_ : nullptr,
                              .image = image_ ? &*image_ : nullptr,
                              .gradient = gradient_ ? &*gradient_ : nullptr,
                              .stroke_image = stroke_image_ ? &*stroke_image_ : nullptr,
                              .stroke_gradient = stroke_gradient_ ? &*stroke_gradient_ : nullptr};
        device_.OnPath(outline_.View(), paint);
    }
    // Reset even when nothing was drawn, or a fill or stroke without a path would colour the next
    // one.
    outline_.Clear();
    path_pending_ = false;
    path_filled_ = false;
    has_fill_color_ = false;
    fill_alpha_ = 255;
    stroked_ = false;
    image_.reset();
    gradient_.reset();
    stroke_image_.reset();
    stroke_gradient_.reset();
}

void DeviceSink::EndRun() {
    // Completes the text first, as a unit may still be waiting in pending_unit_ for its other
    // half.
    xpscommon::FinishUtf16(pending_unit_, run_.text);
    // These are copied at the end of the run, so a colour, font or size sent after the run began
    // still applies to it.
    run_.color = color_;
    run_.family = family_;
    run_.size = size_;
    run_.bold = bold_;
    run_.italic = italic_;
    device_.OnRun(run_);
    // Starts the next run empty, so that name, detail, extent and placement flags don't carry
    // over.
    run_ = {};
    in_run_ = false;
    // The filter sends a run's style simulations only where it has them: they are the run's
    // own, where its colour, font and size are kept for the runs after it.
    bold_ = false;
    italic_ = false;
}

void DeviceSink::AddPoints(char command, std::span<const XpsPoint> points) {
    // Three is the most that one command takes; callers pass one point or three, and a longer span
    // would overrun the array.
    FinePoint fine[3];
    for (std::size_t i = 0; i < points.size(); ++i) {
        fine[i] = Fine(points[i]);
    }
    Buffer().Add(command, {fine, points.size()});
}

void DeviceSink::AddOutline(std::span<const std::uint8_t> data) {
    const std::optional<XpsOutlineRecord> record = RecordAs<XpsOutlineRecord>(data);
    if (!record) {
        return;
    }
    // The commands, padded to a word, then the points; a record that holds fewer is read as
    // far as it goes.
    const std::size_t commands_at = sizeof(XpsOutlineRecord);
    // Cut to the bytes after the fixed part, so the loop below can index the commands directly.
    const std::size_t commands =
        std::min<std::size_t>(record->command_count, data.size() - commands_at);
    // Rounds the command bytes up to a multiple of 4: 5 commands take 8 bytes, and 8 take 8. When
    // the block ends inside the padding, points_at lies past its end and the point count is 0.
    const std::size_t points_at = commands_at + (commands + 3) / 4 * 4;
    const std::size_t points =
        points_at > data.size()
            ? 0
            : std::min<std::size_t>(record->point_count,
                                    (data.size() - points_at) / sizeof(XpsPoint));
    OutlineBuffer& buffer = Buffer();
    // The offset is held to the block's size, because subspan must not be given one beyond it.
    const std::span<const std::uint8_t> point_bytes =
        data.subspan(std::min(points_at, data.size()));
    std::size_t next = 0;
    for (std::size_t c = 0; c < commands; ++c) {
        const std::uint8_t command = data[commands_at + c];
        if (command == XPS_OUTLINE_CLOSE) {
            buffer.Add('Z', {});
            continue;
        }
        // Only a cubic takes three points: two controls and the end. Its start is where the
        // command before it stopped.
        const std::size_t takes = command == XPS_OUTLINE_CUBIC ? 3 : 1;
        // An unknown command or too few points ends the outline, since the points of later
        // commands could no longer be matched; what was added before stays. `next` never exceeds
        // `points`, so the subtraction can't wrap.
        if ((command != XPS_OUTLINE_MOVE && command != XPS_OUTLINE_LINE &&
             command != XPS_OUTLINE_CUBIC) ||
            points - next < takes) {
            break;
        }
        FinePoint fine[3];
        for (std::size_t i = 0; i < takes; ++i) {
            fine[i] = FineAsSent(PointAt(point_bytes, next + i));
        }
        buffer.Add(command == XPS_OUTLINE_CUBIC  ? 'C'
                   : command == XPS_OUTLINE_MOVE ? 'M'
                                                 : 'L',
                   {fine, takes});
        next += takes;
    }
}

void DeviceSink::Receive(RoutineCall call) {
    switch (call.id) {
        case XPS_ROUTINE_OUT_PAGE_HEADER: {
            const std::optional<PageHeaderRecord> header = DataAs<PageHeaderRecord>(call);
            // A header too short to read still begins a page, with size 0 by 0, so that the
            // content after it has a page to go to.
            BeginPage(header ? header->width : 0, header ? header->height : 0);
            break;
        }
        case XPS_ROUTINE_OUT_SECTION_KIND:
            // A text-only section sends no page header: its page starts with it, of no size.
            if (call.args[0] == XPS_SECTION_TEXT) {
                BeginPage(0, 0);
            }
            break;
        case XPS_ROUTINE_OUT_FONT_NAME:
            // A font ID sent again replaces its name; runs already handed over keep the old one.
            fonts_[call.args[0]] = xpscommon::Utf8OfUnits(call.units);
            break;
        case XPS_ROUTINE_OUT_DOC_PROPERTY:
            device_.OnDocumentProperty(call.args[0], xpscommon::Utf8OfUnits(call.units));
            break;
        case XPS_ROUTINE_OUT_FONT_SELECT: {
            // An ID with no name sent gives an empty family, rather than leaving the family of the
            // font selected before.
            const auto found = fonts_.find(call.args[0]);
            family_ = found == fonts_.end() ? "" : found->second;
            break;
        }
        case XPS_ROUTINE_OUT_CHAR_COLOR:
            color_ = static_cast<std::uint32_t>(call.args[1]);
            break;
        case XPS_ROUTINE_OUT_CHAR_ATTR:
            // Size and style are taken at any time and wait for EndRun, while placement and
            // unreadable text are written to the run itself and so count only inside one. Any
            // style other than bold sets italic.
            if (call.args[0] == XPS_CHAR_ATTR_SIZE) {
                size_ = static_cast<double>(call.args[1]);
            } else if (call.args[0] == XPS_CHAR_ATTR_STYLE) {
                (call.args[1] == XPS_STYLE_BOLD ? bold_ : italic_) = call.args[2] != 0;
            } else if (call.args[0] == XPS_CHAR_ATTR_PLACEMENT && in_run_) {
                run_.drawn_over_previous = call.args[1] == XPS_PLACEMENT_OVER_PREVIOUS;
                run_.after_gap = call.args[1] == XPS_PLACEMENT_WORD_GAP ||
                                 call.args[1] == XPS_PLACEMENT_WIDE_GAP;
            } else if (call.args[0] == XPS_CHAR_ATTR_TEXT_UNREADABLE && in_run_) {
                run_.text_unreadable = true;
            }
            break;
        case XPS_ROUTINE_OUT_CHAR:
            ReceiveChar(static_cast<std::uint16_t>(call.args[0]));
            break;
        case XPS_ROUTINE_OUT_SPECIAL_CHAR:
            // Only completes the text; the run is handed over later, at its end record, which may
            // still follow other attributes.
            if (call.args[0] == XPS_SPECIAL_CHAR_RUN_END) {
                xpscommon::FinishUtf16(pending_unit_, run_.text);
            }
            break;
        case XPS_ROUTINE_OUT_BREAK:
            // Has to come before EndPage, because a pending path is drawn only while its page is
            // open.
            EndPath();
            if (call.args[0] == XPS_BREAK_PAGE || call.args[0] == XPS_BREAK_END) {
                EndPage();
            } else if (call.args[0] == XPS_BREAK_ELEMENT ||
                       call.args[0] == XPS_BREAK_TEXT_ELEMENT) {
                // Counts elements within the page from 0; a run takes the number in force when it
                // begins.
                ++element_;
            }
            break;
        default:
            break;
    }
}

void DeviceSink::ReceiveChar(std::uint16_t character) {
    // Mapped before units are joined: 0x0085 becomes 0x2026, while 0x0001 gives 0 and is dropped.
    // Surrogates pass unchanged and are paired in AppendUtf16Unit.
    const std::uint16_t taken = TextCharacter(character);
    if (in_run_ && taken != 0) {
        xpscommon::AppendUtf16Unit(taken, pending_unit_, run_.text);
        // Counts the units taken, so a character sent as a surrogate pair adds two.
        ++run_.characters;
    }
}

void DeviceSink::ReceiveGraphicAttr(std::uint32_t code, std::span<const std::uint8_t> data) {
    switch (code) {
        case XPS_GRAPHIC_FILL_COLOR:
            if (const auto fill = RecordAs<XpsFillColorRecord>(data)) {
                // Tells a colour that was sent from none at all; EndPath passes 0 for a path
                // without one.
                has_fill_color_ = true;
                fill_color_ = fill->color;
            }
            break;
        case XPS_GRAPHIC_GLYPH_DETAIL:
            // Decoding copies every glyph and the font name, so it is done only for a device that
            // asked for the detail.
            if (in_run_ && (uses_ & PageDevice::kGlyphDetail) != 0) {
                run_.detail = GlyphDetailOf(data);
            }
            break;
        case XPS_GRAPHIC_FILL_OPACITY: {
            // A record too short to hold the word counts as opaque. The value goes to the run
            // while one is open, and otherwise to the path being gathered.
            const std::uint32_t alpha = RecordAs<std::uint32_t>(data).value_or(255);
            (in_run_ ? run_.alpha : fill_alpha_) = std::min(alpha, 255u);
            break;
        }
        case XPS_GRAPHIC_RUN_BEGIN:
            // Must follow the glyph-run record: that one replaces run_ whole and would wipe the
            // element number set here.
            in_run_ = true;
            run_.element = element_;
            break;
        case XPS_GRAPHIC_ELEMENT_NAME:
            if (in_run_) {
                run_.name.assign(data.begin(), data.end());
            }
            break;
        case XPS_GRAPHIC_RUN_EXTENT:
            if (const auto end = RecordAs<XpsPoint>(data)) {
                // Marks the end point as given, so that an end at 0, 0 can be told from a run
                // without one.
                run_.has_end = true;
                run_.end_x = end->x;
                run_.end_y = end->y;
            }
            break;
        case XPS_GRAPHIC_RUN_END:
            if (in_run_ && page_open_) {
                EndRun();
            }
            break;
        default:
            break;
    }
}

void DeviceSink::EnterMask(std::uint32_t code, std::span<const std::uint8_t> data) {
    // Only the decoder that fits the code is run, so at most one of the two holds a value.
    const std::optional<GradientFill> gradient =
        code == XPS_GRAPHIC_GRADIENT_FILL ? GradientFillOf(data) : std::nullopt;
    const std::optional<ImageFill> image =
        code == XPS_GRAPHIC_IMAGE_FILL ? ImageFillOf(data) : std::nullopt;
    // A brush that can't be decoded leaves the mask's entry false, and its leave record then sends
    // nothing to the device.
    if ((gradient || image) && page_open_ && !masks_.empty()) {
        masks_.back() = true;
        // The brush is given the composed matrix of all open canvases, or a default one outside
        // any canvas.
        device_.OnMaskEnter({.gradient = gradient ? &*gradient : nullptr,
                             .image = image ? &*image : nullptr,
                             .canvas = canvases_.empty() ? Matrix{} : canvases_.back()});
    }
}

void DeviceSink::ReceiveGraphic(std::uint32_t code, std::span<const std::uint8_t> data) {
    if (mask_brush_next_) {
        // Only the record right after a mask begin can be its brush. The flag is dropped for any
        // other record, which is then handled as usual.
        mask_brush_next_ = false;
        if (code == XPS_GRAPHIC_GRADIENT_FILL || code == XPS_GRAPHIC_IMAGE_FILL) {
            EnterMask(code, data);
            // Returns even if the brush was unreadable, so that it is not taken below as the fill
            // of the next path.
            return;
        }
    }
    switch (code) {
        case XPS_GRAPHIC_MASK_BEGIN:
            // A path gathered before the mask is drawn outside it.
            EndPath();
            // One entry for each mask keeps nested leaves matched to their begins; it turns true
            // only when the device has been told of the mask.
            masks_.push_back(false);
            mask_brush_next_ = true;
            break;
        case XPS_GRAPHIC_MASK_LEAVE:
            // The last path inside the mask has to be drawn before the device leaves it.
            EndPath();
            if (!masks_.empty()) {
                const bool entered = masks_.back();
                masks_.pop_back();
                if (entered && page_open_) {
                    device_.OnMaskLeave();
                }
            }
            break;
        case XPS_GRAPHIC_PAGE_TEXT_REPORT:
        case XPS_GRAPHIC_PAGE_COLOR_REPORT:
        case XPS_GRAPHIC_PAGE_REPORT:
            // The reader is a member and is given all three kinds of report record. A report is
            // both kept and passed on, whether or not a page is open.
            if (std::optional<PageReport> report = report_reader_.Read(code, data)) {
                reports_.push_back(*report);
                device_.OnPageReport(*report);
            }
            break;
        case XPS_GRAPHIC_OUTLINE_ENTRY:
            if (std::optional<OutlineEntry> entry = OutlineEntryOf(data)) {
                device_.OnOutlineEntry(*entry);
            }
            break;
        case XPS_GRAPHIC_STORY_NODE:
            if (std::optional<StoryNode> node = StoryNodeOf(data); node && page_open_) {
                device_.OnStoryNode(*node);
            }
            break;
        case XPS_GRAPHIC_PAGE_COUNT:
            if (const auto count = RecordAs<XpsPageCountRecord>(data)) {
                // The counts are unsigned 32-bit values; the cap keeps them within int, so
                // 4000000000 becomes 1073741824.
                device_.OnPageCount(
                    static_cast<int>(std::min<std::uint32_t>(count->documents, 1 << 30)),
                    static_cast<int>(std::min<std::uint32_t>(count->pages, 1 << 30)));
            }
            break;
        case XPS_GRAPHIC_LINK:
            if (std::optional<PageLink> link = LinkOf(data); link && page_open_) {
                device_.OnLink(*link);
            }
            break;
        case XPS_GRAPHIC_CANVAS_ENTER: {
            const Matrix matrix = CanvasMatrix(data);
            // The stack holds each canvas composed with those around it, for runs, tiles and masks
            // to copy, whereas the device is given the canvas's own matrix and does the nesting
            // itself.
            canvases_.push_back(canvases_.empty() ? matrix : Compose(canvases_.back(), matrix));
            if (page_open_) {
                device_.OnCanvasEnter(matrix);
            }
            break;
        }
        case XPS_GRAPHIC_VISUAL_TILE:
            if (const auto tile = RecordAs<XpsVisualTileRecord>(data); tile && page_open_) {
                VisualTile visual{.tile_mode = tile->tile_mode,
                                  .canvas = canvases_.empty() ? Matrix{} : canvases_.back(),
                                  .stroke = (tile->flags & XPS_VISUAL_TILE_STROKE) != 0};
                std::copy_n(tile->viewbox, 4, visual.viewbox);
                device_.OnVisualTile(visual);
            }
            break;
        case XPS_GRAPHIC_CANVAS_LEAVE:
            // A leave without a matching enter must not pop an empty vector.
            if (!canvases_.empty()) {
                canvases_.pop_back();
            }
            if (page_open_) {
                device_.OnCanvasLeave();
            }
            break;
        case XPS_GRAPHIC_GLYPH_RUN: {
            const std::optional<XpsGlyphRunRecord> origin = RecordAs<XpsGlyphRunRecord>(data);
            // Replaces all of run_, so this record has to come first of a run's records. The
            // canvas matrix is copied now and stays with the run if the canvas is left before the
            // run ends.
            run_ = {.x = origin ? origin->x : 0.0,
                    .y = origin ? origin->y : 0.0,
                    .canvas = canvases_.empty() ? Matrix{} : canvases_.back()};
            break;
        }
        case XPS_GRAPHIC_PATH_BEGIN:
            outline_.Clear();
            break;
        case XPS_GRAPHIC_MOVE_TO:
        case XPS_GRAPHIC_LINE_TO:
            // A record too short for a point adds nothing, not even the command, so commands and
            // points stay in step.
            if (data.size() >= sizeof(XpsPoint)) {
                const XpsPoint point = PointAt(data, 0);
                AddPoints(code == XPS_GRAPHIC_MOVE_TO ? 'M' : 'L', {&point, 1});
            }
            break;
        case XPS_GRAPHIC_CURVE_POINTS:
            // The start is the current point already.
            if (const auto curve = RecordAs<XpsCurvePointsRecord>(data)) {
                AddPoints('C', {curve->points + 1, 3});
            }
            break;
        case XPS_GRAPHIC_OUTLINE:
            AddOutline(data);
            break;
        case XPS_GRAPHIC_FIGURE_CLOSE:
            Buffer().Add('Z', {});
            break;
        case XPS_GRAPHIC_CLIP_BEGIN:
            // The pending path comes before the clip and must be drawn without it.
            EndPath();
            in_clip_ = true;
            clip_.Clear();
            break;
        case XPS_GRAPHIC_CLIP_END:
            in_clip_ = false;
            if (page_open_) {
                // The view is of clip_, which is cleared right after, so the device has to use or
                // copy it during the call.
                device_.OnClipEnter(clip_.View());
            }
            clip_.Clear();
            break;
        case XPS_GRAPHIC_CLIP_LEAVE:
            // Draws the last path while its clip is still in force.
            EndPath();
            if (page_open_) {
                device_.OnClipLeave();
            }
            break;
        case XPS_GRAPHIC_GRADIENT_FILL:
            // An unreadable record clears the gradient that was there before; of several, the last
            // one counts. The same holds for the three fills below.
            gradient_ = GradientFillOf(data);
            break;
        case XPS_GRAPHIC_GRADIENT_STROKE:
            stroke_gradient_ = GradientFillOf(data);
            break;
        case XPS_GRAPHIC_IMAGE_STROKE:
            stroke_image_ = ImageFillOf(data);
            break;
        case XPS_GRAPHIC_IMAGE_FILL:
            image_ = ImageFillOf(data);
            break;
        case XPS_GRAPHIC_STROKE:
            stroked_ = true;
            // An unreadable record still strokes the path, with the default StrokeStyle.
            stroke_ = StrokeOf(data);
            break;
        case XPS_GRAPHIC_PATH_END:
            // Only marks the path as complete, so that fill and stroke records sent after this one
            // still reach it before EndPath draws.
            path_pending_ = true;
            break;
        case XPS_GRAPHIC_FILL:
            path_filled_ = true;
            break;
        default:
            break;
    }
}

}  // namespace xpshost
