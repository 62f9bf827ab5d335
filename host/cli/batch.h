// The text, info, svg and extract commands over many files: inputs expanded (folders searched for
// *.xps, FIFOs and devices read like stdin), files read in parallel, each on its own
// FilterInstance, outputs to stdout in input order or written by the workers as they finish under
// an output folder mirroring the inputs, one error line per failing file, in input order.
#ifndef XPSFILTER_HOST_CLI_BATCH_H_
#define XPSFILTER_HOST_CLI_BATCH_H_

#include <optional>
#include <string>
#include <vector>

#include "core/filter_library.h"
#include "core/reading_limits.h"
#include "outputs/command_outputs.h"

namespace xpshost {

// The options of each file's reading, and the batch's own.
struct BatchOptions {
    Command command = Command::kText;
    ReadingLimits limits;  // --pages, --timeout
    // svg: runs drawn as text in a system font rather than as the embedded font's outlines.
    bool text_as_text = false;
    // png: pixels an inch, or the pixels a page's image fits (0 for none), its aspect kept.
    double dpi = 96;
    int width = 0;
    int height = 0;
    // text: a note for each page whose text is drawn as shapes or can't be read.
    bool warn_empty = false;
    // text: runs whose text can't be read (a symbol font's own codes) are kept.
    bool keep_unreadable = false;
    // text: the pages that draw their text as shapes, or whose runs can't be read, are drawn
    // and their text recognised, in Tesseract's language (or languages, joined by '+').
    bool ocr = false;
    std::string ocr_language = "eng";
    // markdown and elements: where the structure comes from; headers, footers and page numbers
    // kept in Markdown.
    StructureSource structure = StructureSource::kAuto;
    bool keep_furniture = false;
    // markdown and elements: the folder the images the pages paint are written into (a folder
    // of each input's name there for several inputs), which the figures show.
    std::optional<std::string> images;
    std::vector<std::string> inputs;
    std::optional<std::string> output;  // a file for one input file, else a folder; for svg
                                        // always a folder
    unsigned jobs = 1;
    bool quiet = false;
    // Text of several inputs to stdout: no "==> FILE <==" line before each file's text, a form
    // feed between them instead.
    bool no_filename = false;
    // With an output: an input whose output exists and is newer is not read again.
    bool skip_up_to_date = false;
    // A damaged page (its markup cut off, or unreadable) fails its file; without it the file
    // still gives what was read, with a line on stderr for the page.
    bool strict = false;
    // Outputs keep the input's extension before their own (report.xps.txt, report.xps/), so
    // that inputs of one name and two extensions write two outputs.
    bool keep_extension = false;
    // extract: parts are written over files of their names that are there already.
    bool force = false;
};

// Gives the exit code: 0, or 1 when any file failed (or, with `strict`, had a damaged page).
int RunBatch(const FilterLibrary& library, const BatchOptions& options);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CLI_BATCH_H_
