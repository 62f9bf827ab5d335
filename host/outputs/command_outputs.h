// The output of each command that reads a document into text: `text` (runs joined by their
// placement, or a line per run), `text --layout` (reading order, as text or JSON lines) and
// `info` (one JSON object). Their text goes to a stream as it comes, or is held.
#ifndef XPSFILTER_HOST_OUTPUTS_COMMAND_OUTPUTS_H_
#define XPSFILTER_HOST_OUTPUTS_COMMAND_OUTPUTS_H_

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "device/device_sink.h"
#include "outputs/layout.h"
#include "outputs/output.h"
#include "outputs/structure.h"
#include "xpsfilter/graphics.h"

namespace xpshost {

enum class Command {
    kText,        // text-only mode: runs joined by their placement
    kRuns,        // text-only mode: a line per run
    kLayoutText,  // text-only mode with the text geometry: lines in reading order
    kLayoutJson,  // the same as JSON lines
    kMarkdown,    // text-only mode with the text geometry: the structure as Markdown
    kElements,    // the same as JSON lines of typed elements
    kInfo,
    kSvg,      // a page-N.svg a page (svg_pages.h)
    kPng,      // a page-N.png a page (png_pages.h)
    kPdf,      // one PDF of the input (pdf_document.h)
    kExtract,  // the images and fonts as files (package_parts.h)
};

// An output whose product is text.
class TextualOutput : public Output {
  public:
    explicit TextualOutput(std::ostream* stream) : text_(stream) {}
    // The text not passed on to the stream: all of it without one.
    std::string& Held() { return text_.Text(); }
    // The documents and pages the stream counted (document-structure extension); zeros
    // before, and for outputs that do not count them.
    virtual XpsPageCountRecord PageCount() const { return {}; }
    // The part names of the images the text shows (Markdown's images, the elements' figures),
    // each once, in the order first shown.
    virtual std::vector<std::string> ImagesShown() const { return {}; }
    // The figures of paths it shows, as SVG documents (path below the images' folder, bytes).
    virtual const std::vector<std::pair<std::string, std::string>>& DrawingsShown() const {
        static const std::vector<std::pair<std::string, std::string>> none;
        return none;
    }

  protected:
    OutputText text_;
};

// How the textual outputs write: runs whose text can't be read (a symbol font's own codes) are
// left out unless `keep_unreadable`; the structure comes from `structure`, and headers, footers
// and page numbers go into Markdown with `keep_furniture`. With `images_folder`, the images the
// pages paint are figures, which show the image at its part's path below that folder (as
// SafePartPath makes it; the caller writes the files).
struct TextualChoices {
    bool keep_unreadable = false;
    StructureSource structure = StructureSource::kAuto;
    bool keep_furniture = false;
    std::optional<std::filesystem::path> images_folder;
};

// The output of `command` (any but kSvg and kExtract) for the file at `path` (the name its lines
// give), its text to `stream` as it comes, or held without one.
std::unique_ptr<TextualOutput> MakeTextualOutput(Command command, const std::string& path,
                                                 std::ostream* stream,
                                                 const TextualChoices& choices = {});

// The lines of `text --layout --json` held as records, for hosts that make objects of them
// rather than parse JSON (the Python module's lines()).
class LayoutLinesOutput : public Output {
  public:
    // Runs whose text can't be read are left out unless `keep_unreadable`.
    explicit LayoutLinesOutput(bool keep_unreadable = false);

    StreamSettings Settings() const override;
    CallSink& Sink() override { return sink_; }
    void Finish(int reached) override;
    std::vector<PageReport> PageReports() const override { return sink_.PageReports(); }
    int LastIndex() const override { return last_index_; }

    std::vector<LayoutLine>& Lines() { return lines_; }

  private:
    LayoutDevice device_;
    DeviceSink sink_;
    std::vector<LayoutLine> lines_;
    int last_index_ = 0;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_COMMAND_OUTPUTS_H_
