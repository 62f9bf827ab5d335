// Documents as structure: the typed elements of each page (headings, paragraphs, list items,
// tables, figures, headers and footers), taken from the producer's story where the page has
// one, else found in the layout; written as Markdown (CommonMark with GitHub tables) or as JSON
// lines, one element a line.
#ifndef XPSFILTER_HOST_OUTPUTS_STRUCTURE_H_
#define XPSFILTER_HOST_OUTPUTS_STRUCTURE_H_

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document_structure.h"
#include "outputs/layout.h"

namespace xpshost {

// Where the elements come from: the story where the page has one (auto), the story alone, or
// the layout alone.
enum class StructureSource { kAuto, kStory, kLayout };
// The source named "auto", "story" or "layout"; nothing for another name.
std::optional<StructureSource> StructureSourceNamed(std::string_view name);

enum class ElementType {
    kTitle,
    kHeading,
    kParagraph,
    kListItem,
    kTable,
    kFigure,
    kCaption,
    kHeader,
    kFooter,
    kPageNumber,
};
// "title", "heading", ... as the JSON lines name them.
const char* ElementTypeName(ElementType type);

struct TableCell {
    int row = 0;  // from 0
    int column = 0;
    int row_span = 1;
    int column_span = 1;
    std::string text;
};

struct PageElement {
    ElementType type = ElementType::kParagraph;
    int level = 0;  // a heading's, from 1
    std::string text;
    // The box of its text on the page, in page units.
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double size = 0;  // the largest text in it, in page units
    bool from_story = false;
    bool outlined = false;  // a heading whose level the outline gives
    bool bold = false;      // all its text
    int lines = 0;          // of text, as laid on the page
    bool ordered = false;   // a list item with a number, not a bullet
    // The story breaks here and goes on on another page: after it (the page's last), before it
    // (the page's first).
    bool continues = false;
    bool continued = false;
    std::string image;     // a figure's: the part name of the image it shows, or its file's path
    bool drawing = false;  // a figure of the page's paths
    int rows = 0;          // a table's
    int columns = 0;
    std::vector<TableCell> cells;  // row by row
    std::vector<PageLink> links;   // those whose area covers half its box or more
};

// The elements of `page` in reading order. `outline` gives heading levels: an entry that leads
// to the page and whose title is a paragraph's text makes that paragraph a heading. Each image
// the page paints (at least a quarter inch each way) is a figure where it stands; a figure of
// the story that names no text gives way to them.
std::vector<PageElement> PageElements(const LayoutPage& page, StructureSource source,
                                      const std::vector<OutlineEntry>& outline);

// Headers, footers and page numbers: what Markdown leaves out unless asked.
bool IsFurniture(ElementType type);

// Where the story of the page of `before` breaks after its last element and goes on in the
// first of `after` (the next page's), both paragraphs or list items, that element is joined
// to the first: its text goes to the end of the other's, and it leaves `after`.
void JoinAcrossPages(std::vector<PageElement>& before, std::vector<PageElement>& after);
// True if the page's elements hold more than headers, footers and page numbers.
bool HasContent(const std::vector<PageElement>& elements);
// True if the last of them, furniture aside, breaks and goes on on another page.
bool ContinuesOnNextPage(const std::vector<PageElement>& elements);

// Page headers and footers of the layout route: a page's first or last text (within its top or
// bottom tenth too, where its height is known) that stands at the same place on another page
// of the document, its digits aside (page numbers change). The first pages are held until
// kPagesToLearn have come, so that the first page's header is known too; each page is then
// handed on in order, its furniture marked.
// A page's elements, waiting to be handed on.
struct HeldPage {
    PageStart page;
    std::vector<PageElement> elements;
};
using PageReady =
    std::function<void(const PageStart& page, const std::vector<PageElement>& elements)>;

class FurnitureFinder {
  public:
    static constexpr std::size_t kPagesToLearn = 3;

    explicit FurnitureFinder(PageReady ready) : ready_(std::move(ready)) {}
    void Take(const PageStart& page, std::vector<PageElement> elements);
    // Hands on the pages held.
    void Finish();

  private:
    // The margin elements of a page, each with whether it stands at the top.
    static std::vector<std::pair<std::size_t, bool>> Candidates(const HeldPage& held);
    void Learn(const HeldPage& held);
    void Release();

    PageReady ready_;
    std::vector<HeldPage> held_;
    std::map<std::string, int> pages_of_key_;
    bool learned_ = false;
};

// Heading levels across a document: headings found by their size (not those the outline
// names) take the rank of their size among the sizes of the document's headings, the largest
// first, as learnt from its first kPagesToLearn pages, which are held until then; a size first
// met later ranks below the larger ones. The document's first heading is its title where it is
// the first page's first element, larger than every other heading of the pages learnt from.
class HeadingLadder {
  public:
    static constexpr std::size_t kPagesToLearn = 32;

    explicit HeadingLadder(PageReady ready) : ready_(std::move(ready)) {}
    void Take(const PageStart& page, std::vector<PageElement> elements);
    // Hands on the pages held.
    void Finish();

  private:
    void Learn();
    void Release();
    int LevelOf(double size) const;

    PageReady ready_;
    std::vector<HeldPage> held_;
    int document_ = 0;
    bool learned_ = false;
    std::vector<double> sizes_;  // of the document's headings, largest first
};

// The page's elements as Markdown, after a "<!-- page N -->" line, N counting pages from 1
// across the sequence; headers, footers and page numbers only when `keep_furniture`.
void AppendMarkdown(const std::vector<PageElement>& elements, int page_number, bool keep_furniture,
                    std::string& out);
// The same as JSON lines: "type", "level" (headings), "text", "file", "document", "page",
// "index", "bbox" [x, y, width, height], "source" ("story" or "layout"), "rows" (tables: rows
// of cells, each "text", "column" (from 0), "row_span", "column_span"), "image" (a figure's,
// when it has one) and "links" (their URIs).
void AppendElementsJson(const std::vector<PageElement>& elements, const PageStart& page,
                        std::string_view file, std::string& out);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_STRUCTURE_H_
