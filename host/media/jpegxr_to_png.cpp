// xpsfilter-jpegxr-to-png: decodes the JPEG XR image on its standard input into a PNG on its
// standard output, at the image's resolution. The SVG host runs it in a process of its own,
// under limits set here before any input is read, because the decoder library is old and
// unmaintained and its input is whatever a document holds: whatever that input does to the
// decoder, the host is left with no image, never a crash or a hang.
//
// Exit status 0 with the PNG written; 1 with a reason on standard error.
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/png_writer.h"

extern "C" {
#include <JXRGlue.h>
}

namespace {

constexpr std::size_t kMostInputBytes = std::size_t{64} << 20;
constexpr std::uint64_t kMostPixels = std::uint64_t{32} << 20;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// At most 20 s of processor time and, in a plain build, 1 GiB of memory (a sanitizer reserves
// far more address space than that for itself, and bounds each allocation instead: see
// __asan_default_options).
void LimitResources() {
    const rlimit cpu{20, 20};
    setrlimit(RLIMIT_CPU, &cpu);
    if (!kSanitized) {
        const rlimit memory{std::uint64_t{1} << 30, std::uint64_t{1} << 30};
        setrlimit(RLIMIT_AS, &memory);
    }
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
}

int Fail(const char* reason) {
    std::fprintf(stderr, "xpsfilter-jpegxr-to-png: %s\n", reason);
    return 1;
}

bool ReadInput(std::string* input) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count == 0) {
            return true;
        }
        if (count < 0 || input->size() + static_cast<std::size_t>(count) > kMostInputBytes) {
            return false;
        }
        input->append(buffer, static_cast<std::size_t>(count));
    }
}

bool WriteOutput(const std::string& output) {
    for (std::size_t at = 0; at < output.size();) {
        const ssize_t count = write(STDOUT_FILENO, output.data() + at, output.size() - at);
        if (count <= 0) {
            return false;
        }
        at += static_cast<std::size_t>(count);
    }
    return true;
}

bool HasAlpha(const PKPixelFormatGUID& format) {
    PKPixelInfo info{};
    info.pGUIDPixFmt = &format;
    return !Failed(PixelFormatLookup(&info, LOOKUP_FORWARD)) &&
           (info.grBit & PK_pixfmtHasAlpha) != 0;
}

// The decoder's objects, released in order however decoding ends.
struct Decoding {
    PKCodecFactory* factory = nullptr;
    PKImageDecode* decoder = nullptr;
    PKFormatConverter* converter = nullptr;
    WMPStream* stream = nullptr;

    ~Decoding() {
        if (converter != nullptr) {
            converter->Release(&converter);
        }
        if (decoder != nullptr) {
            decoder->Release(&decoder);  // closes the stream it owns
        } else if (stream != nullptr) {
            CloseWS_Memory(&stream);
        }
        if (factory != nullptr) {
            factory->Release(&factory);
        }
    }
};

// A decoded image: RGB or RGBA rows, top first, and its resolution.
struct Decoded {
    std::vector<std::uint8_t> rows;
    xpshost::PixelRows pixels;  // within `rows`
    float x_dpi = 0;
    float y_dpi = 0;
};

// The image as RGB rows, or RGBA when its format has alpha; false when it can't be decoded.
bool Decode(std::string& input, Decoded* decoded) {
    Decoding d;
    if (Failed(PKCreateCodecFactory(&d.factory, WMP_SDK_VERSION)) ||
        Failed(CreateWS_Memory(&d.stream, input.data(), input.size())) ||
        Failed(
            d.factory->CreateCodec(&IID_PKImageWmpDecode, reinterpret_cast<void**>(&d.decoder)))) {
        return false;
    }
    if (Failed(d.decoder->Initialize(d.decoder, d.stream))) {
        return false;
    }
    d.decoder->fStreamOwner = 1;
    d.stream = nullptr;
    I32 w = 0;
    I32 h = 0;
    PKPixelFormatGUID format{};
    if (Failed(d.decoder->GetSize(d.decoder, &w, &h)) || w <= 0 || h <= 0 ||
        static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kMostPixels ||
        Failed(d.decoder->GetPixelFormat(d.decoder, &format)) ||
        Failed(d.decoder->GetResolution(d.decoder, &decoded->x_dpi, &decoded->y_dpi))) {
        return false;
    }
    const bool alpha = HasAlpha(format);
    // Alpha, planar or interleaved, is decoded with the colour only when asked for.
    d.decoder->WMP.wmiSCP.uAlphaMode = alpha ? 2 : 0;
    const PKPixelFormatGUID target =
        alpha ? GUID_PKPixelFormat32bppRGBA : GUID_PKPixelFormat24bppRGB;
    char extension[] = ".png";
    if (Failed(d.factory->CreateFormatConverter(&d.converter)) ||
        Failed(d.converter->Initialize(d.converter, d.decoder, extension, target))) {
        return false;
    }
    // Rows padded to whole macroblocks of 16 pixels, which the decoder may write in full.
    const xpshost::PngColour colour = alpha ? xpshost::PngColour::kRgba : xpshost::PngColour::kRgb;
    const std::size_t stride =
        (static_cast<std::size_t>(w) + 16) * static_cast<std::size_t>(colour);
    decoded->rows.resize(stride * (static_cast<std::size_t>(h) + 16));
    const PKRect all{0, 0, w, h};
    if (Failed(
            d.converter->Copy(d.converter, &all, decoded->rows.data(), static_cast<U32>(stride)))) {
        return false;
    }
    decoded->pixels = {decoded->rows.data(), stride, static_cast<std::uint32_t>(w),
                       static_cast<std::uint32_t>(h), colour};
    return true;
}

}  // namespace

// Under a sanitizer, its allocator keeps the memory bound: the decoder allocates what an image's
// header declares before its size can be checked, and a declared size beyond the bound fails
// at once rather than reserving (and, under the sanitizer, mapping) gigabytes.
extern "C" [[gnu::visibility("default"), gnu::used]] const char*
__asan_default_options() {  // NOLINT(bugprone-reserved-identifier,readability-identifier-naming)
    return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}

int main() {
    LimitResources();
    std::string input;
    if (!ReadInput(&input)) {
        return Fail("the image could not be read, or is larger than 64 MiB");
    }
    Decoded decoded;
    if (!Decode(input, &decoded)) {
        return Fail("not a JPEG XR image it can decode");
    }
    std::string png;
    if (!xpshost::PixelsToPng(decoded.pixels, decoded.x_dpi, decoded.y_dpi, &png)) {
        return Fail("the PNG could not be made");
    }
    return WriteOutput(png) ? 0 : Fail("the PNG could not be written");
}
