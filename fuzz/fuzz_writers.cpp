// The JSON and SVG writers given what a hostile document can put in their strings and numbers
// (text, family names, URIs, coordinates of any value): what they write must be well-formed,
// JSON that parses and XML that parses and holds only characters XML allows.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/json.h"
#include "outputs/svg.h"
#include "xml_characters.h"

namespace {

// Takes strings and numbers from the fuzzer's bytes.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A string of up to 32 bytes, as they come.
    std::string Text() {
        const std::size_t length = std::min<std::size_t>(Byte() % 33, size_ - std::min(at_, size_));
        std::string text(reinterpret_cast<const char*>(data_) + at_, length);
        at_ += length;
        return text;
    }
    // Any 64-bit integer.
    std::int64_t Integer() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value = (value << 8) | Byte();
        }
        return static_cast<std::int64_t>(value);
    }
    // Any double, infinities and NaN included.
    double Number() {
        double value = 0;
        std::uint8_t raw[sizeof value] = {};
        for (std::uint8_t& byte : raw) {
            byte = Byte();
        }
        std::memcpy(&value, raw, sizeof value);
        return value;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Whether `json` is one JSON value and nothing else: a checker without recursion.
bool IsJson(std::string_view json) {
    std::size_t at = 0;
    std::vector<char> open;  // the containers open: '{' or '['
    const auto skip_blank = [&] {
        while (at < json.size() && (json[at] == ' ' || json[at] == '\n')) {
            ++at;
        }
    };
    const auto string = [&] {
        if (at >= json.size() || json[at] != '"') {
            return false;
        }
        for (++at; at < json.size(); ++at) {
            const auto byte = static_cast<unsigned char>(json[at]);
            if (byte < 0x20) {
                return false;
            }
            if (json[at] == '\\') {
                ++at;
                if (at >= json.size() || std::strchr("\"\\/bfnrtu", json[at]) == nullptr) {
                    return false;
                }
            } else if (json[at] == '"') {
                ++at;
                return true;
            }
        }
        return false;
    };
    const auto scalar = [&] {
        if (at < json.size() && json[at] == '"') {
            return string();
        }
        for (const std::string_view word : {"true", "false", "null"}) {
            if (json.substr(at, word.size()) == word) {
                at += word.size();
                return true;
            }
        }
        const char* start = json.data() + at;
        char* end = nullptr;
        const std::string number(start, std::min<std::size_t>(json.size() - at, 40));
        std::strtod(number.c_str(), &end);
        const std::size_t length = static_cast<std::size_t>(end - number.c_str());
        if (length == 0 || number.find_first_of("iInN") < length) {
            return false;  // no number, or an infinity or NaN, which JSON has not
        }
        at += length;
        return true;
    };
    // A member's key and its colon.
    const auto key = [&] {
        skip_blank();
        if (!string()) {
            return false;
        }
        skip_blank();
        return at < json.size() && json[at++] == ':';
    };
    bool expect_value = true;
    while (true) {
        skip_blank();
        if (expect_value) {
            if (at < json.size() && (json[at] == '{' || json[at] == '[')) {
                open.push_back(json[at++]);
                skip_blank();
                if (at < json.size() && json[at] == (open.back() == '{' ? '}' : ']')) {
                    ++at;
                    open.pop_back();
                    expect_value = false;
                    continue;
                }
                if (open.back() == '{' && !key()) {
                    return false;
                }
                continue;
            }
            if (!scalar()) {
                return false;
            }
            expect_value = false;
            continue;
        }
        if (open.empty()) {
            return at == json.size();
        }
        if (at < json.size() && json[at] == ',') {
            ++at;
            expect_value = true;
            if (open.back() == '{' && !key()) {
                return false;
            }
            continue;
        }
        if (at < json.size() && json[at] == (open.back() == '{' ? '}' : ']')) {
            ++at;
            open.pop_back();
            continue;
        }
        return false;
    }
}

// Whether every href the page writes leads to a page of the document or to a link of a scheme
// a browser opens without running anything.
bool HrefsAreSafe(std::string_view svg) {
    constexpr std::string_view kHref = "href=\"";
    for (std::size_t at = svg.find(kHref); at != std::string_view::npos;
         at = svg.find(kHref, at + 1)) {
        std::string value(svg.substr(at + kHref.size(), 8));
        for (char& c : value) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (!value.starts_with("#") && !value.starts_with("http:") &&
            !value.starts_with("https:") && !value.starts_with("mailto:")) {
            return false;
        }
    }
    return true;
}

void WriteJson(Bytes& bytes) {
    std::string out;
    xpshost::JsonWriter json(out);
    json.BeginObject();
    int depth = 1;
    for (int step = 0; step < 64 && !bytes.Empty(); ++step) {
        const std::uint8_t what = bytes.Byte() % 7;
        json.Key(bytes.Text());
        if (what == 0) {
            json.String(bytes.Text());
        } else if (what == 1) {
            json.Number(bytes.Number());
        } else if (what == 2) {
            json.Int(bytes.Integer());
        } else if (what == 3) {
            json.BeginArray().String(bytes.Text()).Number(bytes.Number()).Null().EndArray();
        } else if (what == 4 && depth < 40) {
            json.BeginObject();
            ++depth;
        } else if (what == 5 && depth > 1) {
            json.Bool(true).EndObject();
            --depth;
        } else {
            json.Bool(false);
        }
    }
    for (; depth > 0; --depth) {
        json.EndObject();
    }
    if (!IsJson(out)) {
        std::abort();
    }
}

void WriteSvg(Bytes& bytes) {
    std::string svg;
    xpshost::SvgDevice device({}, true,
                              [&](const xpshost::PageStart& /*page*/, const std::string& page,
                                  int /*sequence_pages*/) { svg = page; });
    device.OnPageBegin({.width = 100, .height = 100});
    xpshost::GradientFill gradient{.absolute = bytes.Byte() % 2 == 0,
                                   .stops = {{.offset = bytes.Number(), .alpha = bytes.Byte()}}};
    const xpshost::StrokeStyle stroke{.width = bytes.Number(), .miter_limit = bytes.Number()};
    for (int step = 0; step < 16 && !bytes.Empty(); ++step) {
        switch (bytes.Byte() % 8) {
            case 4:
                device.OnVisualTile(
                    {.viewbox = {bytes.Number(), bytes.Number(), bytes.Number(), bytes.Number()},
                     .tile_mode = bytes.Byte() % 6u,
                     .canvas = {.a = bytes.Number(), .d = bytes.Number()}});
                break;
            case 5:
                gradient.points[0] = bytes.Number();
                device.OnMaskEnter({.gradient = &gradient, .canvas = {.e = bytes.Number()}});
                break;
            case 6:
                device.OnMaskLeave();
                break;
            case 7: {
                const xpshost::FinePoint points[] = {{0, 0}, {bytes.Byte(), bytes.Byte()}};
                device.OnPath({.commands = std::span<const char>("ML", 2), .points = points},
                              {.stroked = true, .stroke = &stroke, .stroke_gradient = &gradient});
                break;
            }
            case 0:
                device.OnCanvasEnter(
                    {.a = bytes.Number(), .d = bytes.Number(), .e = bytes.Number()});
                break;
            case 1:
                device.OnCanvasLeave();
                break;
            case 2:
                device.OnRun({.x = bytes.Number(),
                              .y = bytes.Number(),
                              .size = bytes.Number(),
                              .family = bytes.Text(),
                              .text = bytes.Text()});
                break;
            default:
                device.OnLink({.x = bytes.Number(),
                               .width = bytes.Number(),
                               .height = 1,
                               .uri = bytes.Text(),
                               .target_index = bytes.Byte() % 3});
                break;
        }
    }
    device.OnPageEnd();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(svg.data(), svg.size());
    if (!parsed || !xpsfixtures::HoldsOnlyXmlCharacters(svg) || !HrefsAreSafe(svg)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes json_bytes(data, size);
    WriteJson(json_bytes);
    Bytes svg_bytes(data, size);
    WriteSvg(svg_bytes);
    return 0;
}
