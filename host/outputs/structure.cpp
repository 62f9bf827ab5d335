#include "outputs/structure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "outputs/json.h"
#include "xpscommon/utf.h"
#include "xpsfilter/graphics.h"

namespace xpshost {
namespace {

// Rows of a table stand at most this far apart, baseline to baseline.
constexpr double kRowSpacingEms = 2.5;
// A table's columns stand at least this far apart: the gutter no text of its rows crosses.
constexpr double kGutterEms = 0.4;
// A paragraph's lines stand at most this far apart, bottom of one to top of the next, and
// differ in size by this share at most.
constexpr double kParagraphGapEms = 0.5;
constexpr double kSizeChange = 0.05;
// A line this much shorter than its paragraph's widest ends the paragraph.
constexpr double kShortLine = 0.7;
// Text this much larger than the page's body text, and no longer, is a heading; so is a
// little larger text of a line or two, and a bold line among text that is not.
constexpr double kHeadingScale = 1.25;
constexpr std::size_t kMostHeadingBytes = 200;
constexpr double kShortHeadingScale = 1.08;
constexpr std::size_t kMostShortHeadingBytes = 150;
constexpr std::size_t kMostBoldHeadingBytes = 120;
constexpr int kLeastBodyCharacters = 100;
// An image smaller than this each way (a bullet, a rule, an icon) is no figure.
constexpr double kLeastFigureUnits = 24;
// Drawings: paths at most this far apart stand together; those narrower than kThinUnits either
// way are rules or lines, those within kLetterUnits both ways as small as letters.
constexpr double kDrawingGapUnits = 6;
constexpr double kThinUnits = 1.5;
constexpr double kLetterUnits = 20;
constexpr std::size_t kLeastDrawingPaths = 8;
constexpr double kLeastDrawingUnits = 96;
constexpr std::size_t kMostDrawings = 256;
constexpr int kMostDrawingCharacters = 200;
// A figure's or a table's caption is no longer.
constexpr std::size_t kMostCaptionBytes = 400;
constexpr int kMostHeadingLevel = 6;
// A page number stands within this share of the page's height from its top or bottom.
constexpr double kMarginShare = 0.08;

// A box of text on the page, grown to take more.
struct Box {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool empty = true;

    void Add(double x0, double y0, double x1, double y1) {
        if (empty) {
            *this = {.left = x0, .top = y0, .right = x1, .bottom = y1, .empty = false};
            return;
        }
        left = std::min(left, x0);
        top = std::min(top, y0);
        right = std::max(right, x1);
        bottom = std::max(bottom, y1);
    }
    void Add(const RunPlacement& run) {
        Add(run.left, run.baseline - 0.8 * run.size, run.right, run.baseline + 0.2 * run.size);
    }
};

void SetBox(PageElement& element, const Box& box) {
    element.x = box.left;
    element.y = box.top;
    element.width = box.right - box.left;
    element.height = box.bottom - box.top;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string Trimmed(std::string text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

// Joins the next piece of a text: nothing between pieces of one word, a space between words
// and lines, and a hyphen at a line's end undone where the word goes on in a lowercase letter.
void JoinPiece(std::string& text, std::string_view piece, bool same_line, bool word_gap) {
    if (piece.empty()) {
        return;
    }
    if (!text.empty() && !same_line && text.back() == '-' && text.size() >= 2 &&
        std::isalpha(static_cast<unsigned char>(text[text.size() - 2])) != 0 &&
        std::islower(static_cast<unsigned char>(piece.front())) != 0) {
        text.pop_back();
    } else if (!text.empty() && (!same_line || word_gap) && !IsBlank(text.back()) &&
               !IsBlank(piece.front())) {
        text += ' ';
    }
    text += piece;
}

// The text of the page's runs `runs` (indices into the page's runs) read in this order.
std::string RunsText(const std::vector<std::size_t>& runs, const LayoutPage& page,
                     const std::vector<RunPlacement>& placed) {
    std::string text;
    const RunPlacement* previous = nullptr;
    for (const std::size_t r : runs) {
        const RunPlacement& here = placed[r];
        const double em = previous != nullptr ? std::max(previous->size, here.size) : here.size;
        const bool same_line =
            previous != nullptr &&
            std::abs(here.baseline - previous->baseline) <= kSameBaselineEms * em;
        const bool word_gap = same_line && here.left - previous->right > kSameWordEms * em;
        JoinPiece(text, page.runs[r].text, same_line || previous == nullptr, word_gap);
        previous = &here;
    }
    return Trimmed(text);
}

// How many baselines the runs stand on, one after the other.
int Baselines(const std::vector<std::size_t>& runs, const std::vector<RunPlacement>& placed) {
    int lines = 0;
    const RunPlacement* previous = nullptr;
    for (const std::size_t r : runs) {
        const RunPlacement& here = placed[r];
        if (previous == nullptr || std::abs(here.baseline - previous->baseline) >
                                       kSameBaselineEms * std::max(previous->size, here.size)) {
            ++lines;
        }
        previous = &here;
    }
    return lines;
}

// The size most of the runs' characters have.
double TextSize(const std::vector<std::size_t>& runs, const LayoutPage& page,
                const std::vector<RunPlacement>& placed) {
    SizeTally sizes;
    for (const std::size_t r : runs) {
        sizes.Add(placed[r].size, page.runs[r].characters);
    }
    return sizes.Most();
}

Box RunsBox(const std::vector<std::size_t>& runs, const std::vector<RunPlacement>& placed) {
    Box box;
    for (const std::size_t r : runs) {
        box.Add(placed[r]);
    }
    return box;
}

// The links whose area covers half the element's box or more.
void AddLinks(PageElement& element, const LayoutPage& page) {
    const double area = element.width * element.height;
    for (const PageLink& link : page.links) {
        const double across =
            std::min(element.x + element.width, link.x + link.width) - std::max(element.x, link.x);
        const double down = std::min(element.y + element.height, link.y + link.height) -
                            std::max(element.y, link.y);
        if (across > 0 && down > 0 && area > 0 && across * down >= 0.5 * area) {
            element.links.push_back(link);
        }
    }
}

// The columns of a table whose cells stand across `spans` (left, right): the stretches of the
// page that its cells cover, left to right.
std::vector<std::pair<double, double>> ColumnsOf(std::vector<std::pair<double, double>> spans) {
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<double, double>> columns;
    for (const auto& span : spans) {
        if (!columns.empty() && span.first < columns.back().second) {
            columns.back().second = std::max(columns.back().second, span.second);
        } else {
            columns.push_back(span);
        }
    }
    return columns;
}

// The first and last of `columns` that the span (left, right) crosses; (0, 0) for none.
std::pair<int, int> ColumnsCrossed(const std::vector<std::pair<double, double>>& columns,
                                   double left, double right) {
    int from = -1;
    int to = -1;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (left < columns[c].second && right > columns[c].first) {
            from = from < 0 ? static_cast<int>(c) : from;
            to = static_cast<int>(c);
        }
    }
    return from < 0 ? std::pair{0, 0} : std::pair{from, to};
}

// The marker a list item's line starts with ("•", "-", "1.", "a)"), its length in bytes and
// whether it numbers; nothing for a line that starts no item.
struct ListMarker {
    std::size_t bytes = 0;
    bool ordered = false;
};
std::optional<ListMarker> ListMarkerOf(std::string_view text) {
    constexpr std::string_view kBullets[] = {"\u2022", "\u25E6", "\u25AA", "\u25CF", "\u2023",
                                             "\u2013", "\u00B7", "-",      "*",      "\uF0B7"};
    for (const std::string_view bullet : kBullets) {
        if (text.starts_with(bullet) && text.size() > bullet.size() &&
            IsBlank(text[bullet.size()])) {
            return ListMarker{.bytes = bullet.size(), .ordered = false};
        }
    }
    std::size_t digits = 0;
    while (digits < text.size() && digits < 3 &&
           std::isdigit(static_cast<unsigned char>(text[digits])) != 0) {
        ++digits;
    }
    const std::size_t letters =
        digits == 0 && !text.empty() && std::islower(static_cast<unsigned char>(text[0])) != 0 ? 1
                                                                                               : 0;
    const std::size_t head = digits + letters;
    if (head > 0 && head + 1 < text.size() && (text[head] == '.' || text[head] == ')') &&
        IsBlank(text[head + 1])) {
        return ListMarker{.bytes = head + 1, .ordered = digits > 0};
    }
    return std::nullopt;
}

// --- The story route --------------------------------------------------------------------------

bool Gathers(std::uint32_t kind) {
    return kind == XPS_STORY_PARAGRAPH || kind == XPS_STORY_LIST_ITEM || kind == XPS_STORY_CELL ||
           kind == XPS_STORY_FIGURE;
}

struct StoryFrame {
    std::uint32_t kind = 0;
    std::vector<std::size_t> runs;   // a gathering frame's, nested ones' included
    std::vector<std::size_t> loose;  // elements standing in it outside any gathering frame
    // A table's, and the boxes of its cells.
    std::optional<PageElement> table;
    std::vector<std::vector<std::size_t>> cell_runs;
    int row = -1;
    int column = 0;
};

class StoryReader {
  public:
    StoryReader(const LayoutPage& page, const std::vector<RunPlacement>& placed)
        : page_(page), placed_(placed) {
        for (std::size_t r = 0; r < page.runs.size(); ++r) {
            if (page.runs[r].element >= 0) {
                runs_of_element_[page.runs[r].element].push_back(r);
            }
        }
    }

    std::vector<PageElement> Read() {
        for (const StoryNode& node : page_.story) {
            if (node.kind == XPS_STORY_ELEMENT) {
                TakeElement(node.element);
            } else if (node.kind == XPS_STORY_BREAK) {
                // Before the fragment's first element the story comes from another page; after
                // its last, it goes on on another.
                if (elements_.size() == fragment_start_) {
                    continued_ = true;
                }
                break_after_ = elements_.size();
            } else if (!node.end) {
                Open(node);
            } else if (!frames_.empty()) {
                Close();
            }
        }
        while (!frames_.empty()) {
            Close();
        }
        return std::move(elements_);
    }

  private:
    void TakeElement(int element) {
        const auto found = runs_of_element_.find(element);
        if (found == runs_of_element_.end()) {
            return;
        }
        bool gathered = false;
        for (StoryFrame& frame : frames_) {
            if (Gathers(frame.kind)) {
                frame.runs.insert(frame.runs.end(), found->second.begin(), found->second.end());
                gathered = true;
            }
        }
        if (!gathered && !frames_.empty()) {
            std::vector<std::size_t>& loose = frames_.back().loose;
            loose.insert(loose.end(), found->second.begin(), found->second.end());
        }
    }

    void Open(const StoryNode& node) {
        if (!frames_.empty()) {
            FlushLoose(frames_.back());
        }
        StoryFrame frame{.kind = node.kind};
        if (node.kind == XPS_STORY_FRAGMENT) {
            fragment_type_ = node.value;
            fragment_start_ = elements_.size();
            break_after_ = kNoBreak;
        } else if (node.kind == XPS_STORY_TABLE) {
            frame.table = PageElement{.type = ElementType::kTable, .from_story = true};
        } else if (node.kind == XPS_STORY_ROW) {
            if (StoryFrame* table = Innermost(XPS_STORY_TABLE)) {
                ++table->row;
                table->column = 0;
            }
        } else if (node.kind == XPS_STORY_CELL) {
            cell_spans_.push_back({node.row_span, node.column_span});
        }
        frames_.push_back(std::move(frame));
    }

    void Close() {
        StoryFrame frame = std::move(frames_.back());
        frames_.pop_back();
        FlushLoose(frame);
        const bool outermost = std::none_of(frames_.begin(), frames_.end(),
                                            [](const StoryFrame& f) { return Gathers(f.kind); });
        switch (frame.kind) {
            case XPS_STORY_FRAGMENT:
                if (break_after_ == elements_.size() && elements_.size() > fragment_start_) {
                    elements_.back().continues = true;
                }
                continued_ = false;
                break;
            case XPS_STORY_PARAGRAPH:
            case XPS_STORY_LIST_ITEM:
            case XPS_STORY_FIGURE:
                if (outermost) {
                    Emit(frame.kind == XPS_STORY_LIST_ITEM ? ElementType::kListItem
                         : frame.kind == XPS_STORY_FIGURE  ? ElementType::kFigure
                                                           : ContentType(),
                         frame.runs, frame.kind == XPS_STORY_FIGURE);
                    if (frame.kind == XPS_STORY_LIST_ITEM && !elements_.empty()) {
                        TakeMarker(elements_.back());
                    }
                }
                break;
            case XPS_STORY_CELL:
                CloseCell(frame);
                break;
            case XPS_STORY_TABLE:
                if (frame.table && !frame.table->cells.empty()) {
                    EmitTable(frame);
                }
                break;
            default:
                break;
        }
    }

    void CloseCell(const StoryFrame& cell) {
        const auto spans = cell_spans_.empty() ? std::pair{1, 1} : cell_spans_.back();
        if (!cell_spans_.empty()) {
            cell_spans_.pop_back();
        }
        StoryFrame* table = Innermost(XPS_STORY_TABLE);
        if (table == nullptr || !table->table) {
            Emit(ContentType(), cell.runs, false);  // a cell in no table: its text stands
            return;
        }
        const int row = std::max(table->row, 0);
        table->table->cells.push_back({.row = row,
                                       .column = table->column,
                                       .row_span = std::max(spans.first, 1),
                                       .column_span = std::max(spans.second, 1),
                                       .text = RunsText(cell.runs, page_, placed_)});
        table->column += std::max(spans.second, 1);
        table->cell_runs.push_back(cell.runs);
    }

    // A sheet's text above and below its table (a title, a note) comes as rows of one cell:
    // where other rows have several, those at the table's top and bottom are paragraphs of
    // their own, before and after it. A table of one cell is a paragraph too.
    void EmitTable(StoryFrame& frame) {
        PageElement& table = *frame.table;
        if (table.cells.size() == 1 && table.cells[0].row_span == 1 &&
            table.cells[0].column_span == 1) {
            Emit(ContentType(), frame.cell_runs[0], false);
            return;
        }
        const int rows = std::max(frame.row + 1, 1);
        std::vector<int> cells_in_row(static_cast<std::size_t>(rows), 0);
        std::vector<bool> spans_down(static_cast<std::size_t>(rows), false);
        for (const TableCell& cell : table.cells) {
            ++cells_in_row[static_cast<std::size_t>(cell.row)];
            spans_down[static_cast<std::size_t>(cell.row)] =
                spans_down[static_cast<std::size_t>(cell.row)] || cell.row_span > 1;
        }
        const auto lone = [&](int row) {
            return cells_in_row[static_cast<std::size_t>(row)] <= 1 &&
                   !spans_down[static_cast<std::size_t>(row)];
        };
        int first = 0;
        int last = rows - 1;
        if (std::any_of(cells_in_row.begin(), cells_in_row.end(), [](int n) { return n > 1; })) {
            while (lone(first)) {
                ++first;
            }
            while (lone(last)) {
                --last;
            }
        }
        std::vector<TableCell> cells;
        std::vector<std::vector<std::size_t>> cell_runs;
        std::vector<std::size_t> after;
        for (std::size_t c = 0; c < table.cells.size(); ++c) {
            TableCell& cell = table.cells[c];
            if (cell.row < first) {
                Emit(ContentType(), frame.cell_runs[c], false);
            } else if (cell.row > last) {
                after.push_back(c);
            } else {
                cell.row -= first;
                cells.push_back(std::move(cell));
                cell_runs.push_back(std::move(frame.cell_runs[c]));
            }
        }
        table.cells = std::move(cells);
        if (!table.cells.empty()) {
            PlaceCells(table, cell_runs);
            table.rows = last - first + 1;
            Box box;
            for (std::size_t c = 0; c < table.cells.size(); ++c) {
                const TableCell& cell = table.cells[c];
                table.columns = std::max(table.columns, cell.column + cell.column_span);
                table.rows = std::max(table.rows, cell.row + cell.row_span);
                const Box cell_box = RunsBox(cell_runs[c], placed_);
                if (!cell_box.empty) {
                    box.Add(cell_box.left, cell_box.top, cell_box.right, cell_box.bottom);
                }
            }
            SetBox(table, box);
            AddLinks(table, page_);
            elements_.push_back(std::move(table));
        }
        for (const std::size_t c : after) {
            Emit(ContentType(), frame.cell_runs[c], false);
        }
    }

    // Producers leave empty cells out of the story: where every cell has text, the cells take
    // the columns where they stand, as the layout finds them, rather than their count in the
    // row.
    void PlaceCells(PageElement& table,
                    const std::vector<std::vector<std::size_t>>& cell_runs) const {
        std::vector<Box> boxes;
        boxes.reserve(cell_runs.size());
        for (const std::vector<std::size_t>& runs : cell_runs) {
            boxes.push_back(RunsBox(runs, placed_));
        }
        if (std::any_of(boxes.begin(), boxes.end(), [](const Box& box) { return box.empty; })) {
            return;
        }
        // The columns come from rows of several cells: a row of one cell is a title across.
        std::map<int, int> cells_in_row;
        for (const TableCell& cell : table.cells) {
            ++cells_in_row[cell.row];
        }
        std::vector<std::pair<double, double>> spans;
        for (std::size_t c = 0; c < boxes.size(); ++c) {
            if (table.cells[c].column_span == 1 && cells_in_row[table.cells[c].row] > 1) {
                spans.emplace_back(boxes[c].left, boxes[c].right);
            }
        }
        if (spans.empty()) {
            return;
        }
        const std::vector<std::pair<double, double>> columns = ColumnsOf(std::move(spans));
        for (std::size_t c = 0; c < boxes.size(); ++c) {
            const auto [from, to] = ColumnsCrossed(columns, boxes[c].left, boxes[c].right);
            table.cells[c].column = from;
            table.cells[c].column_span = std::max(to - from + 1, table.cells[c].column_span);
        }
    }

    // A list item's marker drawn as its text's start ("•", "3."): a bullet goes, a number
    // stays as the item's number.
    static void TakeMarker(PageElement& item) {
        const std::optional<ListMarker> marker = ListMarkerOf(item.text);
        if (!marker) {
            return;
        }
        const std::string rest = Trimmed(item.text.substr(marker->bytes));
        item.ordered = marker->ordered;
        item.text = marker->ordered ? item.text.substr(0, marker->bytes - 1) + ". " + rest : rest;
    }

    // Elements that stood in a frame outside any paragraph: a paragraph of their own.
    void FlushLoose(StoryFrame& frame) {
        if (!frame.loose.empty()) {
            Emit(ContentType(), frame.loose, false);
            frame.loose.clear();
        }
    }

    ElementType ContentType() const {
        return fragment_type_ == XPS_STORY_FRAGMENT_HEADER   ? ElementType::kHeader
               : fragment_type_ == XPS_STORY_FRAGMENT_FOOTER ? ElementType::kFooter
                                                             : ElementType::kParagraph;
    }

    void Emit(ElementType type, const std::vector<std::size_t>& runs, bool even_empty) {
        PageElement element{.type = type,
                            .text = RunsText(runs, page_, placed_),
                            .size = TextSize(runs, page_, placed_),
                            .from_story = true,
                            .bold = !runs.empty() && std::all_of(runs.begin(), runs.end(),
                                                                 [this](std::size_t r) {
                                                                     return page_.runs[r].bold;
                                                                 }),
                            .lines = Baselines(runs, placed_)};
        if (element.text.empty() && !even_empty) {
            return;
        }
        SetBox(element, RunsBox(runs, placed_));
        AddLinks(element, page_);
        element.continued = std::exchange(continued_, false);
        elements_.push_back(std::move(element));
    }

    StoryFrame* Innermost(std::uint32_t kind) {
        for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
            if (frame->kind == kind) {
                return &*frame;
            }
        }
        return nullptr;
    }

    const LayoutPage& page_;
    const std::vector<RunPlacement>& placed_;
    std::map<int, std::vector<std::size_t>> runs_of_element_;
    std::vector<StoryFrame> frames_;
    std::vector<std::pair<int, int>> cell_spans_;
    std::uint32_t fragment_type_ = XPS_STORY_FRAGMENT_CONTENT;
    static constexpr std::size_t kNoBreak = static_cast<std::size_t>(-1);
    std::size_t fragment_start_ = 0;      // the fragment's first element
    std::size_t break_after_ = kNoBreak;  // the elements before the fragment's last break
    bool continued_ = false;              // the next element goes on from another page
    std::vector<PageElement> elements_;
};

// --- The layout route -------------------------------------------------------------------------

// Runs of one baseline, parted at wide gaps into cells, left to right.
struct BaselineCell {
    std::vector<std::size_t> runs;
    double left = 0;
    double right = 0;
};
struct BaselineLine {
    double baseline = 0;
    double size = 0;
    std::vector<BaselineCell> cells;
};

std::vector<BaselineLine> BaselineLines(const LayoutPage& page,
                                        const std::vector<RunPlacement>& placed) {
    std::vector<std::size_t> order;
    for (std::size_t r = 0; r < page.runs.size(); ++r) {
        if (!page.runs[r].text.empty()) {
            order.push_back(r);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return placed[a].baseline < placed[b].baseline;
    });
    std::vector<std::vector<std::size_t>> groups;
    for (const std::size_t r : order) {
        if (!groups.empty()) {
            const RunPlacement& last = placed[groups.back().back()];
            if (std::abs(placed[r].baseline - last.baseline) <=
                kSameBaselineEms * std::max(last.size, placed[r].size)) {
                groups.back().push_back(r);
                continue;
            }
        }
        groups.push_back({r});
    }
    std::vector<BaselineLine> lines;
    for (std::vector<std::size_t>& group : groups) {
        std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
            return placed[a].left < placed[b].left;
        });
        BaselineLine line{.baseline = placed[group.front()].baseline};
        for (const std::size_t r : group) {
            line.size = std::max(line.size, placed[r].size);
            if (line.cells.empty() ||
                placed[r].left - line.cells.back().right > kWideGapEms * placed[r].size) {
                line.cells.push_back(
                    {.runs = {}, .left = placed[r].left, .right = placed[r].right});
            }
            BaselineCell& cell = line.cells.back();
            cell.runs.push_back(r);
            cell.right = std::max(cell.right, placed[r].right);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

struct FoundTable {
    PageElement element;
    double top = 0;
    double bottom = 0;
    double left = 0;
    double right = 0;
};

// A table's rows: each line's runs parted into cells at the table's gutters.
using TableRows = std::vector<std::vector<BaselineCell>>;

// The table of `rows`: its columns are the stretches of the page that its cells cover, a cell
// spanning those it crosses.
FoundTable MakeTable(const TableRows& rows, const LayoutPage& page,
                     const std::vector<RunPlacement>& placed) {
    std::vector<std::pair<double, double>> spans;
    for (const std::vector<BaselineCell>& row : rows) {
        for (const BaselineCell& cell : row) {
            spans.emplace_back(cell.left, cell.right);
        }
    }
    const std::vector<std::pair<double, double>> columns = ColumnsOf(std::move(spans));
    FoundTable found{.element = {.type = ElementType::kTable}};
    PageElement& table = found.element;
    Box box;
    std::size_t right_to_left = 0;
    std::size_t left_to_right = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (const BaselineCell& cell : rows[r]) {
            const auto [from, to] = ColumnsCrossed(columns, cell.left, cell.right);
            LineReading reading = ReadLine(page, placed, cell.runs);
            right_to_left += reading.right_to_left_letters;
            left_to_right += reading.left_to_right_letters;
            table.cells.push_back({.row = static_cast<int>(r),
                                   .column = from,
                                   .row_span = 1,
                                   .column_span = std::max(to - from + 1, 1),
                                   .text = Trimmed(std::move(reading.text))});
            const Box cell_box = RunsBox(cell.runs, placed);
            box.Add(cell_box.left, cell_box.top, cell_box.right, cell_box.bottom);
        }
    }
    // A table of right-to-left text is read from its rightmost column.
    if (right_to_left > left_to_right) {
        const int last = static_cast<int>(columns.size()) - 1;
        for (TableCell& cell : table.cells) {
            cell.column = last - (cell.column + cell.column_span - 1);
        }
        std::stable_sort(table.cells.begin(), table.cells.end(),
                         [](const TableCell& a, const TableCell& b) {
                             return a.row != b.row ? a.row < b.row : a.column < b.column;
                         });
    }
    table.rows = static_cast<int>(rows.size());
    table.columns = static_cast<int>(columns.size());
    SetBox(table, box);
    AddLinks(table, page);
    found.top = box.top;
    found.bottom = box.bottom;
    found.left = box.left;
    found.right = box.right;
    return found;
}

// Lines of text set in columns: most of their cells as wide as running text is.
bool MostlyColumnsOfText(const TableRows& rows, double em) {
    std::size_t cells = 0;
    std::size_t wide = 0;
    for (const std::vector<BaselineCell>& row : rows) {
        for (const BaselineCell& cell : row) {
            ++cells;
            wide += cell.right - cell.left >= kColumnEms * em ? 1 : 0;
        }
    }
    return 2 * wide >= cells;
}

using Spans = std::vector<std::pair<double, double>>;

// The x stretches that the line's runs cover, merged where they touch.
Spans Coverage(const BaselineLine& line, const std::vector<RunPlacement>& placed) {
    Spans spans;
    for (const BaselineCell& cell : line.cells) {
        for (const std::size_t r : cell.runs) {
            spans.emplace_back(placed[r].left, placed[r].right);
        }
    }
    return ColumnsOf(std::move(spans));
}

// The gaps between stretches at least `least` wide: a table's gutters.
Spans Gutters(const Spans& coverage, double least) {
    Spans gutters;
    for (std::size_t i = 1; i < coverage.size(); ++i) {
        if (coverage[i].first - coverage[i - 1].second >= least) {
            gutters.emplace_back(coverage[i - 1].second, coverage[i].first);
        }
    }
    return gutters;
}

// True if each of `gutters` still holds one of `kept`, which lie within them.
bool KeepsEveryGutter(const Spans& gutters, const Spans& kept) {
    std::size_t k = 0;
    for (const auto& [from, to] : gutters) {
        while (k < kept.size() && kept[k].second <= from) {
            ++k;
        }
        if (k == kept.size() || kept[k].first >= to) {
            return false;
        }
    }
    return true;
}

Spans Merged(Spans a, const Spans& b) {
    a.insert(a.end(), b.begin(), b.end());
    return ColumnsOf(std::move(a));
}

// The line's runs parted at the gutters, left to right.
std::vector<BaselineCell> CellsBetween(const BaselineLine& line, const Spans& gutters,
                                       const std::vector<RunPlacement>& placed) {
    std::vector<BaselineCell> cells;
    std::size_t column = 0;
    for (const BaselineCell& piece : line.cells) {
        for (const std::size_t r : piece.runs) {
            std::size_t at = 0;
            while (at < gutters.size() && placed[r].left >= gutters[at].second - 0.01) {
                ++at;
            }
            if (cells.empty() || at != column) {
                cells.push_back({.runs = {}, .left = placed[r].left, .right = placed[r].right});
                column = at;
            }
            cells.back().runs.push_back(r);
            cells.back().right = std::max(cells.back().right, placed[r].right);
        }
    }
    return cells;
}

// Lines one under the other whose text leaves the same gutters free, as aligned columns do:
// two rows or more, the first and last of two cells or more, the cells not running text.
std::vector<FoundTable> FindTables(const std::vector<BaselineLine>& lines, const LayoutPage& page,
                                   const std::vector<RunPlacement>& placed) {
    constexpr std::size_t kMostRows = 1000;
    std::vector<FoundTable> tables;
    std::size_t l = 0;
    while (l < lines.size()) {
        const double em = lines[l].size > 0 ? lines[l].size : 12;
        Spans coverage = Coverage(lines[l], placed);
        Spans gutters = Gutters(coverage, kGutterEms * em);
        std::size_t last = l;
        while (last + 1 < lines.size() && last - l < kMostRows && !gutters.empty() &&
               lines[last + 1].baseline - lines[last].baseline <=
                   kRowSpacingEms * std::max(lines[last].size, lines[last + 1].size)) {
            const Spans merged = Merged(coverage, Coverage(lines[last + 1], placed));
            const Spans kept = Gutters(merged, kGutterEms * em);
            // Two lines set the gutters; a line that closes one of theirs is no row of the table.
            if (kept.empty() || (last > l && !KeepsEveryGutter(gutters, kept))) {
                break;
            }
            coverage = merged;
            gutters = kept;
            ++last;
        }
        TableRows rows;
        for (std::size_t row = l; row <= last && !gutters.empty(); ++row) {
            rows.push_back(CellsBetween(lines[row], gutters, placed));
        }
        // A row of one cell at either end is text beside the table, not a row of it.
        while (!rows.empty() && rows.back().size() < 2) {
            rows.pop_back();
        }
        std::size_t first = 0;
        while (first < rows.size() && rows[first].size() < 2) {
            ++first;
        }
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(first));
        // Columns of running text hold no table: their lines are passed over together.
        const bool text_columns = rows.size() >= 2 && MostlyColumnsOfText(rows, em);
        if (rows.size() >= 2 && !text_columns) {
            FoundTable table = MakeTable(rows, page, placed);
            if (table.element.columns >= 2) {
                tables.push_back(std::move(table));
                l = last + 1;
                continue;
            }
        }
        l = text_columns ? last + 1 : l + 1;
    }
    return tables;
}

bool InTable(const LayoutLine& line, const std::vector<FoundTable>& tables) {
    const double middle_y = line.y + line.height / 2;
    const double middle_x = line.x + line.width / 2;
    return std::any_of(tables.begin(), tables.end(), [&](const FoundTable& table) {
        return middle_y >= table.top && middle_y <= table.bottom && middle_x >= table.left &&
               middle_x <= table.right;
    });
}

// A line that holds only a page's number ("7", "- 7 -", "Page 7", "7 of 12").
bool IsPageNumberText(std::string_view text) {
    std::string letters;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0 && !IsBlank(c) && c != '-' &&
            c != '/') {
            letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    const bool digits = std::any_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    return digits &&
           (letters.empty() || letters == "page" || letters == "of" || letters == "pageof");
}

// True for text from `y0` to `y1` that stands in a page's top or bottom margin: the page's
// first or last line (its text spans `top` to `bottom`), and within its margins when its
// height is known (graphics mode).
bool InMargin(double y0, double y1, double top, double bottom, double page_height) {
    const bool extreme = y0 <= top + 0.5 || y1 >= bottom - 0.5;
    return extreme && (page_height <= 0 || y1 < kMarginShare * page_height ||
                       y0 > (1 - kMarginShare) * page_height);
}

// Places a table or a figure, which stand where they are drawn, before the first element below
// its top that it shares a column with.
void InsertWhereItStands(std::vector<PageElement>& elements, PageElement placed) {
    const auto at = std::find_if(elements.begin(), elements.end(), [&](const PageElement& e) {
        return e.y > placed.y && e.x < placed.x + placed.width && e.x + e.width > placed.x;
    });
    elements.insert(at, std::move(placed));
}

std::vector<PageElement> LayoutElements(const LayoutPage& page,
                                        const std::vector<RunPlacement>& placed) {
    const std::vector<FoundTable> tables = FindTables(BaselineLines(page, placed), page, placed);
    std::vector<PageElement> elements;
    PageElement* open = nullptr;  // the paragraph or list item lines join
    double open_left = 0;
    double widest = 0;
    std::size_t most_bytes = 0;  // of a line of the open element: its size is that line's
    const LayoutLine* previous = nullptr;
    const std::vector<LayoutLine> lines = LayoutLines(page, 1);
    double top = 0;
    double bottom = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        top = l == 0 ? lines[l].y : std::min(top, lines[l].y);
        bottom =
            l == 0 ? lines[l].y + lines[l].height : std::max(bottom, lines[l].y + lines[l].height);
    }
    for (const LayoutLine& line : lines) {
        if (InTable(line, tables) || Trimmed(line.text).empty()) {
            continue;
        }
        const std::string text = Trimmed(line.text);
        const double em = line.size > 0 ? line.size : 12;
        if (InMargin(line.y, line.y + line.height, top, bottom, page.page.height) &&
            IsPageNumberText(text)) {
            elements.push_back({.type = ElementType::kPageNumber, .text = text});
            SetBox(elements.back(), {.left = line.x,
                                     .top = line.y,
                                     .right = line.x + line.width,
                                     .bottom = line.y + line.height,
                                     .empty = false});
            open = nullptr;
            previous = nullptr;
            continue;
        }
        const std::optional<ListMarker> marker = ListMarkerOf(text);
        bool joins = open != nullptr && previous != nullptr && !marker;
        if (joins) {
            const double gap = line.y - (previous->y + previous->height);
            const double size_change =
                std::abs(line.size - previous->size) / std::max(previous->size, 1.0);
            const bool full = previous->width >= kShortLine * widest;
            // A paragraph goes on at the top of the next column.
            const bool next_column =
                gap < -0.5 * em && line.x > previous->x + 0.5 * widest && widest > 0;
            joins = full && size_change <= kSizeChange && line.bold == previous->bold &&
                    (next_column || (gap >= -0.5 * em && gap <= kParagraphGapEms * em &&
                                     (open->type == ElementType::kListItem
                                          ? line.x > open_left - 0.5 * em
                                          : std::abs(line.x - open_left) <= 2 * em)));
            if (next_column && joins) {
                open_left = line.x;
            }
        }
        if (!joins) {
            elements.push_back({.type = marker ? ElementType::kListItem : ElementType::kParagraph,
                                .bold = line.bold,
                                .ordered = marker && marker->ordered});
            open = &elements.back();
            open_left = line.x;
            widest = 0;
            most_bytes = 0;
            SetBox(*open, {.left = line.x,
                           .top = line.y,
                           .right = line.x + line.width,
                           .bottom = line.y + line.height,
                           .empty = false});
        }
        std::string piece = text;
        if (marker && !joins) {
            piece = Trimmed(text.substr(marker->bytes));
            if (marker->ordered) {
                open->text = text.substr(0, marker->bytes - 1) + ". ";
            }
        }
        for (char& c : piece) {
            c = c == '\t' ? ' ' : c;
        }
        JoinPiece(open->text, piece, false, false);
        open->size = open->lines == 0 || piece.size() > most_bytes ? line.text_size : open->size;
        most_bytes = std::max(most_bytes, piece.size());
        ++open->lines;
        Box box{.left = open->x,
                .top = open->y,
                .right = open->x + open->width,
                .bottom = open->y + open->height,
                .empty = false};
        box.Add(line.x, line.y, line.x + line.width, line.y + line.height);
        SetBox(*open, box);
        widest = std::max(widest, line.width);
        previous = &line;
    }
    for (PageElement& element : elements) {
        AddLinks(element, page);
    }
    for (const FoundTable& table : tables) {
        InsertWhereItStands(elements, table.element);
    }
    return elements;
}

// --- Headings ---------------------------------------------------------------------------------

std::string Normalised(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || (c & 0x80) != 0) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// The page's body size: the size most of its characters have, and their count.
SizeTally BodySizes(const LayoutPage& page, const std::vector<RunPlacement>& placed) {
    SizeTally sizes;
    for (std::size_t r = 0; r < page.runs.size(); ++r) {
        sizes.Add(placed[r].size, page.runs[r].characters);
    }
    return sizes;
}

// Whether the element's level comes from its size.
bool RankedBySize(const PageElement& element) {
    return element.type == ElementType::kHeading && !element.outlined;
}

double Rung(double size) { return std::round(size * 2) / 2; }

// True if most of the page's text at its body size is bold.
bool MostlyBold(const LayoutPage& page, const std::vector<RunPlacement>& placed, double body) {
    int bold = 0;
    int all = 0;
    for (std::size_t r = 0; r < page.runs.size(); ++r) {
        if (std::abs(placed[r].size - body) <= 0.25) {
            all += page.runs[r].characters;
            bold += page.runs[r].bold ? page.runs[r].characters : 0;
        }
    }
    return 2 * bold > all;
}

// A paragraph that stands out from the body text as headings do: much larger, a little
// larger and short, or a bold line without a sentence's end among text that is not bold.
bool LooksLikeHeading(const PageElement& element, double body, bool bold_body, bool weak_cues) {
    const std::size_t bytes = element.text.size();
    if (element.size >= kHeadingScale * body) {
        return bytes <= kMostHeadingBytes;
    }
    const char last = element.text.empty() ? '.' : element.text.back();
    if (!weak_cues || last == '.' || last == ',' || last == ';') {
        return false;
    }
    if (element.size >= kShortHeadingScale * body) {
        return element.lines <= 2 && bytes <= kMostShortHeadingBytes;
    }
    return element.bold && !bold_body && element.lines == 1 && bytes <= kMostBoldHeadingBytes &&
           element.size >= 0.95 * body;
}

void MarkHeadings(std::vector<PageElement>& elements, const LayoutPage& page,
                  const std::vector<RunPlacement>& placed,
                  const std::vector<OutlineEntry>& outline) {
    std::map<std::string, int> outlined;
    for (const OutlineEntry& entry : outline) {
        if (entry.target_document == page.page.document &&
            entry.target_page == page.page.page_in_document) {
            outlined.emplace(Normalised(entry.title), entry.level);
        }
    }
    const SizeTally body_sizes = BodySizes(page, placed);
    const double body = body_sizes.Most();
    const bool bold_body = MostlyBold(page, placed, body);
    // Text a little larger or bold stands out only from enough body text.
    const bool weak_cues = body_sizes.CharactersOfMost() >= kLeastBodyCharacters;
    std::vector<std::pair<std::size_t, double>> large;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        PageElement& element = elements[e];
        if (element.type != ElementType::kParagraph) {
            continue;
        }
        if (const auto found =
                outlined.empty() ? outlined.end() : outlined.find(Normalised(element.text));
            found != outlined.end() && !found->first.empty()) {
            element.type = ElementType::kHeading;
            element.level = std::clamp(found->second, 1, kMostHeadingLevel);
            element.outlined = true;
            continue;
        }
        if (body > 0 && LooksLikeHeading(element, body, bold_body, weak_cues)) {
            large.emplace_back(e, element.size);
        }
    }
    // Levels by size among the page's headings, the largest first.
    std::vector<double> sizes;
    sizes.reserve(large.size());
    for (const auto& [e, size] : large) {
        sizes.push_back(std::round(size * 2) / 2);
    }
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    for (const auto& [e, size] : large) {
        const auto rank = std::find(sizes.begin(), sizes.end(), std::round(size * 2) / 2);
        elements[e].type = ElementType::kHeading;
        elements[e].level = std::min(static_cast<int>(rank - sizes.begin()) + 1, kMostHeadingLevel);
    }
}

// A paragraph that labels a figure or a table: "Figure 3: ...", "Fig. 2. ...", "Table 1 – ...",
// "Table IV" alone; the word, a number (digits, a letter, a roman numeral, "2.1", "3a") and
// then a colon, a full stop, a dash or the end. "Table 3 shows ..." is running text.
bool IsCaptionText(std::string_view text) {
    static constexpr std::string_view kLabels[] = {"figure", "fig.",    "table", "tab.",
                                                   "chart",  "exhibit", "plate", "listing"};
    std::string lower;
    for (const char c : text.substr(0, 12)) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const std::string_view label : kLabels) {
        if (!lower.starts_with(label)) {
            continue;
        }
        std::size_t at = label.size();
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
        const std::size_t number = at;
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) != 0 ||
                                    text[at] == '.' || text[at] == '-')) {
            ++at;
        }
        if (at == number || at - number > 8 || number == label.size()) {
            return false;
        }
        const std::string_view rest = text.substr(at);
        return rest.empty() || rest.starts_with(':') || rest.starts_with(". ") ||
               rest.starts_with(" :") || rest.starts_with(" -") || rest.starts_with(" \u2013") ||
               rest.starts_with(" \u2014") || rest.starts_with("\u2013") ||
               rest.starts_with("\u2014") || text[at - 1] == '.';
    }
    return false;
}

void MarkCaptions(std::vector<PageElement>& elements) {
    for (PageElement& element : elements) {
        if (element.type == ElementType::kParagraph && element.text.size() <= kMostCaptionBytes &&
            IsCaptionText(element.text)) {
            element.type = ElementType::kCaption;
        }
    }
}

bool Touch(const Box& a, const Box& b, double gap) {
    return a.left - gap <= b.right && b.left - gap <= a.right && a.top - gap <= b.bottom &&
           b.top - gap <= a.bottom;
}

// The characters of the page's runs that stand within `box`.
int CharactersWithin(const Box& box, const LayoutPage& page,
                     const std::vector<RunPlacement>& placed) {
    int characters = 0;
    for (std::size_t r = 0; r < page.runs.size(); ++r) {
        const RunPlacement& run = placed[r];
        if (run.left >= box.left && run.right <= box.right && run.baseline >= box.top &&
            run.baseline <= box.bottom) {
            characters += page.runs[r].characters;
        }
    }
    return characters;
}

// The page's drawings: paths that stand together, their boxes at most kDrawingGapUnits apart,
// rules and lines (a table's borders, an underline) and backgrounds (most of the page) aside.
// A drawing is a figure when it holds kLeastDrawingPaths or more and is an inch across at
// least, unless most of its paths are as small as letters (text drawn as shapes) or it holds
// more than kMostDrawingCharacters of text (the boxes and shading a page's text stands on).
std::vector<Box> Drawings(const LayoutPage& page, const std::vector<RunPlacement>& placed) {
    struct Cluster {
        Box box;
        std::size_t paths = 0;
        std::size_t small = 0;
    };
    const double page_area = static_cast<double>(page.page.width) * page.page.height;
    std::vector<Cluster> clusters;
    for (const PageImage& path : page.drawn) {
        if (path.width < kThinUnits || path.height < kThinUnits ||
            (page_area > 0 && path.width * path.height > 0.9 * page_area)) {
            continue;
        }
        const Box box{.left = path.x,
                      .top = path.y,
                      .right = path.x + path.width,
                      .bottom = path.y + path.height,
                      .empty = false};
        const bool small = path.width <= kLetterUnits && path.height <= kLetterUnits;
        auto near = std::find_if(clusters.begin(), clusters.end(), [&](const Cluster& c) {
            return Touch(c.box, box, kDrawingGapUnits);
        });
        if (near == clusters.end()) {
            if (clusters.size() >= kMostDrawings) {
                continue;
            }
            clusters.push_back({.box = box});
            near = clusters.end() - 1;
        }
        near->box.Add(box.left, box.top, box.right, box.bottom);
        ++near->paths;
        near->small += small ? 1 : 0;
    }
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < clusters.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < clusters.size() && !merged; ++j) {
                if (Touch(clusters[i].box, clusters[j].box, kDrawingGapUnits)) {
                    const Box& other = clusters[j].box;
                    clusters[i].box.Add(other.left, other.top, other.right, other.bottom);
                    clusters[i].paths += clusters[j].paths;
                    clusters[i].small += clusters[j].small;
                    clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
    }
    std::vector<Box> drawings;
    for (const Cluster& c : clusters) {
        if (c.paths >= kLeastDrawingPaths && c.box.right - c.box.left >= kLeastDrawingUnits &&
            c.box.bottom - c.box.top >= kLeastDrawingUnits && 10 * c.small < 9 * c.paths &&
            CharactersWithin(c.box, page, placed) <= kMostDrawingCharacters) {
            drawings.push_back(c.box);
        }
    }
    return drawings;
}

// The images the page paints, and its drawings, as figures where they stand; the same image
// drawn at the same place again is one figure.
void AddFigures(std::vector<PageElement>& elements, const LayoutPage& page,
                const std::vector<RunPlacement>& placed) {
    const std::vector<Box> drawings = Drawings(page, placed);
    if (page.images.empty() && drawings.empty()) {
        return;
    }
    std::erase_if(elements, [](const PageElement& e) {
        return e.type == ElementType::kFigure && e.text.empty() && e.image.empty();
    });
    for (const Box& drawing : drawings) {
        PageElement figure{.type = ElementType::kFigure, .drawing = true};
        SetBox(figure, drawing);
        AddLinks(figure, page);
        InsertWhereItStands(elements, std::move(figure));
    }
    std::vector<const PageImage*> shown;
    for (const PageImage& image : page.images) {
        const bool again = std::any_of(shown.begin(), shown.end(), [&](const PageImage* other) {
            return other->name == image.name && std::abs(other->x - image.x) < 0.5 &&
                   std::abs(other->y - image.y) < 0.5;
        });
        if (again || image.width < kLeastFigureUnits || image.height < kLeastFigureUnits) {
            continue;
        }
        shown.push_back(&image);
        PageElement figure{.type = ElementType::kFigure,
                           .x = image.x,
                           .y = image.y,
                           .width = image.width,
                           .height = image.height,
                           .image = image.name};
        AddLinks(figure, page);
        InsertWhereItStands(elements, std::move(figure));
    }
}

// --- Writers ----------------------------------------------------------------------------------

// Text that Markdown reads as text: characters that would start a construct escaped.
std::string MarkdownText(std::string_view text, bool in_table) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool at_start = out.empty();
        if (c == '\\' || c == '`' || c == '*' || c == '_' || c == '[' || c == ']' || c == '<' ||
            (in_table && c == '|') ||
            (at_start && (c == '#' || c == '>' || c == '+' || c == '-'))) {
            out += '\\';
        }
        out += c == '\n' || c == '\t' ? ' ' : c;
    }
    // "1. " at a paragraph's start would make a list.
    const std::size_t digits = out.find_first_not_of("0123456789");
    if (!in_table && digits != std::string::npos && digits > 0 && digits + 1 < out.size() &&
        (out[digits] == '.' || out[digits] == ')') && out[digits + 1] == ' ') {
        out.insert(digits, "\\");
    }
    return out;
}

// A destination of Markdown's links and images: its blanks and parentheses escaped.
std::string MarkdownDestination(std::string_view uri) {
    std::string out;
    for (const char c : uri) {
        out += c == ' '   ? std::string("%20")
               : c == '(' ? std::string("%28")
               : c == ')' ? std::string("%29")
                          : std::string(1, c);
    }
    return out;
}

std::string LinkedMarkdown(const PageElement& element, std::string text) {
    if (element.links.size() == 1 && !element.links.front().uri.empty()) {
        return "[" + text + "](" + MarkdownDestination(element.links.front().uri) + ")";
    }
    return text;
}

void AppendTable(const PageElement& table, std::string& out) {
    std::vector<std::vector<std::string>> grid(
        static_cast<std::size_t>(table.rows),
        std::vector<std::string>(static_cast<std::size_t>(std::max(table.columns, 1))));
    for (const TableCell& cell : table.cells) {
        if (cell.row < table.rows && cell.column < table.columns) {
            grid[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.column)] =
                MarkdownText(cell.text, true);
        }
    }
    for (std::size_t r = 0; r < grid.size(); ++r) {
        out += "|";
        for (const std::string& cell : grid[r]) {
            out += " " + cell + " |";
        }
        out += "\n";
        if (r == 0) {
            out += "|";
            for (std::size_t c = 0; c < grid[r].size(); ++c) {
                out += " --- |";
            }
            out += "\n";
        }
    }
}

// The key under which a header or footer stands on every page: its side, where it stands
// (to 4 units), and its text with the digits aside (page numbers change).
// Elements of the story's flow of text: not the page's furniture, nor the images that stand
// where they are drawn.
bool InFlow(const PageElement& element) {
    return !IsFurniture(element.type) && element.image.empty();
}

std::string FurnitureKey(const PageElement& element, bool at_top) {
    std::string key = at_top ? "T" : "B";
    key += std::to_string(std::lround((at_top ? element.y : element.y + element.height) / 4));
    key += ':';
    // A page's number changes from page to page, but the number of a heading at a page's top
    // tells it apart.
    const bool numbered = !at_top || element.type != ElementType::kHeading;
    for (const char c : element.text) {
        key += numbered && std::isdigit(static_cast<unsigned char>(c)) != 0 ? '#' : c;
    }
    if (!element.image.empty()) {
        key += "\n" + element.image;
    }
    return key;
}

}  // namespace

bool IsFurniture(ElementType type) {
    return type == ElementType::kHeader || type == ElementType::kFooter ||
           type == ElementType::kPageNumber;
}

void JoinAcrossPages(std::vector<PageElement>& before, std::vector<PageElement>& after) {
    const auto joinable = [](const PageElement& element) {
        return element.type == ElementType::kParagraph || element.type == ElementType::kListItem;
    };
    const auto last = std::find_if(before.rbegin(), before.rend(), InFlow);
    const auto first = std::find_if(after.begin(), after.end(), InFlow);
    if (last == before.rend() || first == after.end() || !last->continues || !first->continued ||
        !joinable(*last) || !joinable(*first)) {
        return;
    }
    JoinPiece(last->text, first->text, false, false);
    last->continues = first->continues;
    last->links.insert(last->links.end(), first->links.begin(), first->links.end());
    after.erase(first);
}

bool HasContent(const std::vector<PageElement>& elements) {
    return std::any_of(elements.begin(), elements.end(), InFlow);
}

bool ContinuesOnNextPage(const std::vector<PageElement>& elements) {
    const auto last = std::find_if(elements.rbegin(), elements.rend(), InFlow);
    return last != elements.rend() && last->continues;
}

void FurnitureFinder::Take(const PageStart& page, std::vector<PageElement> elements) {
    held_.push_back({page, std::move(elements)});
    Learn(held_.back());
    if (held_.size() >= kPagesToLearn || learned_) {
        learned_ = true;
        Release();
    }
}

void FurnitureFinder::Finish() { Release(); }

std::vector<std::pair<std::size_t, bool>> FurnitureFinder::Candidates(const HeldPage& held) {
    std::vector<std::pair<std::size_t, bool>> candidates;
    const std::vector<PageElement>& elements = held.elements;
    // Text, and images: a letterhead's logo stands where it stood on the page before.
    const auto counts = [](const PageElement& element) {
        return !element.from_story && element.type != ElementType::kTable && !element.drawing &&
               (!element.text.empty() || !element.image.empty());
    };
    double top = 0;
    double bottom = 0;
    bool any = false;
    for (const PageElement& element : elements) {
        if (counts(element)) {
            top = any ? std::min(top, element.y) : element.y;
            bottom =
                any ? std::max(bottom, element.y + element.height) : element.y + element.height;
            any = true;
        }
    }
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const PageElement& element = elements[e];
        if (counts(element) &&
            InMargin(element.y, element.y + element.height, top, bottom, held.page.height)) {
            candidates.emplace_back(e, element.y <= top + 0.5);
        }
    }
    return candidates;
}

void FurnitureFinder::Learn(const HeldPage& held) {
    for (const auto& [e, at_top] : Candidates(held)) {
        ++pages_of_key_[FurnitureKey(held.elements[e], at_top)];
    }
}

void FurnitureFinder::Release() {
    for (HeldPage& held : held_) {
        for (const auto& [e, at_top] : Candidates(held)) {
            PageElement& element = held.elements[e];
            if (element.type != ElementType::kPageNumber &&
                pages_of_key_[FurnitureKey(element, at_top)] >= 2) {
                element.type = at_top ? ElementType::kHeader : ElementType::kFooter;
            }
        }
        ready_(held.page, held.elements);
    }
    held_.clear();
}

void HeadingLadder::Take(const PageStart& page, std::vector<PageElement> elements) {
    if (page.document != document_) {
        Finish();
        document_ = page.document;
        learned_ = false;
        sizes_.clear();
    }
    held_.push_back({page, std::move(elements)});
    if (learned_ || held_.size() >= kPagesToLearn) {
        Release();
    }
}

void HeadingLadder::Finish() { Release(); }

void HeadingLadder::Learn() {
    std::map<double, int, std::greater<>> headings_of_size;
    double largest_outlined = 0;
    std::size_t headings = 0;
    for (const HeldPage& held : held_) {
        for (const PageElement& element : held.elements) {
            if (RankedBySize(element)) {
                ++headings_of_size[Rung(element.size)];
            }
            if (element.type == ElementType::kHeading) {
                ++headings;
                largest_outlined =
                    element.outlined ? std::max(largest_outlined, element.size) : largest_outlined;
            }
        }
    }
    for (const auto& [size, count] : headings_of_size) {
        sizes_.push_back(size);
    }
    // The title: the first page's first element, the one heading of the largest size, larger
    // than those the outline names too.
    if (held_.empty() || held_.front().page.page_in_document != 1 || headings < 2 ||
        sizes_.empty() || headings_of_size.begin()->second != 1 ||
        sizes_.front() <= Rung(largest_outlined)) {
        return;
    }
    for (PageElement& element : held_.front().elements) {
        if (element.type == ElementType::kHeader || element.type == ElementType::kPageNumber) {
            continue;
        }
        if (RankedBySize(element) && Rung(element.size) == sizes_.front()) {
            element.type = ElementType::kTitle;
            element.level = 1;
            sizes_.erase(sizes_.begin());
        }
        break;
    }
}

int HeadingLadder::LevelOf(double size) const {
    const double rung = Rung(size);
    const auto larger =
        std::count_if(sizes_.begin(), sizes_.end(), [rung](double s) { return s > rung; });
    return std::min(static_cast<int>(larger) + 1, kMostHeadingLevel);
}

void HeadingLadder::Release() {
    if (!learned_ && !held_.empty()) {
        Learn();
        learned_ = true;
    }
    for (HeldPage& held : held_) {
        for (PageElement& element : held.elements) {
            if (RankedBySize(element)) {
                element.level = LevelOf(element.size);
            }
        }
        ready_(held.page, held.elements);
    }
    held_.clear();
}

std::optional<StructureSource> StructureSourceNamed(std::string_view name) {
    if (name == "auto") {
        return StructureSource::kAuto;
    }
    if (name == "story") {
        return StructureSource::kStory;
    }
    if (name == "layout") {
        return StructureSource::kLayout;
    }
    return std::nullopt;
}

const char* ElementTypeName(ElementType type) {
    switch (type) {
        case ElementType::kTitle:
            return "title";
        case ElementType::kHeading:
            return "heading";
        case ElementType::kParagraph:
            return "paragraph";
        case ElementType::kListItem:
            return "list_item";
        case ElementType::kTable:
            return "table";
        case ElementType::kFigure:
            return "figure";
        case ElementType::kCaption:
            return "caption";
        case ElementType::kHeader:
            return "header";
        case ElementType::kFooter:
            return "footer";
        case ElementType::kPageNumber:
            return "page_number";
    }
    return "paragraph";
}

std::vector<PageElement> PageElements(const LayoutPage& page, StructureSource source,
                                      const std::vector<OutlineEntry>& outline) {
    const std::vector<RunPlacement> placed = PlaceRuns(page);
    const bool story = source == StructureSource::kStory ||
                       (source == StructureSource::kAuto && !page.story.empty());
    std::vector<PageElement> elements =
        story ? StoryReader(page, placed).Read() : LayoutElements(page, placed);
    MarkCaptions(elements);
    MarkHeadings(elements, page, placed, outline);
    AddFigures(elements, page, placed);
    return elements;
}

void AppendMarkdown(const std::vector<PageElement>& elements, int page_number, bool keep_furniture,
                    std::string& out) {
    out += "<!-- page " + std::to_string(page_number) + " -->\n\n";
    for (const PageElement& element : elements) {
        if (IsFurniture(element.type) && !keep_furniture) {
            continue;
        }
        if (!element.image.empty()) {  // a figure, or a header's or a footer's logo
            out += LinkedMarkdown(element, "![" + MarkdownText(element.text, false) + "](" +
                                               MarkdownDestination(element.image) + ")") +
                   "\n\n";
            continue;
        }
        switch (element.type) {
            case ElementType::kTable:
                AppendTable(element, out);
                break;
            case ElementType::kHeading:
            case ElementType::kTitle:
                out += std::string(static_cast<std::size_t>(std::max(element.level, 1)), '#') +
                       " " + LinkedMarkdown(element, MarkdownText(element.text, false)) + "\n";
                break;
            case ElementType::kFigure:
                if (!element.text.empty() && element.image.empty()) {
                    out += LinkedMarkdown(element, MarkdownText(element.text, false)) + "\n";
                }
                break;
            case ElementType::kListItem: {
                std::string text = element.text;
                std::string marker = "- ";
                if (element.ordered) {
                    const std::size_t dot = text.find(". ");
                    marker = text.substr(0, dot + 2);
                    text = text.substr(dot + 2);
                }
                out += marker + LinkedMarkdown(element, MarkdownText(text, false)) + "\n";
                break;
            }
            default:
                if (!element.text.empty()) {
                    out += LinkedMarkdown(element, MarkdownText(element.text, false)) + "\n";
                }
                break;
        }
        out += "\n";
    }
}

void AppendElementsJson(const std::vector<PageElement>& elements, const PageStart& page,
                        std::string_view file, std::string& out) {
    for (const PageElement& element : elements) {
        JsonWriter json(out);
        json.BeginObject().Key("type").String(ElementTypeName(element.type));
        if (element.type == ElementType::kHeading || element.type == ElementType::kTitle) {
            json.Key("level").Int(element.level);
        }
        json.Key("text")
            .String(element.text)
            .Key("file")
            .String(file)
            .Key("document")
            .Int(page.document)
            .Key("page")
            .Int(page.page_in_document)
            .Key("index")
            .Int(page.index)
            .Key("bbox")
            .BeginArray()
            .Number(element.x)
            .Number(element.y)
            .Number(element.width)
            .Number(element.height)
            .EndArray()
            .Key("source")
            .String(element.from_story ? "story" : "layout");
        if (!element.image.empty()) {
            json.Key("image").String(element.image);
        }
        if (element.type == ElementType::kTable) {
            json.Key("rows").BeginArray();
            int row = -1;
            for (const TableCell& cell : element.cells) {
                if (cell.row != row) {
                    if (row >= 0) {
                        json.EndArray();
                    }
                    json.BeginArray();
                    row = cell.row;
                }
                json.BeginObject()
                    .Key("text")
                    .String(cell.text)
                    .Key("column")
                    .Int(cell.column)
                    .Key("row_span")
                    .Int(cell.row_span)
                    .Key("column_span")
                    .Int(cell.column_span)
                    .EndObject();
            }
            if (row >= 0) {
                json.EndArray();
            }
            json.EndArray();
        }
        json.Key("links").BeginArray();
        for (const PageLink& link : element.links) {
            json.String(link.uri);
        }
        json.EndArray().EndObject();
        out += "\n";
    }
}

}  // namespace xpshost
