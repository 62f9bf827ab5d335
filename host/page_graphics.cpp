#include "page_graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "json.h"
#include "text_sink.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/routines.h"

namespace xpshost {
namespace {

enum GraphicCode : std::int64_t {
    kFillColor = 275,
    kCurveBegin = 775,
    kCurveEnd = 776,
    kPathBegin = 778,
    kPathEnd = 779,
    kFigureClose = 780,
    kFill = 781,
    kCanvasEnter = 782,
    kCanvasLeave = 783,
    kGlyphRun = 786,
    kCurvePoints = 787,
    kMoveTo = 791,
    kLineTo = 792,
    kRunBegin = 1024,
    kRunEnd = 1025,
};
constexpr std::int64_t kSizeAttribute = 9;
constexpr std::int64_t kStyleAttribute = 8;
constexpr std::int64_t kRunEndCharacter = 14;

// The 32-bit words of a call's data block, read where they stand.
class Words {
  public:
    explicit Words(const std::vector<std::uint8_t>& data) : data_(data) {}
    std::size_t Size() const { return data_.size() / 4; }
    bool Empty() const { return Size() == 0; }
    std::int32_t operator[](std::size_t index) const {
        std::int32_t word = 0;
        std::memcpy(&word, data_.data() + 4 * index, sizeof(word));
        return word;
    }

  private:
    const std::vector<std::uint8_t>& data_;
};

// A fraction word: numerator (signed, high half) over denominator (low half).
double Fraction(std::int32_t word) {
    const auto bits = static_cast<std::uint32_t>(word);
    const auto numerator = static_cast<std::int16_t>(bits >> 16);
    const std::uint32_t denominator = bits & 0xFFFF;
    return denominator == 0 ? 0.0 : static_cast<double>(numerator) / denominator;
}

// The canvas-enter record's matrix: m11, m22, then m21 and m12 when the mask says so.
Matrix CanvasMatrix(const Words& w) {
    if (w.Size() < 17) {
        return {};
    }
    const auto mask = static_cast<std::uint32_t>(w[7]);
    return {.a = Fraction(w[12]),
            .b = (mask & 0x80) != 0 ? Fraction(w[15]) : 0,
            .c = (mask & 0x40) != 0 ? Fraction(w[14]) : 0,
            .d = Fraction(w[13]),
            .e = static_cast<double>(w[10]),
            .f = static_cast<double>(w[11])};
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", value);
    return text;
}

// "L x y " for one point, "C x1 y1 x2 y2 x3 y3 " for a curve: `command`, then `count` points of
// the words from `first`, as many as there are.
void AppendPoints(std::string& out, char command, const Words& w, std::size_t first,
                  std::size_t count) {
    out += command;
    for (std::size_t i = first; i + 1 < w.Size() && i < first + 2 * count; i += 2) {
        if (i != first) {
            out += ' ';
        }
        AppendInteger(out, w[i]);
        out += ' ';
        AppendInteger(out, w[i + 1]);
    }
    out += ' ';
}

std::string Rgb(std::uint32_t color) {
    char text[8];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF,
                  (color >> 16) & 0xFF);
    return text;
}

std::string XmlText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Control characters are not allowed in XML text.
                out += (static_cast<unsigned char>(c) < 0x20 && c != '\t') ? ' ' : c;
        }
    }
    return out;
}

std::string FontFamily(const std::string& family) {
    if (family.empty()) {
        return "sans-serif";
    }
    return "'" + XmlText(family) + "', sans-serif";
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

void GraphicsSink::EndPath() {
    if (path_pending_ && Page() != nullptr) {
        PageEvent event{.kind = PageEvent::kPath};
        event.path = {.outline = std::move(outline_),
                      .filled = path_filled_,
                      .fill = has_fill_color_ ? fill_color_ : 0};
        Page()->events.push_back(std::move(event));
    }
    outline_.clear();
    path_pending_ = false;
    path_filled_ = false;
    has_fill_color_ = false;
}

void GraphicsSink::Receive(RoutineCall call) {
    const Words w(call.data);
    switch (call.id) {
        case XPS_ROUTINE_OUT_PAGE_HEADER:
            if (page_done_ && !pages_.empty()) {
                page_done_(std::move(pages_.back()));
                pages_.clear();
            }
            pages_.push_back({.width = w.Size() > 4 ? w[3] : 0, .height = w.Size() > 4 ? w[4] : 0});
            canvases_.clear();
            break;
        case XPS_ROUTINE_OUT_FONT_NAME:
            fonts_[call.args[0]] = [&] {
                std::string name;
                std::uint16_t pending = 0;
                for (const std::uint16_t unit : call.units) {
                    AppendUtf16Unit(unit, pending, name);
                }
                FinishUtf16(pending, name);
                return name;
            }();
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
            if (call.args[0] == kSizeAttribute) {
                size_ = static_cast<double>(call.args[1]);
            } else if (call.args[0] == kStyleAttribute) {
                (call.args[1] == 2 ? bold_ : italic_) = call.args[2] != 0;
            }
            break;
        case XPS_ROUTINE_OUT_CHAR:
            if (in_run_) {
                AppendUtf16Unit(static_cast<std::uint16_t>(call.args[0]), pending_unit_, run_.text);
                ++run_.characters;
            }
            break;
        case XPS_ROUTINE_OUT_SPECIAL_CHAR:
            if (call.args[0] == kRunEndCharacter) {
                FinishUtf16(pending_unit_, run_.text);
            }
            break;
        case XPS_ROUTINE_OUT_GRAPHIC_ATTR:
            if (call.args[0] == kFillColor && w.Size() > 1) {
                has_fill_color_ = true;
                fill_color_ = static_cast<std::uint32_t>(w[1]);
            } else if (call.args[0] == kRunBegin) {
                in_run_ = true;
            } else if (call.args[0] == kRunEnd && in_run_ && Page() != nullptr) {
                FinishUtf16(pending_unit_, run_.text);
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
            switch (call.args[0]) {
                case kCanvasEnter: {
                    const Matrix matrix = CanvasMatrix(w);
                    canvases_.push_back(canvases_.empty() ? matrix
                                                          : Compose(canvases_.back(), matrix));
                    if (Page() != nullptr) {
                        Page()->events.push_back({.kind = PageEvent::kEnter, .matrix = matrix});
                    }
                    break;
                }
                case kCanvasLeave:
                    if (!canvases_.empty()) {
                        canvases_.pop_back();
                    }
                    if (Page() != nullptr) {
                        Page()->events.push_back({.kind = PageEvent::kLeave});
                    }
                    break;
                case kGlyphRun:
                    run_ = {.x = w.Empty() ? 0.0 : static_cast<double>(w[0]),
                            .y = w.Size() > 1 ? static_cast<double>(w[1]) : 0.0,
                            .canvas = canvases_.empty() ? Matrix{} : canvases_.back()};
                    break;
                case kPathBegin:
                    outline_.clear();
                    break;
                case kMoveTo:
                    AppendPoints(outline_, 'M', w, 0, 1);
                    break;
                case kLineTo:
                    AppendPoints(outline_, 'L', w, 0, 1);
                    break;
                case kCurvePoints:
                    AppendPoints(outline_, 'C', w, 2, 3);
                    break;
                case kFigureClose:
                    outline_ += "Z ";
                    break;
                case kPathEnd:
                    path_pending_ = true;
                    break;
                case kFill:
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
        AppendUtf16Unit(character, pending_unit_, run_.text);
        ++run_.characters;
    }
}

void GraphicsSink::FinishPages() {
    if (page_done_ && !pages_.empty()) {
        page_done_(std::move(pages_.back()));
        pages_.clear();
    }
}

std::uint32_t GraphicsSink::TakeLastBreak() { return std::exchange(last_break_, 0); }

std::vector<std::string> PagesAsSvg(const std::vector<PageGraphics>& pages) {
    std::vector<std::string> documents;
    documents.reserve(pages.size());
    for (const PageGraphics& page : pages) {
        documents.push_back(PageAsSvg(page));
    }
    return documents;
}

std::string PageAsSvg(const PageGraphics& page) {
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        std::to_string(page.width) + "\" height=\"" + std::to_string(page.height) +
        "\" viewBox=\"0 0 " + std::to_string(page.width) + " " + std::to_string(page.height) +
        "\">\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    int depth = 0;
    for (const PageEvent& event : page.events) {
        switch (event.kind) {
            case PageEvent::kEnter: {
                const Matrix& m = event.matrix;
                svg += "<g transform=\"matrix(" + Number(m.a) + " " + Number(m.b) + " " +
                       Number(m.c) + " " + Number(m.d) + " " + Number(m.e) + " " + Number(m.f) +
                       ")\">\n";
                ++depth;
                break;
            }
            case PageEvent::kLeave:
                if (depth > 0) {
                    svg += "</g>\n";
                    --depth;
                }
                break;
            case PageEvent::kPath:
                svg += "<path d=\"" + event.path.outline + "\" " +
                       (event.path.filled ? "fill=\"" + Rgb(event.path.fill) + "\"/>\n"
                                          : std::string("fill=\"none\" stroke=\"#000000\" "
                                                        "stroke-width=\"1\"/>\n"));
                break;
            case PageEvent::kRun: {
                const GlyphRun& run = event.run;
                svg += "<text x=\"" + Number(run.x) + "\" y=\"" + Number(run.y) +
                       "\" font-family=\"" + FontFamily(run.family) + "\" font-size=\"" +
                       Number(run.size > 0 ? run.size : 12) + "\" fill=\"" + Rgb(run.color) + "\"" +
                       (run.bold ? " font-weight=\"bold\"" : "") +
                       (run.italic ? " font-style=\"italic\"" : "") + " xml:space=\"preserve\">" +
                       XmlText(run.text) + "</text>\n";
                break;
            }
        }
    }
    for (; depth > 0; --depth) {
        svg += "</g>\n";  // canvases still entered at the page's end get no leave record
    }
    return svg + "</svg>\n";
}

namespace {

// A run placed on its page: its origin and size in page coordinates.
struct PlacedRun {
    double x;
    double y;
    double size;
    const GlyphRun* run;
};

using Line = std::vector<PlacedRun>;

std::vector<Line> Lines(const PageGraphics& page) {
    std::vector<PlacedRun> runs;
    for (const PageEvent& event : page.events) {
        if (event.kind != PageEvent::kRun || event.run.text.empty()) {
            continue;
        }
        const GlyphRun& run = event.run;
        const Matrix& m = run.canvas;
        const double scale = std::hypot(m.c, m.d);
        const double size = (run.size > 0 ? run.size : 12) * (scale > 0 ? scale : 1);
        runs.push_back(
            {m.a * run.x + m.c * run.y + m.e, m.b * run.x + m.d * run.y + m.f, size, &run});
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const PlacedRun& a, const PlacedRun& b) { return a.y < b.y; });
    std::vector<Line> lines;
    for (const PlacedRun& run : runs) {
        // Baselines within a third of the larger size are one line.
        if (!lines.empty() && std::fabs(run.y - lines.back().front().y) <=
                                  std::max({run.size, lines.back().front().size, 1.0}) / 3) {
            lines.back().push_back(run);
        } else {
            lines.push_back({run});
        }
    }
    for (Line& line : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const PlacedRun& a, const PlacedRun& b) { return a.x < b.x; });
    }
    return lines;
}

// The page's average character width in ems, measured where a run that ends in a space is
// followed by another on its line: there the next run's start is the first run's end.
double CharacterWidth(const std::vector<Line>& lines) {
    std::vector<double> widths;
    for (const Line& line : lines) {
        for (std::size_t i = 1; i < line.size(); ++i) {
            const PlacedRun& a = line[i - 1];
            if (a.run->text.back() == ' ' && a.run->characters > 0 && a.size > 0) {
                widths.push_back((line[i].x - a.x) / (a.size * a.run->characters));
            }
        }
    }
    if (widths.size() < 3) {
        return 0.4;  // a little under half an em, as most text faces average
    }
    const auto middle = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
    std::nth_element(widths.begin(), middle, widths.end());
    return std::clamp(*middle, 0.2, 1.0);
}

std::string LineText(const Line& line, double character_width) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::string& piece = line[i].run->text;
        if (i > 0) {
            const PlacedRun& previous = line[i - 1];
            const double end =
                previous.x + character_width * previous.size * previous.run->characters;
            // A gap of more than a tenth of an em after the run's estimated end is a space.
            if (text.back() != ' ' && piece.front() != ' ' &&
                line[i].x - end > previous.size / 10) {
                text += ' ';
            }
        }
        text += piece;
    }
    return text;
}

}  // namespace

void AppendLayoutText(const PageGraphics& page, std::size_t number, std::string& out) {
    if (number > 1) {
        out += '\f';
    }
    const std::vector<Line> lines = Lines(page);
    const double width = CharacterWidth(lines);
    for (const Line& line : lines) {
        out += LineText(line, width) + "\n";
    }
}

void AppendLayoutJson(const PageGraphics& page, std::size_t number, std::string& out) {
    const std::vector<Line> lines = Lines(page);
    const double width = CharacterWidth(lines);
    for (const Line& line : lines) {
        out += "{\"page\":" + std::to_string(number) + ",\"x\":" + Number(line.front().x) +
               ",\"y\":" + Number(line.front().y) + ",\"size\":" + Number(line.front().size) +
               ",\"text\":" + JsonString(LineText(line, width)) + "}\n";
    }
}

std::string PagesAsLayoutText(const std::vector<PageGraphics>& pages) {
    std::string text;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        AppendLayoutText(pages[p], p + 1, text);
    }
    return text;
}

std::string PagesAsLayoutJson(const std::vector<PageGraphics>& pages) {
    std::string json;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        AppendLayoutJson(pages[p], p + 1, json);
    }
    return json;
}

}  // namespace xpshost
