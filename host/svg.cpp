// SVG pages: a <g> per transformed canvas, a <path> per path, a <text> per glyph run.
#include "svg.h"

#include <cstdio>
#include <string_view>

#include "json.h"

namespace xpshost {
namespace {

std::string Rgb(std::uint32_t color) {
    char text[8];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF,
                  (color >> 16) & 0xFF);
    return text;
}

std::string XmlText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Control characters are not allowed in XML text.
                out += (static_cast<unsigned char>(c) < 0x20 && c != '\t') ? ' ' : c;
        }
    }
    return out;
}

std::string FontFamily(const std::string& family) {
    if (family.empty()) {
        return "sans-serif";
    }
    return "'" + XmlText(family) + "', sans-serif";
}

}  // namespace

std::vector<std::string> PagesAsSvg(const std::vector<PageGraphics>& pages) {
    std::vector<std::string> documents;
    documents.reserve(pages.size());
    for (const PageGraphics& page : pages) {
        documents.push_back(PageAsSvg(page));
    }
    return documents;
}

std::string PageAsSvg(const PageGraphics& page) {
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        std::to_string(page.width) + "\" height=\"" + std::to_string(page.height) +
        "\" viewBox=\"0 0 " + std::to_string(page.width) + " " + std::to_string(page.height) +
        "\">\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    int depth = 0;
    for (const PageEvent& event : page.events) {
        switch (event.kind) {
            case PageEvent::kEnter: {
                const Matrix& m = event.matrix;
                svg += "<g transform=\"matrix(" + ShortNumber(m.a) + " " + ShortNumber(m.b) + " " +
                       ShortNumber(m.c) + " " + ShortNumber(m.d) + " " + ShortNumber(m.e) + " " +
                       ShortNumber(m.f) + ")\">\n";
                ++depth;
                break;
            }
            case PageEvent::kLeave:
                if (depth > 0) {
                    svg += "</g>\n";
                    --depth;
                }
                break;
            case PageEvent::kPath:
                svg += "<path d=\"" + event.path.outline + "\" " +
                       (event.path.filled ? "fill=\"" + Rgb(event.path.fill) + "\"/>\n"
                                          : std::string("fill=\"none\" stroke=\"#000000\" "
                                                        "stroke-width=\"1\"/>\n"));
                break;
            case PageEvent::kRun: {
                const GlyphRun& run = event.run;
                svg += "<text x=\"" + ShortNumber(run.x) + "\" y=\"" + ShortNumber(run.y) +
                       "\" font-family=\"" + FontFamily(run.family) + "\" font-size=\"" +
                       ShortNumber(run.size > 0 ? run.size : 12) + "\" fill=\"" + Rgb(run.color) +
                       "\"" + (run.bold ? " font-weight=\"bold\"" : "") +
                       (run.italic ? " font-style=\"italic\"" : "") + " xml:space=\"preserve\">" +
                       XmlText(run.text) + "</text>\n";
                break;
            }
        }
    }
    for (; depth > 0; --depth) {
        svg += "</g>\n";  // canvases still entered at the page's end get no leave record
    }
    return svg + "</svg>\n";
}

}  // namespace xpshost
