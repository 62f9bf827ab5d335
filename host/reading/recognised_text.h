// Text recognised where a page draws its text as shapes (`text --ocr`): the pages whose report
// says their text is drawn as shapes, or that have runs whose text can't be read, are read again,
// drawn and recognised by the drawing module, and their recognised lines join the page's text. A
// page that has text of its own is never recognised.
#ifndef XPSFILTER_HOST_READING_RECOGNISED_TEXT_H_
#define XPSFILTER_HOST_READING_RECOGNISED_TEXT_H_

#include <string>
#include <vector>

#include "core/document_structure.h"
#include "core/stream_cycle.h"
#include "reading/reading.h"

namespace xpshost {

struct RecognitionChoices {
    std::string language = "eng";
    ReadingLimits limits;  // the first reading's: its --pages and --timeout
};

// Whether the page of `report` is one whose text is recognised, unless it has text of its own
// (a run or two of a symbol font on a page of text are not worth a recognition).
bool NeedsRecognition(const PageReport& report);

// Adds to `text` (pages between form feeds, in the order of `reports`, which are the pages
// read) the lines recognised on the pages that need it, after what the page had; appends to
// `notes` why no page could be recognised, when none could. Gives the pages recognised.
int AddRecognisedText(const FilterEntries& entries, const Input& input,
                      const std::vector<PageReport>& reports, const RecognitionChoices& choices,
                      std::string* text, std::vector<std::string>* notes);

// The same for `text --layout --json`'s lines (`lines`, JSON lines of `file` in page order):
// each recognised line is a line of its own after its page's, with "source": "ocr" and the
// recogniser's "confidence".
int AddRecognisedLines(const FilterEntries& entries, const Input& input,
                       const std::vector<PageReport>& reports, const RecognitionChoices& choices,
                       const std::string& file, std::string* lines,
                       std::vector<std::string>* notes);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_READING_RECOGNISED_TEXT_H_
