// An output of one reading: what it asks of the stream, the sink the filter's calls go to, and
// what it had to leave out. The reading of an input (reading/reading.h) knows nothing more of
// it; each command's output is one (command_outputs.h).
#ifndef XPSFILTER_HOST_OUTPUTS_OUTPUT_H_
#define XPSFILTER_HOST_OUTPUTS_OUTPUT_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "core/call_sink.h"
#include "core/document_structure.h"

namespace xpshost {

class Output {
  public:
    Output() = default;
    virtual ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    virtual StreamSettings Settings() const = 0;
    virtual CallSink& Sink() = 0;
    // After the stream was closed, however it ended: what is still open is ended. `reached` is
    // the highest page index the stream reached (0 when it was closed early).
    virtual void Finish(int reached) = 0;
    // The page reports received (document-structure extension), in page order.
    virtual std::vector<PageReport> PageReports() const = 0;
    // A line for each kind of thing the output left out ("3 images not drawn (...)").
    virtual std::vector<std::string> Notes() const { return {}; }
    // The highest page index the output saw a page of; 0 when it counts none.
    virtual int LastIndex() const { return 0; }
};

// Text that goes out as it comes, in blocks, to a stream; or, without one, is held.
class OutputText {
  public:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

    explicit OutputText(std::ostream* stream) : stream_(stream) {}

    std::string& Text() { return text_; }
    // Passes what is gathered on once it passes the block size.
    void Pass() {
        if (text_.size() >= kBlockBytes) {
            Flush();
        }
    }
    // Passes everything gathered on.
    void Flush() {
        if (stream_ != nullptr) {
            stream_->write(text_.data(), static_cast<std::streamsize>(text_.size()));
            text_.clear();
        }
    }
    std::ostream* Stream() const { return stream_; }

  private:
    std::ostream* stream_;
    std::string text_;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_OUTPUT_H_
