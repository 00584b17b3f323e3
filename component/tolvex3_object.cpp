// Identity, lifetime and aggregation of CTolvex3, with its connection points, error-info support and class info.
// Every interface shares one reference count; when aggregated the outer object owns identity and count.
#include "component/tolvex3_object.h"

#include <new>

#include "component/registration/type_library.h"
#include "component/server.h"

namespace tolvex {

// Creates the component object, answers interface queries and destroys it when its own count
// reaches zero. Calls on the public interfaces go to controlling_, which is the outer object or,
// standing alone, inner_; inner_ alone touches references_. The count starts at 0, so create must
// take a reference before it queries. The outer pointer is stored without AddRef, since a counted
// reference back to the owner would form a cycle.
CTolvex3::CTolvex3(IUnknown* outer)
    : com::dual_interface<ITolvex3>(itolvex3_description), com::dual_interface<ITolvex3Metadata>(
                                                               itolvex3_metadata_description),
      com::dual_interface<ITolvex3Thumbnail>(itolvex3_thumbnail_description), inner_(*this),
      controlling_(outer ? outer : &inner_), events_point_(*this, DIID__ITolvex3Events),
      property_notify_point_(*this, IID_IPropertyNotifySink) {
    server_object_created();
}

// Reached only through inner_unknown::Release, as the destructor is private.
CTolvex3::~CTolvex3() {
    processor.close_file();
    if (rendered_image_)
        rendered_image_->Release();
    server_object_destroyed();
}

// Standing alone, a successful call takes the count 0, 1, 2, 1 and the caller keeps the last
// reference. A refused iid gives 0, 1, 0 and the object is deleted.
HRESULT CTolvex3::create(IUnknown* outer, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // An outer object needs the non-delegating unknown to control this one's lifetime; any other
    // interface would send its reference counting back to the outer object.
    if (outer && iid != IID_IUnknown)
        return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) CTolvex3(outer);
    if (!object)
        return E_OUTOFMEMORY;
    // Holds the object across the query, which either adds the caller's reference or leaves it to be destroyed.
    object->inner_.AddRef();
    HRESULT result = object->inner_.QueryInterface(iid, out);
    object->inner_.Release();
    return result;
}

// Goes straight to query, because passing through controlling_ would send an aggregate's question
// back to the outer object.
HRESULT CTolvex3::inner_unknown::QueryInterface(REFIID iid, void** out) {
    return owner_.query(iid, out);
}

ULONG CTolvex3::inner_unknown::AddRef() {
    return ++owner_.references_;
}

ULONG CTolvex3::inner_unknown::Release() {
    // The result is kept in a local because deleting owner_ also destroys this inner_unknown.
    ULONG left = --owner_.references_;
    if (left == 0)
        delete &owner_;
    return left;
}

HRESULT CTolvex3::query(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    IUnknown* found = nullptr;
    // Each cast names one base, since IUnknown is inherited several times and a direct conversion
    // would be ambiguous. IDispatch has the same problem and is settled in favour of ITolvex3, the
    // default interface.
    if (iid == IID_IUnknown)
        found = &inner_;
    else if (iid == IID_ITolvex3 || iid == IID_IDispatch)
        found = static_cast<ITolvex3*>(this);
    else if (iid == IID_ITolvex3Metadata)
        found = static_cast<ITolvex3Metadata*>(this);
    else if (iid == IID_ITolvex3Thumbnail)
        found = static_cast<ITolvex3Thumbnail*>(this);
    else if (iid == IID_IConnectionPointContainer)
        found = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_ISupportErrorInfo)
        found = static_cast<ISupportErrorInfo*>(this);
    else if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2)
        found = static_cast<IProvideClassInfo2*>(this);
    *out = found;
    if (!found)
        return E_NOINTERFACE;
    // Counts through the pointer being returned: inner_ raises this object's count, the others
    // raise the controlling unknown's.
    found->AddRef();
    return S_OK;
}

HRESULT CTolvex3::EnumConnectionPoints(IEnumConnectionPoints** out) {
    IConnectionPoint* points[] = {&events_point_, &property_notify_point_};
    return com::enumerate_connection_points(points, 2, out);
}

HRESULT CTolvex3::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == DIID__ITolvex3Events)
        *out = &events_point_;
    else if (iid == IID_IPropertyNotifySink)
        *out = &property_notify_point_;
    else
        return CONNECT_E_NOCONNECTION;
    (*out)->AddRef();
    return S_OK;
}

HRESULT CTolvex3::InterfaceSupportsErrorInfo(REFIID iid) {
    return iid == IID_ITolvex3 ? S_OK : S_FALSE;
}

HRESULT CTolvex3::GetClassInfo(ITypeInfo** out) {
    return com::create_type_info(tolvex3_class_description, static_cast<ITolvex3*>(this), out);
}

HRESULT CTolvex3::GetGUID(DWORD kind, GUID* out) {
    if (!out)
        return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID)
        return E_INVALIDARG;
    *out = DIID__ITolvex3Events;
    return S_OK;
}

} // namespace tolvex
