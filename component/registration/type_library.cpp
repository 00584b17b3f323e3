// The type library, written out as the readable description it is. Each parameter list is checked against the
// interface's vtable signature when this file compiles, so the description cannot drift from the interfaces.
#include "component/registration/type_library.h"

#include "tolvex3/tolvex3.h"

namespace tolvex {

using com::dispatch_method;
using com::method_description;
using com::param_description;
using com::param_in;
using com::param_out;
using com::param_out_retval;

// Builds the component's type description as linked constant tables: parameter lists feed method
// rows, method rows feed interface descriptions, and the class description lists the interfaces,
// while interfaces and class point back to this library record. Nothing runs here. CTolvex3 hands
// the three incoming interface descriptions to its dispatch bases and the class description to
// GetClassInfo. The tables hold pointers to each other, so each must be defined before the one
// that refers to it. The extern declarations in the header give the six public records external
// linkage; without them these constexpr objects would be private to this translation unit.
constexpr com::library_description tolvex3_library = {
    &LIBID_Tolvex3Lib, "ZymTolvex3Lib", "ZymTolvex3 1.0 Type Library", 1, 0, 1033,
};

namespace {

// Marks an interface as callable both through its vtable and through IDispatch, with parameters
// limited to Automation types. The events interface passes 0 instead.
constexpr WORD dual_flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

// Shared by OpenFile and the metadata interface's GetMetaData, so a change here alters both.
constexpr param_description file_name[] = {{"fileName", VT_BSTR, param_in}};
constexpr param_description setting_xml_in[] = {{"bsSettingXML", VT_BSTR, param_in}, {"lMode", VT_I4, param_in}};
// An output parameter carries VT_BYREF on top of its base type: BSTR* becomes VT_BSTR | VT_BYREF,
// while ApplyXML's plain BSTR above has no such bit.
constexpr param_description setting_xml_out[] = {{"bsSettingXML", VT_BSTR | VT_BYREF, param_out},
                                                 {"lMode", VT_I4, param_in}};
constexpr param_description metadata_xml_out[] = {{"bsMetaDataXML", VT_BSTR | VT_BYREF, param_out}};
constexpr param_description frame_out[] = {{"piUncFrame", VT_UNKNOWN | VT_BYREF, param_out}};
constexpr param_description param_set[] = {{"ParamName", VT_BSTR, param_in}, {"ParamValue", VT_VARIANT, param_in}};
constexpr param_description param_get[] = {{"ParamName", VT_BSTR, param_in},
                                           {"ParamValue", VT_VARIANT | VT_BYREF, param_out}};

// The first argument of each row is the DISPID that late-bound callers invoke by. Clients may have
// stored these numbers, so existing ones must stay; 2 is unused and the parameter pair starts at
// 100.
constexpr method_description itolvex3_methods[] = {
    dispatch_method<&ITolvex3::OpenFile>(1, "OpenFile", "method OpenFile", file_name),
    dispatch_method<&ITolvex3::CloseFile>(3, "CloseFile", "method CloseFile"),
    dispatch_method<&ITolvex3::ApplyXML>(4, "ApplyXML", "method ApplyXML", setting_xml_in),
    dispatch_method<&ITolvex3::GetXML>(5, "GetXML", "method GetXML", setting_xml_out),
    dispatch_method<&ITolvex3::GetMetaData>(6, "GetMetaData", "method GetMetaData", metadata_xml_out),
    dispatch_method<&ITolvex3::GetPreviewImage>(7, "GetPreviewImage", "method GetPreviewImage", frame_out),
    dispatch_method<&ITolvex3::GetThumbnailImage>(8, "GetThumbnailImage", "method GetThumbnailImage", frame_out),
    dispatch_method<&ITolvex3::RenderImage>(9, "RenderImage", "method RenderImage", frame_out),
    dispatch_method<&ITolvex3::SetAdditionalParam>(100, "SetAdditionalParam", "method SetAdditionalParam", param_set),
    dispatch_method<&ITolvex3::GetAdditionalParam>(101, "GetAdditionalParam", "method GetAdditionalParam", param_get),
};

// The retval mark lets an Automation caller receive the last parameter as the call's result: a
// script passes only dwReserved and gets the count back.
constexpr param_description count_out[] = {{"dwReserved", VT_UI4, param_in},
                                           {"dwCount", VT_UI4 | VT_BYREF, param_out_retval}};
// The tag is a USHORT, hence VT_UI2 where the neighbouring lists use VT_UI4.
constexpr param_description tag_out[] = {{"dwReserved", VT_UI4, param_in},
                                         {"dwTag", VT_UI2 | VT_BYREF, param_out_retval}};
constexpr param_description offset_out[] = {{"dwIndex", VT_UI4, param_in},
                                            {"dwOffset", VT_UI4 | VT_BYREF, param_out_retval}};
constexpr param_description flags_out[] = {{"dwReserved", VT_UI4, param_in},
                                           {"dwFlags", VT_UI4 | VT_BYREF, param_out_retval}};

// DISPIDs are scoped to their interface, so numbering restarts at 1. GetMetaData here takes a file
// name, unlike its namesake in ITolvex3, and the qualified member pointer selects the right
// signature.
constexpr method_description itolvex3_metadata_methods[] = {
    dispatch_method<&ITolvex3Metadata::GetMetaData>(1, "GetMetaData", "method GetMetaData", file_name),
    dispatch_method<&ITolvex3Metadata::IFDCount>(2, "IFDCount", "method IFDCount", count_out),
    dispatch_method<&ITolvex3Metadata::IFDTag>(3, "IFDTag", "method IFDTag", tag_out),
    dispatch_method<&ITolvex3Metadata::IFDOffset>(4, "IFDOffset", "method IFDOffset", offset_out),
    dispatch_method<&ITolvex3Metadata::BaseOffset>(5, "BaseOffset", "method BaseOffset", offset_out),
    dispatch_method<&ITolvex3Metadata::GetFlags>(6, "GetFlags", "method GetFlags", flags_out),
};

// The frame is an output without retval, so a late-bound caller has to pass a variable by
// reference for it.
constexpr param_description load_thumbnail[] = {{"fileName", VT_BSTR, param_in},
                                                {"piUncFrame", VT_UNKNOWN | VT_BYREF, param_out}};

constexpr method_description itolvex3_thumbnail_methods[] = {
    dispatch_method<&ITolvex3Thumbnail::LoadThumbnail>(1, "LoadThumbnail", "method LoadThumbnail", load_thumbnail),
};

// Takes the array by reference so that N is deduced from its type: six metadata rows give 6, and
// an added row is counted without further edits.
template <size_t N> constexpr size_t count_of(const method_description (&)[N]) {
    return N;
}

} // namespace

constexpr com::interface_description itolvex3_description = {
    &IID_ITolvex3, "ITolvex3",       "ITolvex3 Interface",       TKIND_DISPATCH,
    dual_flags,    itolvex3_methods, count_of(itolvex3_methods), &tolvex3_library,
};
constexpr com::interface_description itolvex3_metadata_description = {
    &IID_ITolvex3Metadata,
    "ITolvex3Metadata",
    "ITolvex3Metadata Interface",
    TKIND_DISPATCH,
    dual_flags,
    itolvex3_metadata_methods,
    count_of(itolvex3_metadata_methods),
    &tolvex3_library,
};
constexpr com::interface_description itolvex3_thumbnail_description = {
    &IID_ITolvex3Thumbnail,
    "ITolvex3Thumbnail",
    "ITolvex3Thumbnail Interface",
    TKIND_DISPATCH,
    dual_flags,
    itolvex3_thumbnail_methods,
    count_of(itolvex3_thumbnail_methods),
    &tolvex3_library,
};
// The outgoing interface has no methods.
constexpr com::interface_description itolvex3_events_description = {
    &DIID__ITolvex3Events, "_ITolvex3Events", "_ITolvex3Events Interface", TKIND_DISPATCH, 0, nullptr, 0,
    &tolvex3_library,
};

namespace {

// One incoming interface and one source interface carry the default flag. The source entry has to
// agree with CTolvex3::GetGUID, which reports the same IID as the default event interface.
constexpr com::coclass_member tolvex3_members[] = {
    {&itolvex3_description, IMPLTYPEFLAG_FDEFAULT},
    {&itolvex3_metadata_description, 0},
    {&itolvex3_thumbnail_description, 0},
    {&itolvex3_events_description, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
};

} // namespace

// The 4 is the length of tolvex3_members, written by hand because count_of accepts method tables
// only; change it together with that array.
constexpr com::coclass_description tolvex3_class_description = {
    &CLSID_Tolvex3, "Tolvex3", "Tolvex3 Class", tolvex3_members, 4, &tolvex3_library,
};

} // namespace tolvex
