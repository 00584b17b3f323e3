// The command over real camera files whose image data was cut away: info --engine reports every file with the
// component's own result and the matching exit status, info --json agrees with the readings made beside the
// files, and a batch over all of them accounts for each file. Skips when the sample folder is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/cli/command_runner.h"

namespace tolvex {
namespace {

std::vector<std::string> sample_files() {
    std::vector<std::string> files;
    std::filesystem::path folder = std::filesystem::path(TOLVEX_SAMPLES_DIR) / "exiftool";
    if (!std::filesystem::is_directory(folder))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (!name.ends_with(".json") && !name.ends_with(".preview.jpg"))
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class RealSamples : public test::command_test {};

TEST_F(RealSamples, InfoReportsEveryFileWithItsResult) {
    const std::vector<std::string> files = sample_files();
    if (files.empty())
        GTEST_SKIP() << "no sample folder in " << TOLVEX_SAMPLES_DIR;
    const std::map<std::string, int> status_of = {
        {"0x00000000", 0}, {"0x80040302", 3}, {"0x80040304", 4}, {"0x80040305", 4}};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        auto r = run({"info", "--engine", "--json", file});
        nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << r.out;
        const std::string result = j["open_result"];
        ASSERT_EQ(result.rfind(result == "0x00000000" ? "0x0" : "0x800403", 0), 0u) << result;
        auto known = status_of.find(result);
        EXPECT_EQ(r.status, known == status_of.end() ? 5 : known->second);
        EXPECT_EQ(j["open_message"].is_null(), result == "0x00000000");
        EXPECT_TRUE(j.contains("make"));
    }
}

// The value of the reading's key named key in any group ("ExifIFD:ISO" for "ISO"), or null.
nlohmann::json reading_of(const nlohmann::json& reading, const std::string& key) {
    for (const auto& item : reading.items())
        if (item.key() == key || item.key().ends_with(":" + key))
            return item.value();
    return nullptr;
}

TEST_F(RealSamples, JsonAgreesWithTheReadingsBesideTheFiles) {
    const std::vector<std::string> files = sample_files();
    if (files.empty())
        GTEST_SKIP() << "no sample folder in " << TOLVEX_SAMPLES_DIR;
    std::vector<std::string> arguments = {"info", "--json"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    auto r = run(arguments);
    const nlohmann::json described = nlohmann::json::parse(r.out);
    ASSERT_EQ(described.size(), files.size());
    size_t compared = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const nlohmann::json& o = described[i];
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(o["SourceFile"], files[i]);
        // Files whose samples cannot be decoded are still described, with the reason as their error.
        EXPECT_TRUE(o.contains("Error") || o.contains("Make"));
        std::ifstream in(files[i] + ".exif.json");
        if (!o.contains("Make") || !in)
            continue;
        const nlohmann::json reading = nlohmann::json::parse(in)[0];
        // Times as the camera's clock wrote them (the reading may add a zone).
        const nlohmann::json date = reading_of(reading, "DateTimeOriginal");
        if (o.contains("DateTimeOriginal") && date.is_string()) {
            EXPECT_EQ(date.get<std::string>().substr(0, 19), o["DateTimeOriginal"]);
        }
        for (const char* key : {"ISO", "FocalLength"}) {
            const nlohmann::json value = reading_of(reading, key);
            if (o.contains(key) && value.is_number()) {
                EXPECT_NEAR(o[key].get<double>(), value.get<double>(), 0.01) << key;
            }
        }
        ++compared;
    }
    EXPECT_GT(compared, 5u);
}

TEST_F(RealSamples, BatchAccountsForEveryFile) {
    // Files whose names differ only in their extension would share a picture name: one of each, the raw
    // file rather than the camera's JPEG picture.
    std::vector<std::string> all = sample_files();
    std::stable_partition(all.begin(), all.end(), [](const std::string& f) { return !f.ends_with(".jpg"); });
    std::vector<std::string> files;
    std::map<std::string, bool> stems;
    for (const std::string& file : all)
        if (stems.emplace(std::filesystem::path(file).stem().string(), true).second)
            files.push_back(file);
    if (files.empty())
        GTEST_SKIP() << "no sample folder in " << TOLVEX_SAMPLES_DIR;
    std::vector<std::string> arguments = {"preview", "-j", "4", "-d", "out"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    auto r = run(arguments);
    ASSERT_GE(r.status, 0) << r.err;
    EXPECT_LE(r.status, 5) << r.err;
    size_t failures = 0;
    for (size_t at = 0; (at = r.err.find("\ntolvex preview: /", at)) != std::string::npos; ++at)
        ++failures;
    failures += r.err.rfind("tolvex preview: /", 0) == 0;
    size_t pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path("out")))
        pictures += test::read_png(test::read_whole_file(entry.path().string())).has_value();
    EXPECT_EQ(pictures + failures, files.size()) << r.err;
    EXPECT_NE(r.err.find(std::to_string(pictures) + " of " + std::to_string(files.size()) + " files previewed"),
              std::string::npos)
        << r.err;
}

} // namespace
} // namespace tolvex
