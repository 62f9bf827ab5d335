// Writes the bundled sample package and large generated documents for measurements.
//
//   xpsgen sample FILE [FONT]   the sample of samples/: two documents of text, canvases and
//                               paths, the text in FONT (a TrueType file, DejaVu Sans of
//                               Debian's fonts-dejavu-core by default) embedded obfuscated
//   xpsgen pages N FILE [FONT]  an N-page document: text lines in transformed canvases, paths,
//                               the text in FONT embedded as for the sample
//   xpsgen paths N FILE         one page of N small filled Paths, each a unit square in the
//                               abbreviated geometry, as print drivers draw pixels and rules
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "package_builder.h"
#include "truetype_writer.h"

namespace {

using xpswriter::FixedPageMarkup;
using xpswriter::PackageBuilder;

constexpr std::string_view kMarkupCompatibility =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The embedded font's part, named by the GUID that obfuscates it.
constexpr std::string_view kFontGuid = "3F4E7A2C-91B5-4D6E-8A0F-5C2B1D9E7A36";
std::string FontPart() { return "Resources/" + std::string(kFontGuid) + ".odttf"; }

// Text in the embedded font.
std::string Text(int x, int y, int size, std::string_view text, std::string_view fill) {
    return "<Glyphs OriginX=\"" + std::to_string(x) + "\" OriginY=\"" + std::to_string(y) +
           "\" FontRenderingEmSize=\"" + std::to_string(size) + "\" UnicodeString=\"" +
           std::string(text) + "\" Fill=\"" + std::string(fill) + "\" FontUri=\"/" + FontPart() +
           "\"/>";
}

// The corners run from the top left through the top right, and one L takes three of them.
// Rectangle(48, 140, 720, 4, ...) gives "M 48,140 L 768,140 768,144 48,144 Z".
std::string Rectangle(int x, int y, int width, int height, std::string_view fill) {
    const std::string left = std::to_string(x);
    const std::string top = std::to_string(y);
    const std::string right = std::to_string(x + width);
    const std::string bottom = std::to_string(y + height);
    return "<Path Data=\"M " + left + "," + top + " L " + right + "," + top + " " + right + "," +
           bottom + " " + left + "," + bottom + " Z\" Fill=\"" + std::string(fill) + "\"/>";
}

// The two canvases give their transform in the two ways XPS allows, as an attribute and as a
// property element. The first moves by 48,48, so the heading at 0,40 lands on 48,88. The second
// also doubles: its rectangle of 120 by 40 covers 240 by 80 from 48,170. Choice and Fallback place
// their text at the same spot, as they are alternatives.
std::string SamplePageOne() {
    return FixedPageMarkup(
        "<Canvas RenderTransform=\"1,0,0,1,48,48\" Name=\"Heading\">\n" +
        Text(0, 40, 28, "xpsfilter sample", "#FF1F3A5F") + "\n" +
        Text(0, 80, 14, "A small XPS document made in code: text, canvases and paths.",
             "#FF000000") +
        "\n</Canvas>\n" + Rectangle(48, 140, 720, 4, "#FF1F3A5F") +
        "\n<Canvas>\n"
        "<Canvas.RenderTransform><MatrixTransform Matrix=\"2,0,0,2,48,170\"/>"
        "</Canvas.RenderTransform>\n" +
        Rectangle(0, 0, 120, 40, "#FFE8A33D") + "\n" +
        Text(6, 24, 10, "drawn at twice the size", "#FF000000") +
        "\n</Canvas>\n"
        "<mc:AlternateContent xmlns:mc=\"" +
        std::string(kMarkupCompatibility) +
        "\">\n"
        "<mc:Choice Requires=\"future\">" +
        Text(48, 300, 14, "only for readers of a later version", "#FFFF0000") +
        "</mc:Choice>\n"
        "<mc:Fallback>" +
        Text(48, 300, 14, "Fallback content &amp; character references: &#x263A;", "#FF3D7AE8") +
        "</mc:Fallback>\n"
        "</mc:AlternateContent>\n"
        "<Path Data=\"M 48,340 C 200,280 400,400 768,340\" Stroke=\"#FF808080\" "
        "StrokeThickness=\"2\"/>");
}

std::string SamplePageTwo() {
    std::string content = Text(48, 72, 20, "Second page", "#FF1F3A5F") + "\n";
    // The loop below runs to a literal 5, so a height added or removed here needs that bound
    // changed too.
    const int heights[] = {120, 200, 160, 260, 90};
    for (int i = 0; i < 5; ++i) {
        // Y grows downwards, so a bar starts at 500 minus its height and all of them stand on the
        // line at 500. The second one, 200 high, begins at 216,300. The fill is written in scRGB,
        // unlike the hex colors elsewhere.
        content +=
            Rectangle(96 + 120 * i, 500 - heights[i], 80, heights[i], "sc#0.2,0.4,0.8") + "\n";
    }
    content +=
        "<Path Stroke=\"#FF000000\" StrokeThickness=\"1\">\n"
        "<Path.Data><PathGeometry><PathFigure StartPoint=\"80,500\">"
        "<PolyLineSegment Points=\"720,500\"/></PathFigure></PathGeometry></Path.Data>\n"
        "</Path>\n";
    // Each entry of Indices belongs to one character, and ",50" leaves the glyph to the font and
    // sets only the advance, in hundredths of the em size: 6 units at size 12. Empty entries keep
    // the font's advance. The last entry, ",80", is the eighth and so widens the space between the
    // two words to 9.6 units; the characters after it have no entry and keep their defaults.
    content +=
        "<Glyphs OriginX=\"48\" OriginY=\"560\" FontRenderingEmSize=\"12\" "
        "UnicodeString=\"Indices spacing\" Indices=\",50;,50;,50;;;;;,80\" "
        "Fill=\"#FF000000\" FixedPage.NavigateUri=\"https://example.org/xps%20filter\" "
        "FontUri=\"/" +
        FontPart() + "\"/>";
    return FixedPageMarkup(content);
}

// The second document: one page, rotated and mirrored text, an arc.
std::string SecondDocumentPage() {
    // The matrix takes x,y to 400 - y, 120 + x, so the text starts at 400,120 and runs down the
    // page. The arc's chord is 200 long, more than the 160 its longer axis spans, so a reader has
    // to scale the radii up before it can draw it.
    return FixedPageMarkup(
        Text(48, 72, 20, "Second document", "#FF1F3A5F") + "\n" +
        "<Canvas RenderTransform=\"0,1,-1,0,400,120\">\n" +
        Text(0, 0, 16, "turned a quarter", "#FF000000") + "\n</Canvas>\n" +
        "<Path Data=\"M 100,500 A 80,40 30 1 1 300,500 Z\" Fill=\"#FF3D7AE8\"/>\n" +
        Text(48, 640, 12, "The end.", "#FF000000"));
}

std::string Sample(const std::string& font) {
    PackageBuilder builder;
    builder.AddPage(SamplePageOne());
    builder.AddPage(SamplePageTwo());
    // Order matters here: the pages added before this call belong to the first document, the one
    // after it to the second.
    builder.StartDocument();
    builder.AddPage(SecondDocumentPage());
    // One font part serves the pages of both documents, which all refer to it by the same absolute
    // name.
    builder.AddPart(FontPart(), xpswriter::ObfuscateFont(font, kFontGuid));
    builder.SetCoreProperties(
        "<dc:title>xpsfilter sample</dc:title><dc:creator>xpsgen</dc:creator>"
        "<dc:subject>Text, canvases and paths</dc:subject>"
        "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2026-01-01T00:00:00Z</dcterms:created>");
    return builder.Build();
}

std::string GeneratedPage(int number) {
    std::string content = Text(48, 64, 24, "Page " + std::to_string(number), "#FF1F3A5F") + "\n";
    content += "<Canvas RenderTransform=\"1,0,0,1,48,96\">\n";
    // The last line has its baseline at 796 in the canvas, 892 on the page, which keeps the text
    // above the bars that start at 900.
    for (int line = 0; line < 40; ++line) {
        content += Text(0, 20 * line + 16, 12,
                        "Line " + std::to_string(line + 1) +
                            " of generated text, long enough to look like a paragraph.",
                        "#FF000000") +
                   "\n";
    }
    content += "</Canvas>\n<Canvas RenderTransform=\"0.5,0,0,0.5,400,900\">\n";
    for (int bar = 0; bar < 8; ++bar) {
        // The page number shifts the heights, which run from 40 to 160 in steps of 20. On page 1
        // the first bar is 60 high and the seventh 40, since (1 + 6) % 7 is 0. The pattern repeats
        // after seven pages, and the canvas then halves the sizes.
        content += Rectangle(bar * 80, 0, 60, 40 + 20 * ((number + bar) % 7), "#FF3D7AE8") + "\n";
    }
    content +=
        "</Canvas>\n<Path Data=\"M 48,1000 C 200,950 400,1050 768,1000\" "
        "Stroke=\"#FF808080\" StrokeThickness=\"2\"/>";
    return FixedPageMarkup(content);
}

// Pages are numbered from 1, and the font is added once however many there are. The whole package
// is held in memory as one string before main writes it.
std::string Pages(int count, const std::string& font) {
    PackageBuilder builder;
    for (int page = 1; page <= count; ++page) {
        builder.AddPage(GeneratedPage(page));
    }
    builder.AddPart(FontPart(), xpswriter::ObfuscateFont(font, kFontGuid));
    return builder.Build();
}

// The markup of N small squares, row by row across the page.
std::string Paths(int count) {
    std::string content;
    // Only a hint that saves most of the regrowing while the string is filled; it is no limit, and
    // longer entries still fit.
    content.reserve(static_cast<std::size_t>(count) * 48);
    for (int i = 0; i < count; ++i) {
        // A row holds 800 squares: number 801 lies at 1,1. After 1000 rows, at number 800000, the
        // count starts again at 0,0, so larger counts draw over the squares already there instead
        // of leaving this area.
        content += "<Path Fill=\"#000000\" Data=\"M " + std::to_string(i % 800) + "," +
                   std::to_string(i / 800 % 1000) + " h 1 v 1 h -1 Z\"/>\n";
    }
    PackageBuilder builder;
    builder.AddPage(FixedPageMarkup(content));
    return builder.Build();
}

// Replaces what `bytes` held. A file that doesn't open has its fail bit set and gives false; an
// empty file gives false as well, so a caller that gets true has at least one byte.
bool Read(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        return false;
    }
    return !bytes->empty();
}

bool Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered and sets the fail bit if that goes wrong. The stream
    // is therefore tested after it, and that one test also covers a failed open or write.
    out.close();
    if (!out) {
        std::cerr << "xpsgen: " << path << ": can't be written\n";
        return false;
    }
    return true;
}

bool ReadFont(std::string_view path, std::string* font) {
    if (!Read(std::string(path), font)) {
        std::cerr << "xpsgen: " << path << ": can't be read (fonts-dejavu-core?)\n";
        return false;
    }
    return true;
}

// A count from 1 to `most`, or nothing.
std::optional<int> Count(std::string_view text, int most) {
    int count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole text must be the number: "12x" stops before its end and is refused, as are an
    // empty text, a leading space or plus sign, and a value too large for int. "-5" does parse and
    // falls to the lower bound.
    if (error != std::errc() || end != text.data() + text.size() || count < 1 || count > most) {
        return std::nullopt;
    }
    return count;
}

// Returns 2, the exit status main also uses for a bad count; files that can't be read or written
// give 1.
int Usage() {
    std::cerr << "usage: xpsgen sample FILE [FONT]\n       xpsgen pages N FILE [FONT]\n"
                 "       xpsgen paths N FILE\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Without arguments the command is empty, matches none of the branches and ends in Usage, as
    // does a known command with the wrong number of arguments.
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "sample" && (argc == 3 || argc == 4)) {
        std::string font;
        // The font is read, and the package built, before Write opens and truncates the output, so
        // an unreadable font leaves an existing file as it was.
        if (!ReadFont(argc == 4 ? argv[3] : kDefaultFont, &font)) {
            return 1;
        }
        return Write(argv[2], Sample(font)) ? 0 : 1;
    }
    // Takes no font, since its page has only Paths. Here and for pages the count is argv[2], which
    // moves the output file to argv[3].
    if (command == "paths" && argc == 4) {
        const std::optional<int> count = Count(argv[2], 10000000);
        if (!count) {
            std::cerr << "xpsgen: the path count must be a number from 1 to 10000000\n";
            return 2;
        }
        return Write(argv[3], Paths(*count)) ? 0 : 1;
    }
    if (command == "pages" && (argc == 4 || argc == 5)) {
        const std::optional<int> count = Count(argv[2], 1000000);
        if (!count) {
            std::cerr << "xpsgen: the page count must be a number from 1 to 1000000\n";
            return 2;
        }
        std::string font;
        if (!ReadFont(argc == 5 ? argv[4] : kDefaultFont, &font)) {
            return 1;
        }
        return Write(argv[3], Pages(*count, font)) ? 0 : 1;
    }
    return Usage();
}
