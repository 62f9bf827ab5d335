// Reading order from geometry. Runs are placed on the page (their canvases' matrices applied),
// grouped into lines by baseline and cut into pieces at wide gaps; pieces stacked closely one
// above the other with overlapping extents form a block (a column, a cell, a paragraph); blocks
// are read top to bottom, and blocks side by side left to right (right to left on a page whose
// runs mostly go that way). A run's end is its extent when the filter sent one, else an estimate
// from the page's average character width.
#include "outputs/layout.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "outputs/json.h"
#include "outputs/structure_json.h"
#include "xpscommon/unicode.h"
#include "xpscommon/utf.h"

namespace xpshost {
namespace {

// Lines of a block stand at most this far apart, top of one to bottom of the other.
constexpr double kBlockLeadingEms = 0.9;
// A gutter: text after a gap starts within kAlignedEms of where text starts on at least
// kAlignedLines other lines among the kGutterLines above and below.
constexpr double kAlignedEms = 0.15;
constexpr std::size_t kAlignedLines = 3;
constexpr std::size_t kGutterLines = 6;
// ... the text before the gap on those lines ending at most this far before the gutter's end.
constexpr double kGutterEms = 2.5;

// A run placed on its page: origin, end and size in page coordinates.
struct PlacedRun {
    double x;
    double y;
    double end_x;  // the extent's end, or the estimate's
    double size;
    bool measured;  // the end is the run's extent
    bool right_to_left;
    const GlyphRun* run;
    double Left() const { return std::min(x, end_x); }
    double Right() const { return std::max(x, end_x); }
};

// Runs of one baseline, left to right, without a wide gap between them.
struct Piece {
    std::vector<PlacedRun> runs;
    double left = 0;
    double right = 0;
    double baseline = 0;
    double size = 0;
    double Top() const { return baseline - 0.8 * size; }
    double Bottom() const { return baseline + 0.2 * size; }
};

struct Block {
    std::vector<const Piece*> pieces;
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
};

double PageSize(const GlyphRun& run) {
    const double scale = std::hypot(run.canvas.c, run.canvas.d);
    return (run.size > 0 ? run.size : 12) * (scale > 0 ? scale : 1);
}

void ToPage(const Matrix& m, double x, double y, double* page_x, double* page_y) {
    *page_x = m.a * x + m.c * y + m.e;
    *page_y = m.b * x + m.d * y + m.f;
}

// The page's average character width in ems, measured where a run that ends in a space is
// followed by another on its line: there the next run's start is the first run's end. For
// runs that come without an extent.
double CharacterWidth(std::vector<PlacedRun> runs) {
    std::stable_sort(runs.begin(), runs.end(), [](const PlacedRun& a, const PlacedRun& b) {
        return a.y < b.y || (a.y == b.y && a.x < b.x);
    });
    std::vector<double> widths;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        const PlacedRun& a = runs[i - 1];
        if (a.y == runs[i].y && a.run->text.back() == ' ' && a.run->characters > 0 && a.size > 0) {
            widths.push_back((runs[i].x - a.x) / (a.size * a.run->characters));
        }
    }
    if (widths.size() < 3) {
        return 0.4;  // a little under half an em, as most text faces average
    }
    const auto middle = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
    std::nth_element(widths.begin(), middle, widths.end());
    return std::clamp(*middle, 0.2, 1.0);
}

std::vector<PlacedRun> PlacedRuns(const LayoutPage& page) {
    std::vector<PlacedRun> runs;
    for (const GlyphRun& run : page.runs) {
        if (run.text.empty()) {
            continue;
        }
        PlacedRun placed{.size = PageSize(run), .measured = run.has_end, .run = &run};
        ToPage(run.canvas, run.x, run.y, &placed.x, &placed.y);
        if (run.has_end) {
            double end_y = 0;
            ToPage(run.canvas, run.end_x, run.end_y, &placed.end_x, &end_y);
            placed.right_to_left = placed.end_x < placed.x;
        }
        runs.push_back(placed);
    }
    const double width = CharacterWidth(runs);
    for (PlacedRun& run : runs) {
        if (!run.measured) {
            run.end_x = run.x + width * run.size * run.run->characters;
        }
    }
    return runs;
}

using BaselineRuns = std::vector<PlacedRun>;

// The page's runs grouped by baseline, top to bottom, each line left to right.
std::vector<BaselineRuns> BaselineLines(std::vector<PlacedRun> runs) {
    std::stable_sort(runs.begin(), runs.end(),
                     [](const PlacedRun& a, const PlacedRun& b) { return a.y < b.y; });
    std::vector<BaselineRuns> lines;
    for (const PlacedRun& run : runs) {
        if (!lines.empty() &&
            std::fabs(run.y - lines.back().front().y) <=
                std::max({run.size, lines.back().front().size, 1.0}) * kSameBaselineEms) {
            lines.back().push_back(run);
        } else {
            lines.push_back({run});
        }
    }
    for (BaselineRuns& line : lines) {
        std::stable_sort(line.begin(), line.end(), [](const PlacedRun& a, const PlacedRun& b) {
            return a.Left() < b.Left();
        });
    }
    return lines;
}

// Where text starts on a line after a gap, and where the text before the gap ends.
struct TextStart {
    double x;
    double after;  // the end of the text before it
};

// Where text starts on each line after a gap.
std::vector<std::vector<TextStart>> TextStarts(const std::vector<BaselineRuns>& lines) {
    std::vector<std::vector<TextStart>> starts(lines.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const BaselineRuns& line = lines[l];
        for (std::size_t i = 1; i < line.size(); ++i) {
            const double em = std::max(line[i].size, line[i - 1].size);
            if (line[i].Left() - line[i - 1].Right() > kSameWordEms * em) {
                starts[l].push_back({line[i].Left(), line[i - 1].Right()});
            }
        }
    }
    return starts;
}

// A gap before a run is a column's gutter when on several lines nearby text starts after a gap
// at the same place, the text before that gap running up to it as in a column of text: columns
// are aligned, words of a paragraph rarely, and table cells seldom fill their column.
bool StartsAColumn(const std::vector<std::vector<TextStart>>& starts, std::size_t line, double x,
                   double em) {
    std::size_t aligned = 0;
    const std::size_t first = line > kGutterLines ? line - kGutterLines : 0;
    const std::size_t last = std::min(starts.size(), line + kGutterLines + 1);
    for (std::size_t l = first; l < last; ++l) {
        if (l != line && std::any_of(starts[l].begin(), starts[l].end(), [&](TextStart start) {
                return std::fabs(start.x - x) <= kAlignedEms * em &&
                       x - start.after <= kGutterEms * em;
            })) {
            ++aligned;
        }
    }
    return aligned >= kAlignedLines;
}

std::vector<Piece> Pieces(const std::vector<PlacedRun>& runs) {
    const std::vector<BaselineRuns> lines = BaselineLines(runs);
    const std::vector<std::vector<TextStart>> starts = TextStarts(lines);
    const auto column_wide = [](const Piece& piece) {
        return piece.right - piece.left >= kColumnEms * piece.size;
    };
    std::vector<Piece> pieces;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        // Cut at gutters, and at wide gaps, which stay cuts where both sides are column-wide.
        std::vector<Piece> parts;
        std::vector<bool> at_gutter;
        for (const PlacedRun& run : lines[l]) {
            const double em = std::max(run.size, parts.empty() ? 0 : parts.back().size);
            const double gap = parts.empty() ? 0 : run.Left() - parts.back().right;
            // A gutter parts columns of text; table cells, narrower, stay in their row.
            const bool gutter = !parts.empty() && gap > kSameWordEms * em &&
                                run.Left() - parts.back().left >= kColumnEms * em &&
                                StartsAColumn(starts, l, run.Left(), em);
            if (parts.empty() || gutter || gap > kWideGapEms * em) {
                parts.push_back({.left = run.Left(), .right = run.Right(), .baseline = run.y});
                at_gutter.push_back(gutter);
            }
            Piece& piece = parts.back();
            piece.left = std::min(piece.left, run.Left());
            piece.right = std::max(piece.right, run.Right());
            piece.size = std::max(piece.size, run.size);
            piece.runs.push_back(run);
        }
        for (std::size_t p = 0; p < parts.size(); ++p) {
            Piece& part = parts[p];
            if (p > 0 && !at_gutter[p] && !(column_wide(pieces.back()) && column_wide(part))) {
                Piece& joined = pieces.back();
                joined.runs.insert(joined.runs.end(), part.runs.begin(), part.runs.end());
                joined.right = std::max(joined.right, part.right);
                joined.size = std::max(joined.size, part.size);
            } else {
                pieces.push_back(std::move(part));
            }
        }
    }
    return pieces;
}

std::vector<Block> Blocks(const std::vector<Piece>& pieces) {
    std::vector<const Piece*> by_top;
    by_top.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        by_top.push_back(&piece);
    }
    std::stable_sort(by_top.begin(), by_top.end(),
                     [](const Piece* a, const Piece* b) { return a->Top() < b->Top(); });
    std::vector<Block> blocks;
    for (const Piece* piece : by_top) {
        Block* best = nullptr;
        for (Block& block : blocks) {
            const Piece& last = *block.pieces.back();
            const double leading = piece->Top() - last.Bottom();
            const bool overlaps = piece->left < block.right && block.left < piece->right;
            const bool close = leading <= kBlockLeadingEms * std::max(piece->size, last.size) &&
                               leading > -0.5 * piece->size;
            if (overlaps && close && (best == nullptr || last.Bottom() > best->bottom)) {
                best = &block;
            }
        }
        if (best == nullptr) {
            blocks.push_back({.pieces = {piece},
                              .left = piece->left,
                              .right = piece->right,
                              .top = piece->Top(),
                              .bottom = piece->Bottom()});
            continue;
        }
        best->pieces.push_back(piece);
        best->left = std::min(best->left, piece->left);
        best->right = std::max(best->right, piece->right);
        best->bottom = std::max(best->bottom, piece->Bottom());
    }
    return blocks;
}

// Blocks in reading order: one that must come before another (above it where their extents
// overlap; beside it, first in the page's direction, where their heights overlap) does.
std::vector<const Block*> ReadingOrder(const std::vector<Block>& blocks, bool right_to_left) {
    const auto precedes = [right_to_left](const Block& a, const Block& b) {
        const bool side_by_side = a.top < b.bottom && b.top < a.bottom;
        if (side_by_side) {
            return right_to_left ? a.right > b.right : a.left < b.left;
        }
        return a.bottom <= b.top && a.left < b.right && b.left < a.right;
    };
    std::vector<const Block*> left;
    left.reserve(blocks.size());
    for (const Block& block : blocks) {
        left.push_back(&block);
    }
    std::stable_sort(left.begin(), left.end(),
                     [](const Block* a, const Block* b) { return a->top < b->top; });
    std::vector<const Block*> order;
    while (!left.empty()) {
        auto next = std::find_if(left.begin(), left.end(), [&](const Block* candidate) {
            return std::none_of(left.begin(), left.end(), [&](const Block* other) {
                return other != candidate && precedes(*other, *candidate);
            });
        });
        if (next == left.end()) {
            next = left.begin();  // blocks that each come first by some rule: the topmost
        }
        order.push_back(*next);
        left.erase(next);
    }
    return order;
}

// The direction a run reads in, from its first strong character: Hebrew, Arabic and their
// neighbours read right to left, letters and digits of the other scripts left to right, and a
// run of neither (punctuation, blanks) takes its direction from the runs around it. `letters`
// counts the characters that tell a line's direction: strong ones, digits aside.
enum class Reads { kLeftToRight, kRightToLeft, kEither };
struct RunDirection {
    Reads reads = Reads::kEither;
    std::size_t right_to_left_letters = 0;
    std::size_t left_to_right_letters = 0;
};

RunDirection DirectionOf(const PlacedRun& run) {
    RunDirection direction;
    const std::string& text = run.run->text;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = xpscommon::DecodeUtf8(text, i);
        const bool right_to_left = xpscommon::IsRightToLeftCharacter(c);
        const bool digit = c >= u'0' && c <= u'9';
        const bool left_to_right =
            !right_to_left && ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                               (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000) || c >= 0x3040);
        direction.right_to_left_letters += right_to_left;
        direction.left_to_right_letters += left_to_right;
        if (direction.reads == Reads::kEither && (right_to_left || left_to_right || digit)) {
            direction.reads = right_to_left ? Reads::kRightToLeft : Reads::kLeftToRight;
        }
    }
    if (direction.reads == Reads::kEither && run.right_to_left) {
        direction.reads = Reads::kRightToLeft;
    }
    return direction;
}

// The direction that blanks at a line's end were laid in, which is the paragraph's: the
// bidirectional algorithm gives a line's leading and trailing blanks the paragraph's level.
std::optional<Reads> LaidDirection(const PlacedRun& run) {
    const std::string& text = run.run->text;
    const bool blank = std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
    if (!blank || !run.measured || std::fabs(run.end_x - run.x) < 0.01 * run.size) {
        return std::nullopt;
    }
    return run.right_to_left ? Reads::kRightToLeft : Reads::kLeftToRight;
}

// A line's runs, given left to right, in the order they are read: the line reads in the
// direction its end blanks were laid in, else right to left when more of its letters do; then, as
// the bidirectional algorithm orders two levels, the runs read against the line's direction keep
// their order among themselves, and a run that reads either way goes with its neighbours when they
// agree, else with the line. Gives the order as indices into `runs`, and whether the line reads
// right to left.
std::vector<std::size_t> ReadingOrderOf(const std::vector<PlacedRun>& runs, bool* right_to_left) {
    std::vector<Reads> reads;
    std::size_t backwards = 0;
    std::size_t forwards = 0;
    for (const PlacedRun& run : runs) {
        const RunDirection direction = DirectionOf(run);
        reads.push_back(direction.reads);
        backwards += direction.right_to_left_letters;
        forwards += direction.left_to_right_letters;
    }
    std::vector<std::size_t> order(runs.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    *right_to_left = false;
    if (std::find(reads.begin(), reads.end(), Reads::kRightToLeft) == reads.end()) {
        return order;
    }
    const Reads line = LaidDirection(runs.front())
                           .value_or(LaidDirection(runs.back())
                                         .value_or(backwards > forwards ? Reads::kRightToLeft
                                                                        : Reads::kLeftToRight));
    *right_to_left = line == Reads::kRightToLeft;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (reads[i] != Reads::kEither) {
            continue;
        }
        std::size_t after = i;
        while (after < reads.size() && reads[after] == Reads::kEither) {
            ++after;
        }
        const Reads before_side = i > 0 ? reads[i - 1] : line;
        const Reads after_side = after < reads.size() ? reads[after] : line;
        for (std::size_t k = i; k < after; ++k) {
            reads[k] = before_side == after_side ? before_side : line;
        }
    }
    if (line == Reads::kRightToLeft) {
        std::reverse(order.begin(), order.end());
    }
    // The runs that read against the line, in a row: their order as drawn, left to right.
    const Reads against = line == Reads::kRightToLeft ? Reads::kLeftToRight : Reads::kRightToLeft;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t end = i;
        while (end < order.size() && reads[order[end]] == against) {
            ++end;
        }
        std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                     order.begin() + static_cast<std::ptrdiff_t>(end));
        i = end == i ? i + 1 : end;
    }
    return order;
}

// What stands between two runs drawn side by side: a tab for a wide gap (a table's next cell),
// a space for a word gap, or nothing.
const char* Separator(const PlacedRun& left, const PlacedRun& right) {
    const double gap = right.Left() - left.Right();
    const double em = std::max(left.size, right.size);
    return gap > kWideGapEms * em ? "\t" : gap > kSameWordEms * em ? " " : "";
}

std::string PieceText(const Piece& piece) {
    const std::vector<PlacedRun>& runs = piece.runs;  // left to right
    bool right_to_left = false;
    const std::vector<std::size_t> order = ReadingOrderOf(runs, &right_to_left);
    std::string text;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string& part = runs[order[i]].run->text;
        if (i > 0) {
            // Runs read one after the other that are drawn apart (where the reading turns into
            // text of the other direction) take the gap on the side the line reads on.
            const std::size_t previous = order[i - 1];
            const std::size_t current = order[i];
            const std::size_t left = std::min(previous, current);
            const bool beside = left + 1 == std::max(previous, current);
            const std::size_t junction = beside          ? left
                                         : right_to_left ? (previous > 0 ? previous - 1 : previous)
                                                         : std::min(previous, runs.size() - 2);
            const char* separator = Separator(runs[junction], runs[junction + 1]);
            const bool blank = text.back() == ' ' || part.front() == ' ';
            if (*separator == '\t' || (*separator == ' ' && !blank)) {
                text += separator;
            }
        }
        text += part;
    }
    return text;
}

struct Line {
    const Piece* piece;  // in the PageLines' pieces
    std::string text;
};

struct PageLines {
    std::vector<Piece> pieces;
    std::vector<Line> lines;  // in reading order
};

PageLines Lines(const LayoutPage& page) {
    const std::vector<PlacedRun> runs = PlacedRuns(page);
    const auto backwards = static_cast<std::size_t>(std::count_if(
        runs.begin(), runs.end(), [](const PlacedRun& run) { return run.right_to_left; }));
    PageLines page_lines{.pieces = Pieces(runs)};
    const std::vector<Block> blocks = Blocks(page_lines.pieces);
    for (const Block* block : ReadingOrder(blocks, backwards * 2 > runs.size())) {
        for (const Piece* piece : block->pieces) {
            page_lines.lines.push_back({piece, PieceText(*piece)});
        }
    }
    return page_lines;
}

double TextSize(const Piece& piece) {
    SizeTally sizes;
    for (const PlacedRun& run : piece.runs) {
        sizes.Add(run.size, run.run->characters);
    }
    return sizes.Most();
}

bool AllBold(const Piece& piece) {
    return std::all_of(piece.runs.begin(), piece.runs.end(),
                       [](const PlacedRun& run) { return run.run->bold; });
}

}  // namespace

void AppendLayoutText(const LayoutPage& page, std::size_t number, std::string& out) {
    if (number > 1) {
        out += '\f';
    }
    for (const Line& line : Lines(page).lines) {
        out += line.text + "\n";
    }
}

std::vector<LayoutLine> LayoutLines(const LayoutPage& page, std::size_t number) {
    const PageLines page_lines = Lines(page);
    std::vector<LayoutLine> lines;
    lines.reserve(page_lines.lines.size());
    for (const Line& line : page_lines.lines) {
        const Piece& piece = *line.piece;
        LayoutLine& out = lines.emplace_back(LayoutLine{.document = page.page.document,
                                                        .page = page.page.page_in_document,
                                                        .index = number,
                                                        .x = piece.left,
                                                        .y = piece.Top(),
                                                        .width = piece.right - piece.left,
                                                        .height = piece.Bottom() - piece.Top(),
                                                        .size = piece.size,
                                                        .text_size = TextSize(piece),
                                                        .bold = AllBold(piece),
                                                        .text = line.text});
        const double box_area = out.width * out.height;
        for (const PageLink& link : page.links) {
            const double across =
                std::min(piece.right, link.x + link.width) - std::max(piece.left, link.x);
            const double down =
                std::min(piece.Bottom(), link.y + link.height) - std::max(piece.Top(), link.y);
            if (across > 0 && down > 0 && box_area > 0 && across * down >= 0.5 * box_area) {
                out.links.push_back(link);
            }
        }
    }
    return lines;
}

void OpenLayoutLineJson(const LayoutLine& line, std::string_view file, JsonWriter& json) {
    json.BeginObject()
        .Key("file")
        .String(file)
        .Key("document")
        .Int(line.document)
        .Key("page")
        .Int(line.page)
        .Key("index")
        .Int(static_cast<std::int64_t>(line.index))
        .Key("x")
        .Number(line.x)
        .Key("y")
        .Number(line.y)
        .Key("width")
        .Number(line.width)
        .Key("height")
        .Number(line.height)
        .Key("size")
        .Number(line.size)
        .Key("text")
        .String(line.text);
    if (!line.links.empty()) {
        json.Key("links").BeginArray();
        for (const PageLink& link : line.links) {
            WriteLink(json, link);
        }
        json.EndArray();
    }
}

void AppendLayoutJson(const LayoutPage& page, std::size_t number, std::string_view file,
                      std::string& out) {
    for (const LayoutLine& line : LayoutLines(page, number)) {
        JsonWriter json(out);
        OpenLayoutLineJson(line, file, json);
        json.EndObject();
        out += '\n';
    }
}

std::string PagesAsLayoutText(const std::vector<LayoutPage>& pages) {
    std::string text;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        AppendLayoutText(pages[p], p + 1, text);
    }
    return text;
}

std::string PagesAsLayoutJson(const std::vector<LayoutPage>& pages, std::string_view file) {
    std::string json;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        AppendLayoutJson(pages[p], p + 1, file, json);
    }
    return json;
}

std::vector<RunPlacement> PlaceRuns(const LayoutPage& page) {
    std::vector<RunPlacement> placements(page.runs.size());
    for (std::size_t i = 0; i < page.runs.size(); ++i) {
        const GlyphRun& run = page.runs[i];
        double x = 0;
        double y = 0;
        ToPage(run.canvas, run.x, run.y, &x, &y);
        placements[i] = {.left = x, .right = x, .baseline = y, .size = PageSize(run)};
    }
    for (const PlacedRun& placed : PlacedRuns(page)) {
        RunPlacement& placement =
            placements[static_cast<std::size_t>(placed.run - page.runs.data())];
        placement.left = placed.Left();
        placement.right = placed.Right();
        placement.measured = placed.measured;
        placement.right_to_left = placed.right_to_left;
    }
    return placements;
}

LineReading ReadLine(const LayoutPage& page, const std::vector<RunPlacement>& placed,
                     std::vector<std::size_t> runs) {
    std::stable_sort(runs.begin(), runs.end(),
                     [&](std::size_t a, std::size_t b) { return placed[a].left < placed[b].left; });
    Piece piece;
    for (const std::size_t r : runs) {
        const RunPlacement& at = placed[r];
        piece.runs.push_back({.x = at.right_to_left ? at.right : at.left,
                              .y = at.baseline,
                              .end_x = at.right_to_left ? at.left : at.right,
                              .size = at.size,
                              .measured = at.measured,
                              .right_to_left = at.right_to_left,
                              .run = &page.runs[r]});
    }
    LineReading reading;
    if (!piece.runs.empty()) {
        reading.text = PieceText(piece);
    }
    for (const PlacedRun& run : piece.runs) {
        const RunDirection direction = DirectionOf(run);
        reading.right_to_left_letters += direction.right_to_left_letters;
        reading.left_to_right_letters += direction.left_to_right_letters;
    }
    return reading;
}

void LayoutDevice::OnPageBegin(const PageStart& page) {
    page_.page = page;
    page_.runs.clear();
    page_.links.clear();
    page_.story.clear();
    page_.images.clear();
    page_.drawn.clear();
    canvases_.clear();
}

void LayoutDevice::OnCanvasEnter(const Matrix& matrix) {
    canvases_.push_back(canvases_.empty() ? matrix : Compose(canvases_.back(), matrix));
}

void LayoutDevice::OnCanvasLeave() {
    if (!canvases_.empty()) {
        canvases_.pop_back();
    }
}

void LayoutDevice::OnPath(const xpshost::Outline& outline, const PathPaint& paint) {
    if (outline.points.empty() || (paint.image == nullptr && !paint.filled && !paint.stroked)) {
        return;
    }
    const Matrix canvas = canvases_.empty() ? Matrix{} : canvases_.back();
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    for (std::size_t i = 0; i < outline.points.size(); ++i) {
        double x = 0;
        double y = 0;
        ToPage(canvas, static_cast<double>(outline.points[i].x) / XPS_FINE_UNITS,
               static_cast<double>(outline.points[i].y) / XPS_FINE_UNITS, &x, &y);
        left = i == 0 ? x : std::min(left, x);
        top = i == 0 ? y : std::min(top, y);
        right = i == 0 ? x : std::max(right, x);
        bottom = i == 0 ? y : std::max(bottom, y);
    }
    PageImage box{.x = left, .y = top, .width = right - left, .height = bottom - top};
    if (paint.image != nullptr) {
        box.name = paint.image->name;
        page_.images.push_back(std::move(box));
    } else if (page_.drawn.size() < kMostDrawnPaths) {
        page_.drawn.push_back(std::move(box));
    }
}

void LayoutDevice::OnRun(const GlyphRun& run) {
    if (run.drawn_over_previous || (run.text_unreadable && !keep_unreadable_)) {
        return;  // its text is the previous run's, or none
    }
    page_.runs.push_back(run);
    page_.runs.back().detail.reset();
}

}  // namespace xpshost
