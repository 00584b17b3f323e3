// For tests of the tolvex command: runs the built binary with a private registry file and a scratch folder,
// captures its streams and exit status, and reads the pictures it writes back into samples.
#pragma once

#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tests/support/byte_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/com_host.h"

namespace tolvex::test {

// Runs tolvex with arguments in folder; standard input reads the file input (by default, nothing).
inline run_result run_tolvex(const std::vector<std::string>& arguments, const std::string& folder,
                             const std::string& input = "/dev/null",
                             const std::vector<environment_change>& environment = {}) {
    return run_program(TOLVEX_BUILD_DIR "/cli/tolvex", arguments, folder, input, environment);
}

inline std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A picture read back: width x height pixels of channels samples each, row-major, top row first.
struct picture {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;
    uint32_t maxval = 255;
    std::vector<uint16_t> samples;

    // The caller keeps x below width and y below height. With three channels and a width of 4,
    // pixel (1, 2) starts at sample (2 * 4 + 1) * 3 = 27.
    const uint16_t* pixel(uint32_t x, uint32_t y) const {
        return &samples[(size_t{y} * width + x) * static_cast<size_t>(channels)];
    }
};

// PNG through libpng's own reader, as RGB or, when the file has alpha, RGBA.
inline std::optional<picture> read_png(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // The format is set before the buffer is sized, because PNG_IMAGE_SIZE counts the channels of
    // that format. Both formats deliver 8-bit samples, hence the fixed maxval of 255.
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr))
        return std::nullopt;
    picture p{image.width, image.height, alpha ? 4 : 3, 255, std::vector<uint16_t>(buffer.begin(), buffer.end())};
    return p;
}

// Binary PGM (P5), PPM (P6) and PAM (P7) with one- or two-byte samples.
inline std::optional<picture> read_netpbm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    in >> magic;
    picture p;
    if (magic == "P5" || magic == "P6") {
        in >> p.width >> p.height >> p.maxval;
        p.channels = magic == "P5" ? 1 : 3;
        in.get();
    } else if (magic == "P7") {
        // These words may come in any order; another word, such as TUPLTYPE, rejects the file.
        for (std::string word; in >> word && word != "ENDHDR";) {
            if (word == "WIDTH")
                in >> p.width;
            else if (word == "HEIGHT")
                in >> p.height;
            else if (word == "DEPTH")
                in >> p.channels;
            else if (word == "MAXVAL")
                in >> p.maxval;
            else
                return std::nullopt;
        }
        in.get();
    } else {
        return std::nullopt;
    }
    if (!in || p.channels <= 0 || p.maxval == 0 || p.maxval > 65535)
        return std::nullopt;
    const size_t count = size_t{p.width} * p.height * static_cast<size_t>(p.channels);
    const size_t width = p.maxval > 255 ? 2 : 1;
    const size_t start = static_cast<size_t>(in.tellg());
    // An exact match rejects both truncated files and trailing data. A 2 x 2 P6 picture with a
    // maxval of 1000 needs 2 * 2 * 3 * 2 = 24 bytes after the header.
    if (bytes.size() != start + count * width)
        return std::nullopt;
    p.samples.resize(count);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + start;
    // Two-byte samples come high byte first: the bytes 1, 2 give 258.
    for (size_t i = 0; i < count; ++i)
        p.samples[i] = width == 2 ? static_cast<uint16_t>(b[2 * i] << 8 | b[2 * i + 1]) : b[i];
    return p;
}

// JPEG through libjpeg into rgb (by reference: what changes after setjmp must not be this frame's own).
inline bool decode_jpeg_into(const std::string& bytes, std::vector<uint8_t>& rgb, uint32_t& width, uint32_t& height) {
    struct failure_exit {
        jpeg_error_mgr library;
        std::jmp_buf escape;
    } errors;
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<failure_exit*>(c->err)->escape, 1);
    };
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    width = cinfo.output_width;
    height = cinfo.output_height;
    rgb.resize(size_t{width} * height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb.data() + size_t{cinfo.output_scanline} * width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

inline std::optional<picture> read_jpeg(const std::string& bytes) {
    std::vector<uint8_t> rgb;
    uint32_t width = 0, height = 0;
    if (!decode_jpeg_into(bytes, rgb, width, height))
        return std::nullopt;
    return picture{width, height, 3, 255, std::vector<uint16_t>(rgb.begin(), rgb.end())};
}

// A TIFF file through libtiff's RGBA reader; only 8-bit RGB without alpha is accepted.
inline std::optional<picture> read_tiff(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return std::nullopt;
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    std::vector<uint32_t> rgba(size_t{width} * height);
    const bool read = samples == 3 && bits == 8 &&
                      TIFFReadRGBAImageOriented(tiff, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tiff);
    if (!read)
        return std::nullopt;
    picture p{width, height, 3, 255, {}};
    for (uint32_t v : rgba)
        for (uint32_t c : {TIFFGetR(v), TIFFGetG(v), TIFFGetB(v)})
            p.samples.push_back(static_cast<uint16_t>(c));
    return p;
}

// A 24-bit uncompressed BMP, read into RGB.
inline std::optional<picture> read_bmp(const std::string& bytes) {
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
        return v;
    };
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || le(2, 4) != bytes.size() || le(28, 2) != 24 ||
        le(30, 4) != 0)
        return std::nullopt;
    picture p{le(18, 4), le(22, 4), 3, 255, {}};
    // Rows are padded to a multiple of four bytes: a width of 5 has 15 bytes of pixels, and (15 +
    // 3) & ~3 makes 16.
    const size_t row = (size_t{p.width} * 3 + 3) & ~size_t{3}, start = le(10, 4);
    if (start + row * p.height != bytes.size())
        return std::nullopt;
    // The file holds the bottom row first and each pixel as blue, green, red; the row index and
    // the channel loop both run backwards to give top-down RGB.
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            for (int c = 2; c >= 0; --c)
                p.samples.push_back(static_cast<uint8_t>(bytes[start + (p.height - 1 - y) * row + x * 3 + c]));
    return p;
}

// Each test gets its own registry file (register and unregister write there; nothing else touches it) and
// a scratch folder, its working directory.
class command_test : public ::testing::Test {
  protected:
    run_result run(const std::vector<std::string>& arguments) { return run_tolvex(arguments, registry_.folder()); }
    // The same with text on standard input.
    run_result run_with_input(const std::vector<std::string>& arguments, const std::string& text) {
        write(".standard-input", std::vector<uint8_t>(text.begin(), text.end()));
        return run_tolvex(arguments, registry_.folder(), path(".standard-input"));
    }
    std::string path(const std::string& name) const { return registry_.folder() + "/" + name; }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        write_file(path(name), bytes);
        return name;
    }
    std::string contents(const std::string& name) const { return read_whole_file(path(name)); }
    bool exists(const std::string& name) const { return ::access(path(name).c_str(), F_OK) == 0; }

    temporary_registry registry_;
};

} // namespace tolvex::test
