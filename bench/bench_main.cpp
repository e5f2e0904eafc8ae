// Benchmarks of the pixel work: whole-canvas edge drawing and reduction, band rendering, and PNG
// encoding, on a deterministic generated layout.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "convert/png_writer.h"
#include "render/canvas/canvas.h"
#include "render/downsample.h"
#include "render/line.h"
#include "render/wireframe.h"
#include "settings/render_settings.h"

namespace {

// Small triangles scattered over the unit square, as a mesh's UV islands give them.
std::vector<double> generate_triangles(std::size_t count) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> where(0.0, 1.0);
    std::uniform_real_distribution<double> offset(-0.01, 0.01);
    std::vector<double> uv;
    uv.reserve(count * 6);
    for (std::size_t t = 0; t < count; ++t) {
        const double cu = where(rng), cv = where(rng);
        for (int corner = 0; corner < 3; ++corner) {
            uv.push_back(cu + offset(rng));
            uv.push_back(cv + offset(rng));
        }
    }
    return uv;
}

void draw_all(std::uint8_t* pixels, int side, const std::vector<double>& uv) {
    const double scale = side - 1.0;
    for (std::size_t t = 0; t + 6 <= uv.size(); t += 6) {
        const double ax = uv[t] * scale, ay = uv[t + 1] * scale;
        const double bx = uv[t + 2] * scale, by = uv[t + 3] * scale;
        const double cx = uv[t + 4] * scale, cy = uv[t + 5] * scale;
        ostrel::draw_thick_line(pixels, side, side, ax, ay, bx, by);
        ostrel::draw_thick_line(pixels, side, side, bx, by, cx, cy);
        ostrel::draw_thick_line(pixels, side, side, cx, cy, ax, ay);
    }
}

// Draws 50,000 triangles on a canvas of side 1024 × factor; reports segments per second.
void BM_DrawTriangles(benchmark::State& state) {
    const int factor = static_cast<int>(state.range(0));
    ostrel::render_settings().supersample = factor;
    const int side = 1024 * factor;
    const std::vector<double> uv = generate_triangles(50000);
    ostrel::PixelBuffer canvas = ostrel::allocate_pixels(side, side);
    for (auto _ : state) {
        draw_all(canvas.get(), side, uv);
        benchmark::DoNotOptimize(canvas.get());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(uv.size() / 2));
    ostrel::render_settings().supersample = 1;
}
BENCHMARK(BM_DrawTriangles)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// Reduces a drawn canvas of side 1024 × factor; reports input pixels per second.
void BM_Downsample(benchmark::State& state) {
    const int factor = static_cast<int>(state.range(0));
    ostrel::render_settings().supersample = factor;
    const int side = 1024 * factor;
    ostrel::PixelBuffer canvas = ostrel::allocate_pixels(side, side);
    draw_all(canvas.get(), side, generate_triangles(20000));
    for (auto _ : state) {
        ostrel::PixelBuffer out = ostrel::downsample_canvas(canvas.get(), side, side, factor);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(side) * side);
    ostrel::render_settings().supersample = 1;
}
BENCHMARK(BM_Downsample)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// Draws and reduces the same 50,000 triangles band by band, on one thread: the work that the
// tool's worker thread does while libpng encodes. Reports output pixels per second.
void BM_RenderBands(benchmark::State& state) {
    const int factor = static_cast<int>(state.range(0));
    ostrel::render_settings().supersample = factor;
    const std::vector<double> uv = generate_triangles(50000);
    const ostrel::WireframeStyle style = ostrel::wireframe_style(ostrel::render_settings());
    for (auto _ : state) {
        ostrel::WireframeRenderer renderer(uv.data(), uv.size() / 6, 1024, style);
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(renderer.output_rows_per_band()) *
                                       1024 * 4);
        for (int band = 0; band < renderer.band_count(); ++band) renderer.render_band(rows.data());
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
    ostrel::render_settings().supersample = 1;
}
BENCHMARK(BM_RenderBands)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// Encodes a 1024 × 1024 wireframe with libpng's defaults: the floor of any conversion.
void BM_EncodePng(benchmark::State& state) {
    const int side = 1024;
    ostrel::PixelBuffer canvas = ostrel::allocate_pixels(side, side);
    draw_all(canvas.get(), side, generate_triangles(20000));
    const char* path = "ostrel_bench_encode.png";
    for (auto _ : state) {
        if (!ostrel::write_png_image(canvas.get(), side, side, path)) {
            state.SkipWithError("the PNG could not be written");
            break;
        }
    }
    std::remove(path);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(side) * side);
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

}  // namespace
