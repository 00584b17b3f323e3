// Connection points for objects that offer outgoing interfaces: sinks are accepted, counted and released, and
// enumerated on request. The objects built on this fire nothing; hosts may still connect and disconnect.
#pragma once

#include <utility>
#include <vector>

#include "tolvex3/unknown.h"

namespace tolvex::com {

// A connection point embedded in its container: it shares the container's lifetime, so its AddRef and Release
// are the container's, and it keeps a reference to every connected sink until it is disconnected or destroyed.
class connection_point final : public IConnectionPoint {
  public:
    connection_point(IConnectionPointContainer& container, const IID& outgoing);
    ~connection_point();
    connection_point(const connection_point&) = delete;
    connection_point& operator=(const connection_point&) = delete;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetConnectionInterface(IID* out) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections** out) override;

    size_t connection_count() const { return sinks_.size(); }

  private:
    IConnectionPointContainer& container_;
    IID outgoing_;
    std::vector<std::pair<DWORD, IUnknown*>> sinks_;
    DWORD next_cookie_ = 1;
};

// An enumerator over the given connection points, holding a reference to each.
HRESULT enumerate_connection_points(IConnectionPoint* const* points, size_t count, IEnumConnectionPoints** out);

} // namespace tolvex::com
