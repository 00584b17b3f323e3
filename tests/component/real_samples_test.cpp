// Real camera files (headers with their image data cut away, complete Kodak files, crafted damaged ones) opened
// through the component: every open ends with S_OK or one of the component's own codes other than "Unexpected
// error", its error info saying what the engine session says of the file, and the metadata interface lists
// what it found. Skips when the sample folder is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "component/tolvex3_object.h"
#include "engine/core/session.h"
#include "tests/support/com_host.h"

namespace tolvex {
namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;

// What the session says of the file: the open's status, or the decoding's.
status session_outcome(const std::string& path) {
    session s;
    const status opened = s.open_file(path);
    return opened.ok() ? s.decode() : opened;
}

TEST(RealSamples, EveryOpenEndsWithTheComponentsOwnCodesAndTheSessionsReason) {
    const std::filesystem::path samples(TOLVEX_SAMPLES_DIR);
    if (!std::filesystem::is_directory(samples / "exiftool"))
        GTEST_SKIP() << "no sample folder at " << samples;
    test::apartment apartment;
    com_ptr<ITolvex3> object;
    ASSERT_EQ(CTolvex3::create(nullptr, IID_ITolvex3, object.put_void()), S_OK);
    com_ptr<ITolvex3Metadata> metadata;
    ASSERT_EQ(object.query(IID_ITolvex3Metadata, metadata), S_OK);
    std::map<uint32_t, int> outcomes;
    for (const char* folder : {"exiftool", "real", "damaged"}) {
        if (!std::filesystem::is_directory(samples / folder))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(samples / folder)) {
            std::string name = entry.path().filename().string();
            if (name.ends_with(".json") || name.ends_with(".preview.jpg"))
                continue;
            SCOPED_TRACE(name);
            std::string path = entry.path().string();
            unique_bstr file(std::u16string(path.begin(), path.end()).c_str());

            HRESULT result = object->OpenFile(file.get());
            ++outcomes[static_cast<uint32_t>(result)];
            com_ptr<IErrorInfo> info;
            if (result == S_OK) {
                EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE);
            } else {
                uint32_t code = static_cast<uint32_t>(result);
                ASSERT_TRUE(code >= 0x80040302u && code <= 0x8004030Du) << std::hex << code;
                ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
                unique_bstr description;
                info->GetDescription(description.put());
                const std::string expected = session_outcome(path).message();
                EXPECT_EQ(description.str(), std::u16string(expected.begin(), expected.end()));
            }
            EXPECT_EQ(object->CloseFile(), S_OK);

            result = metadata->GetMetaData(file.get());
            ULONG count = 0;
            metadata->IFDCount(0, &count);
            EXPECT_TRUE(result == S_OK ? count > 0 : count == 0) << std::hex << result;
            GetErrorInfo(0, info.put());
            EXPECT_FALSE(static_cast<CTolvex3*>(object.get())->processor.file.engine());
        }
    }
    for (const auto& [code, files] : outcomes)
        std::printf("0x%08X: %d files\n", code, files);
}

} // namespace
} // namespace tolvex
