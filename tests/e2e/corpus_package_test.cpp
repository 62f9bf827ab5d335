// The package service over the real packages of the shared corpus: each opens, its
// fixed-representation part leads to its documents, and every page part they name reads whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corpus.h"
#include "tag_reader.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlbase.h"
#include "xpsfilter/marlpack.h"

namespace {

namespace fs = std::filesystem;

// Opens real packages through the package service and follows them down from sequence part to
// documents to pages, reading each page to its end and comparing the page count with a table. Each
// level is opened relative to the part that named it, so relative Source values resolve against
// the right place. Parts are held in a unique_ptr, which skips the closer for a null part, so a
// failed open needs no cleanup. One further test checks that an encrypted file is refused.
struct PartCloser {
    void operator()(PKGFile* part) const { PKGCloseFile(part); }
};
using Part = std::unique_ptr<PKGFile, PartCloser>;

// Ids count from 1 in the order of the names, so the first name gives 1. A name that is not in the
// list gives size + 1, not an error.
std::uint32_t TagId(std::string_view name) {
    const auto& names = xpsfixtures::XpsTagNames();
    return static_cast<std::uint32_t>(std::find(names.begin(), names.end(), name) - names.begin() +
                                      1);
}

// The Source of every `element` of the part, in part order.
std::vector<std::u16string> Sources(PKGFile* part, std::string_view element) {
    std::vector<std::u16string> sources;
    UTXMLReader reader{};
    EXPECT_EQ(UTXMLInit(&reader, PKGGetHIOFILE(part)), UT_STATUS_OK);
    // The maps go in after UTXMLInit and before the first read, so that tags come back with the
    // ids TagId computes.
    xpsfixtures::AddTestTagMaps(reader);
    TagRecord tag{};
    std::uint16_t result = UT_STATUS_OK;
    while ((result = UTXMLReadNextTag(&reader, &tag, 0)) == UT_STATUS_OK) {
        const char16_t* value = nullptr;
        std::uint32_t units = 0;
        // End tags are passed over so that an element counts once; an element without a Source
        // adds nothing and raises no failure here.
        if ((tag.flags & UT_TAG_END) == 0 && tag.namespace_id == xpsfixtures::kXpsNamespaceId &&
            tag.tag_id == TagId(element) &&
            UTXMLGetAttribute(&reader, xpsfixtures::kXpsNamespaceId, "Source", &value, &units) ==
                UT_STATUS_OK) {
            // Copied up to the terminating zero, so the list stays usable after the reader is shut
            // down.
            sources.emplace_back(value);
        }
    }
    // Any status but OK ends the loop, so a broken part shows up only here; the sources found
    // before it are still returned.
    EXPECT_EQ(result, UT_STATUS_END_OF_PART);
    UTXMLDeInit(&reader);
    return sources;
}

// A failed open is recorded and comes back as an empty Part, which callers must test before use.
Part Open(PKGFile* from, const std::u16string& source) {
    PKGFile* part = nullptr;
    EXPECT_EQ(PKGOpenFileByTarget(&part, source.c_str(), from), PKG_STATUS_OK)
        << std::string(source.begin(), source.end());
    return Part(part);
}

// The number of page parts the package's documents name, each read whole; -1 when it fails.
int ReadPages(const fs::path& file) {
    // Declaration order matters: destruction runs backwards, closing the parts first, then the
    // package, then the file beneath them.
    const std::unique_ptr<void, decltype(&UTIOClose)> io(UTIOOpenPath(file.c_str()), &UTIOClose);
    PKGPackage* opened = nullptr;
    // EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a function
    // that returns int.
    EXPECT_EQ(PKGInit(io.get(), &opened), PKG_STATUS_OK);
    const std::unique_ptr<PKGPackage, decltype(&PKGDeinit)> package(opened, &PKGDeinit);
    PKGFile* sequence_part = nullptr;
    EXPECT_EQ(PKGOpenFileByType(&sequence_part, 0,
                                "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation",
                                package.get()),
              PKG_STATUS_OK);
    const Part sequence(sequence_part);
    if (!sequence) {
        // -1 matches no expected count, as the smallest is 1.
        return -1;
    }
    int pages = 0;
    for (const std::u16string& document_source : Sources(sequence.get(), "DocumentReference")) {
        const Part document = Open(sequence.get(), document_source);
        if (!document) {
            return -1;
        }
        for (const std::u16string& page_source : Sources(document.get(), "PageContent")) {
            const Part page = Open(document.get(), page_source);
            if (!page) {
                return -1;
            }
            EXPECT_EQ(xpsfixtures::ReadTags(PKGGetHIOFILE(page.get())).end, UT_STATUS_END_OF_PART);
            ++pages;
        }
    }
    return pages;
}

TEST(CorpusPackages, EveryPackageOpensAndItsPagesRead) {
    ASSERT_TRUE(fs::is_directory(xpsfixtures::CorpusDir()))
        << "corpus folder not found: " << xpsfixtures::CorpusDir();
    // Page counts from the corpus description.
    const std::map<std::string, int> page_counts = {
        {"mxdw-chinese-5p-images.xps", 5},
        {"mxdw-culture-2p-clipped-glyphs.xps", 2},
        {"office-ppt-3p.xps", 3},
        {"gs-groff-slide-demo-27p.xps", 27},
        {"gs-gs9-color-management-8p.xps", 8},
        {"gs-man-bundle-149p-r16.xps", 149},
        {"gs-shared-mime-info-spec-4p.xps", 4},
    };
    int files = 0;
    for (const fs::path& file : xpsfixtures::CorpusPackages()) {
        SCOPED_TRACE(file.filename().string());
        ++files;
        const auto expected = page_counts.find(file.filename().string());
        // A package missing from the table must have exactly one page.
        EXPECT_EQ(ReadPages(file), expected == page_counts.end() ? 1 : expected->second);
    }
    // Without this floor, an empty corpus folder would pass with the loop never entered.
    EXPECT_GE(files, 20);
}

TEST(CorpusPackages, TheEncryptedOleFileIsRefused) {
    const fs::path file = xpsfixtures::CorpusDir() / "invalid" / "wpf-rms-encrypted-ole.xps";
    const std::unique_ptr<void, decltype(&UTIOClose)> io(UTIOOpenPath(file.c_str()), &UTIOClose);
    // Makes sure the file was opened, so that the refusal below is about its content.
    ASSERT_TRUE(io) << file;
    PKGPackage* package = nullptr;
    EXPECT_EQ(PKGInit(io.get(), &package), PKG_STATUS_NOT_A_PACKAGE);
    EXPECT_EQ(package, nullptr);
}

}  // namespace
