#include "outputs/svg_pages.h"

#include <algorithm>
#include <utility>

#include "xpsfilter/graphics.h"

namespace xpshost {

std::string SvgPageName(std::size_t number, std::size_t count) {
    const std::string digits = std::to_string(number);
    const std::size_t width = std::to_string(count).size();
    return "page-" + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits +
           ".svg";
}

bool IsSvgPageName(const std::string& name) {
    return name.size() > 9 && name.starts_with("page-") && name.ends_with(".svg") &&
           std::all_of(name.begin() + 5, name.end() - 4,
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::string SvgPageFile(const std::string& svg, std::size_t count) {
    return NamePageLinks(
        svg, [count](int index) { return SvgPageName(static_cast<std::size_t>(index), count); });
}

SvgPageSet::SvgPageSet(const std::string& path, const std::string* bytes, bool text_as_text,
                       std::optional<int> last_page, PageWriter writer)
    : package_images_(path, bytes),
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
                  TakePage(page, svg, sequence_pages);
              }),
      sink_(device_),
      last_page_(last_page),
      writer_(std::move(writer)) {}

StreamSettings SvgPageSet::Settings() const {
    // The pages draw every record of the page graphics.
    return {.text_only = false, .extensions = kKnownExtensions};
}

void SvgPageSet::TakePage(const PageStart& page, const std::string& svg, int sequence_pages) {
    last_index_ = std::max(last_index_, page.index);
    if (!writer_ || sequence_pages <= 0) {
        unnamed_.emplace_back(page.index, svg);
        return;
    }
    std::size_t count = static_cast<std::size_t>(sequence_pages);
    if (last_page_) {
        count = std::min(count, static_cast<std::size_t>(*last_page_));
    }
    count_ = std::max(count, static_cast<std::size_t>(page.index));
    std::string name = SvgPageName(static_cast<std::size_t>(page.index), count_);
    if (HasPageLinks(svg)) {
        Write(name, SvgPageFile(svg, count_));
    } else {
        Write(name, svg);
    }
}

void SvgPageSet::Write(const std::string& name, const std::string& svg) {
    if (const std::optional<std::string> reason = writer_(name, svg)) {
        if (first_write_failure_.empty()) {
            first_write_failure_ = *reason;
        } else {
            ++later_write_failures_;
        }
    } else {
        ++written_;
    }
}

std::string SvgPageSet::WriteFailures() const {
    if (later_write_failures_ == 0) {
        return first_write_failure_;
    }
    return first_write_failure_ + "\nand " + std::to_string(later_write_failures_) +
           " more pages could not be written";
}

void SvgPageSet::Finish(int reached) {
    sink_.Finish();
    if (unnamed_.empty()) {
        return;
    }
    const auto count = static_cast<std::size_t>(std::max(last_index_, reached));
    for (auto& [index, svg] : unnamed_) {
        held_.push_back(
            {index, SvgPageName(static_cast<std::size_t>(index), count), SvgPageFile(svg, count)});
    }
    unnamed_.clear();
    count_ = written_ == 0 ? count : count_;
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
