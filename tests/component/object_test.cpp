// CTolvex3 as a host sees it: one identity across its interfaces, exact reference counts (also inside an
// aggregate), connection points that accept sinks, error-info support, class info, and the simple methods.
#include "component/tolvex3_object.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "engine/core/memory.h"
#include "tests/support/camera_files.h"
#include "tests/support/com_host.h"

namespace tolvex {
namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;

// Returns a fresh object outside any aggregate, holding its single reference. The check is an
// EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value, so a
// failed creation is recorded and the test goes on.
com_ptr<ITolvex3> new_object() {
    com_ptr<ITolvex3> object;
    EXPECT_EQ(CTolvex3::create(nullptr, IID_ITolvex3, object.put_void()), S_OK);
    return object;
}

// The count an AddRef/Release pair observes.
ULONG references_of(IUnknown* p) {
    // The count is taken from Release, when the extra reference is gone again. With one owner it
    // goes 1, 2, 1 and the answer is 1.
    p->AddRef();
    return p->Release();
}

// Follows the COM identity rule: asking any interface for IUnknown must give the same pointer,
// whichever interface is asked. Each query must add exactly one reference to one shared count.
TEST(Tolvex3Object, HasOneIdentityAndOneCount) {
    auto object = new_object();
    EXPECT_EQ(references_of(object.get()), 1u);
    const IID* interfaces[] = {&IID_ITolvex3,          &IID_ITolvex3Metadata,  &IID_ITolvex3Thumbnail,
                               &IID_IDispatch,         &IID_ISupportErrorInfo, &IID_IConnectionPointContainer,
                               &IID_IProvideClassInfo, &IID_IProvideClassInfo2};
    com_ptr<IUnknown> identity;
    ASSERT_EQ(object.query(IID_IUnknown, identity), S_OK);
    for (const IID* iid : interfaces) {
        com_ptr<IUnknown> p, back;
        ASSERT_EQ(object.query(*iid, p), S_OK);
        // Three holders: object, identity and p. Both p and back end with the loop body, so every
        // round starts from two again.
        EXPECT_EQ(references_of(object.get()), 3u);
        ASSERT_EQ(p.query(IID_IUnknown, back), S_OK);
        EXPECT_EQ(back.get(), identity.get());
    }
    com_ptr<IDispatch> dispatch;
    object.query(IID_IDispatch, dispatch);
    // The metadata interface derives from IDispatch as well, so the object has more than one
    // IDispatch to offer. The one handed out must be the main interface's.
    EXPECT_EQ(static_cast<IUnknown*>(dispatch.get()), static_cast<IUnknown*>(object.get()));
    com_ptr<IUnknown> none;
    EXPECT_EQ(object.query(IID_IClassFactory, none), E_NOINTERFACE);
    EXPECT_FALSE(none);
    identity.reset();
    dispatch.reset();
    EXPECT_EQ(references_of(object.get()), 1u);
    // detach gives up the pointer without releasing it, so the last Release can be made by hand
    // and its result of zero checked.
    EXPECT_EQ(object.detach()->Release(), 0u);
}

// An outer object that owns an inner CTolvex3 and counts what the inner object's interfaces delegate to it.
struct outer_object final : IUnknown {
    // One reference stands for the test itself. The object lives on the stack, so its count is
    // only a number to compare and reaching zero would delete nothing.
    ULONG references = 1;
    int queries = 0;
    // Owns the inner object's own reference, which is released by hand at the end of the test.
    IUnknown* inner = nullptr;
    // Answers IUnknown with itself, which makes it the identity of the whole aggregate, and passes
    // other requests to the inner unknown. Interfaces obtained that way add their reference here,
    // not on the inner object.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        ++queries;
        if (iid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
};

// Checks both sides of aggregation: interfaces of the inner object count on the outer one, while
// the inner unknown keeps a separate count that decides the inner object's life.
TEST(Tolvex3Object, JoinsAnAggregateAndDelegatesToItsOwner) {
    outer_object outer;
    void* out = nullptr;
    // An aggregated object may be created only by asking for IUnknown, since the owner needs the
    // inner unknown that does not delegate. Other requests fail and clear the out pointer.
    EXPECT_EQ(CTolvex3::create(&outer, IID_ITolvex3, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(CTolvex3::create(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    // The inner object keeps its owner's pointer without a reference. Counting it would form a
    // cycle that keeps both alive.
    EXPECT_EQ(outer.references, 1u);

    // Through the outer object, every interface of the inner one; each reference counts on the outer object.
    com_ptr<ITolvex3> main;
    ASSERT_EQ(outer.QueryInterface(IID_ITolvex3, main.put_void()), S_OK);
    EXPECT_EQ(outer.references, 2u);
    com_ptr<IUnknown> identity;
    ASSERT_EQ(main.query(IID_IUnknown, identity), S_OK);
    // Although the query starts at an inner interface, it must end at the outer object.
    EXPECT_EQ(identity.get(), &outer);
    EXPECT_EQ(outer.references, 3u);
    com_ptr<ITolvex3Metadata> metadata;
    ASSERT_EQ(main.query(IID_ITolvex3Metadata, metadata), S_OK);
    EXPECT_EQ(outer.references, 4u);
    EXPECT_EQ(main->CloseFile(), S_OK);
    // These references have to go before the inner object does, because they point into it. The
    // outer count then returns to the test's single reference.
    identity.reset();
    metadata.reset();
    main.reset();
    EXPECT_EQ(outer.references, 1u);

    // The inner unknown answers for itself and ends the inner object's life.
    com_ptr<IUnknown> own;
    ASSERT_EQ(outer.inner->QueryInterface(IID_IUnknown, own.put_void()), S_OK);
    // Here the inner unknown must return itself, not the outer object, otherwise the owner would
    // have no handle on the inner lifetime.
    EXPECT_EQ(own.get(), outer.inner);
    own.reset();
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(outer.references, 1u);
}

// A sink on the stack that counts references without deleting itself. It accepts IUnknown and
// IPropertyNotifySink alone, which is what makes the events connection point refuse it.
struct notify_sink final : IPropertyNotifySink {
    ULONG references = 1;
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_IPropertyNotifySink) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    HRESULT OnChanged(DISPID) override { return S_OK; }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
};

TEST(Tolvex3Object, OffersTwoConnectionPointsThatHoldTheirSinks) {
    auto object = new_object();
    com_ptr<IConnectionPointContainer> container;
    ASSERT_EQ(object.query(IID_IConnectionPointContainer, container), S_OK);

    com_ptr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
    // Three slots for two points: asking for more than there are makes Next return S_FALSE and
    // report in fetched how many it filled.
    IConnectionPoint* found[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(points->Next(3, found, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    IID first{}, second{};
    found[0]->GetConnectionInterface(&first);
    found[1]->GetConnectionInterface(&second);
    EXPECT_EQ(first, DIID__ITolvex3Events);
    EXPECT_EQ(second, IID_IPropertyNotifySink);
    // Next hands out a reference with each raw pointer. Left unreleased, these would keep the
    // object alive past the lifetime checks below.
    found[0]->Release();
    found[1]->Release();
    points.reset();

    com_ptr<IConnectionPoint> events, notify, missing;
    ASSERT_EQ(container->FindConnectionPoint(DIID__ITolvex3Events, events.put()), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, notify.put()), S_OK);
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, missing.put()), CONNECT_E_NOCONNECTION);
    com_ptr<IConnectionPointContainer> back;
    ASSERT_EQ(notify->GetConnectionPointContainer(back.put()), S_OK);
    EXPECT_EQ(back.get(), container.get());
    // Dropped early for the same reason: at the end notify must be the last holder of the object.
    back.reset();

    notify_sink sink;
    DWORD cookie = 0;
    // Advise asks the sink for the connection point's own interface. The sink does not know the
    // events interface, so the connection is refused.
    EXPECT_EQ(events->Advise(&sink, &cookie), CONNECT_E_CANNOTCONNECT);
    ASSERT_EQ(notify->Advise(&sink, &cookie), S_OK);
    // One reference is the test's, the other belongs to the connection.
    EXPECT_EQ(sink.references, 2u);
    com_ptr<IEnumConnections> connections;
    ASSERT_EQ(notify->EnumConnections(connections.put()), S_OK);
    CONNECTDATA data{};
    ASSERT_EQ(connections->Next(1, &data, nullptr), S_OK);
    EXPECT_EQ(data.dwCookie, cookie);
    // The enumerator adds a reference for the caller. Without this Release the count after
    // Unadvise would be 2 instead of 1.
    data.pUnk->Release();
    connections.reset();
    EXPECT_EQ(notify->Unadvise(cookie + 1), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(notify->Unadvise(cookie), S_OK);
    EXPECT_EQ(sink.references, 1u);

    // A sink still connected when the object goes is released with it; the connection point kept it alive.
    ASSERT_EQ(notify->Advise(&sink, &cookie), S_OK);
    // From here on only notify still refers to the object, and the sink must stay connected.
    container.reset();
    events.reset();
    object.reset();
    EXPECT_EQ(sink.references, 2u);
    // This last release destroys the object and with it the connection. It has to be explicit:
    // sink is declared after notify and so is destroyed before it, and a late release would reach
    // a dead sink.
    notify.reset();
    EXPECT_EQ(sink.references, 1u);
}

// The answer covers the main interface alone, although failed calls on the metadata and thumbnail
// interfaces publish error info too, as the test of failed opens shows.
TEST(Tolvex3Object, SupportsErrorInfoOnTheMainInterfaceOnly) {
    auto object = new_object();
    com_ptr<ISupportErrorInfo> support;
    ASSERT_EQ(object.query(IID_ISupportErrorInfo, support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITolvex3), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITolvex3Metadata), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITolvex3Thumbnail), S_FALSE);
}

TEST(Tolvex3Object, DescribesItsClassThroughTheTypeLibrary) {
    auto object = new_object();
    com_ptr<IProvideClassInfo2> class_info;
    ASSERT_EQ(object.query(IID_IProvideClassInfo2, class_info), S_OK);
    GUID source{};
    ASSERT_EQ(class_info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, DIID__ITolvex3Events);
    // Kind 2 is not the default source kind and must be rejected.
    EXPECT_EQ(class_info->GetGUID(2, &source), E_INVALIDARG);

    com_ptr<ITypeInfo> coclass;
    ASSERT_EQ(class_info->GetClassInfo(coclass.put()), S_OK);
    unique_bstr name, doc;
    // MEMBERID_NIL asks for the documentation of the type itself instead of one of its members.
    coclass->GetDocumentation(MEMBERID_NIL, name.put(), doc.put(), nullptr, nullptr);
    EXPECT_EQ(doc.str(), u"Tolvex3 Class");
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, CLSID_Tolvex3);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_EQ(attr->lcid, 1033u);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    ASSERT_EQ(attr->cImplTypes, 4);
    // The attributes belong to the type info and must be given back to it before it is released.
    coclass->ReleaseTypeAttr(attr);

    const char16_t* members[] = {u"ITolvex3", u"ITolvex3Metadata", u"ITolvex3Thumbnail", u"_ITolvex3Events"};
    // Runs parallel to members, index by index. The default flag appears twice because a class has
    // one default interface it implements and one default source it calls out through.
    const INT flags[] = {IMPLTYPEFLAG_FDEFAULT, 0, 0, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE};
    for (UINT i = 0; i < 4; ++i) {
        // A class entry gives only a reference number, which the type info then resolves to the
        // member's own type info.
        HREFTYPE reference = 0;
        ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &reference), S_OK);
        com_ptr<ITypeInfo> member;
        ASSERT_EQ(coclass->GetRefTypeInfo(reference, member.put()), S_OK);
        member->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
        EXPECT_EQ(name.str(), members[i]);
        // Starts at -1 so that an expected 0 proves the call wrote a value.
        INT f = -1;
        coclass->GetImplTypeFlags(i, &f);
        EXPECT_EQ(f, flags[i]);
    }
    com_ptr<IDispatch> dispatch;
    object.query(IID_IDispatch, dispatch);
    com_ptr<ITypeInfo> main;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 1033, main.put()), S_OK);
    struct method {
        MEMBERID id;
        const char16_t* name;
        const char16_t* help;
    } methods[] = {{1, u"OpenFile", u"method OpenFile"},
                   {3, u"CloseFile", u"method CloseFile"},
                   {9, u"RenderImage", u"method RenderImage"},
                   {101, u"GetAdditionalParam", u"method GetAdditionalParam"}};
    for (const auto& m : methods) {
        ASSERT_EQ(main->GetDocumentation(m.id, name.put(), doc.put(), nullptr, nullptr), S_OK);
        EXPECT_EQ(name.str(), m.name);
        EXPECT_EQ(doc.str(), m.help);
    }
    dispatch.reset();
    class_info.reset();
    // Type infos keep the object alive; releasing them ends it.
    EXPECT_EQ(references_of(object.get()), 3u);
    coclass.reset();
    main.reset();
    EXPECT_EQ(references_of(object.get()), 1u);
}

// Several of these methods succeed without doing anything, so the out values start with
// recognisable contents that show whether they were written.
TEST(Tolvex3Object, SimpleMethodsAnswerAndChangeNothing) {
    test::apartment apartment;
    auto object = new_object();
    EXPECT_EQ(object->CloseFile(), S_OK);
    EXPECT_EQ(object->CloseFile(), S_OK);

    unique_bstr name(u"AnyName");
    VARIANT value{};
    value.vt = VT_I4;
    value.lVal = 7;
    EXPECT_EQ(object->SetAdditionalParam(name.get(), value), S_OK);
    EXPECT_EQ(object->SetAdditionalParam(nullptr, value), S_OK);
    VARIANT out{};
    // The type and value differ from the 7 stored under the same name, so an unchanged 99 shows
    // that nothing was looked up or cleared.
    out.vt = VT_I2;
    out.iVal = 99;
    EXPECT_EQ(object->GetAdditionalParam(name.get(), &out), S_OK);
    EXPECT_EQ(out.vt, VT_I2);
    EXPECT_EQ(out.iVal, 99);

    // A marker that is compared but not followed. It must survive the call even though the call
    // reports success.
    BSTR untouched = reinterpret_cast<BSTR>(0x10);
    EXPECT_EQ(object->GetMetaData(&untouched), S_OK);
    EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x10));

    IUnknown* rendered = reinterpret_cast<IUnknown*>(0x10);
    EXPECT_EQ(object->RenderImage(&rendered), S_OK);
    // Unlike GetMetaData, this one does write its out pointer: it succeeds and hands back null.
    EXPECT_EQ(rendered, nullptr);
    EXPECT_EQ(object->RenderImage(nullptr), E_POINTER);
    EXPECT_EQ(object->GetXML(nullptr, 0), E_POINTER);
    EXPECT_EQ(object->ApplyXML(nullptr, 7), E_POINTER);

    IUnknown* frame = reinterpret_cast<IUnknown*>(0x10);
    // With no file open, the two image calls fail with different codes. The frame pointer is
    // cleared on failure, so the caller has nothing to release.
    EXPECT_EQ(object->GetThumbnailImage(&frame), TOLVEX_E_LOAD_THUMBNAIL);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(object->GetThumbnailImage(nullptr), E_POINTER);
    EXPECT_EQ(object->GetPreviewImage(&frame), TOLVEX_E_FILE_NOT_OPENED);
    com_ptr<IErrorInfo> info;
    // The waiting info is from the latest reported failure, here GetPreviewImage, not from the
    // thumbnail call before it.
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    unique_bstr description;
    info->GetDescription(description.put());
    EXPECT_EQ(description.str(), u"File not opened");
}

// Runs every failure on the same object, so each case also shows that the one before left it
// usable. After each one the engine must be gone and the error info must name the interface that
// was called.
TEST(Tolvex3Object, FailedOpensEndClosedWithTheirErrorInfo) {
    test::apartment apartment;
    test::temporary_registry scratch;
    auto object = new_object();
    com_ptr<ITolvex3Metadata> metadata;
    com_ptr<ITolvex3Thumbnail> thumbnail;
    object.query(IID_ITolvex3Metadata, metadata);
    object.query(IID_ITolvex3Thumbnail, thumbnail);
    auto* self = static_cast<CTolvex3*>(object.get());
    unique_bstr missing(u"/nonexistent/file.cr2");
    // Writes a file into the scratch folder and returns its path as a BSTR. The path is widened
    // one char at a time, which is right for plain ASCII names only.
    auto written = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::string path = scratch.folder() + "/" + name;
        test::write_file(path, bytes);
        return unique_bstr(std::u16string(path.begin(), path.end()).c_str());
    };
    unique_bstr plain_jpeg = written("plain.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xD9});
    unique_bstr named_jpeg = written("named.jpg", test::exif_jpeg_file("Canon", "Canon PowerShot G9"));
    // The probe that names this size's camera allocates two rows: the allocation after the engine's.
    unique_bstr probed = written("kai.raw", std::vector<uint8_t>(614400, 0));
    // The setting returns to 0 before the result is handed back, so the failure does not stay
    // armed for the checks and cases that follow.
    auto open_failing_second_allocation = [&] {
        inject_allocation_failure(2);
        HRESULT result = object->OpenFile(probed.get());
        inject_allocation_failure(0);
        return result;
    };

    // The two JPEG rows share a message but not a code: without a camera name the format is
    // unsupported, with one in the EXIF data the file cannot be decoded.
    struct case_ {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT code;
        const IID* iid;
        const char16_t* message;
    } cases[] = {
        {"OpenFile of a missing file", [&] { return object->OpenFile(missing.get()); }, TOLVEX_E_OPEN_FILE,
         &IID_ITolvex3, u"Open file error: no such file"},
        {"OpenFile of null", [&] { return object->OpenFile(nullptr); }, TOLVEX_E_OPEN_FILE, &IID_ITolvex3,
         u"Open file error"},
        {"OpenFile of a picture naming no camera", [&] { return object->OpenFile(plain_jpeg.get()); },
         TOLVEX_E_UNSUPPORTED_FORMAT, &IID_ITolvex3, u"Not a camera raw file: a JPEG picture"},
        {"OpenFile of a picture whose EXIF names a camera", [&] { return object->OpenFile(named_jpeg.get()); },
         TOLVEX_E_CANNOT_DECODE, &IID_ITolvex3, u"Not a camera raw file: a JPEG picture"},
        {"OpenFile whose identification runs out of memory", open_failing_second_allocation,
         TOLVEX_E_INTERNAL_EXCEPTION, &IID_ITolvex3, u"Tolvex3 internal exception"},
        {"GetMetaData of a missing file", [&] { return metadata->GetMetaData(missing.get()); }, TOLVEX_E_OPEN_FILE,
         &IID_ITolvex3Metadata, u"Open file error: no such file"},
        {"LoadThumbnail of a missing file",
         [&] {
             IUnknown* frame = nullptr;
             return thumbnail->LoadThumbnail(missing.get(), &frame);
         },
         TOLVEX_E_OPEN_FILE, &IID_ITolvex3Thumbnail, u"Open file error: no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.code);
        EXPECT_FALSE(self->processor.file.engine());
        com_ptr<IErrorInfo> info;
        // Fetching the info also removes it, so each row sees what its own call published.
        ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
        GUID id{};
        info->GetGUID(&id);
        EXPECT_EQ(id, *c.iid);
        unique_bstr description;
        info->GetDescription(description.put());
        EXPECT_EQ(description.str(), c.message);
    }
    // The 9 shows that the count is really written: after the failed GetMetaData the list is
    // empty, and asking for its size still succeeds.
    ULONG count = 9;
    EXPECT_EQ(metadata->IFDCount(0, &count), S_OK);
    EXPECT_EQ(count, 0u);
    // The null out pointer is reported ahead of the missing file, so the answer is E_POINTER and
    // not an open error.
    EXPECT_EQ(thumbnail->LoadThumbnail(missing.get(), nullptr), E_POINTER);
}

// Sets the list directly on the object, so the accessors are tested without parsing a file.
TEST(Tolvex3Object, MetadataAccessorsAnswerByIndex) {
    auto object = new_object();
    com_ptr<ITolvex3Metadata> metadata;
    object.query(IID_ITolvex3Metadata, metadata);
    ULONG flags = 0;
    EXPECT_EQ(metadata->GetFlags(0, &flags), S_FALSE);
    EXPECT_EQ(flags, 0x4949u);

    auto* self = static_cast<CTolvex3*>(object.get());
    // Each record is tag, base, offset. Index 1 therefore answers tag 37500, base 12 and offset
    // 900.
    self->metadata_ifds = {{0, 0, 8}, {37500, 12, 900}};
    ULONG count = 0, offset = 1, base = 1;
    USHORT tag = 0;
    // The argument 123 has no effect on the count.
    EXPECT_EQ(metadata->IFDCount(123, &count), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(metadata->IFDTag(1, &tag), S_OK);
    EXPECT_EQ(tag, 37500);
    EXPECT_EQ(metadata->IFDOffset(1, &offset), S_OK);
    EXPECT_EQ(offset, 900u);
    EXPECT_EQ(metadata->BaseOffset(1, &base), S_OK);
    EXPECT_EQ(base, 12u);
    // Index 2 is the first past the end. A failed tag lookup yields 0xFFFF because 0 is a real tag
    // here, held by the first record, while offsets and bases fall back to 0.
    EXPECT_EQ(metadata->IFDTag(2, &tag), E_INVALIDARG);
    EXPECT_EQ(tag, 0xFFFF);
    EXPECT_EQ(metadata->IFDOffset(2, &offset), E_INVALIDARG);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(metadata->BaseOffset(5, &base), E_INVALIDARG);
    EXPECT_EQ(base, 0u);
    // Index 0 is valid, so the null pointer alone causes each of these errors.
    EXPECT_EQ(metadata->IFDCount(0, nullptr), E_POINTER);
    EXPECT_EQ(metadata->IFDTag(0, nullptr), E_POINTER);
    EXPECT_EQ(metadata->IFDOffset(0, nullptr), E_POINTER);
    EXPECT_EQ(metadata->BaseOffset(0, nullptr), E_POINTER);
    EXPECT_EQ(metadata->GetFlags(0, nullptr), E_POINTER);
    // The same call answers S_FALSE while the flags are 0x4949 and S_OK once they are 0x4D4D.
    self->metadata_flags = 0x4D4D;
    EXPECT_EQ(metadata->GetFlags(0, &flags), S_OK);
    EXPECT_EQ(flags, 0x4D4Du);
}

// Four threads each open the same file 50 times with their own object. Error info is kept per
// thread, so each must find its own after every failure.
TEST(Tolvex3Object, ObjectsOnSeparateThreadsDoNotInterfere) {
    test::temporary_registry scratch;
    std::string plain = scratch.folder() + "/photo.jpg";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // worker starts. The space after \xE0 ends the escape, which would otherwise take in any hex
    // digit that followed.
    std::ofstream(plain) << "\xFF\xD8\xFF\xE0 nothing to identify";
    unique_bstr existing(std::u16string(plain.begin(), plain.end()).c_str());
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            // COM is set up per thread, so each worker needs its own apartment, declared ahead of
            // the object so that it outlives it.
            test::apartment apartment;
            auto object = new_object();
            for (int i = 0; i < 50; ++i) {
                EXPECT_EQ(object->OpenFile(existing.get()), TOLVEX_E_UNSUPPORTED_FORMAT);
                com_ptr<IErrorInfo> info;
                // A failed ASSERT returns from the lambda and ends this worker alone. The others
                // run on.
                ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
                unique_bstr description;
                info->GetDescription(description.put());
                EXPECT_EQ(description.str(), u"Not a camera raw file: a JPEG picture");
            }
        });
    // The workers use existing by reference and read the file in scratch, so they must finish
    // before those go. Destroying a thread that has not been joined would also end the process.
    for (auto& w : workers)
        w.join();
}

} // namespace
} // namespace tolvex
