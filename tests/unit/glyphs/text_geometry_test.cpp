// The text geometry extension through fixture pages in a real font (DejaVu Sans, embedded
// obfuscated as producers do): word spaces folded into advances, the placement of runs, and the
// text that the command line's text sink joins from them.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "filter_run.h"
#include "glyphs/run_layout.h"
#include "outputs/dump_lines.h"
#include "outputs/text_sink.h"
#include "package_builder.h"
#include "test_heap.h"
#include "truetype_writer.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/host.h"

namespace {

using xpsfixtures::FilterRun;

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kGuid = "3F4E7A2C-91B5-4D6E-8A0F-5C2B1D9E7A36";
constexpr double kEm = 20;  // FontRenderingEmSize of every run

std::string FontPart() { return std::string("Resources/") + kGuid + ".odttf"; }

// DejaVu Sans as a file and as a face, for the natural advances the markup is built from.
class DejaVu {
  public:
    DejaVu() {
        std::ifstream in(kFontPath, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
        if (bytes_.empty() || FT_Init_FreeType(&library_) != 0 ||
            FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes_.data()),
                               static_cast<FT_Long>(bytes_.size()), 0, &face_) != 0) {
            face_ = nullptr;
        }
    }
    ~DejaVu() {
        if (face_ != nullptr) {
            FT_Done_Face(face_);
        }
        if (library_ != nullptr) {
            FT_Done_FreeType(library_);
        }
    }
    DejaVu(const DejaVu&) = delete;
    DejaVu& operator=(const DejaVu&) = delete;

    bool Usable() const { return face_ != nullptr; }
    const std::string& Bytes() const { return bytes_; }
    FT_UInt Glyph(char32_t character) const { return FT_Get_Char_Index(face_, character); }
    // The natural advance of `character` in hundredths of an em.
    double Hundredths(char32_t character) const {
        FT_Load_Glyph(face_, Glyph(character), FT_LOAD_NO_SCALE);
        return 100.0 * static_cast<double>(face_->glyph->advance.x) / face_->units_per_EM;
    }
    // The natural width of `text` in page units at kEm.
    double Width(std::u32string_view text) const {
        double hundredths = 0;
        for (const char32_t c : text) {
            hundredths += Hundredths(c);
        }
        return hundredths * kEm / 100;
    }

  private:
    std::string bytes_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

const DejaVu& Font() {
    static const DejaVu font;
    return font;
}

std::uint32_t BigEndian(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}

void PutBigEndian16(std::string& bytes, std::size_t at, std::uint32_t value) {
    bytes.at(at) = static_cast<char>(value >> 8);
    bytes.at(at + 1) = static_cast<char>(value & 0xFF);
}

// The offset of table `tag` in the font's directory entry list, or npos.
std::size_t DirectoryEntry(const std::string& font, std::string_view tag) {
    const std::uint32_t tables = BigEndian(font, 4, 2);
    for (std::size_t i = 0; i < tables; ++i) {
        if (font.compare(12 + 16 * i, 4, tag) == 0) {
            return 12 + 16 * i;
        }
    }
    return std::string::npos;
}

// The font with table `tag` hidden under another name.
std::string WithoutTable(std::string font, std::string_view tag) {
    const std::size_t entry = DirectoryEntry(font, tag);
    if (entry != std::string::npos) {
        font.at(entry) = 'x';
    }
    return font;
}

// The font with every character map declared a symbol map (Windows platform, encoding 0).
std::string AsSymbolFont(std::string font) {
    const std::size_t entry = DirectoryEntry(font, "cmap");
    const std::size_t cmap = BigEndian(font, entry + 8, 4);
    const std::uint32_t maps = BigEndian(font, cmap + 2, 2);
    for (std::size_t i = 0; i < maps; ++i) {
        PutBigEndian16(font, cmap + 4 + 8 * i, 3);
        PutBigEndian16(font, cmap + 6 + 8 * i, 0);
    }
    return font;
}

// The font with one way from characters to glyphs: its (3, 1) character map, the others declared
// maps of the Mac platform (1, 0), which no Unicode text is read with, and no glyph names (a
// `post` table of version 3), from which a font library could make another.
std::string WithOneCharacterMap(std::string font) {
    const std::size_t entry = DirectoryEntry(font, "cmap");
    const std::size_t cmap = BigEndian(font, entry + 8, 4);
    const std::uint32_t maps = BigEndian(font, cmap + 2, 2);
    bool kept = false;
    for (std::size_t i = 0; i < maps; ++i) {
        const std::size_t record = cmap + 4 + 8 * i;
        if (!kept && BigEndian(font, record, 2) == 3 && BigEndian(font, record + 2, 2) == 1) {
            kept = true;
            continue;
        }
        PutBigEndian16(font, record, 1);
        PutBigEndian16(font, record + 2, 0);
    }
    const std::size_t post = BigEndian(font, DirectoryEntry(font, "post") + 8, 4);
    PutBigEndian16(font, post, 3);
    PutBigEndian16(font, post + 2, 0);
    return font;
}

std::string Number(double value) {
    std::ostringstream out;
    out.precision(10);
    out << value;
    return out.str();
}

// A Glyphs element at (x, y) in the embedded font.
std::string Glyphs(double x, double y, const std::string& text, const std::string& more = "") {
    return "<Glyphs OriginX=\"" + Number(x) + "\" OriginY=\"" + Number(y) +
           "\" FontRenderingEmSize=\"" + Number(kEm) + "\" FontUri=\"/" + FontPart() +
           "\" UnicodeString=\"" + text + "\" " + more + "/>";
}

// Indices that give each character of `text` its natural advance plus `extra[i]` hundredths.
std::string Advances(std::u32string_view text, const std::vector<double>& extra) {
    std::string indices;
    for (std::size_t i = 0; i < text.size(); ++i) {
        indices += (i == 0 ? "," : ";,") +
                   Number(Font().Hundredths(text[i]) + (i < extra.size() ? extra[i] : 0));
    }
    return "Indices=\"" + indices + "\"";
}

std::string Package(const std::string& content, const std::string& font) {
    xpswriter::PackageBuilder builder;
    builder.AddPage(
        "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"816\" "
        "Height=\"1056\">" +
        content + "</FixedPage>");
    // Stored: the tests read many packages with the font, and deflating it would be their cost.
    builder.AddPart(FontPart(), font,
                    xpswriter::ZipEntryOptions{.compression = xpswriter::Compression::kStored});
    return builder.Build();
}

// The text the command line writes for the page, in text-only mode or in graphics mode.
std::string JoinedText(const std::string& package, bool text_only) {
    FilterRun run(package, text_only ? 1u : 0u, XPS_EXTENSION_TEXT_GEOMETRY);
    EXPECT_FALSE(run.Cycle().stalled);
    xpshost::TextSink sink;
    for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
        sink.Receive(call);
    }
    sink.Finish();
    return sink.Text();
}

TEST(TextGeometry, FindsWordsAndLinesAsTheyStand) {
    if (!Font().Usable()) {
        GTEST_SKIP() << kFontPath << " is missing (fonts-dejavu-core)";
    }
    const DejaVu& f = Font();
    const double gap = 0.32 * kEm;  // about a space
    const struct {
        const char* name;
        std::string content;
        std::string text;
    } cases[] = {
        {"a space folded into an advance", Glyphs(10, 100, "abcd", Advances(U"abcd", {0, 32})),
         "ab cd\n"},
        {"letter spacing is no space", Glyphs(10, 100, "abcd", Advances(U"abcd", {5, 5, 5, 5})),
         "abcd\n"},
        // The ligature's glyph wide enough for a space, at the end of its cluster only.
        {"no space within a cluster",
         Glyphs(10, 100, "fib",
                "Indices=\"(2:1)" + std::to_string(f.Glyph(U'\uFB01')) + "," +
                    Number(f.Hundredths(U'\uFB01') + 40) + ";\""),
         "fi b\n"},
        {"no space before a space", Glyphs(10, 100, "ab c", Advances(U"ab c", {0, 40})), "ab c\n"},
        {"letters each in their own run",
         Glyphs(10, 100, "R") + Glyphs(10 + f.Width(U"R"), 100, "a") +
             Glyphs(10 + f.Width(U"Ra"), 100, "in"),
         "Rain\n"},
        {"a word gap between runs",
         Glyphs(10, 100, "ab") + Glyphs(10 + f.Width(U"ab") + gap, 100, "cd"), "ab cd\n"},
        {"the next baseline", Glyphs(10, 100, "ab") + Glyphs(10, 100 + 1.2 * kEm, "cd"),
         "ab\ncd\n"},
        {"a run back at the margin on the same baseline",
         Glyphs(300, 100, "ab") + Glyphs(10, 100, "cd"), "ab\ncd\n"},
        {"two columns", Glyphs(10, 100, "ab") + Glyphs(400, 100, "cd"), "ab\tcd\n"},
        {"a rotated line",
         Glyphs(10, 100, "ab", "RenderTransform=\"0,1,-1,0,0,0\"") +
             Glyphs(10 + f.Width(U"ab"), 100, "cd", "RenderTransform=\"0,1,-1,0,0,0\""),
         "abcd\n"},
        {"a line in a rotated canvas",
         "<Canvas RenderTransform=\"0,-1,1,0,0,500\">" + Glyphs(10, 100, "ab") +
             Glyphs(10 + f.Width(U"ab") + gap, 100, "cd") + "</Canvas>",
         "ab cd\n"},
        {"right to left: runs that go left",
         Glyphs(500, 100, "&#x05D0;&#x05D1;", "BidiLevel=\"1\"") +
             Glyphs(500 - f.Width(U"\u05D0\u05D1"), 100, "&#x05D2;&#x05D3;", "BidiLevel=\"1\""),
         "\u05D0\u05D1\u05D2\u05D3\n"},
        {"left-to-right letters laid right to left read as drawn",
         Glyphs(500, 100, "tseT SPX", "BidiLevel=\"1\""), "XPS Test\n"},
        // Without vertical metrics a glyph set sideways advances by the em.
        {"sideways glyphs",
         Glyphs(10, 100, "ab", "IsSideways=\"true\"") +
             Glyphs(10 + 2 * kEm, 100, "cd", "IsSideways=\"true\""),
         "abcd\n"},
        {"right to left in the order it is seen, at an even level",
         Glyphs(10, 100, "&#x05EA;&#x05D5;&#x05D1;&#x05E8;&#x05EA; 50-&#x05DE;"),
         "\u05DE-50 \u05EA\u05E8\u05D1\u05D5\u05EA\n"},
    };
    const std::string font = xpswriter::ObfuscateFont(f.Bytes(), kGuid);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string package = Package(c.content, font);
        for (const bool text_only : {true, false}) {
            SCOPED_TRACE(text_only ? "text-only mode" : "graphics mode");
            EXPECT_EQ(JoinedText(package, text_only), c.text);
        }
    }
}

// The characters and breaks of the page in text-only mode, without the extension's attributes.
// A space is left out, when `spaces` says so.
std::vector<std::string> CharactersAndBreaks(const std::string& package, std::uint32_t extensions,
                                             bool spaces = true) {
    FilterRun run(package, 1u, extensions);
    EXPECT_FALSE(run.Cycle().stalled);
    std::vector<std::string> kept;
    for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
        if (call.id == XPS_ROUTINE_OUT_CHAR && call.args[0] == u' ' && !spaces) {
            continue;
        }
        if (call.id == XPS_ROUTINE_OUT_CHAR || call.id == XPS_ROUTINE_OUT_BREAK ||
            call.id == XPS_ROUTINE_OUT_FONT_NAME || call.id == XPS_ROUTINE_OUT_SPECIAL_CHAR) {
            kept.push_back(xpshost::DescribeCall(call));
        }
    }
    return kept;
}

// Fonts that give no metrics and advances that lie: the same characters as without the
// extension, and no crash.
TEST(TextGeometry, FontsWithoutMetricsAndLyingAdvancesGiveTheBaseText) {
    if (!Font().Usable()) {
        GTEST_SKIP() << kFontPath << " is missing (fonts-dejavu-core)";
    }
    std::string truncated = Font().Bytes().substr(0, 2000);
    std::string no_tables = Font().Bytes().substr(0, 12);  // an offset table and no directory
    const struct {
        const char* name;
        std::string font;
        std::string indices;
    } cases[] = {
        {"a font the library refuses: only a name table", xpswriter::BuildTrueTypeFont(),
         "Indices=\",90;,90\""},
        {"a truncated font", truncated, "Indices=\",90;,90\""},
        {"a font of no tables", no_tables, "Indices=\",90;,90\""},
        {"not a font", std::string(500, 'x'), "Indices=\",90;,90\""},
        {"negative and huge advances", Font().Bytes(), "Indices=\",-1e308;,1e308;,-0;,1e999\""},
        {"glyph numbers beyond the font", Font().Bytes(), "Indices=\"99999,90;4294967295,90\""},
        {"a cluster longer than the text", Font().Bytes(), "Indices=\"(99:3),90;;\""},
        {"a cluster of no units", Font().Bytes(), "Indices=\"(0:0),90;(:),90\""},
        {"a font without a character map", WithoutTable(Font().Bytes(), "cmap"),
         "Indices=\",90;,90\""},
        {"a font without horizontal metrics", WithoutTable(Font().Bytes(), "hmtx"),
         "Indices=\",90;,90\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string package =
            Package(Glyphs(10, 100, "abc", c.indices), xpswriter::ObfuscateFont(c.font, kGuid));
        // A huge advance is wide enough for a space after its letter: spaces are not compared.
        EXPECT_EQ(CharactersAndBreaks(package, XPS_EXTENSION_TEXT_GEOMETRY, false),
                  CharactersAndBreaks(package, 0));
    }
}

// A font that maps only symbol characters: its letters, written at U+F020 to U+F0FF, are sent as
// the characters they stand for, so that they can be searched; without the extension as written.
TEST(TextGeometry, SymbolFontsGiveSearchableCharacters) {
    if (!Font().Usable()) {
        GTEST_SKIP() << kFontPath << " is missing (fonts-dejavu-core)";
    }
    const std::string package =
        Package(Glyphs(10, 100, "&#xF041;&#xF062;&#xF031;x"),
                xpswriter::ObfuscateFont(AsSymbolFont(Font().Bytes()), kGuid));
    EXPECT_EQ(JoinedText(package, true), "Ab1x\n");
    FilterRun run(package, 1u);
    run.Cycle();
    xpshost::TextSink sink;
    for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
        sink.Receive(call);
    }
    sink.Finish();
    EXPECT_EQ(sink.Text(), "\uF041\uF062\uF031x\n");
}

// A glyph run as it came out: its characters and the text geometry extension's records of it,
// each absent when it was not sent.
struct RunOut {
    std::u16string text;
    std::optional<std::vector<std::uint8_t>> extent;
    std::optional<std::int64_t> placement;
    std::optional<std::vector<std::uint8_t>> detail;
};
struct RunsOut {
    std::vector<std::vector<RunOut>> pages;  // a page for each section
    std::vector<int> section_statuses;
    bool signalled = false;  // OutSignal with XPS_SIGNAL_FAILED
};

RunsOut RunsOf(FilterRun& run) {
    RunsOut out;
    std::vector<RunOut> page;
    bool in_run = false;
    for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
        const std::int64_t code = call.args[0];
        if (call.id == XPS_ROUTINE_OUT_SIGNAL) {
            out.signalled = out.signalled || code == XPS_SIGNAL_FAILED;
        } else if (call.id == XPS_ROUTINE_OUT_GRAPHIC && code == XPS_GRAPHIC_GLYPH_RUN) {
            page.emplace_back();
            in_run = true;
        } else if (call.id == XPS_ROUTINE_OUT_GRAPHIC_ATTR && code == XPS_GRAPHIC_RUN_EXTENT &&
                   in_run) {
            page.back().extent = call.data;
        } else if (call.id == XPS_ROUTINE_OUT_GRAPHIC_ATTR && code == XPS_GRAPHIC_GLYPH_DETAIL &&
                   in_run) {
            page.back().detail = call.data;
        } else if (call.id == XPS_ROUTINE_OUT_CHAR_ATTR && code == XPS_CHAR_ATTR_PLACEMENT &&
                   in_run) {
            page.back().placement = call.args[1];
        } else if (call.id == XPS_ROUTINE_OUT_CHAR && in_run) {
            page.back().text += static_cast<char16_t>(code);
        } else if (call.id == XPS_ROUTINE_OUT_SPECIAL_CHAR && code == XPS_SPECIAL_CHAR_RUN_END) {
            in_run = false;
        } else if (call.id == XPS_ROUTINE_OUT_BREAK &&
                   (code == XPS_BREAK_PAGE || code == XPS_BREAK_END)) {
            out.pages.push_back(page);
            page.clear();
        }
    }
    const std::string section = "{\"call\":\"VwStreamSection\",\"status\":";
    for (const std::string& line : run.host().Lines()) {
        if (line.compare(0, section.size(), section) == 0) {
            out.section_statuses.push_back(std::stoi(line.substr(section.size())));
        }
    }
    return out;
}

// Each allocation of a read failing in turn, in text-only mode and graphics mode with the text
// geometry extension, and with the page-graphics extension too (glyph details), on two pages
// of runs in one embedded font with a single Unicode character map: a short run with a word space
// folded into an advance, a run beside it, a run too long for the layout's own storage and a run
// after that. What comes out of each page is the beginning of what the read that fails nothing
// sends: a failure while the page is read (the font's face among it) ends the page there, and is
// not remembered, so that the next page opens the face again and comes out whole. A failure while a
// run is sent is signalled, and the run goes out with the base stream's characters and without its
// extent, placement and glyph detail; the run after it then has no placement. What is sent is never
// wrong: the characters are the run's, the records those of the read that fails nothing; and
// a section that delivers runs gives 0, or -102 for a failure it reports.
TEST(TextGeometry, AllocationFailuresAtEachStepLoseNothing) {
    if (!Font().Usable()) {
        GTEST_SKIP() << kFontPath << " is missing (fonts-dejavu-core)";
    }
    const DejaVu& f = Font();
    std::u32string long_text;
    for (std::uint32_t i = 0; i < xpsfilter::kInlineRunUnits + 20; ++i) {
        long_text += i % 2 == 0 ? U'x' : U'y';
    }
    std::vector<double> folded(long_text.size(), 0);
    folded[49] = 32;
    const std::string long_run = std::string(long_text.begin(), long_text.end());
    const std::string content = Glyphs(10, 100, "abcd", Advances(U"abcd", {0, 32})) +
                                Glyphs(200, 100, "ef") +
                                Glyphs(10, 140, long_run, Advances(long_text, folded)) +
                                Glyphs(10 + f.Width(long_text) + 0.32 * kEm * 2, 140, "gh");
    xpswriter::PackageBuilder builder;
    for (int page = 0; page < 2; ++page) {
        builder.AddPage(
            "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"816\" "
            "Height=\"1056\">" +
            content + "</FixedPage>");
    }
    // A character map the font library can't hold for lack of memory then leaves the face
    // mapping no character.
    builder.AddPart(FontPart(), xpswriter::ObfuscateFont(WithOneCharacterMap(f.Bytes()), kGuid),
                    xpswriter::ZipEntryOptions{.compression = xpswriter::Compression::kStored});
    const std::string package = builder.Build();
    // The characters as the base stream sends them.
    FilterRun base_run(package, 0u);
    base_run.Cycle();
    const RunsOut base = RunsOf(base_run);
    ASSERT_EQ(base.pages.size(), 2u);
    ASSERT_EQ(base.pages[0].size(), 4u);
    const struct {
        const char* name;
        std::uint32_t option;
        std::uint32_t extensions;
    } modes[] = {
        {"text-only mode", 1, XPS_EXTENSION_TEXT_GEOMETRY},
        {"graphics mode", 0, XPS_EXTENSION_TEXT_GEOMETRY},
        {"graphics mode with page graphics", 0,
         XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_PAGE_GRAPHICS},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        FilterRun* current = nullptr;
        std::optional<RunsOut> whole;
        int pages_cut = 0;
        int runs_lost = 0;
        const std::int64_t allocations = xpsfixtures::SweepAllocationFailures(
            [&] {
                auto run = std::make_unique<FilterRun>(package, mode.option, mode.extensions);
                current = run.get();
                return run;
            },
            [&](const xpshost::CycleResult& /*result*/) {
                const RunsOut read = RunsOf(*current);
                if (!whole) {  // the read that fails nothing
                    ASSERT_EQ(read.pages.size(), 2u);
                    ASSERT_EQ(read.pages[0].size(), 4u);
                    EXPECT_EQ(read.pages[0][0].text, u"ab cd");
                    EXPECT_FALSE(read.signalled);
                    for (const std::vector<RunOut>& page : read.pages) {
                        for (const RunOut& run : page) {
                            EXPECT_TRUE(run.extent.has_value());
                            EXPECT_TRUE(run.placement.has_value());
                            EXPECT_EQ(run.detail.has_value(),
                                      (mode.extensions & XPS_EXTENSION_PAGE_GRAPHICS) != 0);
                        }
                    }
                    whole = read;
                    return;
                }
                // A section that delivers runs says 0, or -102 for what it could not hold.
                ASSERT_EQ(read.section_statuses.size(), read.pages.size());
                for (std::size_t p = 0; p < read.pages.size(); ++p) {
                    const int status = read.section_statuses[p];
                    EXPECT_TRUE(read.pages[p].empty() || status == 0 || status == 0xFF9A) << status;
                }
                ASSERT_LE(read.pages.size(), whole->pages.size());
                bool fell_short = false;
                for (std::size_t p = 0; p < read.pages.size(); ++p) {
                    SCOPED_TRACE("page " + std::to_string(p));
                    const std::vector<RunOut>& runs = read.pages[p];
                    const std::vector<RunOut>& want = whole->pages[p];
                    ASSERT_LE(runs.size(), want.size());
                    bool page_whole = runs.size() == want.size();
                    for (std::size_t r = 0; r < runs.size(); ++r) {
                        SCOPED_TRACE("run " + std::to_string(r));
                        const RunOut& run = runs[r];
                        const bool lost = !run.extent && !run.placement;
                        EXPECT_TRUE(run.text == want[r].text ||
                                    (lost && run.text == base.pages[p][r].text))
                            << std::string(run.text.begin(), run.text.end());
                        if (run.extent) {
                            EXPECT_EQ(*run.extent, *want[r].extent);
                        }
                        if (run.placement) {
                            EXPECT_EQ(*run.placement, *want[r].placement);
                        }
                        if (run.detail) {
                            EXPECT_EQ(*run.detail, *want[r].detail);
                        }
                        const bool same =
                            run.text == want[r].text && run.extent == want[r].extent &&
                            run.placement == want[r].placement && run.detail == want[r].detail;
                        // What was left out was signalled.
                        EXPECT_TRUE(same || read.signalled);
                        runs_lost += lost ? 1 : 0;
                        page_whole = page_whole && same;
                    }
                    // A failure is not remembered: the pages after one that fell short are
                    // whole.
                    if (fell_short) {
                        EXPECT_TRUE(page_whole);
                    }
                    fell_short = fell_short || !page_whole;
                    pages_cut += runs.size() < want.size() ? 1 : 0;
                }
            });
        // Failures fell both in the reading of the pages and in the sending of the runs.
        EXPECT_GT(pages_cut, 0);
        EXPECT_GT(runs_lost, 0);
        // The font library's allocations are among them: they come from the filter's heap.
        FilterRun without(package, mode.option);
        xpsfixtures::FailAllocation(0);
        without.Cycle();
        EXPECT_GT(allocations, xpsfixtures::AllocationCount() + 20);
    }
}

}  // namespace
