// Micro benchmarks of the filter's inner loops: the XML reader, the path walk, the emission of
// a run's characters, font registration and a whole page parse.
#include <benchmark/benchmark.h>

#include <string>

#include "filter_run.h"
#include "frame/instance.h"
#include "glyphs/glyphs.h"
#include "markup/markup.h"
#include "model/model.h"
#include "package_builder.h"
#include "path/path_walk.h"
#include "truetype_writer.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/host.h"

namespace {

const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";

// A page like the generated documents': 40 lines of text in a canvas, bars and a curve.
std::string PageMarkup() {
    std::string content = "<Canvas RenderTransform=\"1,0,0,1,48,96\">";
    for (int line = 0; line < 40; ++line) {
        content += "<Glyphs OriginX=\"0\" OriginY=\"" + std::to_string(20 * line + 16) +
                   "\" FontRenderingEmSize=\"12\" Fill=\"#FF000000\" UnicodeString=\"Line " +
                   std::to_string(line) +
                   " of generated text, long enough to look like a paragraph.\"/>";
    }
    content += "</Canvas><Canvas RenderTransform=\"0.5,0,0,0.5,400,900\">";
    for (int bar = 0; bar < 8; ++bar) {
        content += "<Path Data=\"M " + std::to_string(bar * 80) +
                   ",0 L 60,0 60,40 0,40 Z\" "
                   "Fill=\"#FF3D7AE8\"/>";
    }
    return "<FixedPage" + kNs + " Width=\"816\" Height=\"1056\">" + content +
           "</Canvas><Path Data=\"M 48,1000 C 200,950 400,1050 768,1000\" Stroke=\"#FF808080\"/>"
           "</FixedPage>";
}

void XmlReader(benchmark::State& state) {
    const std::string markup = PageMarkup();
    for (auto _ : state) {
        void* io = UTIOOpenMemory(markup.data(), markup.size());
        UTXMLReader reader{};
        UTXMLInit(&reader, io);
        for (const xpsfilter::TagMap& map : xpsfilter::PageTagMaps()) {
            UTXMLAddTagMap(&reader, map.namespace_name, map.first_id, map.namespace_id,
                           map.entries.data(), static_cast<std::uint16_t>(map.entries.size()));
        }
        TagRecord tag{};
        std::uint32_t ns = 0;
        const char16_t* name = nullptr;
        const char16_t* value = nullptr;
        std::uint32_t name_units = 0;
        std::uint32_t value_units = 0;
        while (UTXMLReadNextTag(&reader, &tag, 0) == UT_STATUS_OK) {
            while (UTXMLGetNextAttribute(&reader, &ns, &name, &value, &name_units, &value_units) ==
                   UT_STATUS_OK) {
                benchmark::DoNotOptimize(value);
            }
        }
        UTXMLDeInit(&reader);
        UTIOClose(io);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * markup.size()));
}
BENCHMARK(XmlReader);

void PathWalk(benchmark::State& state) {
    std::u16string data = u"M 0,0";
    while (data.size() < (1u << 20)) {
        data += u" L 123.5,456.25 C 1,2 3.5,4 5,6.75 Q 7,8 9,10 A 5,5 0 0 1 20,20 Z M 1,1";
    }
    std::size_t segments = 0;
    const xpsfilter::PathSegments out{
        .move = [](void* c, xpsfilter::PathPoint) { ++*static_cast<std::size_t*>(c); },
        .line = [](void* c, xpsfilter::PathPoint) { ++*static_cast<std::size_t*>(c); },
        .cubic = [](void* c, xpsfilter::PathPoint, xpsfilter::PathPoint, xpsfilter::PathPoint,
                    xpsfilter::PathPoint) { ++*static_cast<std::size_t*>(c); },
        .close = [](void* c) { ++*static_cast<std::size_t*>(c); },
        .context = &segments,
    };
    for (auto _ : state) {
        xpsfilter::WalkPathData(data.c_str(), static_cast<std::uint32_t>(data.size() + 1), out);
    }
    benchmark::DoNotOptimize(segments);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(PathWalk);

std::uint64_t characters_received = 0;
void CountChar(std::uint16_t /*character*/, std::uint64_t /*user1*/, std::uint64_t /*user2*/) {
    ++characters_received;
}

void OutputRunText(benchmark::State& state) {
    std::u16string text;
    while (text.size() < 4096) {
        text += u"Plain words &amp; references &#x263A; and &lt;more&gt; ";
    }
    FilterInstance* instance = VwAllocProc();
    VwSetSoRtn(XPS_ROUTINE_OUT_CHAR, reinterpret_cast<XpsRoutine>(&CountChar), instance);
    GlyphsRecord record{};
    record.unicode_string = {.length = static_cast<std::uint32_t>(text.size() + 1),
                             .text = text.data()};
    for (auto _ : state) {
        xpsfilter::OutputRunText(record, instance);
    }
    record.unicode_string = {};
    VwFreeProc(instance);
    benchmark::DoNotOptimize(characters_received);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(OutputRunText);

// Pages whose every run names one of a few fonts: registration once, then look-ups.
void FontRegistration(benchmark::State& state) {
    xpswriter::PackageBuilder builder;
    std::string content;
    for (int run = 0; run < 200; ++run) {
        content += "<Glyphs UnicodeString=\"x\" FontUri=\"/Resources/" + std::to_string(run % 8) +
                   ".ttf\"/>";
    }
    builder.AddPage("<FixedPage" + kNs + ">" + content + "</FixedPage>");
    for (int font = 0; font < 8; ++font) {
        builder.AddPart("Resources/" + std::to_string(font) + ".ttf",
                        xpswriter::BuildTrueTypeFont());
    }
    const std::string package = builder.Build();
    for (auto _ : state) {
        xpsfixtures::FilterRun run(package);
        run.Open();
        run.Section();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 200));
}
BENCHMARK(FontRegistration);

void PageParse(benchmark::State& state) {
    const std::string package = xpsfixtures::OnePagePackage(PageMarkup());
    for (auto _ : state) {
        xpsfixtures::FilterRun run(package);
        run.Open();
        run.Section();
        run.Read();
    }
}
BENCHMARK(PageParse);

}  // namespace

BENCHMARK_MAIN();
