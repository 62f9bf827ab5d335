// Glyphs elements through fixture pages and the recording host: the record each attribute and
// child gives, the run's output in both modes, its characters, and the fonts it names.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "filter_run.h"
#include "model/model.h"
#include "package_builder.h"
#include "test_heap.h"
#include "truetype_writer.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/host.h"

namespace {

using xpsfixtures::FilterRun;
using xpsfixtures::OnePagePackage;
using xpswriter::PackageBuilder;

// The leading space lets this follow an element name directly, as in the FixedPage tag that Page
// builds.
const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";

// Inserts the content as it stands, with no escaping, so a test can pass malformed markup and has
// to write its own XML references.
std::string Page(const std::string& content) {
    return "<FixedPage" + kNs + ">" + content + "</FixedPage>";
}

std::u16string Text(const OwnedText& text) {
    return text.text == nullptr ? u"<none>" : std::u16string(text.text);
}

// The page's GlyphsRecords, parsed in graphics mode.
struct Parsed {
    // The records below are pointers obtained from this run's page, so the run is kept beside them
    // and has to live as long as they are used. Holding it by pointer lets Parsed be returned
    // without moving the FilterRun itself.
    std::unique_ptr<FilterRun> run;
    std::vector<const GlyphsRecord*> records;
};
// Opens the one-page package, processes its section and keeps the Glyphs records in page order. An
// element that the parser rejects simply does not appear, which is how the callers see a failure.
Parsed ParseOnePage(const std::string& content) {
    Parsed parsed{std::make_unique<FilterRun>(OnePagePackage(Page(content)))};
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(parsed.run->Open(), 0);
    parsed.run->Section();
    const PageRecord& page = parsed.run->page();
    for (int i = 0; i < page.element_count; ++i) {
        // The element's kind decides what its record points to, so the cast is valid only after
        // this check.
        if (page.elements[i].kind == kElementGlyphs) {
            parsed.records.push_back(static_cast<const GlyphsRecord*>(page.elements[i].record));
        }
    }
    return parsed;
}

// Each row gives one piece of markup and the values its record should hold. Fields left out of a
// row keep the defaults below, so a row also checks that its attribute disturbs nothing else.
TEST(GlyphsParser, RecordsEachAttribute) {
    struct Case {
        const char* name;
        std::string glyphs;
        bool recorded;
        // The rows show how the bits combine: a fill sets 0x2, any StyleSimulations value sets
        // 0x08 (even None), bold adds 0x10 and italic 0x20. BoldItalicSimulation is therefore 0x08
        // + 0x10 + 0x20 = 0x38.
        std::uint32_t flags = 0;
        // A whole number: the fraction is dropped, not rounded, so 12.75 is recorded as 12 and 0.5
        // as 0.
        std::uint32_t em_size = 0;
        double origin_x = 0;
        // UnicodeString and Indices are recorded as written, with percent escapes left alone:
        // 100%41 stays 100%41. Name, DeviceFontName and the navigate URI are unescaped, which the
        // second parse at the end of the test checks.
        std::u16string unicode = u"<none>";
        std::u16string indices = u"<none>";
        // Red is in the low byte, so #FF0000 is expected as 0x0000FF. A fill that gives no plain
        // colour, such as a gradient or the word Red, still sets the 0x2 flag but leaves the
        // colour 0.
        std::uint32_t fill = 0;
        bool transform = false;
        double m11 = 0;
    };
    // Green, while the Fill attribute in the row that uses both is red, so the recorded colour
    // tells which of the two won.
    const std::string brush = "<SolidColorBrush Color=\"#00FF00\"/>";
    // The two ways of giving a value follow opposite rules: a Fill attribute wins over a
    // Glyphs.Fill child, but a Glyphs.RenderTransform child replaces the attribute, so m11 is 3
    // and not 2. In the last rows a nested Glyphs or an unreadable number costs the whole record,
    // while an unreadable Fill costs only the colour.
    const Case cases[] = {
        {"every text attribute",
         "<Glyphs Name=\"a%20b\" DeviceFontName=\"D%41\" UnicodeString=\"100%41\" "
         "Indices=\"43%3B44\" FixedPage.NavigateUri=\"u%2F\" IsSideways=\"true\"/>",
         true, 0, 0, 0, u"100%41", u"43%3B44"},
        {"position and size",
         "<Glyphs UnicodeString=\"x\" OriginX=\"10.5\" OriginY=\"2\" "
         "FontRenderingEmSize=\"12.75\"/>",
         true, 0, 12, 10.5, u"x"},
        {"a size below one", "<Glyphs UnicodeString=\"x\" FontRenderingEmSize=\"0.5\"/>", true, 0,
         0, 0, u"x"},
        {"bold and italic",
         "<Glyphs UnicodeString=\"x\" StyleSimulations=\"BoldItalicSimulation\"/>", true, 0x38, 0,
         0, u"x"},
        {"bold", "<Glyphs UnicodeString=\"x\" StyleSimulations=\"BoldSimulation\"/>", true, 0x18, 0,
         0, u"x"},
        {"italic", "<Glyphs UnicodeString=\"x\" StyleSimulations=\"ItalicSimulation\"/>", true,
         0x28, 0, 0, u"x"},
        {"none", "<Glyphs UnicodeString=\"x\" StyleSimulations=\"None\"/>", true, 0x08, 0, 0, u"x"},
        {"the Fill attribute keeps over the child",
         "<Glyphs UnicodeString=\"x\" Fill=\"#FF0000\"><Glyphs.Fill>" + brush +
             "</Glyphs.Fill></Glyphs>",
         true, 0x2, 0, 0, u"x", u"<none>", 0x0000FF},
        {"the Glyphs.Fill child",
         "<Glyphs UnicodeString=\"x\"><Glyphs.Fill>" + brush + "</Glyphs.Fill></Glyphs>", true, 0x2,
         0, 0, u"x", u"<none>", 0x00FF00},
        {"a gradient fill",
         "<Glyphs UnicodeString=\"x\"><Glyphs.Fill><LinearGradientBrush/>"
         "</Glyphs.Fill></Glyphs>",
         true, 0x2, 0, 0, u"x"},
        {"an unreadable Fill", "<Glyphs UnicodeString=\"x\" Fill=\"Red\"/>", true, 0x2, 0, 0, u"x"},
        {"the RenderTransform attribute",
         "<Glyphs UnicodeString=\"x\" RenderTransform=\"2,0,0,2,0,0\"/>", true, 0, 0, 0, u"x",
         u"<none>", 0, true, 2},
        {"the element replaces the attribute",
         "<Glyphs UnicodeString=\"x\" RenderTransform=\"2,0,0,2,0,0\"><Glyphs.RenderTransform>"
         "<MatrixTransform Matrix=\"3,0,0,3,0,0\"/></Glyphs.RenderTransform></Glyphs>",
         true, 0, 0, 0, u"x", u"<none>", 0, true, 3},
        {"Indices only", "<Glyphs Indices=\"43;44\"/>", true, 0, 0, 0, u"<none>", u"43;44"},
        {"a clip is skipped",
         "<Glyphs UnicodeString=\"x\"><Glyphs.Clip><Glyphs/></Glyphs.Clip></Glyphs>", true, 0, 0, 0,
         u"x"},
        {"neither text nor indices", "<Glyphs OriginX=\"1\" FontRenderingEmSize=\"12\"/>", false},
        {"a Glyphs inside", "<Glyphs UnicodeString=\"x\"><Glyphs UnicodeString=\"y\"/></Glyphs>",
         false},
        {"an OriginX that is no number", "<Glyphs UnicodeString=\"x\" OriginX=\"left\"/>", false},
        {"a size that is no number", "<Glyphs UnicodeString=\"x\" FontRenderingEmSize=\"big\"/>",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = ParseOnePage(c.glyphs);
        // Has to be fatal, since records[0] is read below. It also catches a nested Glyphs
        // recorded as a second element.
        ASSERT_EQ(parsed.records.size(), c.recorded ? 1u : 0u);
        if (!c.recorded) {
            continue;
        }
        const GlyphsRecord& r = *parsed.records[0];
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.em_size, c.em_size);
        EXPECT_EQ(r.origin_x, c.origin_x);
        // No row has a FontUri, so no font may be attached.
        EXPECT_EQ(r.font_index, -1);
        EXPECT_EQ(Text(r.unicode_string), c.unicode);
        EXPECT_EQ(Text(r.indices), c.indices);
        EXPECT_EQ(r.fill.color, c.fill);
        EXPECT_EQ(r.render_transform.present == 1, c.transform);
        // Compared even when there is no transform, in which case the field has to be 0.
        EXPECT_EQ(r.render_transform.m11, c.m11);
    }
    // These fields are read from a separate page because the table has no columns for them.
    const Parsed texts = ParseOnePage(
        "<Glyphs Name=\"a%20b\" DeviceFontName=\"D%41\" UnicodeString=\"x\" "
        "FixedPage.NavigateUri=\"u%2F\"/>");
    ASSERT_EQ(texts.records.size(), 1u);
    EXPECT_EQ(Text(texts.records[0]->name), u"a b");
    // One more than the three characters of the unescaped text, and not the five of a%20b as
    // written.
    EXPECT_EQ(texts.records[0]->name.length, 4u);
    EXPECT_EQ(Text(texts.records[0]->device_font_name), u"DA");
    EXPECT_EQ(Text(texts.records[0]->navigate_uri), u"u/");
}

// The calls of one run, as short tokens: "run x,y", "begin", "color c", "font id", "size s",
// "bold b", "italic i", the characters as text, "end", "14".
std::vector<std::string> RunTokens(const xpsfixtures::RecordingHost& host) {
    std::vector<std::string> tokens;
    // Gathers consecutive character calls, so that a run's text becomes one quoted token instead
    // of one token a character.
    std::string characters;
    const auto flush = [&] {
        if (!characters.empty()) {
            tokens.push_back("'" + characters + "'");
            characters.clear();
        }
    };
    for (const xpsfixtures::RoutineCall& call : host.calls()) {
        const auto arg = [&](int i) { return std::to_string(call.args[i]); };
        if (call.id == XPS_ROUTINE_OUT_CHAR) {
            // Anything outside printable ASCII is written as its decimal code in angle brackets,
            // so a control code or a surrogate stays visible in a failure message: 233 becomes
            // <233>.
            const bool printable = call.args[0] >= 32 && call.args[0] < 127;
            characters +=
                printable ? std::string(1, static_cast<char>(call.args[0])) : "<" + arg(0) + ">";
            continue;
        }
        // Every call other than a character ends the text gathered so far, even one that yields no
        // token below. A single 'ab' therefore also proves that nothing was called between the two
        // characters.
        flush();
        if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_GLYPH_RUN) {
            // The run's data arrives as bytes, and copying it into integers avoids an unaligned
            // read. The call has to carry at least the 16 bytes taken here.
            std::int32_t words[4];
            std::memcpy(words, call.data.data(), sizeof(words));
            tokens.push_back("run " + std::to_string(words[0]) + "," + std::to_string(words[1]) +
                             "," + std::to_string(words[2]) + "," + std::to_string(words[3]));
        } else if (call.id == XPS_ROUTINE_OUT_GRAPHIC_ATTR) {
            // Any graphic attribute other than the run's begin is shown as end.
            tokens.push_back(call.args[0] == XPS_GRAPHIC_RUN_BEGIN ? "begin" : "end");
        } else if (call.id == XPS_ROUTINE_OUT_CHAR_COLOR) {
            tokens.push_back("color " + arg(1));
        } else if (call.id == XPS_ROUTINE_OUT_FONT_SELECT) {
            tokens.push_back("font " + arg(0));
        } else if (call.id == XPS_ROUTINE_OUT_CHAR_ATTR && call.args[0] == XPS_CHAR_ATTR_SIZE) {
            tokens.push_back("size " + arg(1));
        } else if (call.id == XPS_ROUTINE_OUT_CHAR_ATTR && call.args[0] == XPS_CHAR_ATTR_STYLE) {
            // Any style other than bold is shown as italic.
            tokens.push_back((call.args[1] == XPS_STYLE_BOLD ? "bold " : "italic ") + arg(2));
        } else if (call.id == XPS_ROUTINE_OUT_SPECIAL_CHAR) {
            tokens.push_back(arg(0));
        }
    }
    // Text that no other call follows would otherwise be lost.
    flush();
    return tokens;
}

// Reads one page and returns only the calls made by Read. Without an option the run is in graphics
// mode; the tests pass 1 for text-only mode.
std::vector<std::string> ReadRun(const std::string& glyphs,
                                 std::optional<std::uint32_t> option = {}) {
    FilterRun run(OnePagePackage(Page(glyphs)), option);
    EXPECT_EQ(run.Open(), 0);
    run.Section();
    // Drops what the host recorded while the package was opened and the section processed, so the
    // expected lists start at the run itself.
    run.host().Clear();
    run.Read();
    return RunTokens(run.host());
}

using Tokens = std::vector<std::string>;

// The origin is transformed first and then truncated towards zero. With 2,0,0,2,5,5 the point (10,
// 20) becomes (10·2 + 5, 20·2 + 5) = (25, 45); with the rotation 0,1,-1,0,0,0 the point (10, 0)
// becomes (0, 10). An origin of -0.7 gives 0, where rounding down would give -1. The third word of
// the run is 24 in every row, whatever the font size.
TEST(GlyphOutput, SendsTheRunInGraphicsMode) {
    struct Case {
        const char* name;
        std::string glyphs;
        Tokens tokens;
    };
    // The size is the recorded whole number times the vertical scale: 12.75 is first cut to 12 and
    // then 12·3 = 36, not 38. Rotation and mirroring leave it alone. Colours have red in the low
    // byte, so #FF8000 is 255 + 128·256 = 33023. Once a style is given, both bold and italic are
    // sent, so the one not set appears as 0. Attributes that are not set produce no call at all.
    const Case cases[] = {
        {"nothing set",
         "<Glyphs UnicodeString=\"ab\"/>",
         {"run 0,0,24,0", "begin", "'ab'", "end", "14"}},
        {"truncated origin",
         "<Glyphs UnicodeString=\"a\" OriginX=\"100.9\" OriginY=\"50.2\"/>",
         {"run 100,50,24,0", "begin", "'a'", "end", "14"}},
        {"a negative origin below one",
         "<Glyphs UnicodeString=\"a\" OriginX=\"-0.7\"/>",
         {"run 0,0,24,0", "begin", "'a'", "end", "14"}},
        {"origin and size under a transform",
         "<Glyphs UnicodeString=\"a\" OriginX=\"10\" OriginY=\"20\" FontRenderingEmSize=\"12\" "
         "RenderTransform=\"2,0,0,2,5,5\"/>",
         {"run 25,45,24,0", "begin", "size 24", "'a'", "end", "14"}},
        {"a vertical scale decides the size",
         "<Glyphs UnicodeString=\"a\" FontRenderingEmSize=\"12.75\" "
         "RenderTransform=\"2,0,0,3,0,0\"/>",
         {"run 0,0,24,0", "begin", "size 36", "'a'", "end", "14"}},
        {"a rotated run keeps its size",
         "<Glyphs UnicodeString=\"a\" OriginX=\"10\" FontRenderingEmSize=\"12\" "
         "RenderTransform=\"0,1,-1,0,0,0\"/>",
         {"run 0,10,24,0", "begin", "size 12", "'a'", "end", "14"}},
        {"a mirrored run keeps its size",
         "<Glyphs UnicodeString=\"a\" FontRenderingEmSize=\"12\" "
         "RenderTransform=\"-1,0,0,1,0,0\"/>",
         {"run 0,0,24,0", "begin", "size 12", "'a'", "end", "14"}},
        {"colour and styles",
         "<Glyphs UnicodeString=\"a\" Fill=\"#FF8000\" StyleSimulations=\"BoldSimulation\"/>",
         {"run 0,0,24,0", "begin", "color 33023", "bold 1", "italic 0", "'a'", "end", "14"}},
        {"a gradient without stops paints nothing: no colour",
         "<Glyphs UnicodeString=\"a\"><Glyphs.Fill><RadialGradientBrush/></Glyphs.Fill></Glyphs>",
         {"run 0,0,24,0", "begin", "'a'", "end", "14"}},
        // Red and half-transparent blue, weighted by alpha: (255·255 + 0·128) / 383 = 170 red,
        // 128·255 / 383 = 85 blue.
        {"a gradient gives the alpha-weighted average of its stops",
         "<Glyphs "
         "UnicodeString=\"a\"><Glyphs.Fill><LinearGradientBrush><LinearGradientBrush.GradientStops>"
         "<GradientStop Color=\"#FF0000\" Offset=\"0\"/><GradientStop Color=\"#800000FF\" "
         "Offset=\"1\"/></LinearGradientBrush.GradientStops>"
         "</LinearGradientBrush></Glyphs.Fill></Glyphs>",
         {"run 0,0,24,0", "begin", "color " + std::to_string(170 | 85 << 16), "'a'", "end", "14"}},
        {"a transparent colour, an image brush or Opacity 0: no colour",
         "<Glyphs UnicodeString=\"a\" Fill=\"#00FF0000\"/><Glyphs UnicodeString=\"b\">"
         "<Glyphs.Fill><ImageBrush ImageSource=\"/i.png\"/></Glyphs.Fill></Glyphs>"
         "<Glyphs UnicodeString=\"c\" Fill=\"#FF0000\" Opacity=\"0\"/>",
         {"run 0,0,24,0", "begin", "'a'", "end", "14", "run 0,0,24,0", "begin", "'b'", "end", "14",
          "run 0,0,24,0", "begin", "'c'", "end", "14"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole sequence, so the order of the calls matters and an extra or missing
        // token fails. Calls that RunTokens has no token for are not noticed, except where they
        // split the text.
        EXPECT_EQ(ReadRun(c.glyphs), c.tokens);
    }
}

// The markup sets position, colour, size and style so that each of them has a chance to leak
// through; only the text and the closing special character may come out.
TEST(GlyphOutput, SendsOnlyTheCharactersInTextOnlyMode) {
    EXPECT_EQ(ReadRun("<Glyphs UnicodeString=\"ab\" OriginX=\"5\" Fill=\"#FF0000\" "
                      "FontRenderingEmSize=\"12\" StyleSimulations=\"BoldSimulation\"/>",
                      1),
              (Tokens{"'ab'", "14"}));
}

TEST(GlyphOutput, EmitsTheRunsCharacters) {
    struct Case {
        // Inserted into the Glyphs tag as written, so the XML references in it reach the filter
        // unresolved.
        std::string attributes;
        std::string characters;  // as RunTokens spells them (<n> outside ASCII); empty: none
    };
    // A leading {} is dropped. A complete reference that is unknown, zero or beyond 0x10FFFF is
    // skipped alone, but one without its semicolon ends the text there: AB&C gives AB. 0x1F600
    // becomes a surrogate pair: 0x1F600 - 0x10000 = 0xF600, giving 0xD800 + 0x3D = 55357 and
    // 0xDC00 + 0x200 = 56832. Indices count only when there is no UnicodeString; each glyph number
    // is then sent as a character code, cluster prefixes and advances are dropped, and entries
    // without a number are skipped.
    const Case cases[] = {
        {"UnicodeString=\"{}{abc}\"", "{abc}"},
        {"UnicodeString=\"{}\"", ""},
        {"UnicodeString=\"a&lt;b&gt;c&amp;d\"", "a<b>c&d"},
        {"UnicodeString=\"x&quot;y&apos;z\"", "x\"y'z"},
        {"UnicodeString=\"&#65;&#x42;\"", "AB"},
        {"UnicodeString=\"&#65x\"", ""},
        {"UnicodeString=\"&#0;a\"", "a"},
        {"UnicodeString=\"AB&amp;\"", "AB&"},
        {"UnicodeString=\"AB&C\"", "AB"},
        {"UnicodeString=\"AB&amp\"", "AB"},
        {"UnicodeString=\"&#x1F600;\"", "<55357><56832>"},
        {"UnicodeString=\"&#x110000;!\"", "!"},
        {"UnicodeString=\"&unknown;x\"", "x"},
        {"UnicodeString=\"100%41\"", "100%41"},
        {"UnicodeString=\"\u00e9\"", "<233>"},
        {"Indices=\"43;72;79\"", "+HO"},  // glyph numbers 43, 72 and 79
        {"Indices=\"43,1200;72,1300\"", "+H"},
        {"Indices=\"(2:1)72;(1:2)5,30\"", "H<5>"},
        {"Indices=\",52;,57\"", ""},
        {"Indices=\"0;x;7\"", "<0><7>"},
        {"UnicodeString=\"ab\" Indices=\"43\"", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Text-only mode keeps the result down to the characters and the closing 14.
        const Tokens tokens = ReadRun("<Glyphs " + c.attributes + "/>", 1);
        Tokens expected;
        // A run without characters has no quoted token, not an empty one, but it is still closed.
        if (!c.characters.empty()) {
            expected.push_back("'" + c.characters + "'");
        }
        expected.push_back("14");
        EXPECT_EQ(tokens, expected);
    }
}

// A package of one page whose Glyphs name the fonts in `fonts` (part name, bytes) in order.
std::string PackageWithFonts(const std::vector<std::pair<std::string, std::string>>& fonts,
                             const std::vector<std::string>& font_uris, int pages = 1) {
    PackageBuilder builder;
    // Every page gets the same elements, so with two pages each font is named again after a page
    // change.
    for (int p = 0; p < pages; ++p) {
        std::string content;
        for (const std::string& uri : font_uris) {
            // The URI goes into the markup unescaped, so a case can spell it with XML references
            // or percent escapes and see how they resolve to a part name.
            content += "<Glyphs UnicodeString=\"a\" FontUri=\"" + uri + "\"/>";
        }
        builder.AddPage(Page(content));
    }
    // The parts are independent of the URIs: a URI may name a part that is not added here, which
    // is how the missing font is tested.
    for (const auto& [name, bytes] : fonts) {
        builder.AddPart(name, bytes);
    }
    return builder.Build();
}

// The fonts declared (id and name as UTF-16 units) and the font index of each run.
struct FontsSeen {
    std::vector<std::pair<std::int64_t, std::u16string>> declared;
    std::vector<std::int64_t> selected;
};
// Runs a whole cycle without clearing the host, because the declarations as well as the selections
// are wanted. Both lists keep the order of the calls.
FontsSeen ReadFonts(const std::string& package) {
    FilterRun run(package);
    run.Cycle();
    FontsSeen seen;
    for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
        if (call.id == XPS_ROUTINE_OUT_FONT_NAME) {
            EXPECT_EQ(call.args[1], 1);
            EXPECT_EQ(call.args[3], XPS_CHARSET);
            // The declared length has to match the units passed, also for an empty name.
            EXPECT_EQ(call.args[2], static_cast<std::int64_t>(call.units.size()));
            seen.declared.emplace_back(call.args[0],
                                       std::u16string(call.units.begin(), call.units.end()));
        } else if (call.id == XPS_ROUTINE_OUT_FONT_SELECT) {
            seen.selected.push_back(call.args[0]);
        }
    }
    return seen;
}

const std::string kGuid = "B0C1D2E3-F4A5-B6C7-D8E9-0123456789AB";

// Ids start at 65536 and follow the order in which fonts are first named. A font that cannot be
// used is neither declared nor selected, and takes no part in the expected lists.
TEST(Fonts, AreRegisteredOnceAndDeclaredByFamilyName) {
    using xpswriter::BuildTrueTypeFont;
    using xpswriter::FontNameRecord;
    using xpswriter::Utf16Be;
    // The builder's defaults give the family name Arial, as the expected values below rely on.
    const std::string arial = BuildTrueTypeFont();
    // The name table last: its strings end the part.
    const std::string last_name = BuildTrueTypeFont({.name_record_index = 9});
    const std::string times = BuildTrueTypeFont({.names = {{.bytes = Utf16Be(u"Times")}}});
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> fonts;
        std::vector<std::string> uris;
        // An empty value means that no font was declared and no run selected one.
        FontsSeen seen;
        int pages = 1;
    };
    // References are resolved before escapes: /F/&#x25;41.ttf becomes /F/%41.ttf and then
    // /F/A.ttf, while /F/%26amp;.ttf stops at the literal part name F/&amp;.ttf. Platform 1 bytes
    // are widened without a character map, so 0xA5 gives U+00A5. Counts in the font are not taken
    // at their word: 65535 declared tables still find the name in the eighth, and 65535 declared
    // name records end without a name. 255 units is the longest family name accepted.
    const Case cases[] = {
        {"the same FontUri twice",
         {{"F/a.ttf", arial}},
         {"/F/a.ttf", "/F/a.ttf"},
         {{{65536, u"Arial"}}, {65536, 65536}}},
        {"two fonts",
         {{"F/a.ttf", arial}, {"F/t.ttf", times}},
         {"/F/a.ttf", "/F/t.ttf", "/F/a.ttf"},
         {{{65536, u"Arial"}, {65537, u"Times"}}, {65536, 65537, 65536}}},
        {"across pages",
         {{"F/a.ttf", arial}},
         {"/F/a.ttf"},
         {{{65536, u"Arial"}}, {65536, 65536}},
         2},
        {"a FontUri with an escape",
         {{"F/a b.ttf", arial}},
         {"/F/a%20b.ttf", "/F/a%20b.ttf"},
         {{{65536, u"Arial"}}, {65536, 65536}}},
        // The markup's references are resolved once, before the percent escapes.
        {"a FontUri with XML references",
         {{"F/a&b.ttf", arial}},
         {"/F/a&amp;b.ttf", "/F/a&#x26;b.ttf", "/F/a&#38;b.ttf"},
         {{{65536, u"Arial"}}, {65536, 65536, 65536}}},
        {"a reference that gives an escape",
         {{"F/A.ttf", arial}},
         {"/F/&#x25;41.ttf", "/F/A.ttf"},
         {{{65536, u"Arial"}}, {65536, 65536}}},
        {"an escape that gives a reference is not resolved again",
         {{"F/&amp;.ttf", arial}},
         {"/F/%26amp;.ttf"},
         {{{65536, u"Arial"}}, {65536}}},
        {"unknown and malformed references are kept as written",
         {{"F/a&foo;&b&amp.ttf", arial}},
         {"/F/a&foo;&b&amp.ttf"},
         {{{65536, u"Arial"}}, {65536}}},
        {"platform 0 is UTF-16BE",
         {{"F/a.ttf", BuildTrueTypeFont({.names = {{.platform = 0, .bytes = Utf16Be(u"Uni")}}})}},
         {"/F/a.ttf"},
         {{{65536, u"Uni"}}, {65536}}},
        {"platform 1 is one byte a unit",
         {{"F/a.ttf", BuildTrueTypeFont({.names = {{.platform = 1, .bytes = "Mac\xA5"}}})}},
         {"/F/a.ttf"},
         {{{65536, u"Mac\u00A5"}}, {65536}}},
        {"the first family name record, whatever its platform",
         {{"F/a.ttf", BuildTrueTypeFont({.names = {{.name_id = 2, .bytes = Utf16Be(u"Bold")},
                                                   {.platform = 1, .bytes = "First"},
                                                   {.bytes = Utf16Be(u"Second")}}})}},
         {"/F/a.ttf"},
         {{{65536, u"First"}}, {65536}}},
        {"a name of no bytes",
         {{"F/a.ttf", BuildTrueTypeFont({.names = {{.bytes = ""}}})}},
         {"/F/a.ttf"},
         {{{65536, u""}}, {65536}}},
        {"an obfuscated font",
         {{"F/" + kGuid + ".odttf", xpswriter::ObfuscateFont(arial, kGuid)}},
         {"/F/" + kGuid + ".odttf"},
         {{{65536, u"Arial"}}, {65536}}},
        {"an obfuscated font without a GUID name",
         {{"F/font.odttf", xpswriter::ObfuscateFont(arial, kGuid)}},
         {"/F/font.odttf"},
         {}},
        {"an obfuscated font with its name table in the second record",
         {{"F/" + kGuid + ".odttf",
           xpswriter::ObfuscateFont(BuildTrueTypeFont({.name_record_index = 1}), kGuid)}},
         {"/F/" + kGuid + ".odttf"},
         {}},
        {"seven tables",
         {{"F/a.ttf", BuildTrueTypeFont({.table_count = 7, .name_record_index = 3})}},
         {"/F/a.ttf"},
         {}},
        {"CFF outlines",
         {{"F/a.otf", BuildTrueTypeFont({.version = 0x4F54544F})}},
         {"/F/a.otf"},
         {}},
        {"no family name",
         {{"F/a.ttf", BuildTrueTypeFont({.names = {{.name_id = 4, .bytes = "x"}}})}},
         {"/F/a.ttf"},
         {}},
        {"a missing font part", {}, {"/F/missing.ttf"}, {}},
        {"a name table beyond the part",
         {{"F/a.ttf", BuildTrueTypeFont({.name_table_offset = 0x7FFFFFF0})}},
         {"/F/a.ttf"},
         {}},
        {"more name records than the table holds",
         {{"F/a.ttf", BuildTrueTypeFont(
                          {.names = {{.name_id = 4, .bytes = "x"}}, .name_record_count = 65535})}},
         {"/F/a.ttf"},
         {}},
        {"more tables than the directory holds",
         {{"F/a.ttf",
           BuildTrueTypeFont(
               {.table_count = 8, .name_record_index = 7, .declared_table_count = 65535})}},
         {"/F/a.ttf"},
         {{{65536, u"Arial"}}, {65536}}},
        {"a truncated font", {{"F/a.ttf", arial.substr(0, 200)}}, {"/F/a.ttf"}, {}},
        // A name that the part's end cuts off is read from outside it: not a name.
        {"a family name cut off by the part's end",
         {{"F/a.ttf", last_name.substr(0, last_name.size() - 3)}},
         {"/F/a.ttf"},
         {}},
        {"a family name that ends the part",
         {{"F/a.ttf", last_name}},
         {"/F/a.ttf"},
         {{{65536, u"Arial"}}, {65536}}},
        {"a family name of 256 units",
         {{"F/a.ttf",
           BuildTrueTypeFont({.names = {{.bytes = Utf16Be(std::u16string(256, u'W'))}}})}},
         {"/F/a.ttf"},
         {}},
        {"a family name of 255 units",
         {{"F/a.ttf",
           BuildTrueTypeFont({.names = {{.bytes = Utf16Be(std::u16string(255, u'W'))}}})}},
         {"/F/a.ttf"},
         {{{65536, std::u16string(255, u'W')}}, {65536}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A wrong result in one case does not stop the others, since the comparisons below are not
        // fatal.
        const FontsSeen seen = ReadFonts(PackageWithFonts(c.fonts, c.uris, c.pages));
        EXPECT_EQ(seen.declared, c.seen.declared);
        EXPECT_EQ(seen.selected, c.seen.selected);
    }
}

// Sets the font reader's buffer size for one test.
class ScopedBufferKib {
  public:
    // The option takes a 16-byte block with the size in its first four bytes; the rest stays zero.
    explicit ScopedBufferKib(std::uint32_t kib) {
        std::uint8_t block[16] = {};
        std::memcpy(block, &kib, sizeof(kib));
        UTSetGlobalOption(UT_GLOBAL_OPTION_FONT_BUFFER_KIB, block, sizeof(block));
    }
    // Passes a null block of length 0 in place of a value. As a destructor it also runs when a
    // test leaves the scope early.
    ~ScopedBufferKib() { UTSetGlobalOption(UT_GLOBAL_OPTION_FONT_BUFFER_KIB, nullptr, 0); }
    // A copy would run the destructor a second time, and so touch the global option while the
    // other object is still in scope.
    ScopedBufferKib(const ScopedBufferKib&) = delete;
    ScopedBufferKib& operator=(const ScopedBufferKib&) = delete;
};

// The buffer size may change how the part is read but not what is found, so every size has to give
// the same single declaration.
TEST(Fonts, ReadThroughBuffersOfEverySize) {
    // A name far into the part, so that small buffers are refilled and repositioned.
    std::vector<xpswriter::FontNameRecord> names;
    // Records with another name id, which the search has to pass before it reaches the family
    // name. Their strings alone take 300·40 = 12,000 bytes.
    for (int i = 0; i < 300; ++i) {
        names.push_back({.name_id = 5, .bytes = std::string(40, 'v')});
    }
    names.push_back({.bytes = xpswriter::Utf16Be(u"Deep")});
    const std::string font = xpswriter::BuildTrueTypeFont({.names = names});
    // Confirms that the builder really stored all the filler strings. In a smaller part the small
    // buffers might never need refilling and the test would prove little.
    ASSERT_GT(font.size(), 12000u);
    for (const std::uint32_t kib : {0u, 1u, 2u, 64u}) {
        SCOPED_TRACE(kib);
        // Declared inside the loop, so each size is undone before the next one is set.
        const ScopedBufferKib buffer(kib);
        const FontsSeen seen = ReadFonts(PackageWithFonts({{"F/a.ttf", font}}, {"/F/a.ttf"}));
        EXPECT_EQ(seen.declared,
                  (std::vector<std::pair<std::int64_t, std::u16string>>{{65536, u"Deep"}}));
    }
}

// The runs of a graphics-mode read, each with its characters and the family name of the font it
// selects (empty when it selects none). A run that selects an id no OutFontName declared, and a
// family or an id declared twice, fail the test.
struct RunSeen {
    std::u16string text;
    std::u16string family;
};
// Follows the calls in order: a glyph-run graphic opens a run, the run-end special character
// closes it, and fonts and characters count only in between.
std::vector<RunSeen> RunsSeen(const std::vector<xpsfixtures::RoutineCall>& calls) {
    // Holds the fonts declared up to the current call, so a selection that comes before its
    // declaration is reported as undeclared.
    std::map<std::int64_t, std::u16string> declared;
    std::vector<RunSeen> runs;
    bool in_run = false;
    for (const xpsfixtures::RoutineCall& call : calls) {
        if (call.id == XPS_ROUTINE_OUT_FONT_NAME) {
            const std::u16string family(call.units.begin(), call.units.end());
            // Looks only at earlier declarations, because the new one is added after the loop. It
            // catches one font registered again under a second id, which the check on ids cannot
            // see.
            for (const auto& [id, name] : declared) {
                EXPECT_NE(name, family) << "a family declared as " << id << " and " << call.args[0];
            }
            // emplace leaves an existing entry alone and returns false, which reveals an id used
            // twice.
            EXPECT_TRUE(declared.emplace(call.args[0], family).second)
                << "font id " << call.args[0] << " declared twice";
        } else if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_GLYPH_RUN) {
            // Starts with an empty family, which stays empty when the run selects no font.
            runs.emplace_back();
            in_run = true;
        } else if (call.id == XPS_ROUTINE_OUT_FONT_SELECT && in_run) {
            const auto found = declared.find(call.args[0]);
            if (found == declared.end()) {
                ADD_FAILURE() << "font id " << call.args[0] << " selected, never declared";
            } else {
                runs.back().family = found->second;
            }
        } else if (call.id == XPS_ROUTINE_OUT_CHAR && in_run) {
            runs.back().text += static_cast<char16_t>(call.args[0]);
        } else if (call.id == XPS_ROUTINE_OUT_SPECIAL_CHAR &&
                   call.args[0] == XPS_SPECIAL_CHAR_RUN_END) {
            in_run = false;
        }
    }
    return runs;
}

// Each allocation of a read failing in turn. A failure that ends the page costs the run it hit
// and those after it; one in a font's registration costs that run its font and nothing else:
// the runs still come out, the next run that names the font registers it again, no run
// selects a font that was not declared, and none declares its font again (a name too long to
// be looked up on the stack among them).
TEST(Fonts, AllocationFailuresAtEachStepLoseNothingElse) {
    using xpswriter::BuildTrueTypeFont;
    const std::string long_name = "F/" + std::string(300, 'l') + ".ttf";
    // Arial and the long-named font are each used twice in a row, so a failure in the first
    // registration is followed by a run that has to register the same font again.
    const std::string package = PackageWithFonts(
        {{"F/a.ttf", BuildTrueTypeFont()},
         {"F/t.ttf", BuildTrueTypeFont({.names = {{.bytes = xpswriter::Utf16Be(u"Times")}}})},
         {long_name, BuildTrueTypeFont({.names = {{.bytes = xpswriter::Utf16Be(u"Long")}}})}},
        {"/F/a.ttf", "/F/a.ttf", "/F/t.ttf", "/" + long_name, "/" + long_name});
    // The same sweep is made with and without the text geometry extension, each with its own
    // baseline and counter.
    for (const std::uint32_t extensions : {0u, XPS_EXTENSION_TEXT_GEOMETRY}) {
        SCOPED_TRACE("extensions " + std::to_string(extensions));
        // The sweep takes ownership of each run it asks for, so this plain pointer is how the
        // check below reaches the host. It is replaced every time a new run is made.
        FilterRun* current = nullptr;
        // The runs of the complete read, against which each later read is compared. It is filled
        // by the first read, so being empty marks that one.
        std::vector<RunSeen> whole;
        int runs_without_font = 0;
        xpsfixtures::SweepAllocationFailures(
            [&] {
                auto run = std::make_unique<FilterRun>(package, std::nullopt, extensions);
                current = run.get();
                return run;
            },
            [&](const xpshost::CycleResult& /*result*/) {
                const std::vector<RunSeen> runs = RunsSeen(current->host().calls());
                if (whole.empty()) {  // the read that fails nothing
                    // A fatal assertion here leaves only this lambda, not the test.
                    ASSERT_EQ(runs.size(), 5u);
                    EXPECT_EQ(runs[0].family, u"Arial");
                    EXPECT_EQ(runs[1].family, u"Arial");
                    EXPECT_EQ(runs[2].family, u"Times");
                    EXPECT_EQ(runs[3].family, u"Long");
                    EXPECT_EQ(runs[4].family, u"Long");
                    whole = runs;
                    return;
                }
                // Fewer runs are allowed, since a failure may end the page, but never more.
                ASSERT_LE(runs.size(), whole.size());
                int without_font = 0;
                for (std::size_t i = 0; i < runs.size(); ++i) {
                    SCOPED_TRACE("run " + std::to_string(i));
                    // The runs that do come out have to be the first ones of the baseline, each
                    // with its full text.
                    EXPECT_EQ(runs[i].text, whole[i].text);
                    if (runs[i].family.empty()) {
                        ++without_font;
                    } else {
                        EXPECT_EQ(runs[i].family, whole[i].family);
                    }
                }
                // One failed allocation may cost one run its font. If the run after it, naming the
                // same font, also had none, the count would be 2 and show that the registration
                // was not tried again.
                EXPECT_LE(without_font, 1);
                if (without_font > 0) {
                    // A failure that cost a font must not also have ended the page.
                    EXPECT_EQ(runs.size(), whole.size());
                    ++runs_without_font;
                }
            });
        // Some failure fell in a registration and cost a run its font.
        EXPECT_GT(runs_without_font, 0);
    }
}

}  // namespace

namespace {

// Many fonts, and parts that are no fonts, named again and again in another order: each font
// declared once under its own id, found again by its name through the table's index as it
// grows, and each part that is no font never declared.
TEST(Fonts, ManyFontsAreFoundAgainByTheirNames) {
    // Large enough for the table to grow several times over the test, with the same number of
    // parts that are no fonts mixed in.
    constexpr int kFonts = 150;
    std::vector<std::pair<std::string, std::string>> parts;
    std::vector<std::string> uris;
    for (int i = 0; i < kFonts; ++i) {
        // ASCII only, so the family name can be widened to UTF-16 one character at a time below.
        const std::string family = "Family" + std::to_string(i);
        parts.emplace_back(
            "F/" + std::to_string(i) + ".ttf",
            xpswriter::BuildTrueTypeFont({.names = {{.bytes = xpswriter::Utf16Be(std::u16string(
                                                         family.begin(), family.end()))}}}));
        // Alternates with the real fonts. These parts have to leave no gap in the ids, which the
        // consecutive values expected below check.
        parts.emplace_back("N/" + std::to_string(i) + ".ttf", "no font");
        uris.push_back("/F/" + std::to_string(i) + ".ttf");
        uris.push_back("/N/" + std::to_string(i) + ".ttf");
    }
    // A separate copy is needed: inserting a vector's own elements into itself is not allowed, as
    // the insertion may move them. The reverse order means the second pass does not simply repeat
    // the first.
    std::vector<std::string> again(uris.rbegin(), uris.rend());
    uris.insert(uris.end(), again.begin(), again.end());
    const FontsSeen seen = ReadFonts(PackageWithFonts(parts, uris));
    // Fatal, because back() below needs at least one declaration. Naming the fonts a second time
    // must not add to the count.
    ASSERT_EQ(seen.declared.size(), static_cast<std::size_t>(kFonts));
    std::vector<std::int64_t> expected;
    // The first pass meets the fonts in order and gives ids 65536 to 65685; the other parts select
    // nothing and so add no entry.
    for (int i = 0; i < kFonts; ++i) {
        expected.push_back(65536 + i);
    }
    // The second pass runs backwards, from 149 down to 0: the test of i comes before the
    // decrement, so 0 is still visited.
    for (int i = kFonts; i-- > 0;) {
        expected.push_back(65536 + i);
    }
    EXPECT_EQ(seen.selected, expected);
    // Ties the order of the names to the order of the ids, which the selections alone do not show.
    EXPECT_EQ(seen.declared.back().second, u"Family149");
}

}  // namespace
