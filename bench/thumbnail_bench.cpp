// What thumbnail delivery and the settings document cost a host: a camera-sized JPEG preview decoded,
// turned and written into a frame (as stored and turned a quarter), a P6 preview, and a GetXML/ApplyXML trip.
#include <benchmark/benchmark.h>

#include <string>

#include "component/thumbnail_delivery.h"
#include "platform/imaging/bitmap.h"
#include "settings/raw_settings_xml.h"
#include "tests/support/com_host.h"
#include "tests/support/frame_host.h"
#include "tests/support/jpeg_encoder.h"
#include "tolvex3/com_ptr.h"

namespace {

using namespace tolvex;

// A 1620 x 1080 colour preview, the size many cameras embed.
const std::vector<uint8_t>& camera_preview() {
    // Encoded on the first call and shared by the JPEG delivery, decoding and read-out benchmarks,
    // which fetch it before their loops so that the encoding is not timed. Three channels make
    // 1620 * 1080 * 3 = 5,248,800 bytes of pixels going in.
    static const std::vector<uint8_t> jpeg =
        test::encode_jpeg(test::distinct_pixels(1620, 1080, 3), 1620, 1080, test::jpeg_layout::colour, false, 90);
    return jpeg;
}

void deliver_jpeg(benchmark::State& state) {
    // Declared before the frame host, so it is destroyed after it, and the frames delivered in the
    // loop have gone out of scope by then too.
    test::apartment apartment;
    test::in_process_frames frames;
    const std::vector<uint8_t>& jpeg = camera_preview();
    // The argument registered with Arg: 0 for the preview as stored, 6 for the quarter turn.
    const int32_t orientation = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        // Scoped to the pass, so letting go of the delivered frame is part of the measured cost.
        tolvex3::com_ptr<IUnknown> frame;
        deliver_jpeg_thumbnail(jpeg.data(), static_cast<int32_t>(jpeg.size()), orientation, frame.put());
        benchmark::DoNotOptimize(frame.get());
    }
    state.SetItemsProcessed(state.iterations() * 1620 * 1080);
}
BENCHMARK(deliver_jpeg)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

void deliver_ppm(benchmark::State& state) {
    test::apartment apartment;
    test::in_process_frames frames;
    // A binary PPM header: magic, width and height, then a maximum of 255, which means one byte
    // per channel. One newline ends it and the pixels must follow at once, so the 15 header bytes
    // and 640 * 480 * 3 = 921,600 pixel bytes make 921,615.
    const std::string header = "P6\n640 480\n255\n";
    std::vector<uint8_t> ppm(header.begin(), header.end());
    const std::vector<uint8_t> rgb = test::distinct_pixels(640, 480, 3);
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    const int32_t orientation = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        tolvex3::com_ptr<IUnknown> frame;
        deliver_ppm_thumbnail(ppm.data(), static_cast<int32_t>(ppm.size()), orientation, frame.put());
        benchmark::DoNotOptimize(frame.get());
    }
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(deliver_ppm)->Arg(0)->Arg(6)->Unit(benchmark::kMicrosecond);

void settings_round_trip(benchmark::State& state) {
    CRawSettings settings;
    for (auto _ : state) {
        // A new string each pass, so the writer never starts with text or capacity left from the
        // pass before, and growing it is timed.
        std::string text;
        write_settings_xml(settings, text);
        // Applies the text to the object it was written from, so the next pass writes whatever
        // this one read back.
        apply_settings_xml(settings, text);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(settings_round_trip)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The decoder's share of a delivery, and the read-out's: turned pixels written as blue-green-red-alpha.
void decode_preview(benchmark::State& state) {
    const std::vector<uint8_t>& jpeg = camera_preview();
    for (auto _ : state) {
        // The picture is local to the pass, so freeing the decoded pixels is timed together with
        // decoding them.
        auto picture = imaging::decode_jpeg(jpeg.data(), jpeg.size(), uint64_t{1} << 30);
        benchmark::DoNotOptimize(&picture);
    }
}
BENCHMARK(decode_preview)->Unit(benchmark::kMillisecond);

void read_out_preview(benchmark::State& state) {
    const std::vector<uint8_t>& jpeg = camera_preview();
    auto picture = imaging::decode_jpeg(jpeg.data(), jpeg.size(), uint64_t{1} << 30);
    // The turn happens once, ahead of the loop, so the two arguments compare only copy_bgra on an
    // unturned and a turned picture.
    if (state.range(0))
        picture->turn(imaging::rotate_flip::rotate_90);
    // Sized after the turn, from the dimensions the picture reports then; the stride below uses
    // the same width, at four bytes a pixel. Either way round it is 1620 * 1080 * 4 = 6,998,400
    // bytes.
    std::vector<uint8_t> out(size_t{picture->width()} * picture->height() * 4);
    for (auto _ : state) {
        picture->copy_bgra(out.data(), size_t{picture->width()} * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1620 * 1080);
}
BENCHMARK(read_out_preview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
