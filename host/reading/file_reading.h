// One input read the way the text, info and svg commands read it: the stream of a file, or of
// the bytes held for it, through the command's sink and within the limits asked for; what it
// gave, the reason it failed, and the notes on its damaged pages. The batch reads each of its
// files so, and the Python module one file a call.
#ifndef XPSFILTER_HOST_READING_FILE_READING_H_
#define XPSFILTER_HOST_READING_FILE_READING_H_

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/reading_limits.h"
#include "core/stream_cycle.h"
#include "outputs/svg.h"
#include "reading/input.h"

namespace xpshost {

enum class Command {
    kText,        // text-only mode: runs joined by their placement
    kRuns,        // text-only mode: a line per run
    kLayoutText,  // text-only mode with the text geometry: lines in reading order
    kLayoutJson,  // the same as JSON lines
    kInfo,
    kSvg,  // a page-N.svg a page
};

// What the reading of each file takes from the command line.
struct FileOptions {
    Command command = Command::kText;
    ReadingLimits limits;  // --pages, --timeout
    // svg: runs drawn as text in a system font rather than as the embedded font's outlines.
    bool text_as_text = false;
    // text: a note for each page whose text is drawn as shapes.
    bool warn_empty = false;
};

struct FileResult {
    std::string output;                                  // what was not passed on as it came
    std::vector<std::pair<int, std::string>> svg_pages;  // svg: each page's index and document,
                                                         // held when no writer took them
    std::vector<std::filesystem::path> written_svg;      // svg: the pages written as they came
    std::size_t svg_count = 0;                           // the count their names are padded to
    int last_index = 0;         // svg: the highest page index the stream reached
    std::string error;          // the reason the file failed
    std::string warning;        // pages that could not be read, in a file that gave others
    std::string write_failure;  // a whole message: an output that could not be written
    std::string image_note;     // svg: images that could not be drawn
    std::vector<std::string> page_notes;  // damaged pages, pages of text drawn as shapes
    int damaged_pages = 0;
    int pages = 0;           // sections read
    int documents = 0;       // text: the documents the stream counted
    int sequence_pages = 0;  // text: the pages the stream counted, damaged ones too
    bool skipped = false;    // up to date
    bool done = false;
};

// Takes each SVG page as it is drawn, with the pages of the sequence once the stream told them
// (0 before), and may record in the result what it wrote.
using SvgPageWriter = std::function<void(const PageStart& page, std::string&& svg,
                                         int sequence_pages, FileResult& result)>;

// Output of one file goes out as it comes, in blocks of this size.
inline constexpr std::size_t kStreamedOutputBytes = std::size_t{1} << 20;

// Reads `job` (for stdin, its bytes are `stdin_input`; a FIFO or a device is read whole first).
// Its output goes to `out` as it comes, or, when `out` is null, is held in the result; SVG pages
// go to `svg_writer`, or are held in the result without one.
FileResult ReadInput(const FilterEntries& entries, const Job& job, const FileOptions& options,
                     std::ostream* out, const StreamedInput& stdin_input,
                     const SvgPageWriter* svg_writer = nullptr);

// The name of page `number` (from 1) of `count`: zero-padded to the digits of the count, so that
// the names sort as the pages do ("page-001.svg" of 149; "page-1.svg" of one).
std::string SvgPageName(std::size_t number, std::size_t count);

// The SVG page `svg` as its file holds it among `count` pages: its internal links lead to the
// files of their pages.
std::string SvgPageFile(const std::string& svg, std::size_t count);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_READING_FILE_READING_H_
