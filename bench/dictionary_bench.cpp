// Dictionary text forms and the small containers: JSON parse and dump of metadata-sized and
// large dictionaries, XML parse, colour counting with the RGB map, byte-array appends.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "rsdictionary.h"
#include "rslists.h"

using namespace rs;

namespace dictionary_bench {

// A flat object of N entries mixing strings, integers, doubles and a nested object.
std::string MakeJSON(int N) {
    std::string t = "{";
    for (int i = 0; i < N; ++i) {
        // The comma goes before every entry but the first, so there is no trailing one and N = 0
        // gives a valid "{}".
        if (i)
            t += ',';
        t += "\"Key" + std::to_string(i) + "\":";
        // The value kinds take turns by index: N = 30 gives 8 strings, 8 integers, 7 doubles and 7
        // nested objects.
        switch (i % 4) {
        case 0:
            // The text itself holds a backslash before each inner quote, so the parser has to
            // handle escapes and not just copy the string.
            t += "\"value with \\\"quotes\\\" " + std::to_string(i) + "\"";
            break;
        case 1:
            t += std::to_string(i * 37);
            break;
        case 2:
            t += std::to_string(i) + ".25";
            break;
        case 3:
            t += "{\"a\":[1,2,3],\"b\":true}";
            break;
        }
    }
    return t + "}";
}

void BM_DictionaryParseJSON(benchmark::State& state) {
    const std::string text = MakeJSON(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new dictionary in each pass keeps entries from piling up; its destruction is timed
        // too.
        TRSDictionary d;
        benchmark::DoNotOptimize(d.Parse(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DictionaryParseJSON)->Arg(30)->Arg(1000)->Arg(100000);

void BM_DictionaryDumpJSON(benchmark::State& state) {
    TRSDictionary d;
    d.Parse(MakeJSON(static_cast<int>(state.range(0))));
    // Output lengths are summed because the dump need not be as long as the text that was parsed;
    // the rate counts bytes written.
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = d.Dump(TRSDictionaryParserLang::rsplJSON);
        bytes += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_DictionaryDumpJSON)->Arg(30)->Arg(1000)->Arg(100000);

void BM_DictionaryParseXML(benchmark::State& state) {
    std::string text = "<?xml version=\"1.0\"?><root>";
    // Each item carries an attribute, a child element and an &amp; entity, so all three are part
    // of the parsing cost.
    for (int i = 0; i < state.range(0); ++i)
        text +=
            "<item id=\"" + std::to_string(i) + "\"><name>n &amp; " + std::to_string(i) + "</name></item>";
    text += "</root>";
    for (auto _ : state) {
        TRSDictionary d;
        benchmark::DoNotOptimize(d.Parse(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DictionaryParseXML)->Arg(1000)->Arg(20000);

// Counting the distinct colours of a 1000 x 1000 image with 4096 colours.
void BM_RGBMapCountColours(benchmark::State& state) {
    std::vector<TRGB> pixels(1000 * 1000);
    std::mt19937 rng(1);
    for (TRGB& p : pixels) {
        // The 12 bits of v are split into three 4-bit levels, each times 16: 0xABC gives r = 160,
        // g = 176, b = 192. That bounds the distinct colours at 4096.
        const uint32_t v = rng() % 4096;
        p.r = static_cast<uint8_t>((v >> 8) * 16), p.g = static_cast<uint8_t>(((v >> 4) & 15) * 16),
        p.b = static_cast<uint8_t>((v & 15) * 16);
    }
    TRSRGBMap map(0x40000);
    for (auto _ : state) {
        // Without this, later passes would find every key already present and would no longer
        // measure inserting new ones.
        map.Clear();
        TRSIntegerMapItem* item = nullptr;
        for (const TRGB& p : pixels) {
            // The qualified name calls the base class's Insert with a key already made by KeyOf.
            // It must set item for new and repeated colours alike, since the next line
            // dereferences it.
            map.TRSIntegerMap::Insert(TRSRGBMap::KeyOf(p), item);
            ++item->value;
        }
        benchmark::DoNotOptimize(map.KeysCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_RGBMapCountColours);

void BM_ByteArrayAddByte(benchmark::State& state) {
    for (auto _ : state) {
        TRSByteArray a(4096);
        // The cast keeps the low eight bits, so the bytes run 0 to 255 and start again.
        for (int i = 0; i < 1 << 20; ++i)
            a.AddByte(static_cast<uint8_t>(i));
        benchmark::DoNotOptimize(a.Data());
    }
    // Shifting by 20 multiplies the passes by the 1,048,576 bytes each one appends.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) << 20);
}
BENCHMARK(BM_ByteArrayAddByte);

} // namespace dictionary_bench
