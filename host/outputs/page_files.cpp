/*
 * Names each page's file by its index, padded to a page count, and either passes it to the writer
 * at once or holds it. Take writes directly when there is a writer and the sequence's length is
 * known; otherwise the page waits without a name until Finish, which settles the count and moves
 * it to the held pages. Held pages are not passed to the writer, so the caller collects them after
 * Finish.
 */
#include "outputs/page_files.h"

#include <algorithm>

namespace xpshost {

std::string PageFileName(std::size_t number, std::size_t count, std::string_view extension) {
    const std::string digits = std::to_string(number);
    const std::size_t width = std::to_string(count).size();
    // Page 7 of 149 gives "page-007". The sizes are unsigned, so the comparison keeps a number
    // longer than the count from wrapping the subtraction.
    return "page-" + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits +
           std::string(extension);
}

bool IsPageFileName(const std::string& name, std::string_view extension) {
    // The length test asks for at least one digit and keeps the iterator range below from running
    // backwards.
    return name.size() > 5 + extension.size() && name.starts_with("page-") &&
           name.ends_with(extension) &&
           std::all_of(name.begin() + 5, name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                       [](char c) { return c >= '0' && c <= '9'; });
}

PageFiles::PageFiles(std::string extension, std::optional<int> last_page, PageWriter writer,
                     FileOf file_of)
    : extension_(std::move(extension)),
      last_page_(last_page),
      writer_(std::move(writer)),
      file_of_(std::move(file_of)) {}

void PageFiles::Take(int index, std::string drawn, int sequence_pages) {
    last_index_ = std::max(last_index_, index);
    if (!writer_ || sequence_pages <= 0) {
        unnamed_.emplace_back(index, std::move(drawn));
        return;
    }
    std::size_t count = static_cast<std::size_t>(sequence_pages);
    if (last_page_) {
        count = std::min(count, static_cast<std::size_t>(*last_page_));
    }
    // With 149 pages and a last page of 20 the count is 20, and page 7 is "page-07"; an index
    // above that raises the count to itself.
    count_ = std::max(count, static_cast<std::size_t>(index));
    Write(PageFileName(static_cast<std::size_t>(index), count_, extension_),
          FileOfPage(drawn, count_));
}

void PageFiles::Write(const std::string& name, const std::string& bytes) {
    // A value is a failure and nullopt a success. The first reason is kept in full, later ones are
    // only counted, and a failed page is not held for another try.
    if (const std::optional<std::string> reason = writer_(name, bytes)) {
        if (first_write_failure_.empty()) {
            first_write_failure_ = *reason;
        } else {
            ++later_write_failures_;
        }
    } else {
        ++written_;
    }
}

void PageFiles::Finish(int reached) {
    if (unnamed_.empty()) {
        return;
    }
    // `reached` may be 0 after an early close; the highest index taken then sets the padding.
    const auto count = static_cast<std::size_t>(std::max(last_index_, reached));
    for (auto& [index, drawn] : unnamed_) {
        held_.push_back({index, PageFileName(static_cast<std::size_t>(index), count, extension_),
                         FileOfPage(drawn, count)});
    }
    unnamed_.clear();
    count_ = written_ == 0 ? count : count_;
}

std::string PageFiles::WriteFailures() const {
    if (later_write_failures_ == 0) {
        return first_write_failure_;
    }
    return first_write_failure_ + "\nand " + std::to_string(later_write_failures_) +
           " more pages could not be written";
}

}  // namespace xpshost
