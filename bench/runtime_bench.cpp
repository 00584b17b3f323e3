// What a host pays per object and per late-bound call: creation through the registry and a loaded server,
// creation of a frame the way every delivery makes one, and IDispatch::Invoke of a method by DISPID.
#include <benchmark/benchmark.h>

#include "tests/support/com_host.h"
#include "tolvex3/tolvex3.h"
#include "tolvex3/uncompressed_frame.h"

namespace {

using tolvex3::com_ptr;

struct registered_servers {
    tolvex::test::apartment apartment;
    tolvex::test::temporary_registry registry;
    registered_servers() {
        TolvexRegisterServer(tolvex::test::component_library_path().c_str());
        TolvexRegisterServer(tolvex::test::frame_library_path().c_str());
    }
};

void create_component(benchmark::State& state) {
    registered_servers servers;
    for (auto _ : state) {
        com_ptr<ITolvex3> object;
        CoCreateInstance(CLSID_Tolvex3, nullptr, CLSCTX_INPROC_SERVER, IID_ITolvex3, object.put_void());
        benchmark::DoNotOptimize(object.get());
    }
}
BENCHMARK(create_component);

void create_frame(benchmark::State& state) {
    registered_servers servers;
    for (auto _ : state) {
        com_ptr<IUncompressedFrame> frame;
        CoCreateInstance(CLSID_UncompressedFrame, nullptr, CLSCTX_ALL_SERVERS, IID_IUncompressedFrame,
                         frame.put_void());
        frame->AllocateBuffer(64);
        benchmark::DoNotOptimize(frame.get());
    }
}
BENCHMARK(create_frame);

void invoke_by_dispid(benchmark::State& state) {
    registered_servers servers;
    com_ptr<ITolvex3Metadata> metadata;
    CoCreateInstance(CLSID_Tolvex3, nullptr, CLSCTX_INPROC_SERVER, IID_ITolvex3Metadata, metadata.put_void());
    VARIANT index{};
    index.vt = VT_I4;
    DISPPARAMS params{&index, nullptr, 1, 0};
    for (auto _ : state) {
        VARIANT result{};
        metadata->Invoke(2, IID_NULL, 1033, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.ulVal);
    }
}
BENCHMARK(invoke_by_dispid);

} // namespace
