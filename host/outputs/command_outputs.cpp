#include "outputs/command_outputs.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <utility>

#include "device/device_sink.h"
#include "device/tee_device.h"
#include "outputs/info_sink.h"
#include "outputs/layout.h"
#include "outputs/package_parts.h"
#include "outputs/svg.h"
#include "outputs/text_sink.h"

namespace xpshost {
namespace {

// The text and the layout need the text geometry and the page reports; with the text geometry
// the layout's runs and canvases come in text-only mode, which reads no Path but those of links.
constexpr std::uint32_t kTextExtensions =
    XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_DOCUMENT_STRUCTURE;

class TextOutput : public TextualOutput {
  public:
    TextOutput(std::ostream* stream, TextSink::Joining joining, bool keep_unreadable)
        : TextualOutput(stream), sink_(stream, OutputText::kBlockBytes, joining) {
        sink_.KeepUnreadable(keep_unreadable);
    }

    StreamSettings Settings() const override {
        return {.text_only = true, .extensions = kTextExtensions};
    }
    CallSink& Sink() override { return sink_; }
    void Finish(int /*reached*/) override {
        sink_.Finish();
        text_.Text() = std::move(sink_.Text());
        text_.Flush();
    }
    std::vector<PageReport> PageReports() const override { return sink_.PageReports(); }
    XpsPageCountRecord PageCount() const override { return sink_.PageCount(); }

  private:
    TextSink sink_;
};

class InfoOutput : public TextualOutput {
  public:
    InfoOutput(std::string path, std::ostream* stream)
        : TextualOutput(stream), path_(std::move(path)) {}

    // Info counts what the page graphics drop (images that name no part).
    StreamSettings Settings() const override {
        return {.text_only = false, .extensions = kKnownExtensions};
    }
    CallSink& Sink() override { return sink_; }
    void Finish(int /*reached*/) override {
        text_.Text() += sink_.Json(path_) + "\n";
        text_.Flush();
    }
    std::vector<PageReport> PageReports() const override { return sink_.PageReports(); }

  private:
    std::string path_;
    InfoSink sink_;
};

// An output made of the pages that a layout device gathers, each handed to TakePage as it ends.
class PagesOutput : public TextualOutput {
  public:
    // The pages' images are gathered too with `images`, which reads the pages' graphics.
    PagesOutput(std::string path, bool json, std::ostream* stream, bool keep_unreadable,
                bool images = false)
        : TextualOutput(stream),
          path_(std::move(path)),
          json_(json),
          images_(images),
          device_(
              [this](const LayoutPage& page) {
                  last_index_ = std::max(last_index_, page.page.index);
                  TakePage(page);
              },
              keep_unreadable, images),
          // With the images, each page is drawn as SVG too, before the layout takes it, so
          // that its drawings can be shown.
          svg_(images ? std::make_unique<SvgDevice>(
                            SvgResources{}, true,
                            [this](const PageStart& /*page*/, const std::string& svg,
                                   int /*pages*/) { page_svg_ = svg; })
                      : nullptr),
          tee_(svg_ ? std::make_unique<TeeDevice>(*svg_, device_) : nullptr),
          sink_(tee_ ? static_cast<PageDevice&>(*tee_) : device_) {}

    StreamSettings Settings() const override {
        if (images_) {
            return {.text_only = false, .extensions = kKnownExtensions};
        }
        return {.text_only = true, .extensions = kTextExtensions};
    }
    CallSink& Sink() override { return sink_; }
    void Finish(int /*reached*/) override {
        sink_.Finish();
        FinishPages();
        text_.Flush();
    }
    std::vector<PageReport> PageReports() const override { return sink_.PageReports(); }
    int LastIndex() const override { return last_index_; }

  protected:
    virtual void TakePage(const LayoutPage& page) = 0;
    // After the last page: what is held goes out.
    virtual void FinishPages() {}

    // The page being taken drawn as SVG, with the images.
    const std::string& PageSvg() const { return page_svg_; }

    std::string path_;
    bool json_;
    bool images_;
    LayoutDevice device_;

  private:
    std::string page_svg_;
    std::unique_ptr<SvgDevice> svg_;
    std::unique_ptr<TeeDevice> tee_;
    DeviceSink sink_;
    int last_index_ = 0;
};

class LayoutOutput : public PagesOutput {
  public:
    using PagesOutput::PagesOutput;

  private:
    void TakePage(const LayoutPage& page) override {
        if (json_) {
            AppendLayoutJson(page, static_cast<std::size_t>(page.page.index), path_, text_.Text());
        } else {
            AppendLayoutText(page, ++written_, text_.Text());
        }
        text_.Pass();
    }

    std::size_t written_ = 0;
};

// `markdown` and `elements`: each page's typed elements, once its furniture is known.
class StructureOutput : public PagesOutput {
  public:
    StructureOutput(std::string path, bool json, std::ostream* stream,
                    const TextualChoices& choices)
        : PagesOutput(std::move(path), json, stream, choices.keep_unreadable,
                      choices.images_folder.has_value()),
          choices_(choices),
          headings_([this](const PageStart& page, const std::vector<PageElement>& elements) {
              PageReady(page, elements);
          }),
          furniture_([this](const PageStart& page, const std::vector<PageElement>& elements) {
              headings_.Take(page, elements);
          }) {}

  private:
    void TakePage(const LayoutPage& page) override {
        std::vector<PageElement> elements =
            PageElements(page, choices_.structure, device_.Outline());
        int drawings = 0;
        for (PageElement& element : elements) {
            if (element.drawing && !PageSvg().empty() && drawn_.size() < kMostDrawingFiles) {
                element.image = "figures/page-" + std::to_string(page.page.index) + "-" +
                                std::to_string(++drawings) + ".svg";
                drawn_.push_back({element.image, CroppedSvg(PageSvg(), element.x, element.y,
                                                            element.width, element.height)});
            }
        }
        furniture_.Take(page.page, std::move(elements));
    }
    void FinishPages() override {
        furniture_.Finish();
        headings_.Finish();
        WriteHeld(held_.size());
    }

    // A page whose last paragraph goes on on the next page waits for it, and so do the pages
    // that take it up and hold nothing more, so that a story's paragraph across pages is one.
    void PageReady(const PageStart& page, std::vector<PageElement> elements) {
        const auto with_content = std::find_if(
            held_.rbegin(), held_.rend(), [](const HeldPage& h) { return HasContent(h.elements); });
        if (with_content != held_.rend()) {
            JoinAcrossPages(with_content->elements, elements);
        }
        held_.push_back({page, std::move(elements)});
        // The page with the last paragraph, and whether that paragraph goes on.
        std::size_t last = held_.size();
        while (last > 0 && !HasContent(held_[last - 1].elements)) {
            --last;
        }
        const bool goes_on = last > 0 && ContinuesOnNextPage(held_[last - 1].elements);
        WriteHeld(goes_on && held_.size() <= kMostPagesHeld ? last - 1 : held_.size());
    }

    // Writes the first `count` pages held.
    void WriteHeld(std::size_t count) {
        for (std::size_t p = 0; p < count && p < held_.size(); ++p) {
            WritePage(held_[p].page, held_[p].elements);
        }
        held_.erase(held_.begin(),
                    held_.begin() + static_cast<std::ptrdiff_t>(std::min(count, held_.size())));
    }

    std::vector<std::string> ImagesShown() const override { return images_shown_; }
    const std::vector<std::pair<std::string, std::string>>& DrawingsShown() const override {
        return drawn_;
    }

    void WritePage(const PageStart& page, std::vector<PageElement>& elements) {
        for (PageElement& element : elements) {
            // Markdown leaves out the furniture's images unless asked, and writes none of them.
            const bool shown = json_ || choices_.keep_furniture || !IsFurniture(element.type);
            if (!element.image.empty() && shown) {
                if (!element.drawing && image_names_.insert(element.image).second) {
                    images_shown_.push_back(element.image);
                }
                element.image =
                    (*choices_.images_folder / SafePartPath(element.image)).generic_string();
            }
        }
        if (json_) {
            AppendElementsJson(elements, page, path_, text_.Text());
        } else {
            AppendMarkdown(elements, page.index, choices_.keep_furniture, text_.Text());
        }
        text_.Pass();
    }

    TextualChoices choices_;
    std::vector<std::string> images_shown_;  // in the order first shown
    std::set<std::string> image_names_;
    // The drawings shown, as SVG documents by their paths below the images' folder.
    static constexpr std::size_t kMostDrawingFiles = 1000;
    std::vector<std::pair<std::string, std::string>> drawn_;
    HeadingLadder headings_;
    FurnitureFinder furniture_;
    // A story that breaks on every page is joined across this many pages at most.
    static constexpr std::size_t kMostPagesHeld = 64;
    std::deque<HeldPage> held_;
};

}  // namespace

std::unique_ptr<TextualOutput> MakeTextualOutput(Command command, const std::string& path,
                                                 std::ostream* stream,
                                                 const TextualChoices& choices) {
    const bool keep_unreadable = choices.keep_unreadable;
    switch (command) {
        case Command::kText:
            return std::make_unique<TextOutput>(stream, TextSink::kJoinRuns, keep_unreadable);
        case Command::kRuns:
            return std::make_unique<TextOutput>(stream, TextSink::kLinePerRun, keep_unreadable);
        case Command::kLayoutText:
        case Command::kLayoutJson:
            return std::make_unique<LayoutOutput>(path, command == Command::kLayoutJson, stream,
                                                  keep_unreadable);
        case Command::kMarkdown:
        case Command::kElements:
            return std::make_unique<StructureOutput>(path, command == Command::kElements, stream,
                                                     choices);
        default:
            return std::make_unique<InfoOutput>(path, stream);
    }
}

LayoutLinesOutput::LayoutLinesOutput(bool keep_unreadable)
    : device_(
          [this](const LayoutPage& page) {
              last_index_ = std::max(last_index_, page.page.index);
              std::vector<LayoutLine> lines =
                  LayoutLines(page, static_cast<std::size_t>(page.page.index));
              lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()),
                            std::make_move_iterator(lines.end()));
          },
          keep_unreadable),
      sink_(device_) {}

StreamSettings LayoutLinesOutput::Settings() const {
    return {.text_only = true, .extensions = kTextExtensions};
}

void LayoutLinesOutput::Finish(int /*reached*/) { sink_.Finish(); }

}  // namespace xpshost
