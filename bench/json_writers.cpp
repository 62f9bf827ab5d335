// The JSON writer of the outputs against rapidjson's Writer, on lines shaped as `text --layout
// --json` and `info` write them: the same keys, strings and numbers (numbers formatted as the
// outputs format them, given to rapidjson as raw values so that both write the same bytes).
#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "outputs/json.h"

namespace {

constexpr int kLines = 10000;

struct LineValues {
    int index;
    double x;
    double y;
};

LineValues Values(int i) { return {i / 40 + 1, 72.0 + (i % 7) * 13.25, 100.5 + (i % 40) * 14.4}; }

void OwnWriter(benchmark::State& state) {
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (int i = 0; i < kLines; ++i) {
            const LineValues v = Values(i);
            xpshost::JsonWriter json(out);
            json.BeginObject()
                .Key("file")
                .String("archive/report.xps")
                .Key("document")
                .Int(1)
                .Key("page")
                .Int(v.index)
                .Key("index")
                .Int(v.index)
                .Key("x")
                .Number(v.x)
                .Key("y")
                .Number(v.y)
                .Key("width")
                .Number(412.5)
                .Key("height")
                .Number(12)
                .Key("size")
                .Number(10)
                .Key("text")
                .String("The quick brown fox jumps over the lazy dog, \"quoted\".")
                .EndObject();
            out += '\n';
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(OwnWriter);

void Rapidjson(benchmark::State& state) {
    rapidjson::StringBuffer buffer;
    std::string number;
    const auto raw = [&](rapidjson::Writer<rapidjson::StringBuffer>& writer, double value) {
        number.clear();
        xpshost::AppendShortNumber(number, value);
        writer.RawValue(number.data(), number.size(), rapidjson::kNumberType);
    };
    for (auto _ : state) {
        buffer.Clear();
        for (int i = 0; i < kLines; ++i) {
            const LineValues v = Values(i);
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            writer.StartObject();
            writer.Key("file");
            writer.String("archive/report.xps");
            writer.Key("document");
            writer.Int(1);
            writer.Key("page");
            writer.Int(v.index);
            writer.Key("index");
            writer.Int(v.index);
            writer.Key("x");
            raw(writer, v.x);
            writer.Key("y");
            raw(writer, v.y);
            writer.Key("width");
            raw(writer, 412.5);
            writer.Key("height");
            raw(writer, 12);
            writer.Key("size");
            raw(writer, 10);
            writer.Key("text");
            writer.String("The quick brown fox jumps over the lazy dog, \"quoted\".");
            writer.EndObject();
            buffer.Put('\n');
        }
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.GetSize()));
}
BENCHMARK(Rapidjson);

}  // namespace

BENCHMARK_MAIN();
