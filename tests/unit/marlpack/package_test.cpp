// The package service on packages made in code: relationships, name resolution, interleaved
// pieces, entry layouts, core properties, bombs and damaged archives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "package_builder.h"
#include "recording_host.h"
#include "scoped_options.h"
#include "tag_reader.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlpack.h"

namespace {

using xpswriter::Compression;
using xpswriter::PackageBuilder;
using xpswriter::ZipArchiveOptions;
using xpswriter::ZipEntryOptions;

// Checks the package service by building archives in memory, opening them, and either reading
// parts back or comparing the status returned. PackageBuilder makes the bytes, OpenPackage owns
// them together with the IO handle and the package over them, and Sequence opens a first part by
// its relationship type. That part then serves as the source against which OpenByName resolves
// further names. ReadRest drains a part through the part's own IO handle and so moves its
// position. Size and budget limits are global options, which scoped objects set before the package
// is opened.
struct PartCloser {
    void operator()(PKGFile* part) const { PKGCloseFile(part); }
};
using Part = std::unique_ptr<PKGFile, PartCloser>;

// A package opened from bytes in memory, with the IO handle it reads through.
class OpenPackage {
  public:
    // The IO handle is opened over the member string, not over the parameter, which has been moved
    // from by then. This relies on bytes_ being declared before io_, since members are initialised
    // in order of declaration.
    explicit OpenPackage(std::string bytes)
        : bytes_(std::move(bytes)), io_(UTIOOpenMemory(bytes_.data(), bytes_.size())) {
        status_ = PKGInit(io_, &package_);
    }
    // The package goes first because it reads through the IO handle. After a failed PKGInit
    // package_ is null, which PKGDeinit accepts. The bytes are freed last, when the members are
    // destroyed after this body.
    ~OpenPackage() {
        PKGDeinit(package_);
        UTIOClose(io_);
    }
    // A copy would release the same package and IO handle a second time, and its handle would
    // still point at the first object's bytes.
    OpenPackage(const OpenPackage&) = delete;
    OpenPackage& operator=(const OpenPackage&) = delete;

    std::uint16_t status() const { return status_; }
    PKGPackage* get() const { return package_; }

    // Opens the fixed-representation part; `status` gets the result.
    Part Sequence(std::uint16_t* status = nullptr) const {
        // Starts as null so that a failed open yields an empty Part, which the tests check for.
        PKGFile* part = nullptr;
        const std::uint16_t result = PKGOpenFileByType(
            &part, 0, std::string(xpswriter::kFixedRepresentationType).c_str(), package_);
        if (status != nullptr) {
            *status = result;
        }
        return Part(part);
    }

  private:
    // Must stay above io_: it has to exist before the handle takes its address and to last until
    // the handle is closed.
    std::string bytes_;
    void* io_;
    PKGPackage* package_ = nullptr;
    std::uint16_t status_;
};

// Unlike in Sequence, the status pointer is required. The source part supplies the folder that
// relative names start from and leads to the package; no package is passed separately.
Part OpenByName(PKGFile* source, const std::u16string& name, std::uint16_t* status) {
    PKGFile* part = nullptr;
    *status = PKGOpenFileByTarget(&part, name.c_str(), source);
    return Part(part);
}

// Everything the part's IO handle reads from its current position.
std::string ReadRest(PKGFile* part) {
    // The handle belongs to the part and is not closed here. Since the position is the part's own,
    // a second call returns an empty string unless the caller seeks back in between.
    auto* io = static_cast<UTIOHandle*>(PKGGetHIOFILE(part));
    std::string bytes;
    char buffer[7];  // small, so that reads end inside the data
    std::uint32_t got = 0;
    // A failed read and the end of the data both end the loop, so an error shows up as content
    // that is too short. Only the bytes reported in `got` are appended, because the rest of the
    // buffer may hold leftovers of the previous read: ten bytes read in full chunks arrive as 7,
    // then 3, then 0.
    while (io->operations.read(io, buffer, sizeof(buffer), &got) == UTIO_STATUS_OK && got > 0) {
        bytes.append(buffer, got);
    }
    return bytes;
}

// Reads the fixed-representation part of a freshly built package. Failure gives a marker text
// instead of an empty string, so a comparison that fails shows that the part was never opened.
std::string SequenceBytes(const PackageBuilder& builder) {
    OpenPackage package(builder.Build());
    const Part sequence = package.Sequence();
    return sequence ? ReadRest(sequence.get()) : "<not opened>";
}

// Ids count up from R1 in list order, which is also document order, the order that the "first of
// several" cases depend on. Types and targets go in unescaped, so they must not hold quotes,
// ampersands or angle brackets.
std::string RelationshipsPart(const std::vector<std::pair<std::string, std::string>>& relations) {
    std::string part =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    int id = 0;
    // Only a target starting with "http:" is marked external; any other spelling, "https:"
    // included, would be written as a part inside the package.
    for (const auto& [type, target] : relations) {
        part += "<Relationship Id=\"R" + std::to_string(++id) + "\" Type=\"" + type +
                "\" Target=\"" + target + "\"" +
                (target.starts_with("http:") ? " TargetMode=\"External\"" : "") + "/>";
    }
    return part + "</Relationships>";
}

TEST(PackageService, FindsTheFixedRepresentationThroughTheRelationships) {
    const std::string type(xpswriter::kFixedRepresentationType);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> relations;  // empty: no .rels part
        std::uint16_t status;
        const char* content;  // of the part opened
    };
    // Parts A and B hold their own letter as content, so the content read tells which relationship
    // was followed. Where several relationships have the right type, the earliest whose target is
    // an existing internal part wins.
    const Case cases[] = {
        {"absolute target", {{type, "/A.fdseq"}}, PKG_STATUS_OK, "A"},
        {"relative target", {{type, "A.fdseq"}}, PKG_STATUS_OK, "A"},
        {"other types first", {{"urn:other", "/B.fdseq"}, {type, "/A.fdseq"}}, PKG_STATUS_OK, "A"},
        {"several: the first", {{type, "/B.fdseq"}, {type, "/A.fdseq"}}, PKG_STATUS_OK, "B"},
        {"several: the first that exists",
         {{type, "/Missing.fdseq"}, {type, "/A.fdseq"}},
         PKG_STATUS_OK,
         "A"},
        {"external target skipped",
         {{type, "http://example.com/A.fdseq"}, {type, "/B.fdseq"}},
         PKG_STATUS_OK,
         "B"},
        {"type missing", {{"urn:other", "/A.fdseq"}}, PKG_STATUS_NOT_FOUND, nullptr},
        {"dangling target", {{type, "/Missing.fdseq"}}, PKG_STATUS_NOT_FOUND, nullptr},
        {"no relationships part", {}, PKG_STATUS_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageBuilder builder;
        builder.AddPart("A.fdseq", "A").AddPart("B.fdseq", "B");
        if (c.relations.empty()) {
            builder.OmitPart(std::string(xpswriter::kPackageRelationshipsPart));
        } else {
            builder.AddPart(std::string(xpswriter::kPackageRelationshipsPart),
                            RelationshipsPart(c.relations));
        }
        OpenPackage package(builder.Build());
        // Opening succeeds in all the cases, even without a relationships part; what is missing
        // shows only when the part is looked up by type.
        ASSERT_EQ(package.status(), PKG_STATUS_OK);
        std::uint16_t status = 0;
        const Part part = package.Sequence(&status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(part != nullptr, c.content != nullptr);
        // Both conditions are needed: after a mismatch, already reported by the check above, one
        // of the two may be null.
        if (part && c.content != nullptr) {
            EXPECT_EQ(ReadRest(part.get()), c.content);
        }
    }
}

// Names are resolved from the FixedDocument part, whose folder is /Documents/1/. The entries are
// stored under both escaped and raw names, so a match needs both sides brought to the same bytes
// before they are compared.
TEST(PackageService, ResolvesNamesRelativeToTheirSourcePart) {
    PackageBuilder builder;
    builder.AddPage("<Canvas/>")
        .AddPart("Documents/1/Pages/caf%C3%A9.fpage", "escaped e-acute")
        .AddPart("Documents/1/Pages/\xE2\x82\xAC.fpage", "euro")
        .AddPart("Documents/1/Pages/Mixed%20Case.fpage", "mixed case")
        .AddPart("Documents/1/Pages/100%25.fpage", "percent")
        .AddPart("Resources/Font.odttf", "font")
        .AddPart("Top.xml", "top");
    OpenPackage package(builder.Build());
    ASSERT_EQ(package.status(), PKG_STATUS_OK);
    const Part sequence = package.Sequence();
    ASSERT_TRUE(sequence);
    std::uint16_t status = 0;
    // The document is reached through the sequence, so this step already relies on relative
    // resolution. It stays open as the source for all the cases below.
    const Part document = OpenByName(sequence.get(), u"Documents/1/FixedDocument.fdoc", &status);
    ASSERT_EQ(status, PKG_STATUS_OK);

    struct Case {
        std::u16string name;
        const char* content;  // null: not found
    };
    // For example, "../../Resources/Font.odttf" climbs from /Documents/1/ to the root and finds
    // /Resources/Font.odttf; with four "..", the two left over at the root are dropped. The euro
    // sign U+20AC becomes the bytes E2 82 AC, which match both the raw entry name and the
    // %E2%82%AC spelling. The name "100%.fpage" has a "%" without hex digits after it, which is
    // kept as it is and matches the entry stored as "100%25.fpage".
    const Case cases[] = {
        {u"Pages/caf\u00C3\u00A9.fpage", "escaped e-acute"},  // units 0..255 are bytes
        {u"Pages/caf\u00E9.fpage", "escaped e-acute"},        // a Latin-1 character
        {u"Pages/caf%C3%A9.fpage", "escaped e-acute"},        // escapes compared as bytes
        {u"pages/CAF%c3%a9.FPAGE", "escaped e-acute"},        // ASCII case folded
        {u"Pages/\u20AC.fpage", "euro"},                      // a unit above 255
        {u"Pages/%E2%82%AC.fpage", "euro"},
        {u"Pages/Mixed Case.fpage", "mixed case"},
        {u"Pages/mixed%20case.fpage", "mixed case"},
        {u"Pages/100%.fpage", "percent"},  // a "%" unescaped once already
        {u"./Pages/../Pages/caf%C3%A9.fpage", "escaped e-acute"},
        {u"../../Resources/Font.odttf", "font"},
        {u"../../../../Resources/Font.odttf", "font"},  // ".." stops at the root
        {u"/Resources/Font.odttf", "font"},
        {u"/Top.xml#fragment", "top"},
        {u"/Top.xml?query", "top"},
        {u"Top.xml", nullptr},  // relative to the document's folder
        {u"Pages/missing.fpage", nullptr},
        {u"Pages/", nullptr},
        {u"", nullptr},
        {u"http://example.com/Top.xml", nullptr},
        {u"//example.com/Top.xml", nullptr},
        {u"/Top.xml%00.png", nullptr},  // a name ending at a NUL names no part
        {u"/Top%00.xml", nullptr},
    };
    for (const Case& c : cases) {
        // Each UTF-16 unit is cut to one char, so U+20AC shows as the byte AC. This affects only
        // the label printed on failure, not the name that is looked up.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        const Part part = OpenByName(document.get(), c.name, &status);
        if (c.content == nullptr) {
            EXPECT_EQ(status, PKG_STATUS_NOT_FOUND);
            EXPECT_FALSE(part);
        } else {
            // Has to stop the test on failure, as ReadRest would otherwise be handed a null part.
            ASSERT_EQ(status, PKG_STATUS_OK);
            EXPECT_EQ(ReadRest(part.get()), c.content);
        }
    }
}

// A part split into pieces must come back as one run of bytes, whatever order the pieces take in
// the archive, and must be refused if a piece or the closing marker is absent.
TEST(PackageService, JoinsInterleavedPiecesInNumericOrder) {
    // Twelve pieces give two-digit numbers. Sorted as text, [10] and [11] would come before [2],
    // and since each piece holds its own number the joined content would expose that.
    std::vector<std::string> twelve;
    std::string joined;
    for (int i = 0; i < 12; ++i) {
        twelve.push_back("<" + std::to_string(i) + ">");
        joined += twelve.back();
    }
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        xpswriter::InterleaveOptions options;
        std::uint16_t status;
        std::string content;
    };
    // The archive_order option lists the indices of the pieces in the order they are written, and
    // an index left out is a piece not written: {0, 2} leaves a gap at 1, which makes the part
    // damaged rather than shorter.
    const Case cases[] = {
        {"in order", {"ab", "cd", "ef"}, {}, PKG_STATUS_OK, "abcdef"},
        {"out of archive order",
         {"ab", "cd", "ef"},
         {.archive_order = {2, 0, 1}},
         PKG_STATUS_OK,
         "abcdef"},
        {"[10] after [2]",
         twelve,
         {.archive_order = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
         PKG_STATUS_OK,
         joined},
        {"a single last piece", {"whole"}, {}, PKG_STATUS_OK, "whole"},
        {"no last piece", {"ab", "cd"}, {.mark_last = false}, PKG_STATUS_DAMAGED_PART, ""},
        {"a piece missing",
         {"ab", "cd", "ef"},
         {.archive_order = {0, 2}},
         PKG_STATUS_DAMAGED_PART,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageBuilder builder;
        builder.AddInterleavedPart("Split.xml", c.pieces, c.options);
        OpenPackage package(builder.Build());
        const Part sequence = package.Sequence();
        // The package and its sequence open even when the split part is incomplete; the damage is
        // reported only on opening that part.
        ASSERT_TRUE(sequence);
        std::uint16_t status = 0;
        const Part part = OpenByName(sequence.get(), u"/Split.xml", &status);
        EXPECT_EQ(status, c.status);
        if (part) {
            EXPECT_EQ(ReadRest(part.get()), c.content);
        }
    }
}

// The same sequence part has to be found and read whether sizes and CRC precede the data or follow
// it in a descriptor, and whether the archive uses ZIP64 records or not.
TEST(PackageService, ReadsEveryEntryLayout) {
    struct Case {
        const char* name;
        ZipEntryOptions entry;
        ZipArchiveOptions archive;
    };
    const Case cases[] = {
        {"stored", {.compression = Compression::kStored}, {}},
        {"deflated", {.compression = Compression::kDeflated}, {}},
        {"stored with data descriptors",
         {.compression = Compression::kStored, .data_descriptor = true},
         {}},
        {"deflated with data descriptors", {.data_descriptor = true}, {}},
        {"ZIP64", {}, {.zip64 = true}},
        {"ZIP64 with data descriptors", {.data_descriptor = true}, {.zip64 = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageBuilder builder;
        builder.SetEntryOptions(c.entry).SetArchiveOptions(c.archive);
        // Looking for the start of the root tag is enough, since the marker that SequenceBytes
        // returns on failure does not contain it.
        EXPECT_TRUE(SequenceBytes(builder).find("<FixedDocumentSequence") != std::string::npos);
    }
}

// Small reads of the package come from a window over the file: parts of every size, lying
// across the window's edges, opened forwards and backwards, read back whole.
TEST(PackageService, ReadsPartsBackWhereverTheyLieInTheFile) {
    // The sizes include one byte below, exactly at and one byte above 64 KiB, with tiny parts
    // between large ones, so that parts begin and end at uneven offsets.
    const std::size_t sizes[] = {1, 100, 65535, 65536, 65537, 200000, 3, 70000};
    for (const Compression compression : {Compression::kStored, Compression::kDeflated}) {
        SCOPED_TRACE(compression == Compression::kStored ? "stored" : "deflated");
        PackageBuilder builder;
        std::vector<std::string> contents;
        // Reset for each compression, so both rounds use the same contents.
        std::uint32_t seed = 7;
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            std::string bytes(sizes[i], '\0');
            for (char& byte : bytes) {
                // A linear congruential step that wraps modulo 2^32, which is well defined for an
                // unsigned type. The top byte is taken because the low bits of such a generator
                // repeat after short cycles. From seed 7 the first step gives 3429651764, whose
                // top byte is 0xCC. Bytes like these hardly deflate, so the compressed parts stay
                // about as long in the archive as the stored ones.
                seed = seed * 1103515245 + 12345;
                byte = static_cast<char>(seed >> 24);
            }
            contents.push_back(bytes);
            builder.AddPart("Data/" + std::to_string(i) + ".bin", bytes,
                            ZipEntryOptions{.compression = compression});
        }
        OpenPackage package(builder.Build());
        const Part sequence = package.Sequence();
        ASSERT_NE(sequence, nullptr);
        std::vector<std::size_t> order(std::size(sizes));
        for (std::size_t i = 0; i < order.size(); ++i) {
            // With eight parts this gives 0, 7, 1, 6, 2, 5, 3, 4: each index once, alternating
            // between the front and the back of the archive, so reads jump both ways and cannot
            // depend on archive order.
            order[i] = i % 2 == 0 ? i / 2 : order.size() - 1 - i / 2;  // 0, 7, 1, 6, ...
        }
        for (const std::size_t i : order) {
            SCOPED_TRACE(i);
            std::uint16_t status = 0;
            const std::string name = "Data/" + std::to_string(i) + ".bin";
            // Widening char by char is correct only because the name is plain ASCII.
            const Part part = OpenByName(sequence.get(), {name.begin(), name.end()}, &status);
            ASSERT_EQ(status, PKG_STATUS_OK);
            EXPECT_EQ(ReadRest(part.get()), contents[i]);
        }
    }
}

TEST(PackageService, PartHandlesSeekAndOutliveTheirPackage) {
    PackageBuilder builder;
    builder.AddPart("Data.bin", "0123456789");
    // Declared outside the block so that it survives the package, the IO handle and the archive
    // bytes.
    Part part;
    {
        // All of these are released at the end of the block, in reverse order: first the sequence,
        // then the package, its IO handle and the archive bytes. The reads further down therefore
        // work only if the part needs none of them.
        OpenPackage package(builder.Build());
        const Part sequence = package.Sequence();
        std::uint16_t status = 0;
        part = OpenByName(sequence.get(), u"Data.bin", &status);
        ASSERT_EQ(status, PKG_STATUS_OK);
    }
    auto* io = static_cast<UTIOHandle*>(PKGGetHIOFILE(part.get()));
    ASSERT_NE(io, nullptr);
    // The plain seek is tried before the handle has been asked about 64-bit calls.
    EXPECT_EQ(io->operations.seek(io, UTIO_SEEK_SET, 7), UTIO_STATUS_OK);
    EXPECT_EQ(ReadRest(part.get()), "789");
    // The 64-bit calls that follow make sense only if the handle says it has them, so the test
    // stops here otherwise.
    ASSERT_EQ(io->operations.query(io, UTIO_QUERY_64BIT, nullptr), UTIO_STATUS_OK);
    EXPECT_EQ(io->operations.seek64(io, UTIO_SEEK_SET, 2), UTIO_STATUS_OK);
    std::uint64_t position = 0;
    EXPECT_EQ(io->operations.tell64(io, &position), UTIO_STATUS_OK);
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(ReadRest(part.get()), "23456789");
    // A null part gives a null handle rather than a crash.
    EXPECT_EQ(PKGGetHIOFILE(nullptr), nullptr);
}

// The XML reader takes a part's bytes over instead of copying them, and parses them in place;
// it delivers what it delivers from a copy, faults included, and the part's handle, moved back,
// reads the part again as it was.
TEST(PackageService, APartParsedInPlaceReadsTheSameAndAgain) {
    // Two of the inputs are cut off on purpose, so that the end result and the tags before the
    // fault are compared as well. The UTF-16 text holds NUL bytes and needs its length spelled
    // out: 2 bytes of byte order mark plus 7 characters of 2 bytes each make 16.
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"well formed", "<FixedPage xmlns=\"" + std::string(xpswriter::kXpsNamespace) +
                            "\"><Canvas><Path Data=\"M 0,0\"/></Canvas></FixedPage>"},
        {"cut inside a start tag", "<FixedPage xmlns=\"" + std::string(xpswriter::kXpsNamespace) +
                                       "\"><Canvas><Path/><Path Da"},
        {"cut after an end tag", "<FixedPage xmlns=\"" + std::string(xpswriter::kXpsNamespace) +
                                     "\"><Canvas><Path></Path>"},
        {"in UTF-16", std::string("\xFF\xFE<\0P\0a\0t\0h\0/\0>\0", 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackageBuilder builder;
        builder.AddPart("Page.xml", c.xml);
        OpenPackage package(builder.Build());
        const Part sequence = package.Sequence();
        ASSERT_NE(sequence, nullptr);
        std::uint16_t status = 0;
        const Part part = OpenByName(sequence.get(), u"Page.xml", &status);
        ASSERT_EQ(status, PKG_STATUS_OK);

        // The first call reads from the part's handle, the second from a separate string with the
        // same bytes; tags and end result must agree.
        const auto in_place = xpsfixtures::ReadTags(PKGGetHIOFILE(part.get()));
        const auto copied = xpsfixtures::ReadTags(c.xml);
        EXPECT_EQ(in_place.tags, copied.tags);
        EXPECT_EQ(in_place.end, copied.end);

        auto* io = static_cast<UTIOHandle*>(PKGGetHIOFILE(part.get()));
        std::uint64_t position = 0;
        EXPECT_EQ(io->operations.tell64(io, &position), UTIO_STATUS_OK);
        // The reader leaves the handle at the end of the part, even for input that breaks off in
        // the middle of a tag.
        EXPECT_EQ(position, c.xml.size());
        EXPECT_EQ(ReadRest(part.get()), "");
        EXPECT_EQ(io->operations.seek64(io, UTIO_SEEK_SET, 0), UTIO_STATUS_OK);
        // Parsing in place may change the buffer while it runs, so this checks that the part gives
        // back its bytes exactly as they were. It also leaves the position at the end, which the
        // next check depends on.
        EXPECT_EQ(ReadRest(part.get()), c.xml);
        EXPECT_EQ(xpsfixtures::ReadTags(PKGGetHIOFILE(part.get())).tags.size(), 0u)
            << "read from its end, the part has no more tags";
        EXPECT_EQ(io->operations.seek64(io, UTIO_SEEK_SET, 0), UTIO_STATUS_OK);
        // A second parse after seeking back must deliver the same tags as the first.
        EXPECT_EQ(xpsfixtures::ReadTags(PKGGetHIOFILE(part.get())).tags, copied.tags);
    }
}

// Each property found is sent as one host call, ordered by property code and not by its place in
// the XML. Empty elements send nothing, and of two equal elements the first counts.
TEST(PackageService, SendsCorePropertiesInCodeOrder) {
    const std::string all =
        "<dc:title>Title</dc:title><dc:subject>Subject</dc:subject>"
        "<dc:creator>Creator</dc:creator><cp:keywords>Keywords</cp:keywords>"
        "<dc:description>Description</dc:description>"
        "<cp:lastModifiedBy>Last</cp:lastModifiedBy><cp:revision>7</cp:revision>"
        "<dcterms:created>2020-01-02T03:04:05Z</dcterms:created>"
        "<dcterms:modified>2021-01-02T03:04:05Z</dcterms:modified>"
        "<cp:category>Category</cp:category><cp:contentStatus>Final</cp:contentStatus>"
        "<dc:language>en-GB</dc:language><dc:identifier>ID</dc:identifier>"
        "<cp:version>1.0</cp:version>";
    struct Case {
        const char* name;
        const char* elements;  // null: no core-properties part
        std::vector<std::pair<std::uint32_t, std::u16string>> sent;
    };
    // In the reversed case the version stands first in the XML, yet the title is sent first. Dates
    // pass through as the text they are, without being parsed.
    const Case cases[] = {
        {"every property",
         all.c_str(),
         {{UT_PROPERTY_TITLE, u"Title"},
          {UT_PROPERTY_SUBJECT, u"Subject"},
          {UT_PROPERTY_CREATOR, u"Creator"},
          {UT_PROPERTY_KEYWORDS, u"Keywords"},
          {UT_PROPERTY_DESCRIPTION, u"Description"},
          {UT_PROPERTY_LAST_MODIFIED_BY, u"Last"},
          {UT_PROPERTY_REVISION, u"7"},
          {UT_PROPERTY_CREATED, u"2020-01-02T03:04:05Z"},
          {UT_PROPERTY_MODIFIED, u"2021-01-02T03:04:05Z"},
          {UT_PROPERTY_CATEGORY, u"Category"},
          {UT_PROPERTY_CONTENT_STATUS, u"Final"},
          {UT_PROPERTY_LANGUAGE, u"en-GB"},
          {UT_PROPERTY_IDENTIFIER, u"ID"},
          {UT_PROPERTY_VERSION, u"1.0"}}},
        {"document order does not matter",
         "<cp:version>2</cp:version><dc:title>T</dc:title>",
         {{UT_PROPERTY_TITLE, u"T"}, {UT_PROPERTY_VERSION, u"2"}}},
        {"no core-properties part", nullptr, {}},
        {"no properties", "", {}},
        {"an empty element",
         "<dc:title/><dc:creator></dc:creator><dc:subject>S</dc:subject>",
         {{UT_PROPERTY_SUBJECT, u"S"}}},
        {"references and non-ASCII text",
         "<dc:title>A &amp; B &#x20AC; \xC3\xA9</dc:title>",
         {{UT_PROPERTY_TITLE, u"A & B \u20AC \u00E9"}}},
        {"the first of two",
         "<dc:title>One</dc:title><dc:title>Two</dc:title>",
         {{UT_PROPERTY_TITLE, u"One"}}},
        {"other namespaces ignored", "<x:title xmlns:x=\"urn:x\">X</x:title>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageBuilder builder;
        // Null and an empty string differ: null leaves the setter uncalled, whereas "" gives a
        // core-properties part without any elements. Neither may lead to a host call.
        if (c.elements != nullptr) {
            builder.SetCoreProperties(c.elements);
        }
        OpenPackage package(builder.Build());
        xpsfixtures::RecordingHost host;
        MSOXPutDocPropsImp(package.get(), 0, nullptr, host.RoutineTable(), host.UserWord1(),
                           host.UserWord2());
        // Stops the test on a wrong count, because the loop below indexes the recorded calls by
        // the expected ones.
        ASSERT_EQ(host.calls().size(), c.sent.size());
        for (std::size_t i = 0; i < c.sent.size(); ++i) {
            const xpsfixtures::RoutineCall& call = host.calls()[i];
            EXPECT_EQ(call.id, XPS_ROUTINE_OUT_DOC_PROPERTY);
            const std::u16string& text = c.sent[i].second;
            EXPECT_EQ(call.args,
                      (xpshost::CallArgs{c.sent[i].first, static_cast<std::int64_t>(text.size())}));
            EXPECT_EQ(call.units, std::vector<std::uint16_t>(text.begin(), text.end()));
        }
    }
}

// Checks the whole recorded output, so an extra call would fail as well. The expected line holds
// property id 3, length 8 and the eight units of "openpyxl", from 111 for "o" to 108 for "l".
TEST(PackageService, CorePropertiesInUtf16ReachTheHost) {
    const std::u16string core =
        u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><cp:coreProperties "
        u"xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        u"xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>openpyxl</dc:creator>"
        u"</cp:coreProperties>";
    PackageBuilder builder;
    // This call supplies no properties, so the creator expected below can come only from the
    // UTF-16 bytes added next under the same part name.
    builder.SetCoreProperties("");
    // The units are copied in the machine's own byte order, two bytes each. The leading U+FEFF
    // tells the reader which order that is, so the test holds on either kind of machine.
    builder.AddPart(std::string(xpswriter::kCorePropertiesPart),
                    std::string(reinterpret_cast<const char*>(core.data()), core.size() * 2));
    OpenPackage package(builder.Build());
    xpsfixtures::RecordingHost host;
    MSOXPutDocPropsImp(package.get(), 0, nullptr, host.RoutineTable(), host.UserWord1(),
                       host.UserWord2());
    EXPECT_EQ(host.Lines(),
              std::vector<std::string>{"{\"call\":\"OutDocProperty\",\"id\":56,\"args\":[3,8],"
                                       "\"units\":[111,112,101,110,112,121,120,108]}"});
}

using xpsfixtures::ScopedInflationBudget;
using xpsfixtures::ScopedPartSizeBound;

// A part read again and again spends the package's inflation budget: by default 64 times the
// archive's own bytes, at least 64 MiB, whatever sizes its entries declare; or the budget the
// global option sets.
TEST(PackageService, PartsReadAgainAndAgainSpendTheInflationBudget) {
    // One mebibyte of a single repeated byte: costly against the budget when read, yet small in
    // the archive.
    const std::string data(std::size_t{1} << 20, 'x');
    struct Case {
        const char* name;
        std::uint64_t budget;  // 0: the default
        int reads;             // those that succeed before the budget is spent
    };
    // The budget of 3.5 MiB covers three reads of 1 MiB, and the fourth would need 4 MiB. In the
    // default case 64 MiB covers at most 64 reads, which is exactly the upper limit checked below,
    // 60 + 4.
    const Case cases[] = {
        {"a budget of three and a half times the part", (std::uint64_t{7} << 20) / 2, 3},
        {"the default for a small archive: 64 MiB", 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held in an optional so that the global option is overridden only in cases that name a
        // budget. It lives for one round of the loop, and the next case starts without it.
        std::optional<ScopedInflationBudget> budget;
        if (c.budget != 0) {
            budget.emplace(c.budget);
        }
        PackageBuilder builder;
        builder.AddPart("Big.bin", data);
        // Fifty more parts of a mebibyte each, which inflate to much but whose archive is
        // small: the budget does not grow with them.
        for (int i = 0; i < 50; ++i) {
            // If the budget followed inflated sizes, these 51 MiB times 64 would allow over 3000
            // reads and the loop would run to its cap. The archive itself must stay below 1 MiB,
            // since 64 times more than that would exceed the 64 MiB floor.
            builder.AddPart("More" + std::to_string(i) + ".bin", data);
        }
        OpenPackage package(builder.Build());
        const Part sequence = package.Sequence();
        ASSERT_TRUE(sequence);
        int reads = 0;
        std::uint16_t status = PKG_STATUS_OK;
        // The cap of 1000 ends the loop if the budget is never spent; the status check after it
        // then fails.
        while (status == PKG_STATUS_OK && reads < 1000) {
            // The part is a temporary and is closed at once, so the count shows that closing a
            // part gives nothing back to the budget.
            if (OpenByName(sequence.get(), u"Big.bin", &status)) {
                ++reads;
            }
        }
        EXPECT_EQ(status, PKG_STATUS_BUDGET_SPENT);
        EXPECT_GE(reads, c.reads);
        EXPECT_LE(reads, c.reads + 4);  // the skeleton's small parts count too
    }
}

// What a reader holds for what it made of the parts is charged to the same budget: charges
// that fit succeed; the first that does not spends the budget, for reads and charges alike.
TEST(PackageService, ChargesSpendTheInflationBudgetAsReadsDo) {
    // Out of 4 MiB the charges of 2 and 1 fit, as does the one-byte part. The next 2 MiB would
    // bring the total above 5 MiB and is refused.
    const ScopedInflationBudget budget(std::uint64_t{4} << 20);
    PackageBuilder builder;
    builder.AddPart("Small.bin", "x");
    OpenPackage package(builder.Build());
    const Part sequence = package.Sequence();
    ASSERT_TRUE(sequence);
    EXPECT_EQ(PKGChargeBudget(sequence.get(), std::uint64_t{2} << 20), PKG_STATUS_OK);
    EXPECT_EQ(PKGChargeBudget(sequence.get(), std::uint64_t{1} << 20), PKG_STATUS_OK);
    std::uint16_t status = PKG_STATUS_OK;
    EXPECT_TRUE(OpenByName(sequence.get(), u"Small.bin", &status));
    EXPECT_EQ(PKGChargeBudget(sequence.get(), std::uint64_t{2} << 20), PKG_STATUS_BUDGET_SPENT);
    // Nearly 1 MiB was left before the refused charge, yet even a single byte is now turned down:
    // a refusal uses up the whole budget instead of leaving the remainder.
    EXPECT_EQ(PKGChargeBudget(sequence.get(), 1), PKG_STATUS_BUDGET_SPENT);
    EXPECT_FALSE(OpenByName(sequence.get(), u"Small.bin", &status));
    EXPECT_EQ(status, PKG_STATUS_BUDGET_SPENT);
    // A charge beyond any budget spends it, and wraps nothing round.
    OpenPackage other(builder.Build());
    // Opening this part succeeds although the first package has run out, so each package keeps its
    // own budget.
    const Part other_sequence = other.Sequence();
    ASSERT_TRUE(other_sequence);
    // Adding the largest 64-bit value to an amount already spent would wrap to a smaller number: 1
    // plus 2^64 - 1 gives 0. The charge must be refused all the same, and the one after it too.
    EXPECT_EQ(PKGChargeBudget(other_sequence.get(), ~std::uint64_t{0}), PKG_STATUS_BUDGET_SPENT);
    EXPECT_EQ(PKGChargeBudget(other_sequence.get(), 1), PKG_STATUS_BUDGET_SPENT);
    EXPECT_EQ(PKGChargeBudget(nullptr, 1), PKG_STATUS_BAD_ARGUMENT);
}

TEST(PackageService, RefusesPartsBeyondTheirDeclaredSizeOrTheBoundQuickly) {
    // Inflating the whole bomb takes seconds; a refusal at the bound takes milliseconds.
    const std::string bomb = xpswriter::ZeroBomb(std::size_t{4} << 10);  // 4 GiB of zeros
    const std::string zeros(std::size_t{2} << 20, '\0');
    struct Case {
        const char* name;
        // A reference, so the large strings are not copied into each case. They are declared
        // before the table and outlive it.
        const std::string& data;
        ZipEntryOptions entry;
        std::uint64_t bound;
        std::uint16_t status;
    };
    // A declared size of 1000 is well within the bound, so only the inflated output can reveal the
    // excess. The other declaration, 0xFFFFFFF0, lies 16 below 4 GiB and short of 0xFFFFFFFF,
    // which in ZIP refers to a ZIP64 field. The last two cases show that the bound is inclusive: 2
    // MiB fails under 1 MiB but passes when the bound equals its size.
    const Case cases[] = {
        {"inflates beyond its declared size",
         bomb,
         {.compression = Compression::kPreDeflated, .declared_size = 1000},
         PKG_DEFAULT_PART_SIZE_BOUND,
         PKG_STATUS_PART_TOO_LARGE},
        {"declares more than the bound",
         bomb,
         {.compression = Compression::kPreDeflated, .declared_size = 0xFFFFFFF0},
         PKG_DEFAULT_PART_SIZE_BOUND,
         PKG_STATUS_PART_TOO_LARGE},
        {"beyond a bound set low", zeros, {}, 1 << 20, PKG_STATUS_PART_TOO_LARGE},
        {"within a bound set low", zeros, {}, zeros.size(), PKG_STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedPartSizeBound bound(c.bound);
        PackageBuilder builder;
        builder.AddPart("Bomb.bin", c.data, c.entry);
        OpenPackage package(builder.Build());
        const Part sequence = package.Sequence();
        ASSERT_TRUE(sequence);
        // The clock starts after the archive is built and opened, so only opening the part is
        // timed; a steady clock is not affected by changes to the system time.
        const auto start = std::chrono::steady_clock::now();
        std::uint16_t status = 0;
        const Part part = OpenByName(sequence.get(), u"Bomb.bin", &status);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(part != nullptr, c.status == PKG_STATUS_OK);
        // Only refusals are held to the time limit; the case that succeeds has to inflate its
        // whole part.
        if (c.status != PKG_STATUS_OK) {
            EXPECT_LT(elapsed, std::chrono::milliseconds(250));
        }
    }
}

TEST(PackageService, DamagedArchivesGiveFailingStatuses) {
    // Serves as the source for the truncated cases; it is never tested whole here.
    const std::string good = PackageBuilder().AddPage("<Canvas/>").Build();
    struct Case {
        const char* name;
        std::string bytes;
        std::uint16_t init_status;
    };
    std::vector<Case> cases = {
        {"empty", "", PKG_STATUS_NOT_A_PACKAGE},
        {"not a ZIP archive", "\xD0\xCF\x11\xE0 an OLE file", PKG_STATUS_NOT_A_PACKAGE},
        {"bad central directory",
         PackageBuilder().SetArchiveOptions({.bad_central_directory = true}).Build(),
         PKG_STATUS_NOT_A_PACKAGE},
    };
    // Cuts at 0, 97, 194 and so on, always short of the full length. A ZIP archive is found from
    // the directory records at its end, so losing any tail means the package cannot be opened at
    // all.
    for (std::size_t cut = 0; cut < good.size(); cut += 97) {
        cases.push_back({"truncated", good.substr(0, cut), PKG_STATUS_NOT_A_PACKAGE});
    }
    for (const Case& c : cases) {
        // The truncated cases share one name, so the length is added to tell them apart.
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.bytes.size()));
        OpenPackage package(c.bytes);
        EXPECT_EQ(package.status(), c.init_status);
        // A failed PKGInit must leave the pointer null, because the destructor hands it to
        // PKGDeinit whatever the status was.
        EXPECT_EQ(package.get(), nullptr);
    }
}

// A wrong checksum affects only its own part: the package and the sequence still open. The refusal
// comes on opening the part, before a caller can read any of its bytes.
TEST(PackageService, BadCrcRefusesThePart) {
    PackageBuilder builder;
    builder.AddPart("Bad.xml", "<x/>", ZipEntryOptions{.bad_crc = true});
    OpenPackage package(builder.Build());
    const Part sequence = package.Sequence();
    ASSERT_TRUE(sequence);
    std::uint16_t status = 0;
    EXPECT_FALSE(OpenByName(sequence.get(), u"Bad.xml", &status));
    EXPECT_EQ(status, PKG_STATUS_DAMAGED_PART);
}

// Calls that need an object report a bad argument when given null, while the two that release one
// accept null and report success. OpenPackage depends on the latter when its package could not be
// opened.
TEST(PackageService, NullArgumentsAreRefused) {
    PKGPackage* package = nullptr;
    PKGFile* part = nullptr;
    EXPECT_EQ(PKGInit(nullptr, &package), PKG_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(PKGOpenFileByType(&part, 0, "t", nullptr), PKG_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(PKGOpenFileByTarget(&part, u"x", nullptr), PKG_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(MSOXPutDocPropsImp(nullptr, 0, nullptr, nullptr, 0, 0), PKG_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(PKGCloseFile(nullptr), PKG_STATUS_OK);
    EXPECT_EQ(PKGDeinit(nullptr), PKG_STATUS_OK);
}

}  // namespace
