// One input read into one output, as the text, info and svg commands, the Python module and the
// Dask tasks read each of their files: the stream of a file, or of bytes held for it, through the
// output's sink and within the limits asked for; the reason it failed, and the notes on what it
// left out and on its damaged pages. The reading knows nothing of the commands: each is an
// output (outputs/output.h).
#ifndef XPSFILTER_HOST_READING_READING_H_
#define XPSFILTER_HOST_READING_READING_H_

#include <string>
#include <vector>

#include "core/reading_limits.h"
#include "core/stream_cycle.h"
#include "outputs/output.h"
#include "reading/input.h"

namespace xpshost {

// An input of a reading: a regular file read in place, bytes held by the caller, or a FIFO or a
// device, read whole first.
struct Input {
    enum Kind { kFile, kBytes, kStream };
    Kind kind = kFile;
    std::string path;                    // the file; for bytes, the name messages give it
    const std::string* bytes = nullptr;  // kBytes: kept by the caller while the reading lasts
};

// The input of a job: stdin is `stdin_bytes`.
Input InputOf(const Job& job, const std::string& stdin_bytes);

struct ReadingOptions {
    ReadingLimits limits;  // --pages, --timeout
    // A note for each page whose text is drawn as shapes.
    bool warn_empty = false;
};

struct ReadingResult {
    std::string error;    // the reason the input failed
    std::string warning;  // pages that could not be read, in a file that gave others
    // What the output left out, then the damaged pages and (with warn_empty) the pages of text
    // drawn as shapes, a line each.
    std::vector<std::string> notes;
    int damaged_pages = 0;
    bool out_of_memory = false;  // memory ran out while a page was read: the file failed
    bool interrupted = false;    // the limits' `interrupted` stopped the reading
    int pages = 0;               // sections read
    int last_index = 0;          // the highest page index the stream reached
    // Pages were asked for and the document has none of them (the warning says so); `sections`
    // is then the document's page count.
    bool no_page_selected = false;
    int sections = 0;  // the sections the stream told of, read or passed over
};

ReadingResult ReadInput(const FilterEntries& entries, const Input& input, Output& output,
                        const ReadingOptions& options);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_READING_READING_H_
