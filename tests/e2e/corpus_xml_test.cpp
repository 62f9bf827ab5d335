// The XML reader over every XML part of the real packages in the shared corpus: each part reads
// to its end without a fault, and the element counts agree with what the corpus describes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "archive_parts.h"
#include "corpus.h"
#include "tag_reader.h"

namespace {

namespace fs = std::filesystem;

// Reads the XML parts of each corpus package to their end and tallies the Glyphs and Path elements
// in them. CountElements gathers the tallies for one package, and the test compares them with a
// table where the corpus description gives numbers. Parse failures are reported inside
// CountElements with file and part name, so the test itself checks only totals.
struct Counts {
    int parts = 0;
    int glyphs = 0;
    int paths = 0;
};

// Reads every XML part of `file`; each must end cleanly.
Counts CountElements(const fs::path& file) {
    Counts counts;
    const auto parts = xpsfixtures::ReadXmlParts(file.string());
    EXPECT_TRUE(parts.has_value()) << file;
    if (!parts) {
        // An archive that cannot be read returns zero counts, which then also fails the caller's
        // check on the number of parts.
        return counts;
    }
    const auto& names = xpsfixtures::XpsTagNames();
    const auto id_of = [&](std::string_view name) {
        // Ids are positions in the name list counted from 1, hence the + 1.
        return static_cast<std::uint32_t>(std::find(names.begin(), names.end(), name) -
                                          names.begin() + 1);
    };
    for (const xpsfixtures::ArchivePart& part : *parts) {
        EXPECT_TRUE(part.readable) << file.filename() << " " << part.name;
        const auto read = xpsfixtures::ReadTags(part.bytes);
        EXPECT_EQ(read.end, UT_STATUS_END_OF_PART) << file.filename() << " " << part.name;
        ++counts.parts;
        for (const TagRecord& tag : read.records) {
            // Only start tags in the XPS namespace count; otherwise an element with an end tag
            // would count twice, and a namesake from another namespace would be included.
            if ((tag.flags & UT_TAG_END) != 0 || tag.namespace_id != xpsfixtures::kXpsNamespaceId) {
                continue;
            }
            // The comparison adds 1 when true and 0 when false.
            counts.glyphs += tag.tag_id == id_of("Glyphs");
            counts.paths += tag.tag_id == id_of("Path");
        }
    }
    return counts;
}

TEST(Corpus, EveryXmlPartReadsToItsEnd) {
    ASSERT_TRUE(fs::is_directory(xpsfixtures::CorpusDir()))
        << "corpus folder not found: " << xpsfixtures::CorpusDir();
    // Counts from the corpus description, where it gives them.
    const std::map<std::string, std::pair<int, int>> glyphs_and_paths = {
        {"gs-old-tiger.xps", {0, 305}},
        {"mxdw-tiger.xps", {0, 305}},
        {"mxdw-basic-scaled-glyphs.xps", {86, -1}},
        {"mxdw-chinese-5p-images.xps", {334, -1}},
        {"mxdw-culture-2p-clipped-glyphs.xps", {187, -1}},
        {"mxdw-acronis-license-images.xps", {98, -1}},
        {"mxdw-word-datadescriptor.xps", {1, -1}},
        {"wpf-printing-drt-tiny.xps", {0, 2}},
        {"wpf-docstructure-test.xps", {1, -1}},
        {"office-excel-table.xps", {133, -1}},
        {"gs-man-true-1p.xps", {0, 9140}},
        {"gs-man-true-1p-nocache.xps", {0, 924}},
    };
    int files = 0;
    for (const fs::path& file : xpsfixtures::CorpusPackages()) {
        SCOPED_TRACE(file.filename().string());
        ++files;
        const Counts counts = CountElements(file);
        // At least four parts must be found, so a package whose XML parts were mostly overlooked
        // cannot pass on its element counts alone.
        EXPECT_GT(counts.parts, 3);
        const auto expected = glyphs_and_paths.find(file.filename().string());
        // Packages outside the table are still checked for reading to the end, just not for their
        // counts.
        if (expected != glyphs_and_paths.end()) {
            EXPECT_EQ(counts.glyphs, expected->second.first);
            if (expected->second.second >= 0) {
                EXPECT_EQ(counts.paths, expected->second.second);
            }
        }
    }
    EXPECT_GE(files, 20);
}

}  // namespace
