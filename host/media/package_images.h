// The images that a page's image fills name, read from the document's package through the
// package service, for hosts that draw them (the SVG pages).
#ifndef XPSFILTER_HOST_MEDIA_PACKAGE_IMAGES_H_
#define XPSFILTER_HOST_MEDIA_PACKAGE_IMAGES_H_

#include <memory>
#include <optional>
#include <string>

namespace xpshost {

struct ImageData {
    std::string media_type;  // "image/png", "image/jpeg", "image/tiff", ...; empty when unknown
    std::string bytes;
};

class PackageImages {
  public:
    // The package of the file at `path`, or of `bytes` when given (kept by the caller while this
    // lives); opened when the first image is asked for.
    PackageImages(std::string path, const std::string* bytes);
    ~PackageImages();
    PackageImages(const PackageImages&) = delete;
    PackageImages& operator=(const PackageImages&) = delete;

    // The part `name` (UTF-8, from the package root), up to 64 MiB; nothing when it can't be
    // read.
    std::optional<ImageData> Load(const std::string& name);

  private:
    bool Open();

    std::string path_;
    const std::string* bytes_;
    struct Package;
    std::unique_ptr<Package> package_;
    bool tried_ = false;
};

// `bytes` in base64, for data: URIs.
std::string Base64(const std::string& bytes);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_MEDIA_PACKAGE_IMAGES_H_
