/*
 * Feeds XML parts, whole, cut short or broken, to the UTXML reader and checks the tags, attributes
 * and closing status it gives. Most tests hand the text to ReadTags, which reads to the end and
 * returns the tags as strings, their records and the last status. Tests that ask for attributes or
 * step past the end use OpenReader, which reads one tag at a time. Bytes come from a memory handle
 * or from ChunkedIo, which limits and fails reads on purpose. A block must be set up before any
 * other call and released before its IO handle closes; the stop question belongs to a thread and
 * is cleared after use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "package_builder.h"
#include "tag_reader.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlbase.h"

namespace {

using xpsfixtures::ReadTags;
using Tags = std::vector<std::string>;

const std::string kXps(xpswriter::kXpsNamespace);
const std::string kMc(xpsfixtures::kCompatibilityNamespace);

// A FixedPage start tag and `content`, cut there.
std::string Open(const std::string& content) {
    // The element stays open, so a part that ends after the content is cut short and should end as
    // malformed.
    return "<FixedPage xmlns=\"" + kXps + "\">" + content;
}

std::string Page(const std::string& content) { return Open(content) + "</FixedPage>"; }

using IoPointer = std::unique_ptr<void, decltype(&UTIOClose)>;

// The handle is opened over the string's own bytes, so callers keep the string alive until the
// handle is closed. The pointer's deleter does the closing.
IoPointer MemoryIo(const std::string& bytes) {
    return IoPointer(UTIOOpenMemory(bytes.data(), bytes.size()), &UTIOClose);
}

// A reader over `bytes` with the test maps, positioned after its first start tag.
class OpenReader {
  public:
    // No tag has been read when the constructor returns: the first Next gives the root's start
    // tag. The string is moved into the object first, so the handle is opened over the member and
    // not over the argument.
    explicit OpenReader(std::string bytes) : bytes_(std::move(bytes)), io_(MemoryIo(bytes_)) {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and can't be
        // used in a constructor.
        EXPECT_EQ(UTXMLInit(&reader_, io_.get()), UT_STATUS_OK);
        // The maps are added before the first read, so the root element's name can already be
        // looked up in them.
        xpsfixtures::AddTestTagMaps(reader_);
    }
    // Runs before the members are destroyed, so the reader is released while its handle is still
    // open.
    ~OpenReader() { UTXMLDeInit(&reader_); }
    // Puts a tag and a status into one string form, so a test can compare either with the same
    // check. Tags start with + or -, a status reads "result " and its number.
    std::string Next() {
        TagRecord tag{};
        const std::uint16_t result = UTXMLReadNextTag(&reader_, &tag, 0);
        return result == UT_STATUS_OK ? xpsfixtures::DescribeTag(tag)
                                      : "result " + std::to_string(result);
    }
    UTXMLReader* get() { return &reader_; }

  private:
    // The order of the members matters: io_ is built from bytes_ and, as members are destroyed in
    // reverse, is closed before the bytes go away.
    std::string bytes_;
    IoPointer io_;
    // Starts cleared, which is the state of a block that is not set up; UTXMLInit refuses one that
    // is in use.
    UTXMLReader reader_{};
};

// Gives null a text of its own, so a missing value can be compared without reading through the
// pointer and differs from an empty one.
std::u16string Text(const char16_t* text) { return text == nullptr ? u"(null)" : text; }

// In the expected lists + is a start tag, - an end tag and ? a name without an entry in the maps.
// Such elements are still delivered with both tags, so the nesting stays balanced; they are not
// skipped with their content.
TEST(XmlReader, DeliversTagsInDocumentOrderWithMapIds) {
    const struct {
        const char* name;
        std::string xml;
        Tags tags;
    } cases[] = {
        {"nested elements",
         Page("<Canvas><Path/></Canvas>"),
         {"+FixedPage", "+Canvas", "+Path", "-Path", "-Canvas", "-FixedPage"}},
        {"an empty element gives a start and an end tag", Page(""), {"+FixedPage", "-FixedPage"}},
        {"a prefix bound to the XPS namespace",
         "<x:FixedPage xmlns:x=\"" + kXps + "\"><x:Glyphs/></x:FixedPage>",
         {"+FixedPage", "+Glyphs", "-Glyphs", "-FixedPage"}},
        {"markup compatibility",
         Page("<mc:AlternateContent xmlns:mc=\"" + kMc +
              "\"><mc:Choice/><mc:Fallback><Path/></mc:Fallback></mc:AlternateContent>"),
         {"+FixedPage", "+AlternateContent", "+Choice", "-Choice", "+Fallback", "+Path", "-Path",
          "-Fallback", "-AlternateContent", "-FixedPage"}},
        {"a name the map does not list",
         Page("<FixedPage.Resources><Path/></FixedPage.Resources>"),
         {"+FixedPage", "+?", "+Path", "-Path", "-?", "-FixedPage"}},
        {"a namespace no map names",
         Page("<o:Path xmlns:o=\"urn:other\"/>"),
         {"+FixedPage", "+?", "-?", "-FixedPage"}},
        {"no namespace at all", "<FixedPage><Path/></FixedPage>", {"+?", "+?", "-?", "-?"}},
        {"an undeclared default namespace",
         Page("<Canvas xmlns=\"\"><Path/></Canvas>"),
         {"+FixedPage", "+?", "+?", "-?", "-?", "-FixedPage"}},
        {"a prefix declared on a sibling is out of scope",
         Page("<a:Canvas xmlns:a=\"" + kXps + "\"/><a:Path/>"),
         {"+FixedPage", "+Canvas", "-Canvas", "+?", "-?", "-FixedPage"}},
        {"a prefix redeclared inside",
         "<a:FixedPage xmlns:a=\"" + kXps +
             "\"><a:Path xmlns:a=\"urn:other\"/><a:Path/></a:FixedPage>",
         {"+FixedPage", "+?", "-?", "+Path", "-Path", "-FixedPage"}},
        {"the default namespace redeclared at two depths, each restored on leaving",
         Page("<Canvas xmlns=\"urn:other\"><Path/><Canvas xmlns=\"" + kXps +
              "\"><Path/></Canvas><Path/></Canvas><Path/>"),
         {"+FixedPage", "+?", "+?", "-?", "+Canvas", "+Path", "-Path", "-Canvas", "+?", "-?", "-?",
          "+Path", "-Path", "-FixedPage"}},
        {"declaration, comments, processing instructions, text and CDATA are passed over",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><!-- c -->" +
             Page("text<?pi x?><![CDATA[<Path/>]]><!-- <Canvas> --><Path/>"),
         {"+FixedPage", "+Path", "-Path", "-FixedPage"}},
        {"a byte-order mark",
         "\xEF\xBB\xBF" + Page("<Path/>"),
         {"+FixedPage", "+Path", "-Path", "-FixedPage"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = ReadTags(c.xml);
        EXPECT_EQ(read.tags, c.tags);
        // The status tells a part read to its end from one that stopped early with the same tags.
        EXPECT_EQ(read.end, UT_STATUS_END_OF_PART);
    }
}

TEST(XmlReader, GivesEachTagRecordItsIdsAndKeys) {
    const auto read = ReadTags(Page("<Canvas><Path/><Q/><R/></Canvas>"));
    // Five elements with two tags each. It is an ASSERT because the fixed indexes below would run
    // past a shorter list. In order: 0 and 9 FixedPage, 1 and 8 Canvas, 2 and 3 Path, 4 and 5 Q, 6
    // and 7 R.
    ASSERT_EQ(read.records.size(), 10u);
    const TagRecord& page = read.records[0];
    const TagRecord& canvas = read.records[1];
    const TagRecord& path = read.records[2];
    EXPECT_EQ(page.namespace_id, xpsfixtures::kXpsNamespaceId);
    EXPECT_EQ(page.tag_id, 6u);
    EXPECT_EQ(page.flags, 0u);
    EXPECT_EQ(read.records[9].flags, UT_TAG_END);
    // Mapped keys count from the map's first id in the map's order.
    EXPECT_EQ(canvas.name_key, xpsfixtures::kXpsNamespaceId + 0);
    // Canvas is the map's first entry and Path its tenth, hence 0 and 9. A change of order in the
    // fixture's map changes these numbers.
    EXPECT_EQ(path.name_key, xpsfixtures::kXpsNamespaceId + 9);
    // Every start tag's key comes back on its end tag; distinct names have distinct keys.
    EXPECT_EQ(read.records[3].name_key, path.name_key);
    EXPECT_EQ(read.records[8].name_key, canvas.name_key);
    EXPECT_EQ(read.records[9].name_key, page.name_key);
    const TagRecord& q = read.records[4];
    const TagRecord& r = read.records[6];
    // A name outside the map has tag id 0, so the id can't tell Q from R; the name key can, and it
    // also pairs the start tag with its end tag.
    EXPECT_EQ(q.tag_id, 0u);
    EXPECT_EQ(read.records[5].name_key, q.name_key);
    EXPECT_NE(q.name_key, r.name_key);
    EXPECT_NE(q.name_key, canvas.name_key);
}

// A tag is delivered once its markup is complete and correct. With an attribute value cut in the
// middle, Path is not given at all, while Canvas before it is. Elements still open at the end of
// the bytes are a fault too, and so are a part without an element and markup after the root.
TEST(XmlReader, DeliversTheTagsBeforeAFault) {
    const struct {
        const char* name;
        std::string xml;
        Tags tags;
    } cases[] = {
        {"cut inside an attribute value",
         Open("<Canvas><Path Data=\"M 0,0 L 1"),
         {"+FixedPage", "+Canvas"}},
        {"cut after an empty element",
         Open("<Canvas><Path/>"),
         {"+FixedPage", "+Canvas", "+Path", "-Path"}},
        {"cut after an end tag",
         Open("<Canvas><Path></Path>"),
         {"+FixedPage", "+Canvas", "+Path", "-Path"}},
        {"cut after a start tag", Open("<Canvas><Path>"), {"+FixedPage", "+Canvas", "+Path"}},
        {"cut inside an end tag",
         Open("<Canvas><Path/></Canv"),
         {"+FixedPage", "+Canvas", "+Path", "-Path"}},
        {"cut inside a comment",
         Open("<Path/><!-- a comment that never ends"),
         {"+FixedPage", "+Path", "-Path"}},
        {"cut inside a start tag name", Open("<Path/><Gly"), {"+FixedPage", "+Path", "-Path"}},
        {"cut after the blank of an attribute list",
         Open("<Path/><Path "),
         {"+FixedPage", "+Path", "-Path"}},
        {"an end tag that closes the wrong element",
         Page("<Canvas><Path></Canvas></Path>"),
         {"+FixedPage", "+Canvas", "+Path"}},
        {"attributes without a blank between them",
         Page("<Canvas><Path a=\"1\"b=\"2\"/></Canvas>"),
         {"+FixedPage", "+Canvas"}},
        {"an attribute without quotes", Page("<Path Data=1/>"), {"+FixedPage"}},
        {"garbage after the root element",
         Page("<Path/>") + "<",
         {"+FixedPage", "+Path", "-Path", "-FixedPage"}},
        {"an end tag with no open element", Page("") + "</Path>", {"+FixedPage", "-FixedPage"}},
        {"an empty part", "", {}},
        {"text and no element", "just text", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = ReadTags(c.xml);
        EXPECT_EQ(read.tags, c.tags);
        EXPECT_EQ(read.end, UT_STATUS_MALFORMED);
    }
}

// Both kinds of ending are lasting: another call repeats the status and neither resumes after the
// fault nor starts over.
TEST(XmlReader, KeepsGivingTheFaultAfterIt) {
    OpenReader reader(Open("<Path"));
    EXPECT_EQ(reader.Next(), "+FixedPage");
    const std::string fault = "result " + std::to_string(UT_STATUS_MALFORMED);
    EXPECT_EQ(reader.Next(), fault);
    EXPECT_EQ(reader.Next(), fault);
    OpenReader clean(Page(""));
    // Takes the start and the end tag of the empty page, so the next call is the first one past
    // the end.
    clean.Next();
    clean.Next();
    EXPECT_EQ(clean.Next(), "result " + std::to_string(UT_STATUS_END_OF_PART));
    EXPECT_EQ(clean.Next(), "result " + std::to_string(UT_STATUS_END_OF_PART));
}

// Values come as they stand in the markup: references stay unexpanded and line breaks and tabs are
// not turned into blanks. Bytes that are not valid UTF-8 become U+FFFD, one for each byte here:
// the lone 0xFF gives one, the cut sequence 0xE2 0x82 gives two.
TEST(XmlReader, GivesAttributesByNameAsWritten) {
    OpenReader reader("<Glyphs xmlns=\"" + kXps +
                      "\" xmlns:x=\"urn:xaml\" x:Key=\"k\" OriginX=\"12.5\" "
                      "UnicodeString=\"a &amp; b &#x41;\" Name=\"\" Data=\"M 1,2\r\n\tL 3,4\" "
                      "Accent=\"\xC3\xA9\xF0\x9F\x98\x80\" Mixed=\"abcdefgh\xC3\xA9ijklmnopq\" "
                      "Broken=\"abcdefghi\xFFjklmnop\xE2\x82\" x:K=\"1\" Z=\"z\" x:Ke=\"2\"/>");
    ASSERT_EQ(reader.Next(), "+Glyphs");
    // The unit count includes the closing zero: 12.5 has 4 characters and counts 5, and the accent
    // with the emoji is 1 + 2 + 1 = 4, as the emoji takes a surrogate pair. An empty value counts
    // 0 and not 1, yet its pointer is not null.
    const struct {
        const char* name;
        // Attributes without a prefix are found under 1024. Those with the prefix x, whose
        // namespace has no map, are found under 0, so Key is missing under the one and present
        // under the other. Names are matched with their case, and xmlns declarations do not count
        // as attributes.
        std::uint32_t namespace_id;
        std::uint16_t status;
        std::u16string value;
        std::uint32_t units;
    } cases[] = {
        {"OriginX", 1024, UT_STATUS_OK, u"12.5", 5},
        {"UnicodeString", 1024, UT_STATUS_OK, u"a &amp; b &#x41;", 17},
        {"Name", 1024, UT_STATUS_OK, u"", 0},
        {"Data", 1024, UT_STATUS_OK, u"M 1,2\r\n\tL 3,4", 14},
        {"Accent", 1024, UT_STATUS_OK, u"\u00E9\U0001F600", 4},
        {"Mixed", 1024, UT_STATUS_OK, u"abcdefgh\u00E9ijklmnopq", 19},
        {"Broken", 1024, UT_STATUS_OK, u"abcdefghi\uFFFDjklmnop\uFFFD\uFFFD", 20},
        {"Key", 1024, UT_STATUS_NOT_FOUND, u"(null)", 99},
        {"Key", 0, UT_STATUS_OK, u"k", 2},
        {"OriginY", 1024, UT_STATUS_NOT_FOUND, u"(null)", 99},
        {"xmlns", 1024, UT_STATUS_NOT_FOUND, u"(null)", 99},
        {"originx", 1024, UT_STATUS_NOT_FOUND, u"(null)", 99},
        // Names of one and two characters, with a prefix and without.
        {"K", 0, UT_STATUS_OK, u"1", 2},
        {"Z", 1024, UT_STATUS_OK, u"z", 2},
        {"Ke", 0, UT_STATUS_OK, u"2", 2},
        {"Q", 1024, UT_STATUS_NOT_FOUND, u"(null)", 99},
        {"", 1024, UT_STATUS_NOT_FOUND, u"(null)", 99},
    };
    // Keeps the pointers of all lookups, to show afterwards that a later lookup does not overwrite
    // an earlier value.
    std::vector<const char16_t*> kept;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char16_t* value = nullptr;
        // A preset that no case expects as a real count: a failed lookup must leave it as it is.
        std::uint32_t units = 99;
        EXPECT_EQ(UTXMLGetAttribute(reader.get(), c.namespace_id, c.name, &value, &units),
                  c.status);
        EXPECT_EQ(Text(value), c.value);
        EXPECT_EQ(units, c.units);
        kept.push_back(value);
    }
    // Every value stays readable until the next tag is read.
    EXPECT_EQ(Text(kept[0]), u"12.5");
    EXPECT_EQ(Text(kept[3]), u"M 1,2\r\n\tL 3,4");
}

// The element has a prefix and there is no default namespace, yet Data and Name come with 1024: an
// attribute without a prefix takes the namespace of its element. Key and lang, whose namespaces
// have no map, come with 0. The two xmlns declarations are left out of the walk.
TEST(XmlReader, GivesAttributesInMarkupOrder) {
    OpenReader reader("<p:Path xmlns:p=\"" + kXps + "\" xmlns:x=\"urn:xaml\" Data=\"M 0,0\" " +
                      "x:Key=\"k\" xml:lang=\"en\" p:Fill=\"#FF000000\" Name=\"\"/>");
    ASSERT_EQ(reader.Next(), "+Path");
    const struct {
        std::uint32_t namespace_id;
        std::u16string name;
        // Counts the closing zero, as the value count does: Data is 4 + 1 = 5.
        std::uint32_t name_units;
        std::u16string value;
        std::uint32_t value_units;
    } expected[] = {
        {1024, u"Data", 5, u"M 0,0", 6},      {0, u"Key", 4, u"k", 2},    {0, u"lang", 5, u"en", 3},
        {1024, u"Fill", 5, u"#FF000000", 10}, {1024, u"Name", 5, u"", 0},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(std::string(e.name.begin(), e.name.end()));
        std::uint32_t namespace_id = 99;
        const char16_t* name = nullptr;
        const char16_t* value = nullptr;
        std::uint32_t name_units = 0;
        std::uint32_t value_units = 99;
        // Stops the test on a failure, since each call moves on by one attribute and the later
        // rows depend on it.
        ASSERT_EQ(UTXMLGetNextAttribute(reader.get(), &namespace_id, &name, &value, &name_units,
                                        &value_units),
                  UT_STATUS_OK);
        EXPECT_EQ(namespace_id, e.namespace_id);
        EXPECT_EQ(Text(name), e.name);
        EXPECT_EQ(name_units, e.name_units);
        EXPECT_EQ(Text(value), e.value);
        EXPECT_EQ(value_units, e.value_units);
    }
    std::uint32_t namespace_id = 0;
    const char16_t* name = nullptr;
    const char16_t* value = nullptr;
    std::uint32_t units = 0;
    // The sixth call, after five attributes. Both counts may share one variable because the status
    // alone is checked.
    EXPECT_NE(UTXMLGetNextAttribute(reader.get(), &namespace_id, &name, &value, &units, &units),
              UT_STATUS_OK);
    // The end tag of an empty element leaves its attributes readable, prefixes included.
    ASSERT_EQ(reader.Next(), "-Path");
    EXPECT_EQ(UTXMLGetAttribute(reader.get(), 1024, "Fill", &value, &units), UT_STATUS_OK);
    EXPECT_EQ(Text(value), u"#FF000000");
}

TEST(XmlReader, AttributesBelongToTheLastStartTag) {
    OpenReader reader(Page("<Canvas Name=\"outer\"><Path Name=\"inner\"/></Canvas>"));
    const char16_t* value = nullptr;
    std::uint32_t units = 0;
    // A reader that is set up but has read no tag answers not found; not set up is kept for a
    // block without a reader.
    EXPECT_EQ(UTXMLGetAttribute(reader.get(), 1024, "Name", &value, &units), UT_STATUS_NOT_FOUND)
        << "no start tag read yet";
    // Two reads, for FixedPage and Canvas. The next read, Path, replaces the attributes of Canvas.
    reader.Next();
    reader.Next();
    ASSERT_EQ(UTXMLGetAttribute(reader.get(), 1024, "Name", &value, &units), UT_STATUS_OK);
    EXPECT_EQ(Text(value), u"outer");
    reader.Next();
    ASSERT_EQ(UTXMLGetAttribute(reader.get(), 1024, "Name", &value, &units), UT_STATUS_OK);
    EXPECT_EQ(Text(value), u"inner");
}

// Writes unit by unit without checking pairs, so a lone surrogate reaches the reader unchanged.
// For the unit 0x003C the little-endian bytes are 3C 00 and the big-endian ones 00 3C.
std::string Utf16(const std::u16string& text, bool big_endian, bool mark) {
    std::string bytes;
    auto put = [&](char16_t unit) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    };
    if (mark) {
        // Goes through the same byte order as the text, giving FF FE for little-endian and FE FF
        // for big-endian.
        put(0xFEFF);
    }
    for (const char16_t unit : text) {
        put(unit);
    }
    return bytes;
}

TEST(XmlReader, ReadsUtf16Parts) {
    // The high surrogate is followed by A, not by a low one, to see that it alone is replaced and
    // the A survives. The literal is split there because A is a hex digit and would join the
    // escape.
    const std::u16string page =
        u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<FixedPage xmlns=\"" +
        std::u16string(kXps.begin(), kXps.end()) +
        u"\"><Glyphs UnicodeString=\"\u00E9\U0001F600\u4E2D\xD800"
        u"A\"/></FixedPage>";
    // The declaration says utf-16 without an order, so in the cases without a mark the order can
    // be told from the bytes alone. In the last case one byte is left over that makes no whole
    // unit, and the part still ends normally.
    const struct {
        const char* name;
        std::string bytes;
        std::uint16_t end;
    } cases[] = {
        {"little-endian with a mark", Utf16(page, false, true), UT_STATUS_END_OF_PART},
        {"big-endian with a mark", Utf16(page, true, true), UT_STATUS_END_OF_PART},
        {"little-endian without a mark", Utf16(page, false, false), UT_STATUS_END_OF_PART},
        {"big-endian without a mark", Utf16(page, true, false), UT_STATUS_END_OF_PART},
        {"an odd last byte", Utf16(page, false, true) + "\n", UT_STATUS_END_OF_PART},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenReader reader(c.bytes);
        EXPECT_EQ(reader.Next(), "+FixedPage");
        EXPECT_EQ(reader.Next(), "+Glyphs");
        const char16_t* value = nullptr;
        std::uint32_t units = 0;
        ASSERT_EQ(UTXMLGetAttribute(reader.get(), 1024, "UnicodeString", &value, &units),
                  UT_STATUS_OK);
        EXPECT_EQ(Text(value), u"\u00E9\U0001F600\u4E2D\uFFFDA");  // a lone surrogate: U+FFFD
        // One unit for the accented letter, two for the emoji, one each for the Chinese character,
        // U+FFFD and A, and the closing zero.
        EXPECT_EQ(units, 7u);
        EXPECT_EQ(reader.Next(), "-Glyphs");
        EXPECT_EQ(reader.Next(), "-FixedPage");
        EXPECT_EQ(reader.Next(), "result " + std::to_string(c.end));
    }
    // Cut inside the last end tag, in the middle of a unit: the elements before it stay.
    const std::string cut = Utf16(page, false, true);
    // The last end tag has 12 units, so 24 bytes. Taking 13 away leaves 11: five whole units and
    // half of the sixth.
    const auto read = ReadTags(cut.substr(0, cut.size() - 13));
    EXPECT_EQ(read.tags, (Tags{"+FixedPage", "+Glyphs", "-Glyphs"}));
    EXPECT_EQ(read.end, UT_STATUS_MALFORMED);
}

// An IO handle over a block that gives at most `chunk` bytes per read and fails once
// `fail_after` bytes have gone.
struct ChunkedIo {
    // Stays the first member: the object's address is passed as the IO handle, and Read casts the
    // pointer it is given back to ChunkedIo.
    UTIOHandle handle;
    std::string bytes;
    std::size_t position = 0;
    std::size_t chunk = 1;
    // The default is larger than any position, so the handle does not fail.
    std::size_t fail_after = std::string::npos;

    static std::uint16_t Read(void* io, void* buffer, std::uint32_t count, std::uint32_t* read) {
        auto* self = static_cast<ChunkedIo*>(io);
        // Tested before a read and not within it, so a failure falls on a chunk border. With
        // chunks of 3 up to two bytes past fail_after can still be delivered.
        if (self->position >= self->fail_after) {
            return UTIO_STATUS_FAILED;
        }
        // The smallest of what was asked for, the chunk and what is left. Once nothing is left
        // this is 0, and the read succeeds with no bytes, which tells the reader that the data has
        // ended.
        const std::size_t n = std::min(
            {static_cast<std::size_t>(count), self->chunk, self->bytes.size() - self->position});
        std::memcpy(buffer, self->bytes.data() + self->position, n);
        self->position += n;
        *read = static_cast<std::uint32_t>(n);
        return UTIO_STATUS_OK;
    }

    ChunkedIo(std::string data, std::size_t chunk_bytes, std::size_t fail = std::string::npos)
        : handle{}, bytes(std::move(data)), chunk(chunk_bytes), fail_after(fail) {
        // The read operation is the one entry filled in here; handle{} has cleared the table
        // before.
        handle.operations.read = &ChunkedIo::Read;
    }
};

TEST(XmlReader, ReadsThroughAnyHostReadSize) {
    const std::string page = Page("<Canvas><Path Data=\"M 0,0\"/><Glyphs/></Canvas>");
    // The tags of the same page from memory serve as the standard for the chunked reads.
    const Tags all = ReadTags(page).tags;
    // Chunks of one to three bytes split names, values and tag ends at many different places; 4096
    // covers a request that takes the small page at once.
    for (const std::size_t chunk : {1, 2, 3, 4096}) {
        SCOPED_TRACE(chunk);
        ChunkedIo io(page, chunk);
        const auto read = ReadTags(&io);
        EXPECT_EQ(read.tags, all);
        EXPECT_EQ(read.end, UT_STATUS_END_OF_PART);
    }
    // A read failure keeps the tags of the bytes read before it.
    ChunkedIo failing(page, 3, page.find("<Glyphs"));
    const auto read = ReadTags(&failing);
    EXPECT_EQ(read.tags, (Tags{"+FixedPage", "+Canvas", "+Path", "-Path"}));
    EXPECT_EQ(read.end, UT_STATUS_READ_FAILED);
    // The bytes are all delivered, but the read that should report the end fails. The tags are
    // therefore complete, and the status must still not be the normal end.
    ChunkedIo failing_at_end(page, 3, page.size());
    const auto whole = ReadTags(&failing_at_end);
    EXPECT_EQ(whole.tags, all);
    EXPECT_EQ(whole.end, UT_STATUS_READ_FAILED);
}

TEST(XmlReader, ReadsDeepNestingWithoutRecursion) {
    // Deep enough that one stack frame or more per level would be likely to exhaust the stack.
    constexpr int kDepth = 100000;
    std::string xml;
    for (int i = 0; i < kDepth; ++i) {
        xml += "<Canvas>";
    }
    for (int i = 0; i < kDepth; ++i) {
        xml += "</Canvas>";
    }
    const auto read = ReadTags(Page(xml));
    // Two tags for each Canvas and two for the page: 200,002.
    EXPECT_EQ(read.tags.size(), 2u * kDepth + 2);
    EXPECT_EQ(read.end, UT_STATUS_END_OF_PART);
    // The same depth cut short keeps every start tag.
    const auto cut = ReadTags(Open(xml.substr(0, 8 * kDepth)));
    EXPECT_EQ(cut.tags.size(), kDepth + 1u);
    EXPECT_EQ(cut.end, UT_STATUS_MALFORMED);
}

// Expanding e would give twenty x characters. The value must stay the three characters of the
// reference, and the DOCTYPE with its declarations must not disturb the tags after it.
TEST(XmlReader, ExpandsNoEntities) {
    OpenReader reader(
        "<!DOCTYPE FixedPage [<!ENTITY big \"xxxxxxxxxx\"><!ENTITY e \"&big;&big;\">]>" +
        Page("<Path Data=\"&e;\"/>"));
    EXPECT_EQ(reader.Next(), "+FixedPage");
    EXPECT_EQ(reader.Next(), "+Path");
    const char16_t* value = nullptr;
    std::uint32_t units = 0;
    ASSERT_EQ(UTXMLGetAttribute(reader.get(), 1024, "Data", &value, &units), UT_STATUS_OK);
    EXPECT_EQ(Text(value), u"&e;");
}

// Each call must notice a cleared block by itself and return a status; reading, releasing and
// adding a map do not need an earlier successful setup to answer properly.
TEST(XmlReader, RefusesCallsOnABlockWithoutAReader) {
    UTXMLReader cleared{};
    TagRecord tag{};
    const char16_t* value = nullptr;
    const char16_t* name = nullptr;
    std::uint32_t units = 0;
    std::uint32_t namespace_id = 0;
    const UTXMLTagMapEntry entry{1, "Path"};
    EXPECT_EQ(UTXMLReadNextTag(&cleared, &tag, 0), UT_STATUS_NOT_SET_UP);
    EXPECT_EQ(UTXMLGetAttribute(&cleared, 1024, "Data", &value, &units), UT_STATUS_NOT_SET_UP);
    EXPECT_EQ(UTXMLGetNextAttribute(&cleared, &namespace_id, &name, &value, &units, &units),
              UT_STATUS_NOT_SET_UP);
    EXPECT_EQ(UTXMLAddTagMap(&cleared, "urn:x", 1, 1, &entry, 1), UT_STATUS_NOT_SET_UP);
    EXPECT_EQ(UTXMLDeInit(&cleared), UT_STATUS_NOT_SET_UP);
    EXPECT_EQ(UTXMLReadNextTag(nullptr, &tag, 0), UT_STATUS_NOT_SET_UP);
    EXPECT_EQ(UTXMLDeInit(nullptr), UT_STATUS_NOT_SET_UP);
    // A block can't be set up without an IO handle.
    EXPECT_NE(UTXMLInit(&cleared, nullptr), UT_STATUS_OK);

    const std::string page = Page("");
    IoPointer io = MemoryIo(page);
    UTXMLReader reader{};
    ASSERT_EQ(UTXMLInit(&reader, io.get()), UT_STATUS_OK);
    EXPECT_NE(UTXMLInit(&reader, io.get()), UT_STATUS_OK) << "a block in use is not set up again";
    // The first release succeeds, so the refused second setup has not damaged the reader. After it
    // the block answers like one never set up.
    EXPECT_EQ(UTXMLDeInit(&reader), UT_STATUS_OK);
    EXPECT_EQ(UTXMLDeInit(&reader), UT_STATUS_NOT_SET_UP);
    EXPECT_EQ(UTXMLReadNextTag(&reader, &tag, 0), UT_STATUS_NOT_SET_UP);
}

TEST(XmlReader, DeInitSucceedsWhateverTheReadingMet) {
    for (const std::string& xml : {Page("<Path/>"), Open("<Path"), std::string()}) {
        IoPointer io = MemoryIo(xml);
        UTXMLReader reader{};
        ASSERT_EQ(UTXMLInit(&reader, io.get()), UT_STATUS_OK);
        TagRecord tag{};
        // The result is ignored on purpose. One read leaves the first two texts with elements
        // still open and meets the fault of the empty one; the release must succeed in both
        // situations.
        UTXMLReadNextTag(&reader, &tag, 0);
        EXPECT_EQ(UTXMLDeInit(&reader), UT_STATUS_OK);
        // Both words are zero again, as in a block that was never set up.
        EXPECT_EQ(reader.opaque[0], 0u);
        EXPECT_EQ(reader.opaque[1], 0u);
    }
}

}  // namespace

namespace {

// The thread's stop question ends the part being read within 4096 tags of its first yes, as a
// part that can't be read further; without a question, or while it says no, the part is read
// to its end; another thread's question is not asked.
TEST(XmlReader, EndsThePartOnceTheStopQuestionSaysSo) {
    std::string paths;
    for (int i = 0; i < 10000; ++i) {
        paths += "<Path/>";
    }
    const std::string page = Page(paths);  // 20,002 tags
    struct Question {
        int asked = 0;
        int yes_from = 0;  // the question that first says yes; 0 for none
    };
    // Captures nothing, so that +ask can turn it into the plain function pointer the call takes;
    // its state comes through the context pointer instead.
    const auto ask = [](void* context) {
        auto* question = static_cast<Question*>(context);
        ++question->asked;
        // Keeps saying yes from the chosen question on.
        return question->yes_from != 0 && question->asked >= question->yes_from ? 1 : 0;
    };
    const auto read = [&](Question* question) {
        // Set on the thread that runs this lambda, and cleared again below before the Question it
        // points to can go away.
        UTSetStopQuestion(question == nullptr ? nullptr : +ask, question);
        OpenReader reader(page);
        int tags = 0;
        // Tag strings start with + or -, so "result " at the front means the reading has ended.
        while (reader.Next().rfind("result ", 0) != 0) {
            ++tags;
        }
        // Asks once more after the loop has used up the first end status, so the comparison also
        // shows that the status lasts.
        const std::string end = reader.Next();
        UTSetStopQuestion(nullptr, nullptr);
        return std::make_pair(tags, end);
    };
    const std::string end_of_part = "result " + std::to_string(UT_STATUS_END_OF_PART);
    const std::string stopped = "result " + std::to_string(UT_STATUS_READ_FAILED);
    EXPECT_EQ(read(nullptr), std::make_pair(20002, end_of_part));
    Question never;
    EXPECT_EQ(read(&never), std::make_pair(20002, end_of_part));
    // One question for each 4096 reads: at 4096, 8192, 12288 and 16384, the next being past the
    // 20,002 tags.
    EXPECT_EQ(never.asked, 4);
    Question at_once{.yes_from = 1};
    // The read that asks gives the stop in place of its tag, so the 4096th read fails after 4095
    // tags. Likewise the third question comes at read 12288, after 12287 tags.
    EXPECT_EQ(read(&at_once), std::make_pair(4095, stopped));
    Question later{.yes_from = 3};
    EXPECT_EQ(read(&later), std::make_pair(3 * 4096 - 1, stopped));
    // Each reading has cleared its question, and without one the answer is no.
    EXPECT_EQ(UTStopAsked(), 0);
    Question elsewhere{.yes_from = 1};
    UTSetStopQuestion(+ask, &elsewhere);
    // The other thread sets and clears a question of its own, which must neither stop its reading
    // nor touch the one set here.
    std::thread([&] { EXPECT_EQ(read(nullptr).first, 20002); }).join();
    // Still yes on this thread, so the clearing on the other one did not reach it.
    EXPECT_EQ(UTStopAsked(), 1);
    // The question points to a local variable and must not outlive the test.
    UTSetStopQuestion(nullptr, nullptr);
}

}  // namespace
