// The pages of one input as files: each named by its index across the sequence, zero-padded to
// the digits of the page count ("page-001.svg" of 149 pages). Pages are handed to a writer as
// they come once the stream has told the page count (with --pages, named among as many pages as
// the highest one asked for), so that a long document is never held; before that, or without a
// writer, they are held and named at the end among as many pages as the stream reached.
#ifndef XPSFILTER_HOST_OUTPUTS_PAGE_FILES_H_
#define XPSFILTER_HOST_OUTPUTS_PAGE_FILES_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outputs/output.h"

namespace xpshost {

// The name of page `number` (from 1) of `count` with `extension` (".svg"): zero-padded to the
// digits of the count, so that the names sort as the pages do ("page-001.svg" of 149;
// "page-1.svg" of one).
std::string PageFileName(std::size_t number, std::size_t count, std::string_view extension);

// Whether `name` is a page file's name: "page-", digits, `extension`.
bool IsPageFileName(const std::string& name, std::string_view extension);

class PageFiles {
  public:
    struct Page {
        int index = 0;  // from 1 across the sequence
        std::string name;
        std::string bytes;  // as the file holds it
    };
    // Writes a named page; gives the reason of a failure, or nothing.
    using PageWriter = std::function<std::optional<std::string>(const std::string& name,
                                                                const std::string& bytes)>;
    // What a page's file holds among `count` pages, from what was drawn (the SVG pages name
    // their links' files); the bytes as they are without one.
    using FileOf = std::function<std::string(const std::string& drawn, std::size_t count)>;

    // `last_page` is the highest page asked for, when not all are. Without a writer every page
    // is held.
    PageFiles(std::string extension, std::optional<int> last_page, PageWriter writer,
              FileOf file_of = nullptr);

    // Page `index`, drawn, of a sequence of `sequence_pages` (0 while the stream has not told).
    void Take(int index, std::string drawn, int sequence_pages);
    // Names the pages held, among as many pages as the stream or the pages reached.
    void Finish(int reached);
    // The pages held, named once finished.
    const std::vector<Page>& Held() const { return held_; }
    // The failure of writing the first page that could not be written, and a line counting the
    // others; empty when every page was written.
    std::string WriteFailures() const;
    int LastIndex() const { return last_index_; }

  private:
    void Write(const std::string& name, const std::string& bytes);
    std::string FileOfPage(const std::string& drawn, std::size_t count) const {
        return file_of_ ? file_of_(drawn, count) : drawn;
    }

    std::string extension_;
    std::optional<int> last_page_;
    PageWriter writer_;
    FileOf file_of_;
    std::vector<std::pair<int, std::string>> unnamed_;  // index, drawn
    std::vector<Page> held_;
    std::size_t written_ = 0;  // pages the writer took
    std::string first_write_failure_;
    int later_write_failures_ = 0;
    std::size_t count_ = 0;
    int last_index_ = 0;
};

// An output that gives its pages as files (the SVG and the PNG pages).
class PageFileSet : public Output {
  public:
    using Page = PageFiles::Page;

    explicit PageFileSet(PageFiles files) : files_(std::move(files)) {}

    int LastIndex() const override { return files_.LastIndex(); }
    // The pages held, named once finished: all of them without a writer; with one, those that
    // came before the stream told the page count.
    const std::vector<Page>& Held() const { return files_.Held(); }
    // The failure of writing the first page that could not be written, and a line counting the
    // others; empty when every page was written.
    std::string WriteFailures() const { return files_.WriteFailures(); }

  protected:
    PageFiles& Files() { return files_; }

  private:
    PageFiles files_;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_PAGE_FILES_H_
