// The output of `extract`: the images a document's pages paint and the fonts its runs are drawn
// with, each once in order of first use, as files named by their part names, made safe as
// paths below a folder and unique within it. Fonts are de-obfuscated and take the extension of
// their format.
#ifndef XPSFILTER_HOST_OUTPUTS_PACKAGE_PARTS_H_
#define XPSFILTER_HOST_OUTPUTS_PACKAGE_PARTS_H_

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "device/device_sink.h"
#include "media/package_images.h"
#include "outputs/output.h"

namespace xpshost {

// The path below an output folder of the part `name` ("/Resources/Images/1.png"): each segment
// kept but for those that could leave the folder or name something else ("..", ".", empty
// ones), with characters no file name should hold (control characters, "\", ":" and the
// others Windows refuses) as "_", and names that Windows takes for devices ("CON", "nul.txt",
// "COM1") prefixed with "_"; a segment is cut to 200 bytes, a path to 16 segments. A name left
// with no segment is "part".
std::filesystem::path SafePartPath(const std::string& name);

class PackageParts : public Output {
  public:
    // The package of the file at `path`, or of `bytes` when given (kept by the caller while this
    // lives).
    PackageParts(const std::string& path, const std::string* bytes);

    StreamSettings Settings() const override;
    CallSink& Sink() override { return sink_; }
    void Finish(int reached) override;
    std::vector<PageReport> PageReports() const override { return sink_.PageReports(); }

    // Once finished: reads each part and gives it to `take` with its path, one at a time; a part
    // that can't be read is left out and named in `notes`. Stops when `take` gives false.
    void Load(const std::function<bool(const std::filesystem::path&, const std::string&)>& take,
              std::vector<std::string>& notes);

  private:
    class Device : public PageDevice {
      public:
        void OnPageBegin(const PageStart& page) override;
        void OnPath(const Outline& outline, const PathPaint& paint) override;
        void OnRun(const GlyphRun& run) override;

        std::vector<std::string> images;
        std::vector<std::string> fonts;

      private:
        std::set<std::string> images_seen_;
        std::set<std::string> fonts_seen_;
    };

    // A path not yet taken (case aside, as some file systems take it): a file's own, or, where
    // it is taken or runs through a file, one made of its segments at the top with a number.
    std::filesystem::path UniquePath(const std::filesystem::path& path);

    PackageImages package_;
    Device device_;
    DeviceSink sink_;
    std::set<std::string> taken_files_;    // lower-cased paths
    std::set<std::string> taken_folders_;  // lower-cased paths
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_PACKAGE_PARTS_H_
