// The component object CTolvex3: one per host document, owning the settings record, the processor and the
// metadata list. Apartment-threaded: every call comes from the creating thread, one at a time, so nothing locks.
#pragma once

#include <atomic>
#include <vector>

#include "component/processor.h"
#include "engine/core/engine.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "settings/raw_settings.h"
#include "tolvex3/tolvex3.h"

namespace tolvex {

class CTolvex3 final : public com::dual_interface<ITolvex3>,
                       public com::dual_interface<ITolvex3Metadata>,
                       public com::dual_interface<ITolvex3Thumbnail>,
                       public IConnectionPointContainer,
                       public ISupportErrorInfo,
                       public IProvideClassInfo2 {
  public:
    // A new object answering iid. With an outer object the new one joins its aggregate: then iid must be
    // IID_IUnknown and *out receives the inner, non-delegating unknown.
    static HRESULT create(IUnknown* outer, REFIID iid, void** out);

    // IUnknown of every interface: delegates to the controlling unknown (the outer object when aggregated).
    HRESULT QueryInterface(REFIID iid, void** out) override { return controlling_->QueryInterface(iid, out); }
    ULONG AddRef() override { return controlling_->AddRef(); }
    ULONG Release() override { return controlling_->Release(); }

    // ITolvex3
    HRESULT OpenFile(BSTR fileName) override;
    HRESULT CloseFile() override;
    HRESULT ApplyXML(BSTR bsSettingXML, LONG lMode) override;
    HRESULT GetXML(BSTR* bsSettingXML, LONG lMode) override;
    HRESULT GetMetaData(BSTR* bsMetaDataXML) override;
    HRESULT GetPreviewImage(IUnknown** piUncFrame) override;
    HRESULT GetThumbnailImage(IUnknown** piUncFrame) override;
    HRESULT RenderImage(IUnknown** piUncFrame) override;
    HRESULT SetAdditionalParam(BSTR ParamName, VARIANT ParamValue) override;
    HRESULT GetAdditionalParam(BSTR ParamName, VARIANT* ParamValue) override;

    // ITolvex3Metadata
    HRESULT GetMetaData(BSTR fileName) override;
    HRESULT IFDCount(ULONG dwReserved, ULONG* dwCount) override;
    HRESULT IFDTag(ULONG dwReserved, USHORT* dwTag) override;
    HRESULT IFDOffset(ULONG dwIndex, ULONG* dwOffset) override;
    HRESULT BaseOffset(ULONG dwIndex, ULONG* dwOffset) override;
    HRESULT GetFlags(ULONG dwReserved, ULONG* dwFlags) override;

    // ITolvex3Thumbnail
    HRESULT LoadThumbnail(BSTR fileName, IUnknown** piUncFrame) override;

    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

    // IProvideClassInfo2
    HRESULT GetClassInfo(ITypeInfo** out) override;
    HRESULT GetGUID(DWORD kind, GUID* out) override;

    CRawSettings settings;
    CRawProcessor processor;
    std::vector<ifd_record> metadata_ifds;
    uint32_t metadata_flags = 0;
    // The share of the last delivered thumbnail's picture that its file held.
    double thumbnail_present = 1;

  private:
    // The object's own IUnknown: identity, reference count and lifetime.
    class inner_unknown final : public IUnknown {
      public:
        explicit inner_unknown(CTolvex3& owner) : owner_(owner) {}
        HRESULT QueryInterface(REFIID iid, void** out) override;
        ULONG AddRef() override;
        ULONG Release() override;

      private:
        CTolvex3& owner_;
    };

    explicit CTolvex3(IUnknown* outer);
    ~CTolvex3();
    HRESULT query(REFIID iid, void** out);

    inner_unknown inner_;
    IUnknown* controlling_;
    std::atomic<ULONG> references_{0};
    com::connection_point events_point_;
    com::connection_point property_notify_point_;
    // What RenderImage hands out; nothing in the system ever sets it.
    IUnknown* rendered_image_ = nullptr;
};

} // namespace tolvex
