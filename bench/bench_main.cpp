// Micro-benchmarks of the pixel work: band rendering against the whole-canvas reference, and
// PNG encoding, on a deterministic generated layout.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "read/layout_reader.h"
#include "layout_generator.h"
#include "render/band_renderer.h"
#include "support/png_block.h"
#include "support/reference_render.h"

namespace {

// The corners of the benchmark's realistic layout, read as the tool reads them.
std::vector<double> islands(int triangles) {
    std::string text = ostrel::bench::realistic_layout(1024, triangles, 12345);
    ostrel::Layout layout;
    std::FILE* stream = fmemopen(text.data(), text.size(), "r");
    if (stream != nullptr) {
        std::string err;
        ostrel::read_layout(stream, -1, &layout, &err);
        std::fclose(stream);
    }
    return layout.uv;
}

ostrel::RenderSettings at_factor(int factor) {
    ostrel::RenderSettings settings;
    settings.supersample = factor;
    return settings;
}

// Draws 50,000 triangles on one whole canvas of side 1024 × factor and reduces it: the plain
// way. Reports output pixels per second.
void BM_WholeCanvas(benchmark::State& state) {
    const ostrel::RenderSettings settings = at_factor(static_cast<int>(state.range(0)));
    const std::vector<double> uv = islands(50000);
    for (auto _ : state) {
        std::vector<std::uint8_t> image = ostrel::test::render_whole_canvas(uv, 1024, settings);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_WholeCanvas)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// Draws and reduces the same 50,000 triangles band by band, on one thread: the work that the
// tool's worker thread does while libpng encodes. Reports output pixels per second.
void BM_RenderBands(benchmark::State& state) {
    const ostrel::RenderSettings settings = at_factor(static_cast<int>(state.range(0)));
    const std::vector<double> uv = islands(50000);
    const ostrel::WireframeStyle style = ostrel::wireframe_style(settings);
    ostrel::CanvasPlacement placement;
    placement.width = placement.height = 1024;
    for (auto _ : state) {
        ostrel::WireframeRenderer renderer(uv.data(), uv.size() / 6, placement, style);
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(renderer.output_rows_per_band()) *
                                       1024 * 4);
        for (int band = 0; band < renderer.band_count(); ++band) renderer.render_band(rows.data());
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_RenderBands)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// Encodes a 1024 × 1024 wireframe with libpng's defaults: the floor of any conversion.
void BM_EncodePng(benchmark::State& state) {
    const int side = 1024;
    const std::vector<std::uint8_t> image =
        ostrel::test::render_in_bands(islands(20000), side, at_factor(1));
    const std::string path = "ostrel_bench_encode.png";
    for (auto _ : state) {
        std::string err;
        if (!ostrel::test::write_png_image(image.data(), side, side, path, &err)) {
            state.SkipWithError(err.c_str());
            break;
        }
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(side) * side);
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

}  // namespace
