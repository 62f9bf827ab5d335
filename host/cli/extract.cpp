/*
 * Reads one XPS document through the filter to learn which image and font parts its pages use,
 * then loads those parts from the package itself and writes them out. ReadStream drives a
 * DeviceSink, which hands pages, paths and runs to PartsDevice; that collects part names and no
 * bytes. After Finish the two lists are complete, and PackageImages loads each name from the same
 * path. A document that fails to read ends before anything is written, while a part that can't be
 * loaded costs one line on stderr and the rest go on.
 */
#include "cli/extract.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

#include "cli/output_file.h"
#include "core/call_sink.h"
#include "core/diagnosis.h"
#include "device/device_sink.h"
#include "media/font_outlines.h"
#include "media/package_images.h"
#include "xpsfilter/host.h"

namespace xpshost {
namespace {

namespace fs = std::filesystem;

std::string ExtensionOf(const std::string& media_type) {
    if (media_type == "image/png") {
        return ".png";
    }
    if (media_type == "image/jpeg") {
        return ".jpg";
    }
    if (media_type == "image/tiff") {
        return ".tif";
    }
    if (media_type == "image/vnd.ms-photo") {
        return ".wdp";
    }
    return ".bin";
}

// The extension of a font's format.
std::string FontExtension(const std::string& bytes) {
    // compare takes at most the first four bytes, so a shorter or empty font matches neither tag
    // and falls through to .ttf.
    const auto starts = [&](const char* tag) { return bytes.compare(0, 4, tag, 4) == 0; };
    return starts("OTTO") ? ".otf" : starts("ttcf") ? ".ttc" : ".ttf";
}

// The image and font part names of each page, in order of first use.
struct PageParts {
    int index = 0;
    std::vector<std::string> images;
};

// Gathers the images each page paints and the fonts its runs are drawn with.
class PartsDevice : public PageDevice {
  public:
    void OnPageBegin(const PageStart& page) override {
        // seen_ starts empty on each page, so an image used on two pages is listed on both;
        // fonts_seen_ is kept, so a font is listed once for the document.
        page_ = {.index = page.index};
        seen_.clear();
    }
    void OnPath(const Outline& /*outline*/, const PathPaint& paint) override {
        if (paint.image != nullptr && seen_.insert(paint.image->name).second) {
            page_.images.push_back(paint.image->name);
        }
    }
    void OnRun(const GlyphRun& run) override {
        // Runs without detail carry no font name to record and are passed over.
        if (run.detail && fonts_seen_.insert(run.detail->font).second) {
            fonts.push_back(run.detail->font);
        }
    }
    void OnPageEnd() override { pages.push_back(std::move(page_)); }

    std::vector<PageParts> pages;
    std::vector<std::string> fonts;

  private:
    PageParts page_;
    std::set<std::string> seen_;
    std::set<std::string> fonts_seen_;
};

}  // namespace

int RunExtract(const FilterLibrary& library, const std::string& path, const std::string& folder) {
    const std::unique_ptr<void, decltype(&UTIOClose)> io(UTIOOpenPath(path.c_str()), &UTIOClose);
    if (!io) {
        std::cerr << path << ": the file could not be opened\n";
        return 1;
    }
    PartsDevice parts;
    DeviceSink sink(parts);
    const std::optional<CycleResult> read = ReadStream(
        library.Entries(), io.get(), {.text_only = false, .extensions = kKnownExtensions}, sink);
    sink.Finish();
    const std::vector<PageParts>& pages = parts.pages;
    const std::vector<std::string>& fonts = parts.fonts;
    if (!read || read->out_of_memory || read->open_status != 0) {
        std::cerr << path << ": "
                  << (read && !read->out_of_memory ? DiagnoseUnreadablePackage(path)
                                                   : "out of memory")
                  << "\n";
        return 1;
    }
    PackageImages package(path, nullptr);
    int exit_code = 0;
    const auto write = [&](const fs::path& out, const std::string& bytes) {
        if (const std::optional<std::string> reason = WriteOutputFile(out, bytes)) {
            std::cerr << out.string() << ": cannot write: " << *reason << "\n";
            exit_code = 1;
        }
    };
    // Each image is written once, under the name of the first page that paints it.
    std::set<std::string> images_taken;
    for (const PageParts& page : pages) {
        for (std::size_t i = 0; i < page.images.size(); ++i) {
            // i counts the skipped images too, so K stays the image's place on its page. If page 0
            // paints A and B and page 1 paints B and C, C becomes page-1-image-2, and there is no
            // page-1-image-1.
            if (!images_taken.insert(page.images[i]).second) {
                continue;
            }
            if (std::optional<ImageData> image = package.Load(page.images[i])) {
                write(fs::path(folder) / ("page-" + std::to_string(page.index) + "-image-" +
                                          std::to_string(i + 1) + ExtensionOf(image->media_type)),
                      image->bytes);
            } else {
                std::cerr << path << ": " << page.images[i] << ": the image can't be read\n";
            }
        }
    }
    for (const std::string& name : fonts) {
        if (std::optional<ImageData> font = package.Load(name)) {
            DeobfuscateFontPart(font->bytes, name);
            const std::string extension = FontExtension(font->bytes);
            write(fs::path(folder) / (fs::path(name).stem().string() + extension), font->bytes);
        } else {
            std::cerr << path << ": " << name << ": the font can't be read\n";
        }
    }
    return exit_code;
}

}  // namespace xpshost
