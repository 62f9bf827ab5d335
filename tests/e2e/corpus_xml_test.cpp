// The XML reader over every XML part of the real packages in the shared corpus: each part reads
// to its end without a fault, and the element counts agree with what the corpus describes.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "tag_reader.h"

namespace {

namespace fs = std::filesystem;

fs::path CorpusDir() {
    const char* dir = std::getenv("XPSFILTER_CORPUS_DIR");
    return dir != nullptr ? fs::path(dir) : fs::path();
}

bool IsXmlPart(std::string_view name) {
    for (const std::string_view extension :
         {".rels", ".xml", ".fdseq", ".fdoc", ".fpage", ".dict"}) {
        if (name.ends_with(extension)) {
            return true;
        }
    }
    return false;
}

struct Counts {
    int parts = 0;
    int glyphs = 0;
    int paths = 0;
};

// Reads every XML part of `file`; each must end cleanly.
Counts ReadXmlParts(const fs::path& file) {
    Counts counts;
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open(file.c_str(), ZIP_RDONLY, &error), &zip_discard);
    EXPECT_NE(archive, nullptr) << file;
    if (archive == nullptr) {
        return counts;
    }
    const auto& names = xpsfixtures::XpsTagNames();
    const auto id_of = [&](std::string_view name) {
        return static_cast<std::uint32_t>(std::find(names.begin(), names.end(), name) -
                                          names.begin() + 1);
    };
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive.get(), 0); ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (name == nullptr || !IsXmlPart(name)) {
            continue;
        }
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> part(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0), &zip_fclose);
        std::string bytes;
        char buffer[65536];
        zip_int64_t n = 0;
        while (part != nullptr && (n = zip_fread(part.get(), buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        const auto read = xpsfixtures::ReadTags(bytes);
        EXPECT_EQ(read.end, UT_STATUS_END_OF_PART) << file.filename() << " " << name;
        ++counts.parts;
        for (const TagRecord& tag : read.records) {
            if ((tag.flags & UT_TAG_END) != 0 || tag.namespace_id != xpsfixtures::kXpsNamespaceId) {
                continue;
            }
            counts.glyphs += tag.tag_id == id_of("Glyphs");
            counts.paths += tag.tag_id == id_of("Path");
        }
    }
    return counts;
}

TEST(Corpus, EveryXmlPartReadsToItsEnd) {
    const fs::path dir = CorpusDir();
    ASSERT_TRUE(fs::is_directory(dir)) << "corpus folder not found: " << dir;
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
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().extension() != ".xps" ||
            entry.path().parent_path().filename() == "invalid") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        const Counts counts = ReadXmlParts(entry.path());
        EXPECT_GT(counts.parts, 3);
        const auto expected = glyphs_and_paths.find(entry.path().filename().string());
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
