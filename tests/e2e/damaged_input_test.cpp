// Damaged and hostile packages through the whole stream: each gives the statuses and the
// partial output the filter promises, in bounded time and memory, and never crashes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "filter_run.h"
#include "package_builder.h"
#include "scoped_options.h"
#include "test_heap.h"
#include "truetype_writer.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlpack.h"

namespace {

using xpsfixtures::FilterRun;
using xpswriter::Compression;
using xpswriter::PackageBuilder;

// Builds damaged, oversized and deeply nested packages in memory, runs each through the filter as
// a host would, and compares what comes out. ReadStream is the common path: it drives a FilterRun
// through one whole cycle and condenses the recorded calls into an Outcome of statuses, text, time
// and memory. The tests then check that a bad part costs only its own section while the rest is
// still delivered. The last test does without Outcome and sweeps allocation failures, relying on
// the test heap's counters, which hold their state from one run to the next.
const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";

std::string Page(const std::string& content) {
    return "<FixedPage" + kNs + ">" + content + "</FixedPage>";
}

std::string GlyphsRun(const std::string& text) {
    return "<Glyphs UnicodeString=\"" + text + "\"/>";
}

// What a whole stream gave: the open status, each section's status, the text of its runs.
struct Outcome {
    std::uint16_t open = 0;
    std::vector<int> sections;
    std::string text;  // runs' characters, "|" after each run, "/" after each page
    double seconds = 0;
    long peak_growth_mib = 0;
};

// The kernel keeps this as a high-water mark that never falls, so the difference of two readings
// shows only growth past the earlier peak. A cheap read after an expensive one therefore reports
// 0.
long PeakRssKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The memory reading and the clock start before FilterRun is made, so its set-up counts towards
// both figures; the package is already built by then and does not. Option 1, the default here,
// selects text-only mode and 0 selects graphics.
Outcome ReadStream(const std::string& package, std::optional<std::uint32_t> option = 1) {
    const long peak_before = PeakRssKib();
    const auto start = std::chrono::steady_clock::now();
    FilterRun run(package, option);
    const xpshost::CycleResult result = run.Cycle();
    Outcome outcome{.open = result.open_status};
    for (const std::string& line : run.host().Lines()) {
        if (line.find("\"call\":\"VwStreamSection\"") != std::string::npos) {
            // The status is the number after the line's last colon. With a status of 4, stoi gets
            // "4}" and stops at the brace.
            outcome.sections.push_back(std::stoi(line.substr(line.rfind(':') + 1)));
        }
    }
    for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
        if (call.id == XPS_ROUTINE_OUT_CHAR) {
            outcome.text += static_cast<char>(call.args[0]);
        } else if (call.id == XPS_ROUTINE_OUT_SPECIAL_CHAR) {
            outcome.text += '|';
        } else if (call.id == XPS_ROUTINE_OUT_BREAK && call.args[0] <= 3) {
            // Break 3 comes between pages and 2 at the end of the stream, so both close a page,
            // while the 10 sent after an element is left out. A failed page still gets its break,
            // hence the bare slashes in the expected texts.
            outcome.text += '/';
        }
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.peak_growth_mib = (PeakRssKib() - peak_before) / 1024;
    return outcome;
}

std::string TwoPages(xpswriter::ZipEntryOptions options = {}) {
    PackageBuilder builder;
    builder.SetEntryOptions(options)
        .AddPage(Page(GlyphsRun("one")))
        .AddPage(Page(GlyphsRun("two")));
    return builder.Build();
}

TEST(DamagedInput, TruncatedArchivesNeverCrash) {
    const std::string whole = TwoPages();
    // The cut stays below the full size, so no pass sees the whole archive; the first pass, cut 0,
    // hands over an empty package.
    for (std::size_t cut = 0; cut < whole.size(); cut += 23) {
        SCOPED_TRACE(cut);
        const Outcome outcome = ReadStream(whole.substr(0, cut));
        EXPECT_EQ(outcome.open, 9);  // the central directory is at the end
        EXPECT_LT(outcome.seconds, 2);
    }
}

TEST(DamagedInput, EachDamageGivesItsStatusesAndKeepsTheRest) {
    PackageBuilder bad_crc;
    bad_crc.AddPage(Page(GlyphsRun("one"))).AddPage(Page(GlyphsRun("two")));
    // Gives page 2's part a second time under the same name, now with a wrong checksum. The
    // expected {0, 4} and "one|//" mean that the damaged page's text is withheld but its section
    // and break still come.
    bad_crc.AddPart(PackageBuilder::PagePartName(1, 2), Page(GlyphsRun("two")),
                    xpswriter::ZipEntryOptions{.bad_crc = true});
    PackageBuilder missing_page;
    missing_page.AddPage(Page(GlyphsRun("one"))).AddPage(Page(GlyphsRun("two")));
    missing_page.OmitPart(PackageBuilder::PagePartName(1, 1));
    PackageBuilder missing_document;
    missing_document.AddPage(Page(GlyphsRun("one")))
        .StartDocument()
        .AddPage(Page(GlyphsRun("two")));
    missing_document.OmitPart(PackageBuilder::DocumentPartName(1));
    PackageBuilder loop_to_relationships;
    loop_to_relationships.AddPage(Page(GlyphsRun("one")));
    // The package's fixed representation points back at the relationships part. Its root is no
    // FixedDocumentSequence, so the open fails with 9 instead of following the loop.
    loop_to_relationships.AddPart(
        std::string(xpswriter::kPackageRelationshipsPart),
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"R\" Type=\"" +
            std::string(xpswriter::kFixedRepresentationType) +
            "\" Target=\"/_rels/.rels\"/></Relationships>");
    PackageBuilder document_is_sequence;
    document_is_sequence.AddPage(Page(GlyphsRun("one")));
    // The first reference leads back to the sequence itself. Read as a document it holds no
    // PageContent and gives 9; the second reference still delivers its page.
    document_is_sequence.AddPart(std::string(xpswriter::kSequencePart),
                                 "<FixedDocumentSequence" + kNs +
                                     "><DocumentReference Source=\"/FixedDocumentSequence.fdseq\"/>"
                                     "<DocumentReference Source=\"/" +
                                     PackageBuilder::DocumentPartName(1) +
                                     "\"/></FixedDocumentSequence>");
    PackageBuilder page_is_document;
    page_is_document.AddPage(Page(GlyphsRun("one")));
    // "FixedDocument.fdoc" is relative, so it resolves in the document's own folder to the
    // document itself. That is well-formed XML without any Glyphs, and so it passes as an empty
    // page with status 0.
    page_is_document.AddPart(PackageBuilder::DocumentPartName(1),
                             "<FixedDocument" + kNs +
                                 "><PageContent Source=\"FixedDocument.fdoc\"/><PageContent "
                                 "Source=\"Pages/1.fpage\"/></FixedDocument>");
    std::u16string utf16 =
        u"\uFEFF<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\">"
        u"<Glyphs UnicodeString=\"wide\"/></FixedPage>";
    std::string odd(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    odd += '\x41';  // half a unit
    PackageBuilder odd_utf16;
    odd_utf16.AddPage(Page(GlyphsRun("x"))).AddPart(PackageBuilder::PagePartName(1, 1), odd);
    PackageBuilder lying_font;
    lying_font.AddPage(Page("<Glyphs UnicodeString=\"f\" FontUri=\"/F/a.ttf\"/>"));
    // The offset lies 256 bytes below 4 GiB, so 65535 name records of 12 bytes added to it wrap in
    // 32 bits to the harmless-looking 786,164. The run's own text must come through whatever the
    // font claims.
    lying_font.AddPart("F/a.ttf", xpswriter::BuildTrueTypeFont({.name_table_offset = 0xFFFFFF00,
                                                                .name_record_count = 65535,
                                                                .declared_table_count = 65535}));
    struct Case {
        const char* name;
        std::string package;
        std::uint16_t open;
        std::vector<int> sections;
        std::string text;
    };
    const Case cases[] = {
        {"whole", TwoPages(), 0, {0, 0}, "one|/two|/"},
        {"stored with data descriptors",
         TwoPages({.compression = Compression::kStored, .data_descriptor = true}),
         0,
         {0, 0},
         "one|/two|/"},
        {"a wrong central directory",
         PackageBuilder().SetArchiveOptions({.bad_central_directory = true}).Build(),
         9,
         {},
         ""},
        {"a page with a bad CRC", bad_crc.Build(), 0, {0, 4}, "one|//"},
        {"a missing page", missing_page.Build(), 0, {4, 0}, "/two|/"},
        {"a missing document", missing_document.Build(), 0, {9, 0}, "/two|/"},
        {"relationships that name themselves", loop_to_relationships.Build(), 9, {}, ""},
        {"a document that is the sequence", document_is_sequence.Build(), 0, {9, 0}, "/one|/"},
        {"a page that is its document", page_is_document.Build(), 0, {0, 0}, "/one|/"},
        {"a UTF-16 page of odd length", odd_utf16.Build(), 0, {0}, "wide|/"},
        {"a font with lying offsets and counts", lying_font.Build(), 0, {0}, "f|/"},
        {"not a package", "\xD0\xCF\x11\xE0 not a zip", 9, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = ReadStream(c.package);
        EXPECT_EQ(outcome.open, c.open);
        EXPECT_EQ(outcome.sections, c.sections);
        EXPECT_EQ(outcome.text, c.text);
    }
}

using xpsfixtures::ScopedPartSizeBound;

TEST(DamagedInput, BombsAndOversizedPartsAreRefusedQuickly) {
    PackageBuilder bomb;
    bomb.AddPage(Page(GlyphsRun("one"))).AddPage(Page(GlyphsRun("two")));
    // The bomb's size is given in MiB: 4 << 10 is 4096 MiB, the 4 GiB printed below, while the
    // entry declares just 1000 bytes.
    bomb.AddPart(PackageBuilder::PagePartName(1, 1), xpswriter::ZeroBomb(std::size_t{4} << 10),
                 xpswriter::ZipEntryOptions{.compression = Compression::kPreDeflated,
                                            .declared_size = 1000});
    const Outcome bombed = ReadStream(bomb.Build());
    EXPECT_EQ(bombed.sections, (std::vector<int>{4, 0}));
    EXPECT_EQ(bombed.text, "/two|/");
    EXPECT_LT(bombed.seconds, 2);
    EXPECT_LT(bombed.peak_growth_mib, 64);
    std::printf("zip bomb of 4 GiB: %.3f s, peak memory +%ld MiB\n", bombed.seconds,
                bombed.peak_growth_mib);

    // The bound is 1 MiB and the Name attribute below alone is 2 MiB. The run "one" stands before
    // that attribute yet is missing from the expected text: an oversized part is refused as a
    // whole, not read up to the bound. The bomb above ran before this bound was set.
    const ScopedPartSizeBound bound(1 << 20);
    PackageBuilder large;
    large.AddPage(Page(GlyphsRun("one") + "<Canvas Name=\"" + std::string(2 << 20, 'n') + "\"/>"))
        .AddPage(Page(GlyphsRun("two")));
    const Outcome refused = ReadStream(large.Build());
    EXPECT_EQ(refused.sections, (std::vector<int>{4, 0}));
    EXPECT_EQ(refused.text, "/two|/");
}

TEST(DamagedInput, DeepNestingAndHugeAttributesStayBounded) {
    std::string deep;
    // Depth 10,000 makes the tag stack, which starts at 16 entries, double ten times to 16,384.
    for (int i = 0; i < 10000; ++i) {
        deep += "<Canvas>";
    }
    deep += GlyphsRun("deep");
    for (int i = 0; i < 10000; ++i) {
        deep += "</Canvas>";
    }
    for (const std::uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode == 1 ? "text-only" : "graphics");
        PackageBuilder builder;
        builder.AddPage(Page(deep));
        const Outcome nested = ReadStream(builder.Build(), mode);
        EXPECT_EQ(nested.sections, (std::vector<int>{0}));
        EXPECT_EQ(nested.text, "deep|/");
        EXPECT_LT(nested.seconds, 10);
        std::printf("10,000-deep nesting (%s): %.3f s, peak memory +%ld MiB\n",
                    mode == 1 ? "text-only" : "graphics", nested.seconds, nested.peak_growth_mib);
    }

    PackageBuilder huge;
    huge.SetEntryOptions({.compression = Compression::kStored});
    // 100 << 20 is 100 MiB in a single attribute value. The run stands inside that Canvas, so
    // getting "after" shows that the reader went on past the value.
    huge.AddPage(Page("<Canvas Name=\"" + std::string(100 << 20, 'n') + "\">" + GlyphsRun("after") +
                      "</Canvas>"));
    const Outcome big = ReadStream(huge.Build(), 0);
    EXPECT_EQ(big.sections, (std::vector<int>{0}));
    EXPECT_EQ(big.text, "after|/");
    EXPECT_LT(big.seconds, 60);
    EXPECT_LT(big.peak_growth_mib, 2048);
    std::printf("a 100 MB attribute: %.3f s, peak memory +%ld MiB\n", big.seconds,
                big.peak_growth_mib);
}

// First counts the allocations of an undisturbed run, then repeats the run once for each of them
// with that one failing. The runs have to allocate in the same order each time, or n would no
// longer name the same step.
TEST(DamagedInput, AllocationFailuresInBothModesEndCleanly) {
    PackageBuilder builder;
    builder
        .AddPage(Page("<Canvas RenderTransform=\"2,0,0,2,0,0\" Name=\"c\">" + GlyphsRun("a&amp;b") +
                      "<Path Data=\"M 0,0 L 1,1 A 5,5 0 0 1 10,0 Z\" Fill=\"#FF0000\" "
                      "Name=\"p\"/></Canvas>" +
                      "<Glyphs UnicodeString=\"f\" FontUri=\"/F/a.ttf\" Name=\"g\"/>"))
        .AddPage(Page(GlyphsRun("two")))
        .StartDocument()
        .AddPage(Page(GlyphsRun("three")));
    builder.AddPart("F/a.ttf", xpswriter::BuildTrueTypeFont());
    builder.SetCoreProperties("<dc:title>T</dc:title>");
    const std::string package = builder.Build();
    for (const std::uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode == 1 ? "text-only" : "graphics");
        std::int64_t allocations = 0;
        {
            FilterRun run(package, mode);
            // 0 lets all allocations succeed. It is set after the FilterRun is made, just as in
            // the sweep below, so that both number the allocations from the same point.
            xpsfixtures::FailAllocation(0);
            EXPECT_EQ(run.Cycle().sections, 3);
            allocations = xpsfixtures::AllocationCount();
        }
        // Taken after the first run is gone, so a block that a first run leaves behind for later
        // ones is part of the baseline and does not count as a leak.
        const std::int64_t live = xpsfixtures::LiveBlocks();
        for (std::int64_t n = 1; n <= allocations; ++n) {
            SCOPED_TRACE(n);
            {
                FilterRun run(package, mode);
                xpsfixtures::FailAllocation(n);
                const xpshost::CycleResult result = run.Cycle();
                // Out of memory in the sequence fails the open; anywhere else the stream runs
                // to its end, the page that met it delivering what it read before.
                EXPECT_FALSE(result.stalled);
                EXPECT_TRUE(result.open_status == 0 || result.out_of_memory) << result.open_status;
                if (result.open_status == 0) {
                    EXPECT_GE(result.sections, 1);
                }
            }
            // The run was destroyed at the end of the inner block; only then can the live blocks
            // be compared, and the next FilterRun has to be built with failures off.
            xpsfixtures::FailAllocation(0);
            EXPECT_EQ(xpsfixtures::LiveBlocks(), live);
        }
    }
}

}  // namespace
