// Connection points and the two enumerators the container interfaces hand out. Enumerators take a snapshot and
// hold a reference to every element, so connecting or disconnecting meanwhile never invalidates them.
#include "platform/com/connection_point.h"

#include <new>

#include "platform/com/object.h"

namespace tolvex::com {

namespace {

// The two overloads give the enumerator one way to reach the counted object in either element
// type, an interface pointer or a CONNECTDATA.
IUnknown* unknown_of(IUnknown* p) {
    return p;
}
IUnknown* unknown_of(const CONNECTDATA& d) {
    return d.pUnk;
}

// Enumerator interface E over elements of type T (interface pointers or CONNECTDATA), each holding a reference.
template <class E, class T, const IID& Iid> class snapshot_enumerator final
    : public reference_counted<snapshot_enumerator<E, T, Iid>, E, Iid> {
  public:
    snapshot_enumerator(std::vector<T> items, size_t position) : items_(std::move(items)), position_(position) {
        // The vector holds plain pointers, so copying or moving it changes no count. The
        // references are taken here, once per element, and the destructor gives back the same
        // number.
        for (auto& item : items_)
            unknown_of(item)->AddRef();
    }
    ~snapshot_enumerator() {
        for (auto& item : items_)
            unknown_of(item)->Release();
    }

    HRESULT Next(ULONG count, T* out, ULONG* fetched) override {
        // fetched may be null only when at most one element is asked for, as the return code then
        // already tells whether it was delivered.
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        // With 3 items and position 2, a request for 2 delivers one, sets fetched to 1, moves the
        // position to 3 and returns S_FALSE. A request for 0 returns S_OK.
        ULONG n = 0;
        for (; n < count && position_ < items_.size(); ++n, ++position_) {
            out[n] = items_[position_];
            // This reference belongs to the caller and comes on top of the one the snapshot holds.
            unknown_of(out[n])->AddRef();
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        // The step is cut to what is left, so position_ never passes the end: with 5 items at
        // position 3, Skip(4) stops at 5 and returns S_FALSE.
        size_t left = items_.size() - position_;
        position_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    // The clone copies the snapshot, not the live connections, and starts at the current position;
    // its constructor takes its own references.
    HRESULT Clone(E** out) override {
        if (!out)
            return E_POINTER;
        *out = new (std::nothrow) snapshot_enumerator(items_, position_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

  private:
    std::vector<T> items_;
    size_t position_;
};

using connections_enumerator = snapshot_enumerator<IEnumConnections, CONNECTDATA, IID_IEnumConnections>;
using points_enumerator = snapshot_enumerator<IEnumConnectionPoints, IConnectionPoint*, IID_IEnumConnectionPoints>;

} // namespace

connection_point::connection_point(IConnectionPointContainer& container, const IID& outgoing)
    : container_(container), outgoing_(outgoing) {}

connection_point::~connection_point() {
    for (auto& sink : sinks_)
        sink.second->Release();
}

// Answers only for its own two interfaces and does not forward to the container, whose interfaces
// are reached through GetConnectionPointContainer.
HRESULT connection_point::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IConnectionPoint) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

ULONG connection_point::AddRef() {
    return container_.AddRef();
}

ULONG connection_point::Release() {
    return container_.Release();
}

HRESULT connection_point::GetConnectionInterface(IID* out) {
    if (!out)
        return E_POINTER;
    *out = outgoing_;
    return S_OK;
}

HRESULT connection_point::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out)
        return E_POINTER;
    container_.AddRef();
    *out = &container_;
    return S_OK;
}

HRESULT connection_point::Advise(IUnknown* sink, DWORD* cookie) {
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    // The sink is asked for the outgoing interface itself, and the reference QueryInterface
    // returns is the one kept in sinks_, so no further AddRef follows.
    IUnknown* typed = nullptr;
    if (FAILED(sink->QueryInterface(outgoing_, reinterpret_cast<void**>(&typed))) || !typed)
        return CONNECT_E_CANNOTCONNECT;
    sinks_.emplace_back(next_cookie_, typed);
    *cookie = next_cookie_++;
    return S_OK;
}

HRESULT connection_point::Unadvise(DWORD cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
        if (it->first == cookie) {
            // The entry is removed before the sink is released, because Release may run the sink's
            // destructor, which could call back into this point and must not find the list half
            // changed.
            IUnknown* sink = it->second;
            sinks_.erase(it);
            sink->Release();
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

HRESULT connection_point::EnumConnections(IEnumConnections** out) {
    if (!out)
        return E_POINTER;
    std::vector<CONNECTDATA> items;
    for (auto& sink : sinks_)
        items.push_back({sink.second, sink.first});
    *out = new (std::nothrow) connections_enumerator(std::move(items), 0);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Copies the pointers out of the array, so the caller's array need not outlive the call.
HRESULT enumerate_connection_points(IConnectionPoint* const* points, size_t count, IEnumConnectionPoints** out) {
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) points_enumerator(std::vector<IConnectionPoint*>(points, points + count), 0);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace tolvex::com
