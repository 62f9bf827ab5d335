/*
 * Draws one input's pages as SVG and hands them to the page files. The filter's calls go into
 * sink_, which drives device_; the device's page callback passes the finished SVG to Files() with
 * its index and the number of pages in the sequence. What the drawing leaves out is counted in
 * members that device_ reaches by pointer, and Notes() words those counts together with the sink's
 * page reports. Finish() belongs after the last call, and Notes() tells what was counted up to the
 * moment it is called.
 */
#include "outputs/svg_pages.h"

#include <algorithm>
#include <utility>

#include "xpsfilter/graphics.h"

namespace xpshost {

std::string SvgPageName(std::size_t number, std::size_t count) {
    return PageFileName(number, count, ".svg");
}

bool IsSvgPageName(const std::string& name) { return IsPageFileName(name, ".svg"); }

std::string SvgPageFile(const std::string& svg, std::size_t count) {
    // A page without page links is returned unchanged. Otherwise the index of each link is named
    // against the same count as the files: index 3 among 12 pages becomes page-03.svg.
    if (!HasPageLinks(svg)) {
        return svg;
    }
    return NamePageLinks(
        svg, [count](int index) { return SvgPageName(static_cast<std::size_t>(index), count); });
}

// Members are built in the order the class declares them, and that order matters: images_ loads
// from package_images_, fonts_ takes images_, and device_ takes pointers to these and to the
// counters. The lambdas hold this, so the object has to stay at its address.
SvgPageSet::SvgPageSet(const std::string& path, const std::string* bytes, bool text_as_text,
                       std::optional<int> last_page, PageWriter writer)
    : PageFileSet(PageFiles(".svg", last_page, std::move(writer), SvgPageFile)),
      package_images_(path, bytes),
      images_([this](const std::string& name) { return package_images_.Load(name); }),
      fonts_(images_),
      device_({.images = &images_,
               .undrawn = &undrawn_images_,
               .unsafe_links = &unsafe_links_,
               .non_finite = &non_finite_,
               .fonts = &fonts_,
               .text_as_text = text_as_text},
              true,
              [this](const PageStart& page, const std::string& svg, int sequence_pages) {
                  Files().Take(page.index, svg, sequence_pages);
              }),
      sink_(device_) {}

StreamSettings SvgPageSet::Settings() const {
    // The pages draw every record of the page graphics.
    return {.text_only = false, .extensions = kKnownExtensions};
}

void SvgPageSet::Finish(int reached) {
    // The sink ends first, so that a page handed on while it finishes still reaches Files() before
    // the files are completed.
    sink_.Finish();
    Files().Finish(reached);
}

std::vector<std::string> SvgPageSet::Notes() const {
    std::vector<std::string> notes;
    if (undrawn_images_ > 0) {
        notes.push_back(std::to_string(undrawn_images_) +
                        " images not drawn (JPEG XR or unreadable)");
    }
    if (unsafe_links_ > 0) {
        notes.push_back(std::to_string(unsafe_links_) +
                        " links not written: only http, https and mailto links and links to the "
                        "document's pages are");
    }
    if (non_finite_ > 0) {
        notes.push_back(std::to_string(non_finite_) +
                        " elements not drawn: their numbers are not finite");
    }
    // The reports count per page; the sums give one note for the whole set.
    std::uint64_t unusable_brushes = 0;
    std::uint64_t colours_without_profile = 0;
    for (const PageReport& report : sink_.PageReports()) {
        unusable_brushes += report.unusable_brushes;
        colours_without_profile += report.colours_without_profile;
    }
    if (unusable_brushes > 0) {
        notes.push_back(std::to_string(unusable_brushes) +
                        (unusable_brushes == 1 ? " brush" : " brushes") +
                        " not drawn: colours that can't be read, or visual brushes whose content "
                        "is not read");
    }
    if (colours_without_profile > 0) {
        notes.push_back(std::to_string(colours_without_profile) +
                        (colours_without_profile == 1
                             ? " colour drawn from its channels alone: its colour profile is "
                               "missing or can't be used"
                             : " colours drawn from their channels alone: their colour profiles "
                               "are missing or can't be used"));
    }
    return notes;
}

}  // namespace xpshost
