// The stream through the real services on packages made in code: the document sequence, page
// lists, the section and read cycle with its breaks and early stops, the option, positions,
// failures and allocation failures.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "core/stream_cycle.h"
#include "filter_run.h"
#include "frame/heap.h"
#include "frame/instance.h"
#include "model/model.h"
#include "package_builder.h"
#include "recording_host.h"
#include "scoped_options.h"
#include "test_heap.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/host.h"

namespace {

using xpsfixtures::FilterRun;
using xpswriter::PackageBuilder;

// Runs whole packages, built in memory, through the filter's entry points and checks both the
// calls the host receives and the records the filter keeps. Some tests let Cycle drive open,
// sections, reads and close; others make these calls themselves to look at the state in between.
// The order matters: a section announces the page and has its list loaded, and the read after it
// delivers the content and, unless the host stops it early, ends with a break and moves the
// position on. Expected output is written as the exact lines of the recording host.
const std::string kNs = std::string(" xmlns=\"") + std::string(xpswriter::kXpsNamespace) + "\"";

std::string Sequence(const std::string& content) {
    return "<FixedDocumentSequence" + kNs + ">" + content + "</FixedDocumentSequence>";
}

std::string Document(const std::string& content) {
    return "<FixedDocument" + kNs + ">" + content + "</FixedDocument>";
}

// A null text is how the filter records an empty or absent Source, so it is checked before the
// length is used. Otherwise the last unit counted is the terminator, which is cut off.
std::u16string SourceOf(const OwnedText& text) {
    if (text.text == nullptr) {
        return u"<none>";
    }
    EXPECT_EQ(text.text[text.length - 1], u'\0');
    return std::u16string(text.text, text.length - 1);
}

TEST(DocumentSequence, RecordsEachDocumentReference) {
    const std::string doc = "<DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/>";
    struct Case {
        const char* name;
        std::string sequence;
        std::uint16_t status;
        // Percent escapes are decoded byte by byte, so %C3%A9 gives two units, 00C3 and 00A9, and
        // not one accented letter. A slash at the end is dropped unless it is the whole name, and
        // a broken escape such as %zz stays.
        std::vector<std::u16string> sources;
    };
    // A reference without Source ends the list: as the first one it fails the open with 9, as a
    // later one it keeps what came before, and the reference after it is not recorded. An empty
    // Source is different, as it does make a record, with a null text. Elements that are no
    // DocumentReference are skipped with all they contain.
    const Case cases[] = {
        {"three in file order",
         Sequence("<DocumentReference Source=\"a\"/><DocumentReference Source=\"b\"/>"
                  "<DocumentReference Source=\"c\"/>"),
         0,
         {u"a", u"b", u"c"}},
        {"escapes and a trailing slash",
         Sequence("<DocumentReference Source=\"Documents/1/\"/>"
                  "<DocumentReference Source=\"a%20b%2Fc\"/>"
                  "<DocumentReference Source=\"caf%C3%A9\"/>"
                  "<DocumentReference Source=\"100%\"/>"
                  "<DocumentReference Source=\"%zz%4\"/>"
                  "<DocumentReference Source=\"/\"/>"),
         0,
         {u"Documents/1", u"a b/c", u"caf\u00C3\u00A9", u"100%", u"%zz%4", u"/"}},
        {"thirty characters unchanged",
         Sequence("<DocumentReference Source=\"abcdefghijklmnopqrstuvwxyz0123\"/>"),
         0,
         {u"abcdefghijklmnopqrstuvwxyz0123"}},
        {"an empty Source",
         Sequence("<DocumentReference Source=\"\"/>" + doc),
         0,
         {u"<none>", u"/Documents/1/FixedDocument.fdoc"}},
        {"the first without Source", Sequence("<DocumentReference/>" + doc), 9, {}},
        {"the second without Source",
         Sequence(doc + "<DocumentReference/>" + doc),
         0,
         {u"/Documents/1/FixedDocument.fdoc"}},
        {"other namespaces and elements skipped",
         Sequence("<x:Wrap xmlns:x=\"urn:x\"><DocumentReference Source=\"hidden\"/></x:Wrap>"
                  "<PageContent><DocumentReference Source=\"hidden too\"/></PageContent>" +
                  doc),
         0,
         {u"/Documents/1/FixedDocument.fdoc"}},
        {"content after the end tag",
         Sequence(doc) + "<DocumentReference" + kNs + " Source=\"after\"/>",
         0,
         {u"/Documents/1/FixedDocument.fdoc"}},
        {"a second sequence inside",
         Sequence(doc + Sequence(doc)),
         0,
         {u"/Documents/1/FixedDocument.fdoc"}},
        {"a root that is not a sequence", Document(doc), 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageBuilder builder;
        builder.AddPage("<FixedPage" + kNs + "/>")
            .AddPart(std::string(xpswriter::kSequencePart), c.sequence);
        FilterRun run(builder.Build());
        EXPECT_EQ(run.Open(), c.status);
        std::vector<std::u16string> sources;
        for (int i = 0; i < run.instance()->stream.document_count; ++i) {
            sources.push_back(SourceOf(run.document(i).source));
        }
        EXPECT_EQ(sources, c.sources);
        if (c.status != 0) {
            EXPECT_EQ(run.instance()->stream.package, nullptr);  // released at once
        }
    }
}

// The comparison is exact, for the sizes too; the values used, such as 4.5, have an exact binary
// form, so no tolerance is needed.
struct PageSeen {
    std::u16string source;
    double width;
    double height;
    bool operator==(const PageSeen&) const = default;
};

TEST(PageList, RecordsEachPageContent) {
    struct Case {
        const char* name;
        std::string document;
        std::uint16_t section_status;  // a page part that does not open gives the parser's 4
        std::vector<PageSeen> pages;
    };
    // A size that is missing, empty or no number is recorded as 0 and spoils nothing else: the
    // Width "wide" leaves the Height of 9 in place. Unlike in the sequence, the trailing slash of
    // a Source is kept, so Pages/%31/ gives Pages/1/. A PageContent without Source still makes a
    // page, which then fails with UT_STATUS_NOT_SET_UP, whereas a document with no page at all
    // gives 9.
    const Case cases[] = {
        {"four with sizes",
         Document("<PageContent Source=\"Pages/1.fpage\" Width=\"816\" Height=\"1056\"/>"
                  "<PageContent Source=\"2\" Width=\"1\" Height=\"2\"/>"
                  "<PageContent Source=\"3\"/><PageContent Source=\"4\" Height=\"4.5\"/>"),
         0,
         {{u"Pages/1.fpage", 816, 1056}, {u"2", 1, 2}, {u"3", 0, 0}, {u"4", 0, 4.5}}},
        {"an empty Width",
         Document("<PageContent Source=\"Pages/1.fpage\" Width=\"\"/>"),
         0,
         {{u"Pages/1.fpage", 0, 0}}},
        {"a Width that is no number",
         Document("<PageContent Source=\"Pages/1.fpage\" Height=\"9\" Width=\"wide\"/>"
                  "<PageContent Source=\"2\"/>"),
         0,
         {{u"Pages/1.fpage", 0, 9}}},
        {"link targets skipped",
         Document("<PageContent Source=\"Pages/1.fpage\"><PageContent.LinkTargets>"
                  "<LinkTarget Name=\"a\"/><PageContent Source=\"inner\"/>"
                  "</PageContent.LinkTargets></PageContent>"),
         0,
         {{u"Pages/1.fpage", 0, 0}}},
        {"a trailing slash kept and escapes decoded",
         Document("<PageContent Source=\"Pages/%31/\"/>"),
         UT_STATUS_NOT_SET_UP,
         {{u"Pages/1/", 0, 0}}},
        {"no PageContent", Document("<LinkTarget/>"), 9, {}},
        {"a PageContent without Source",
         Document("<PageContent Width=\"5\"/>"),
         UT_STATUS_NOT_SET_UP,
         {{u"<none>", 5, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageBuilder builder;
        builder.AddPage("<FixedPage" + kNs + "/>")
            .AddPart(PackageBuilder::DocumentPartName(1), c.document);
        FilterRun run(builder.Build());
        ASSERT_EQ(run.Open(), 0);
        EXPECT_EQ(VwStreamSection(run.File(), run.instance()), c.section_status);
        const DocRecord& document = run.document(0);
        // The list counts as loaded even where it gave no pages.
        EXPECT_EQ(document.loaded, 1u);
        std::vector<PageSeen> pages;
        for (int i = 0; i < document.page_count; ++i) {
            pages.push_back({SourceOf(document.pages[i].source), document.pages[i].width,
                             document.pages[i].height});
        }
        EXPECT_EQ(pages, c.pages);
        const auto& lines = run.host().Lines();
        // The signal carries 9 whatever the section's own status is: a page part that does not
        // open returns 4 and still signals 9.
        const bool signalled =
            std::find(lines.begin(), lines.end(), R"({"call":"OutSignal","id":20,"args":[9]})") !=
            lines.end();
        EXPECT_EQ(signalled, c.section_status != 0);
    }
}

// A FixedDocument of many pages that every DocumentReference names: its page records are
// charged to the package's budget, so that they stop where reading that many parts would.
TEST(PageList, PageRecordsOfADocumentReadAgainSpendThePackagesBudget) {
    std::string pages;
    for (int i = 0; i < 100; ++i) {
        pages += "<PageContent Source=\"Pages/1.fpage\"/>";
    }
    std::string references;
    for (int i = 0; i < 1000; ++i) {
        references += "<DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/>";
    }
    struct Case {
        const char* name;
        std::uint64_t budget;
        int least_pages;  // recorded over all documents
        int most_pages;
    };
    // There are 100 pages times 1000 references, so 100,000 records. A mebibyte cannot pay for
    // more than 1,048,576 divided by sizeof(PageRecord) of them, hence the upper limit; the lower
    // one asks for the equal of ten full lists. 256 MiB comes to about 2,684 bytes for each
    // record, which is enough for them all.
    const Case cases[] = {
        {"a budget of a mebibyte", std::uint64_t{1} << 20, 1000, (1 << 20) / sizeof(PageRecord)},
        {"a budget for them all", std::uint64_t{256} << 20, 100000, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xpsfixtures::ScopedInflationBudget budget(c.budget);
        PackageBuilder builder;
        builder.AddPage("<FixedPage" + kNs + "/>")
            .AddPart(PackageBuilder::DocumentPartName(1), Document(pages))
            .AddPart(std::string(xpswriter::kSequencePart), Sequence(references));
        // With this extension the first section loads the list of every document and not only its
        // own, so a single call is enough to count them all.
        FilterRun run(builder.Build(), std::nullopt, XPS_EXTENSION_DOCUMENT_STRUCTURE);
        ASSERT_EQ(run.Open(), 0);
        static_cast<void>(VwStreamSection(run.File(), run.instance()));  // loads every list
        int recorded = 0;
        for (int d = 0; d < run.instance()->stream.document_count; ++d) {
            recorded += run.document(d).page_count;
        }
        EXPECT_GE(recorded, c.least_pages) << recorded;
        EXPECT_LE(recorded, c.most_pages) << recorded;
    }
}

// Only the width and height vary; the other words are the same in all headers expected here. The
// sizes are whole numbers: a page width of 816.9 comes out as 816, cut off and not rounded.
std::string PageHeader(int width, int height) {
    return R"({"call":"OutPageHeader","id":37,"args":[],"words":[48,0,0,)" + std::to_string(width) +
           "," + std::to_string(height) + R"(,96,96,0,16777215,1,0,0]})";
}

const char* kGraphicsSection = R"({"call":"OutSectionKind","id":18,"args":[6,0,0]})";
const char* kTextSection = R"({"call":"OutSectionKind","id":18,"args":[0,0,0]})";
const char* kCharSet = R"({"call":"OutCharSet","id":90,"args":[347078656]})";
const char* kSectionOk = R"({"call":"VwStreamSection","status":0})";
const char* kSectionFailed = R"({"call":"VwStreamSection","status":9})";
const char* kRead = R"({"call":"VwStreamRead","status":0})";
const char* kSignal = R"({"call":"OutSignal","id":20,"args":[9]})";
// The first argument tells the breaks apart: 3 after a page that has another one behind it, 2
// after the last page of the stream and 10 after an element.
const char* kPageBreak = R"({"call":"OutBreak","id":5,"args":[3,0]})";
const char* kEndBreak = R"({"call":"OutBreak","id":5,"args":[2,0]})";
const char* kElementBreak = R"({"call":"OutBreak","id":5,"args":[10,0]})";
const char* kOpened = R"({"call":"VwStreamOpen","status":0})";
const char* kClosed = R"({"call":"VwStreamClose"})";

TEST(Stream, TwoDocumentsOfTwoPagesGiveFourSections) {
    PackageBuilder builder;
    builder.AddPage("<FixedPage" + kNs + "/>", {816.9, 1056})
        .AddPage("<FixedPage" + kNs + "/>", {100, 200})
        .StartDocument()
        .AddPage("<FixedPage" + kNs + "/>")
        .AddPage("<FixedPage" + kNs + "/>")
        .SetCoreProperties("<dc:title>T</dc:title>");
    FilterRun run(builder.Build());
    const xpshost::CycleResult result = run.Cycle();
    EXPECT_EQ(result.sections, 4);
    EXPECT_FALSE(result.stalled);
    // The title, whose one letter is unit 84, and the character set go out in the first section
    // alone, before its page header. The step from the second page to the next document is an
    // ordinary page break; the end break comes once, after the last page.
    const std::vector<std::string> expected = {
        kOpened,
        kGraphicsSection,
        R"({"call":"OutDocProperty","id":56,"args":[1,1],"units":[84]})",
        kCharSet,
        PageHeader(816, 1056),
        kSectionOk,
        kPageBreak,
        kRead,
        kGraphicsSection,
        PageHeader(100, 200),
        kSectionOk,
        kPageBreak,
        kRead,
        kGraphicsSection,
        PageHeader(816, 1056),
        kSectionOk,
        kPageBreak,
        kRead,
        kGraphicsSection,
        PageHeader(816, 1056),
        kSectionOk,
        kEndBreak,
        kRead,
        kClosed,
    };
    EXPECT_EQ(run.host().Lines(), expected);
}

TEST(Stream, TheOptionChoosesTheModeOnce) {
    struct Case {
        std::optional<std::uint32_t> option;
        const char* section;
    };
    // Bit 0 of the option decides: 2 has it clear and gives graphics, 3 has it set and gives text.
    // Without an option handle the mode is graphics too.
    const Case cases[] = {{std::nullopt, kGraphicsSection},
                          {2, kGraphicsSection},
                          {3, kTextSection},
                          {1, kTextSection}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option ? std::to_string(*c.option) : "no option handle");
        PackageBuilder builder;
        builder.AddPage("<FixedPage" + kNs + "/>").AddPage("<FixedPage" + kNs + "/>");
        FilterRun run(builder.Build(), c.option);
        run.Cycle();
        const auto& lines = run.host().Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.section), 2);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kCharSet), 1);
        const bool headers = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                                 return l.find("OutPageHeader") != std::string::npos;
                             }) > 0;
        // Compares pointers and not texts, which works because the table holds the very same
        // constants.
        EXPECT_EQ(headers, c.section == kGraphicsSection);
    }
}

// Gives the current page `count` elements of no record, as the page parsers would record them.
void InjectElements(FilterInstance* instance, int count) {
    // The document is fixed at 0, so this fits only while the position is in the first document,
    // and only after a section has loaded the page list. Elements the page already had would be
    // lost, so the tests call it on empty pages.
    PageRecord& page = instance->stream.documents[0].pages[instance->stream.position.page_index];
    page.elements = xpsfilter::HeapAllocateArray<ElementRef>(static_cast<std::size_t>(count));
    page.element_count = count;
    for (int i = 0; i < count; ++i) {
        page.elements[i].kind = i % 2 == 0 ? kElementGlyphs : kElementPath;
    }
}

TEST(Stream, ElementBreaksStopTheReadingWhenTheHostAsks) {
    struct Case {
        const char* name;
        std::deque<std::uint16_t> answers;
        std::vector<std::vector<std::string>> reads;  // the breaks each read sends
    };
    // The host's answers are used up one per element break; a non-zero one stops the read, 7 as
    // well as 1, and once they run out nothing stops it. A stop after the first of three leaves
    // two element breaks and the end break for the next read. A stop after the last leaves the end
    // break alone, which still needs a read of its own.
    const Case cases[] = {
        {"no stop", {}, {{kElementBreak, kElementBreak, kElementBreak, kEndBreak}}},
        {"a stop after the first element",
         {1},
         {{kElementBreak}, {kElementBreak, kElementBreak, kEndBreak}}},
        {"a stop after the last element",
         {0, 0, 7},
         {{kElementBreak, kElementBreak, kElementBreak}, {kEndBreak}}},
        {"a stop after each",
         {1, 1, 1},
         {{kElementBreak}, {kElementBreak}, {kElementBreak}, {kEndBreak}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageBuilder builder;
        builder.AddPage("<FixedPage" + kNs + "/>");
        FilterRun run(builder.Build());
        ASSERT_EQ(run.Open(), 0);
        ASSERT_EQ(VwStreamSection(run.File(), run.instance()), 0);
        InjectElements(run.instance(), 3);
        run.host().AnswerElementBreaks(c.answers);
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            run.host().Clear();
            EXPECT_EQ(VwStreamRead(run.File(), run.instance()), 0);
            EXPECT_EQ(run.host().Lines(), c.reads[i]) << "read " << i;
        }
    }
}

TEST(Stream, ARestoredPositionReadsAPageAgain) {
    PackageBuilder builder;
    builder.AddPage("<FixedPage" + kNs + "/>", {10, 20})
        .AddPage("<FixedPage" + kNs + "/>", {30, 40});
    FilterRun run(builder.Build());
    ASSERT_EQ(run.Open(), 0);
    PositionRecord at_start{};
    VwGetData(&at_start, run.instance());
    // A whole cycle goes first, so the open below also shows that the same instance can be used
    // again after a close.
    run.Cycle();
    run.host().Clear();
    ASSERT_EQ(run.Open(), 0);
    VwStreamSection(run.File(), run.instance());
    VwStreamRead(run.File(), run.instance());
    // Taken after the first page was read, the position already names the second one: page_index
    // counts from 0, so it is 1.
    PositionRecord second_page{};
    VwGetData(&second_page, run.instance());
    EXPECT_EQ(second_page.page_index, 1);
    EXPECT_EQ(second_page.properties_sent, 1u);
    EXPECT_EQ(second_page.next_font_id, 65536u);
    VwStreamSection(run.File(), run.instance());
    VwStreamRead(run.File(), run.instance());
    run.host().Clear();
    // The stream has passed its end by now; writing the position back is enough to return to page
    // two, without opening again. The expected lines have no character set, as that went out with
    // the first page.
    VwSetData(&second_page, run.instance());
    EXPECT_EQ(VwStreamSection(run.File(), run.instance()), 0);
    VwStreamRead(run.File(), run.instance());
    EXPECT_EQ(run.host().Lines(),
              (std::vector<std::string>{kGraphicsSection, PageHeader(30, 40), kEndBreak}));
}

// A page is released once delivered in graphics mode; a position saved inside it and restored
// later parses it again and gives the same calls, and the pages after it too.
TEST(Stream, AReleasedPageReadsTheSameFromARestoredPosition) {
    const std::string paths =
        "<Path Data=\"M 0,0 L 10,0 10,10 Z\" Fill=\"#FF0000\"/>"
        "<Canvas RenderTransform=\"2,0,0,2,5,5\"><Path Data=\"M 1,1 L 2,2\" "
        "Fill=\"#00FF00\"/></Canvas><Path Data=\"M 3,3 L 4,4\" Fill=\"#0000FF\"/>";
    PackageBuilder builder;
    builder.AddPage("<FixedPage" + kNs + ">" + paths + "</FixedPage>")
        .AddPage("<FixedPage" + kNs + ">" + paths + "</FixedPage>");
    FilterRun run(builder.Build(), 0u,
                  XPS_EXTENSION_PAGE_GRAPHICS | XPS_EXTENSION_DOCUMENT_STRUCTURE);
    ASSERT_EQ(run.Open(), 0);
    ASSERT_EQ(VwStreamSection(run.File(), run.instance()), 0);
    run.host().AnswerElementBreaks({1});
    VwStreamRead(run.File(), run.instance());  // stops after the first element
    PositionRecord inside{};
    VwGetData(&inside, run.instance());
    // Finishes page one from where the position stands, then announces and reads page two. The
    // lambda returns its list by value, so the first result outlives the Clear at the start of the
    // second call.
    const auto read_on = [&] {
        run.host().Clear();
        VwStreamRead(run.File(), run.instance());
        EXPECT_EQ(run.document(0).pages[0].element_count, 0);  // released
        EXPECT_EQ(VwStreamSection(run.File(), run.instance()), 0);
        VwStreamRead(run.File(), run.instance());
        return run.host().Lines();
    };
    const std::vector<std::string> first = read_on();
    // Page one has been released by now, so the read that follows has to parse it again and then
    // go on after its first element, not from the top. No section call comes in between.
    VwSetData(&inside, run.instance());
    const std::vector<std::string> again = read_on();
    EXPECT_EQ(again, first);
    // Guards against two empty or nearly empty lists, which would be equal without showing
    // anything.
    EXPECT_GT(first.size(), 10u);
}

TEST(Stream, ADocumentWhosePageListFailsIsPassedOver) {
    struct Case {
        const char* name;
        int failing_document;  // counted from 1, of three
    };
    // The failing document stands at each end and in the middle, because the first section also
    // carries the character set and the last read the end break; both must still go out when that
    // document fails.
    for (const Case& c : {Case{"the first", 1}, Case{"the middle", 2}, Case{"the last", 3}}) {
        SCOPED_TRACE(c.name);
        PackageBuilder builder;
        for (int d = 1; d <= 3; ++d) {
            if (d > 1) {
                builder.StartDocument();
            }
            builder.AddPage("<FixedPage" + kNs + "/>", {static_cast<double>(d), 1});
        }
        builder.OmitPart(PackageBuilder::DocumentPartName(c.failing_document));
        FilterRun run(builder.Build());
        const xpshost::CycleResult result = run.Cycle();
        EXPECT_EQ(result.sections, 3);
        EXPECT_EQ(result.failed_sections, 1);
        std::vector<std::string> expected = {kOpened};
        for (int d = 1; d <= 3; ++d) {
            expected.push_back(kGraphicsSection);
            if (d == 1) {
                expected.push_back(kCharSet);
            }
            // A failed document still takes one section and one read: the signal and status 9 come
            // in place of the header and success, and the break afterwards moves on to the next
            // document.
            if (d == c.failing_document) {
                expected.push_back(kSignal);
                expected.push_back(kSectionFailed);
            } else {
                expected.push_back(PageHeader(d, 1));
                expected.push_back(kSectionOk);
            }
            expected.push_back(d == 3 ? kEndBreak : kPageBreak);
            expected.push_back(kRead);
        }
        expected.push_back(kClosed);
        EXPECT_EQ(run.host().Lines(), expected);
    }
}

TEST(Stream, NothingIsReadAfterTheEndBreak) {
    PackageBuilder builder;
    builder.AddPage("<FixedPage" + kNs + "/>");
    FilterRun run(builder.Build());
    ASSERT_EQ(run.Open(), 0);
    VwStreamSection(run.File(), run.instance());
    VwStreamRead(run.File(), run.instance());
    run.host().Clear();
    // Past the end, a section still announces its kind but then signals and fails with 9, while a
    // read succeeds and sends nothing.
    EXPECT_EQ(VwStreamSection(run.File(), run.instance()), 9);
    EXPECT_EQ(VwStreamRead(run.File(), run.instance()), 0);
    EXPECT_EQ(run.host().Lines(), (std::vector<std::string>{kGraphicsSection, kSignal}));
}

TEST(Stream, APagePartThatFailsToOpenStillGivesItsSection) {
    PackageBuilder builder;
    // With the page part left out, the 5 by 6 of the header can only come from the document's page
    // list. The signal goes out ahead of the header, and the section's status is 4.
    builder.AddPage("<FixedPage" + kNs + "/>", {5, 6}).OmitPart(PackageBuilder::PagePartName(1, 1));
    FilterRun run(builder.Build());
    run.Cycle();
    EXPECT_EQ(run.host().Lines(),
              (std::vector<std::string>{
                  kOpened, kGraphicsSection, kCharSet, kSignal, PageHeader(5, 6),
                  R"({"call":"VwStreamSection","status":4})", kEndBreak, kRead, kClosed}));
}

TEST(Stream, AFailedOpenReleasesEverything) {
    const std::int64_t before = xpsfixtures::LiveBlocks();
    // One input is no archive at all, the other an archive without its sequence part, so the open
    // fails at two different stages.
    for (const std::string& input :
         {std::string("not a package"),
          PackageBuilder().OmitPart(std::string(xpswriter::kSequencePart)).Build()}) {
        FilterRun run(input);
        EXPECT_EQ(run.Open(), 9);
        EXPECT_EQ(run.instance()->stream.package, nullptr);
        // The failed open has already released what it held, so this close must cope with an
        // absent package and leave the count at the one instance.
        VwStreamClose(run.File(), run.instance());
        EXPECT_EQ(xpsfixtures::LiveBlocks(), before + 1);  // the instance alone
    }
}

TEST(Stream, AllocationFailuresAnywhereLeaveNoLeakAndNoCrash) {
    PackageBuilder builder;
    builder.AddPage("<FixedPage" + kNs + "/>").AddPage("<FixedPage" + kNs + "/>");
    builder.StartDocument().AddPage("<FixedPage" + kNs + "/>");
    const std::string package = builder.Build();
    bool first = true;
    // The sweep gets a new FilterRun from the first function whenever it needs one. The first
    // result comes from a run in which nothing failed, and so it is the one checked for all three
    // sections.
    const std::int64_t allocations = xpsfixtures::SweepAllocationFailures(
        [&] { return std::make_unique<FilterRun>(package); },
        [&](const xpshost::CycleResult& result) {
            if (first) {
                EXPECT_EQ(result.sections, 3);
                first = false;
            }
            // Only memory runs out here: a section that fails says so.
            EXPECT_TRUE(result.failed_sections == 0 || result.out_of_memory);
        });
    // A sweep that met hardly any allocations would pass without having tested much.
    EXPECT_GT(allocations, 5);
}

TEST(Stream, AnOutBreakNeverRegisteredReadsAsZero) {
    PackageBuilder builder;
    builder.AddPage("<FixedPage" + kNs + "/>");
    FilterRun run(builder.Build());
    // Null makes VwSetSoRtn store the dummy. The answers of 1 set below are thus never asked for,
    // and the read takes the missing answer as 0, that is, as no stop.
    VwSetSoRtn(XPS_ROUTINE_OUT_BREAK, nullptr, run.instance());
    ASSERT_EQ(run.Open(), 0);
    ASSERT_EQ(VwStreamSection(run.File(), run.instance()), 0);
    InjectElements(run.instance(), 3);
    run.host().AnswerElementBreaks({1, 1, 1});
    EXPECT_EQ(VwStreamRead(run.File(), run.instance()), 0);
    // The whole page in one read, and the position past it.
    EXPECT_EQ(run.instance()->stream.position.document_index, 1);
}

// The package service calls OutDocProperty itself; a host that registered none must not be
// called through SODummy, which takes no arguments (the sanitizer build catches the call).
TEST(Stream, DocumentPropertiesGoOnlyToARegisteredRoutine) {
    PackageBuilder builder;
    builder.AddPage("<FixedPage" + kNs + "/>").SetCoreProperties("<dc:title>T</dc:title>");
    FilterRun run(builder.Build());
    VwSetSoRtn(XPS_ROUTINE_OUT_DOC_PROPERTY, nullptr, run.instance());
    ASSERT_EQ(run.Open(), 0);
    ASSERT_EQ(VwStreamSection(run.File(), run.instance()), 0);
    EXPECT_EQ(VwStreamRead(run.File(), run.instance()), 0);
    // The open, section and read above all succeeded with a title in the package, so the title was
    // held back only because no routine was registered for it.
    for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
        EXPECT_NE(call.id, XPS_ROUTINE_OUT_DOC_PROPERTY);
    }
}

}  // namespace
